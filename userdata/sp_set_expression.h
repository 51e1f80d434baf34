#pragma once
// The seed expression dialog: how a seed advances, "N+k" or "N-k". No OK
// button: a click on a radio button, or Enter for the one selected, takes
// the number beside it; Escape cancels.

#include <QDialog>
#include <QPoint>
#include <QString>

#include <optional>

class MessageSink;
class QLineEdit;
class QRadioButton;

class CSPSetExpression : public QDialog {
    Q_OBJECT
public:
    // `input` is the expression shown so far ("N-3" selects N- and puts 3
    // into both fields); empty selects N+ with both fields empty.
    CSPSetExpression(const QString& input, MessageSink& sink, QWidget* parent = nullptr);

    // 0 for N+, 1 for N-.
    int RadioIndex() const { return m_radio; }
    // After acceptance: "N+k" or "N-k".
    const QString& Result() const { return m_result; }
    // Opens with the top edge 40 pixels above this screen point.
    void SetScreenPosition(const QPoint& point) { m_position = point; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Take(int radio);

    MessageSink& m_sink;
    QRadioButton* m_radios[2];
    QLineEdit* m_fields[2];
    int m_radio = 0;
    QString m_result;
    std::optional<QPoint> m_position;
};
