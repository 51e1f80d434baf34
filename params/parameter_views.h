#pragma once
// The windows of one parameter on the Chip Parameters Setting page: a label
// above the value window and the unit beside it. A view shows its control's
// state and forwards what the user does to the parameter set; it holds no
// state of its own beyond its widgets. Geometry (MoveTo, widths, heights)
// lives here, never in the model.

#include <QLineEdit>

#include <memory>

class CParameterSet;
class CPSCtrl;
class QComboBox;
class QLabel;
class QWidget;

class CParamView {
public:
    CParamView(CParameterSet& set, CPSCtrl& control, QWidget* page);
    virtual ~CParamView();
    CParamView(const CParamView&) = delete;
    CParamView& operator=(const CParamView&) = delete;

    CPSCtrl& Control() const { return m_control; }
    // Re-reads what the control shows.
    virtual void Refresh() = 0;
    // Places the label's top-left corner; the other windows follow.
    virtual void MoveTo(int x, int y);
    virtual int GetWidth() const;
    virtual int GetHeight() const;
    // "H" or empty: set by the page's layout, shown only by the numeric entry.
    void SetSuffix(const QString& suffix) { m_suffix = suffix; }

protected:
    QWidget* ValueWindow() const { return m_value; }
    void SetValueWindow(QWidget* value, int height);
    void SetLabelsEnabled(bool enabled);
    CParameterSet& Set() const { return m_set; }
    int Position() const;
    int LineHeight() const { return m_lineHeight; }

    CParameterSet& m_set;
    CPSCtrl& m_control;
    QLabel* m_label;
    QLabel* m_unit;
    QWidget* m_value = nullptr;
    int m_lineHeight;
    int m_width;
    QString m_suffix;
};

// Computed text: a read-only value.
class CStaticView : public CParamView {
public:
    CStaticView(CParameterSet& set, CPSCtrl& control, QWidget* page);
    void Refresh() override;

private:
    QLabel* m_text;
};

// Selection list: an unsorted drop-down whose tooltip is the selected entry's tip.
class CComboView : public CParamView {
public:
    CComboView(CParameterSet& set, CPSCtrl& control, QWidget* page);
    void Refresh() override;

private:
    QComboBox* m_list;
};

// The numeric entry's window: the suffix ("H") is drawn inside its frame, at
// the right, where typing never reaches.
class CPSMaskedEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    void SetSuffix(const QString& suffix);

signals:
    void FocusLost();

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString m_suffix;
};

// Numeric entry: typing marks the page modified, leaving it validates, and an
// invalid value shows its reason in red under the entry.
class CEntryView : public CParamView {
public:
    CEntryView(CParameterSet& set, CPSCtrl& control, QWidget* page);
    ~CEntryView() override;
    void Refresh() override;
    void MoveTo(int x, int y) override;
    int GetHeight() const override;
    CPSMaskedEdit* Entry() const { return m_entry; }
    QLabel* ErrorLabel() const { return m_error; }

private:
    void ShowSuffix();

    CPSMaskedEdit* m_entry;
    QLabel* m_error;
};

// The view for a control, or null for a hidden parameter.
std::unique_ptr<CParamView> MakeParamView(CParameterSet& set, CPSCtrl& control, QWidget* page);
