#pragma once
// CImageButton: a button that shows a picture from a bitmap file, stretched
// over the whole button. A picture that does not load gives way to the
// fallback picture; without either the button stays blank.

#include <QAbstractButton>
#include <QPixmap>

class CImageButton : public QAbstractButton {
    Q_OBJECT
public:
    CImageButton(QString fallbackPath, QWidget* parent);

    // Replaces the picture and shows the new one at once.
    void SetImage(const QString& path);
    const QPixmap& Picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_fallbackPath;
    QPixmap m_picture;
};
