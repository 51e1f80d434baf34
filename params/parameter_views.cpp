/*
 * Builds the windows that show one parameter on the page and keeps them in step with its control.
 * Each view creates a label, a value window and a unit label as children of the page, deletes them
 * itself, and re-reads its control's state in Refresh. A view finds its control's list position by
 * searching the set on every call and passes the user's actions (a list choice, typing, leaving an
 * entry) to the set by that position. The page gives a view its suffix before calling MoveTo,
 * which places the label and lines up the other windows under and beside it.
 */
#include "params/parameter_views.h"

#include "devices/device_rules.h"
#include "params/parameter_set.h"
#include "params/ps_com_box.h"
#include "params/ps_ctrl.h"
#include "params/ps_mask_edit.h"
#include "shell/page_layout.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QPainter>

namespace {

// Widths here are pixels of the 8-point dialog font, like the page's grid,
// and grow with the page's font.
int DesignWindowWidth(const CParameterSet& set, const CPSCtrl& control) {
    // Only numeric entries that the device rules mark wide get 120 design units; lists, texts and
    // other entries get 90, which DialogUnits scales to the page's font in the constructor.
    const bool wide =
        control.Kind() == ParamKind::Entry && device_rules::HasWideEntry(set.DeviceName(), control.GetIndex());
    return wide ? 120 : 90;
}

constexpr int kGapBelowLabel = 2;
constexpr int kGapBeforeUnit = 2;
constexpr int kGapBelowEntry = 4;
// The page's column pitch less a small gap.
constexpr int kDesignLabelWidth = 144;

}  // namespace

// The label and unit are children of the page, not of the view, so the page places them as
// siblings; the value window's width is fixed here from the design width, and SetValueWindow
// supplies only its height.
CParamView::CParamView(CParameterSet& set, CPSCtrl& control, QWidget* page)
    : m_set(set),
      m_control(control),
      m_label(new QLabel(control.GetSettingName(), page)),
      m_unit(new QLabel(control.GetUnit(), page)),
      m_lineHeight(page->fontMetrics().height()),
      m_width(DialogUnits(page->fontMetrics()).DesignX(DesignWindowWidth(set, control))) {
    m_label->setObjectName(QStringLiteral("Label_P%1").arg(control.GetIndex()));
    // The setting name may use its whole column; a longer one is cut with an
    // ellipsis and shown whole as the label's tooltip.
    const int labelWidth = DialogUnits(page->fontMetrics()).DesignX(kDesignLabelWidth);
    const QString name = control.GetSettingName();
    const QString shown = m_label->fontMetrics().elidedText(name, Qt::ElideRight, labelWidth);
    m_label->setText(shown);
    if (shown != name)
        m_label->setToolTip(name);
    m_label->resize(labelWidth, m_lineHeight);
    m_unit->adjustSize();
    m_label->show();
    m_unit->show();
}

// The widgets belong to the page as Qt children, so the view deletes them itself; otherwise a
// rebuilt page would keep the old windows. m_value may still be null, which delete ignores.
CParamView::~CParamView() {
    delete m_label;
    delete m_unit;
    delete m_value;
}

void CParamView::SetValueWindow(QWidget* value, int height) {
    m_value = value;
    m_value->resize(m_width, height);
    m_value->show();
}

// The position is searched for on each call rather than stored; it is -1 once the control is no
// longer in the set.
int CParamView::Position() const {
    for (int i = 0; i < m_set.ControlCount(); ++i)
        if (m_set.ControlAt(i) == &m_control)
            return i;
    return -1;
}

void CParamView::SetLabelsEnabled(bool enabled) {
    m_label->setEnabled(enabled);
    m_unit->setEnabled(enabled);
}

// Example: at y = 100 with a 16-pixel line, the value window starts at 118; a 24-high value window
// and a 14-high unit put the unit at 118 + (24 - 14) / 2 = 123, centred on the value.
void CParamView::MoveTo(int x, int y) {
    m_label->move(x, y);
    const int valueTop = y + m_lineHeight + kGapBelowLabel;
    m_value->move(x, valueTop);
    m_unit->move(x + m_value->width() + kGapBeforeUnit, valueTop + (m_value->height() - m_unit->height()) / 2);
}

// The gap between value and unit is not counted; CEntryView adds it back when sizing its error
// text.
int CParamView::GetWidth() const { return m_value->width() + m_unit->width(); }

int CParamView::GetHeight() const { return m_value->height() + m_lineHeight; }

CStaticView::CStaticView(CParameterSet& set, CPSCtrl& control, QWidget* page)
    : CParamView(set, control, page), m_text(new QLabel(page)) {
    m_text->setObjectName(QStringLiteral("Value_P%1").arg(control.GetIndex()));
    m_text->setFrameShape(QFrame::Panel);
    m_text->setFrameShadow(QFrame::Sunken);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SetValueWindow(m_text, LineHeight() + 10);
    Refresh();
}

void CStaticView::Refresh() {
    auto& control = static_cast<CPSStaticCtl&>(m_control);
    m_text->setText(control.GetText());
    SetLabelsEnabled(control.LabelEnabled());
}

CComboView::CComboView(CParameterSet& set, CPSCtrl& control, QWidget* page)
    : CParamView(set, control, page), m_list(new QComboBox(page)) {
    m_list->setObjectName(QStringLiteral("List_P%1").arg(control.GetIndex()));
    m_list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_list->setMinimumContentsLength(1);
    SetValueWindow(m_list, m_list->sizeHint().height());
    // Only a choice of the user's counts: a list refilled from the model
    // must not look like one.
    QObject::connect(m_list, &QComboBox::activated, m_list,
                     [this](int index) { m_set.ChooseEntry(Position(), index); });
    Refresh();
}

void CComboView::Refresh() {
    const auto& list = static_cast<const CPSComBox&>(m_control);
    // Blocking the list's signals keeps the refill and setCurrentIndex from reaching anything
    // connected to it; the items are replaced only when their texts differ, so an unchanged list
    // keeps its state.
    const QSignalBlocker block(m_list);
    QStringList texts;
    for (const ListEntry& entry : list.Entries())
        texts << entry.text;
    bool same = m_list->count() == texts.size();
    for (int i = 0; same && i < texts.size(); ++i)
        same = m_list->itemText(i) == texts[i];
    if (!same) {
        m_list->clear();
        m_list->addItems(texts);
    }
    m_list->setCurrentIndex(list.GetCurSel());
    // The tooltip shows at most 79 characters, as its notification buffer holds.
    m_list->setToolTip(list.TipText().left(79));
    // The drop-down follows the list window's own enabled state while the labels follow the
    // parameter's; a lock disables both.
    m_list->setEnabled(list.ListWindowEnabled() && !list.IsLocked());
    SetLabelsEnabled(list.IsEnabled() && !list.IsLocked());
}

void CPSMaskedEdit::SetSuffix(const QString& suffix) {
    if (suffix == m_suffix)
        return;
    m_suffix = suffix;
    // Reserving the suffix's width plus 4 pixels as a right text margin keeps typed text from
    // running under the drawn suffix; an empty suffix gives the margin back.
    const int room = suffix.isEmpty() ? 0 : fontMetrics().horizontalAdvance(suffix) + 4;
    setTextMargins(0, 0, room, 0);
    update();
}

// The suffix is drawn over the finished line edit, right-aligned 4 pixels in from the edge, in the
// palette's text colour for the enabled or disabled state.
void CPSMaskedEdit::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    if (m_suffix.isEmpty())
        return;
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.drawText(rect().adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, m_suffix);
}

void CPSMaskedEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    emit FocusLost();
}

CEntryView::CEntryView(CParameterSet& set, CPSCtrl& control, QWidget* page)
    : CParamView(set, control, page), m_entry(new CPSMaskedEdit(page)), m_error(new QLabel(page)) {
    m_entry->setObjectName(QStringLiteral("Entry_P%1").arg(control.GetIndex()));
    m_error->setObjectName(QStringLiteral("Error_P%1").arg(control.GetIndex()));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #d00000;"));
    m_error->hide();
    SetValueWindow(m_entry, LineHeight() + 8);
    // textEdited fires only for the user's edits, not for setText in Refresh, so refreshing from
    // the model never counts as typing.
    QObject::connect(m_entry, &QLineEdit::textEdited, m_entry,
                     [this](const QString& text) { m_set.TypeText(Position(), text); });
    QObject::connect(m_entry, &CPSMaskedEdit::FocusLost, m_entry, [this] { m_set.LeaveEntry(Position()); });
    Refresh();
}

// The entry window is m_value and is deleted by the base destructor; only the error label belongs
// to this class.
CEntryView::~CEntryView() { delete m_error; }

// The suffix shows for formats without decimals only.
void CEntryView::ShowSuffix() {
    const auto& entry = static_cast<const CPSMaskEdit&>(m_control);
    // m_suffix comes from the page's layout; an empty format, or one with a decimal point, shows
    // no suffix even when the page asks for "H".
    m_entry->SetSuffix(entry.Format().isEmpty() || entry.Format().contains(u'.') ? QString() : m_suffix);
}

void CEntryView::Refresh() {
    const auto& entry = static_cast<const CPSMaskEdit&>(m_control);
    // Setting the text only when it differs keeps a refresh during typing from resetting the line
    // edit's cursor and undo history.
    if (m_entry->text() != entry.EntryText())
        m_entry->setText(entry.EntryText());
    m_entry->setEnabled(entry.IsEnabled());
    m_entry->setReadOnly(entry.IsLocked());
    ShowSuffix();
    SetLabelsEnabled(entry.IsEnabled() && !entry.IsLocked());
    // The error text is wrapped to the width from the entry's left to the
    // unit's right edge; the page lays out again when it comes or goes.
    const QString error = entry.ErrorText();
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
    if (!error.isEmpty()) {
        // GetWidth leaves out kGapBeforeUnit, so it is added here; heightForWidth then gives the
        // label's height at that wrapped width.
        const int width = GetWidth() + kGapBeforeUnit;
        m_error->resize(width, m_error->heightForWidth(width));
    }
}

void CEntryView::MoveTo(int x, int y) {
    CParamView::MoveTo(x, y);
    ShowSuffix();
    // geometry().bottom() is the entry's last pixel row, so adding 1 starts just below it, and
    // kGapBelowEntry separates the error text from it.
    m_error->move(x, m_entry->geometry().bottom() + 1 + kGapBelowEntry);
}

int CEntryView::GetHeight() const {
    // isVisibleTo tests the label's own shown state relative to the page, so the error text counts
    // even while the page itself is hidden.
    return CParamView::GetHeight() + (m_error->isVisibleTo(m_error->parentWidget()) ? m_error->height() : 0);
}

// A hidden parameter, and any kind other than list, entry or text, gets no view; the page skips
// those.
std::unique_ptr<CParamView> MakeParamView(CParameterSet& set, CPSCtrl& control, QWidget* page) {
    if (!control.IsVisible())
        return nullptr;
    switch (control.Kind()) {
    case ParamKind::List:
        return std::make_unique<CComboView>(set, control, page);
    case ParamKind::Entry:
        return std::make_unique<CEntryView>(set, control, page);
    case ParamKind::Text:
        return std::make_unique<CStaticView>(set, control, page);
    default:
        return nullptr;
    }
}
