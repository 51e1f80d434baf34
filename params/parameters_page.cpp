/*
 * Runs the Chip Parameters Setting page: a group box holding one view per visible parameter, with
 * a column of Export, Print, Save and Save As buttons at the bottom right. The page keeps no
 * parameter state of its own; the set's signals drive it, ContentChanged rebuilding or refreshing
 * the views, LayoutNeeded queuing a single relayout and ModifiedChanged renewing the title. Each
 * user command first checks the set for invalid entries, then asks for a file through the stored
 * chooser, and then hands the work to the set, the device session or the image exports.
 */
#include "params/parameters_page.h"

#include "params/parameter_set.h"
#include "params/ps_mask_edit.h"
#include "printing/print_frame.h"
#include "printing/sheet_drawing.h"
#include "review/image_exports.h"
#include "session/device_session.h"
#include "shell/app_state.h"
#include "shell/custom_events.h"
#include "shell/page_layout.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

namespace {

constexpr int kMargin = 12;

// Builds a save dialog; when the user picks another filter, the first "*.ext" in it becomes the
// default suffix, so with "C header (*.h)" chosen a typed "regs" is saved as "regs.h". Cancelling
// returns an empty path, which callers take as no choice.
QString AskWithFileDialog(QWidget* parent, const SaveFileRequest& request) {
    QFileDialog dialog(parent, request.caption, request.folder, request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(request.defaultSuffix);
    // With several formats on offer, a name typed without a suffix takes the
    // suffix of the format chosen in the dialog.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        const QRegularExpressionMatch suffix = QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(filter);
        if (suffix.hasMatch())
            dialog.setDefaultSuffix(suffix.captured(1));
    });
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

}  // namespace

// m_chooseFile starts as the file dialog above, and every file question the page asks goes through
// it. Click focus lets the page itself take the focus away from an entry.
CParametersPage::CParametersPage(AppState& state, MessageSink& sink, CDeviceSession& session, QWidget* parent)
    : CSheetPage(parent),
      m_state(state),
      m_sink(sink),
      m_session(session),
      m_set(session.Parameters()),
      m_group(new QGroupBox(this)),
      m_export(new QPushButton(this)),
      m_print(new QPushButton(this)),
      m_save(new QPushButton(this)),
      m_saveAs(new QPushButton(this)),
      m_chooseFile(AskWithFileDialog) {
    setFocusPolicy(Qt::ClickFocus);
    m_group->setObjectName(QStringLiteral("ParameterSettings"));
    m_export->setObjectName(QStringLiteral("ExportAsm"));
    m_print->setObjectName(QStringLiteral("Print"));
    m_save->setObjectName(QStringLiteral("Save"));
    m_saveAs->setObjectName(QStringLiteral("SaveAs"));
    connect(m_save, &QPushButton::clicked, this, &CParametersPage::OnSave);
    connect(m_saveAs, &QPushButton::clicked, this, &CParametersPage::OnSaveAs);
    connect(m_print, &QPushButton::clicked, this, &CParametersPage::OnPrint);
    connect(m_export, &QPushButton::clicked, this, &CParametersPage::OnExport);

    connect(&m_set, &CParameterSet::ContentChanged, this, &CParametersPage::SyncViews);
    // A zero-delay timer runs once the current event has been handled, and m_relayoutPending makes
    // later requests in the same burst return early.
    connect(&m_set, &CParameterSet::LayoutNeeded, this, [this] {
        // Several entries may change at once: lay out once, afterwards.
        if (m_relayoutPending)
            return;
        m_relayoutPending = true;
        QTimer::singleShot(0, this, [this] {
            m_relayoutPending = false;
            RefreshViews();
            LayoutControls();
        });
    });
    // A hidden page leaves the title alone; OnSetActive renews it when the page is shown.
    connect(&m_set, &CParameterSet::ModifiedChanged, this, [this] {
        if (isVisible())
            RenewTitle();
    });
    Relabel();
    SyncViews();
    UpdateButtons();
}

CParametersPage::~CParametersPage() = default;

void CParametersPage::Relabel() {
    m_group->setTitle(m_state.language.Lookup(QStringLiteral("S_P3_ParamSet")));
    m_save->setText(m_state.language.Lookup(QStringLiteral("S_P3_Save")));
    m_saveAs->setText(m_state.language.Lookup(QStringLiteral("S_P3_SaveAs")));
    m_print->setText(m_state.language.Lookup(QStringLiteral("S_P3_Print")));
    m_export->setText(m_state.language.Lookup(QStringLiteral("S_P3_ExportAsm")));
    PlaceButtons();
}

void CParametersPage::OnDeviceChange() {
    m_set.OnDeviceChange();
    SyncViews();
    UpdateButtons();
}

// Views are rebuilt only when the set's controls differ pointer by pointer from those last viewed,
// as after a device change; otherwise each view is just refreshed. Hidden controls stay in the
// compared list but get no view.
void CParametersPage::SyncViews() {
    std::vector<const CPSCtrl*> controls;
    for (int i = 0; i < m_set.ControlCount(); ++i)
        controls.push_back(m_set.ControlAt(i));
    if (controls != m_viewedControls) {
        // Clearing destroys the old views, and with them their widgets.
        m_views.clear();
        for (const CPSCtrl* control : controls)
            if (auto view = MakeParamView(m_set, *const_cast<CPSCtrl*>(control), this)) {
                if (auto* entry = dynamic_cast<CEntryView*>(view.get()))
                    // Enter leaves the entry the way a click elsewhere does.
                    connect(entry->Entry(), &QLineEdit::returnPressed, this,
                            [this] { (m_save->isEnabled() ? static_cast<QWidget*>(m_save) : this)->setFocus(); });
                m_views.push_back(std::move(view));
            }
        m_viewedControls = std::move(controls);
        // The group box goes below its sibling windows so that its frame never covers the new
        // views.
        m_group->lower();
        LayoutControls();
    }
    RefreshViews();
    UpdateButtons();
}

void CParametersPage::RefreshViews() {
    for (const auto& view : m_views)
        view->Refresh();
}

// Views flow left to right at a fixed column step and wrap when a view's own width would pass the
// group's right edge; each row is as high as its tallest view. Example: origin 10, step 150, right
// edge 400: views go at 10, 160 and 310, and a 100-wide third view wraps because 410 > 400. The
// result is the bottom below the last row, or -1 with no views.
int CParametersPage::LayoutControls() {
    if (m_views.empty())
        return -1;
    const DialogUnits units(fontMetrics());
    const int originX = units.DesignX(kOriginX);
    const int originY = units.DesignY(kOriginY);
    const int columnStep = units.DesignX(kColumnWidth) + units.DesignX(kColumnGap);
    const int rowGap = units.DesignY(kRowGap);
    const int right = m_group->geometry().right() + 1;
    int x = originX;
    int y = originY;
    int rowHeight = 0;
    for (const auto& view : m_views) {
        CPSCtrl& control = view->Control();
        if (x + view->GetWidth() > right) {
            x = originX;
            y += rowHeight + rowGap;
            rowHeight = 0;
        }
        rowHeight = qMax(rowHeight, view->GetHeight());
        // An entry knows which radix it shows; the other kinds follow the page's.
        const bool hexSuffix =
            control.Kind() == ParamKind::Entry ? static_cast<const CPSMaskEdit&>(control).DisplaysHex() : m_set.Radix();
        // The suffix is set before MoveTo, which is where an entry shows it.
        view->SetSuffix(hexSuffix ? QStringLiteral("H") : QString());
        view->MoveTo(x, y);
        x += columnStep;
    }
    return y + rowHeight + rowGap;
}

// The four buttons are stacked upward from the bottom margin, 18 design units apart, Save As
// lowest and Export highest; the group box fills the space from (7, 16) design units to the
// buttons' left, clamped at zero on a small page.
void CParametersPage::PlaceButtons() {
    const DialogUnits units(fontMetrics());
    const QSize button = units.Size(80, 15);
    const int step = units.Size(0, 18).height();
    const int left = width() - kMargin - button.width();
    const int bottom = height() - kMargin;
    QPushButton* column[] = {m_export, m_print, m_save, m_saveAs};
    for (int i = 0; i < 4; ++i)
        column[i]->setGeometry(left, bottom - button.height() - (3 - i) * step, button.width(), button.height());
    const QSize origin = units.Size(7, 16);
    m_group->setGeometry(origin.width(), origin.height(), qMax(0, left - kMargin - origin.width()),
                         qMax(0, height() - kMargin - origin.height()));
}

// Buttons first: the layout wraps at the group box's right edge, which PlaceButtons sets.
void CParametersPage::resizeEvent(QResizeEvent* event) {
    CSheetPage::resizeEvent(event);
    PlaceButtons();
    LayoutControls();
}

void CParametersPage::OnSetActive() {
    SyncViews();
    const int bottom = LayoutControls();
    // When the rows need more height than the page has and the page sits inside another window, a
    // resize is posted to that window: the buttons' right edge plus 32 pixels wide, and the
    // group's top plus the rows and the margin high.
    if (bottom >= 0) {
        const QSize wanted(m_export->geometry().right() + 1 + 32, m_group->geometry().top() + bottom + kMargin);
        if (wanted.height() > height() && window() != this)
            QCoreApplication::postEvent(window(), new events::ResizeRequestEvent(wanted.width(), wanted.height()));
    }
    RenewTitle();
}

// Leaving the page is refused while any entry is invalid.
bool CParametersPage::OnKillActive() {
    if (m_set.NoErrors())
        return true;
    m_sink.Show({QStringLiteral("S_Err24")});
    return false;
}

void CParametersPage::RenewTitle() {
    // With a project the title adds its name without the last suffix: "motor.v2.efs" gives the
    // page name followed by "(motor.v2)".
    QString name = m_state.language.Lookup(QStringLiteral("S_PageName2"));
    if (!m_set.ProjectPath().isEmpty())
        name = QStringLiteral("%1(%2)").arg(name, QFileInfo(m_set.ProjectPath()).completeBaseName());
    emit MainTitleRequested(name, m_set.IsModified());
}

bool CParametersPage::AllEntriesValid() const { return m_set.NoErrors(); }

SaveFirst CParametersPage::AskToSaveChanges() { return m_set.AskToSaveChanges(); }

// Save needs a project and no lock, Save As only a device, and Print and Export a project.
void CParametersPage::UpdateButtons() {
    const bool project = !m_set.ProjectPath().isEmpty();
    m_save->setEnabled(project && !m_set.IsLocked());
    m_saveAs->setEnabled(!m_set.DeviceName().isEmpty());
    m_print->setEnabled(project);
    m_export->setEnabled(project);
}

void CParametersPage::mousePressEvent(QMouseEvent* event) {
    // A click on the page's free area takes the focus out of an entry, which
    // makes it validate.
    if (qobject_cast<QLineEdit*>(QApplication::focusWidget()))
        (m_save->isEnabled() ? static_cast<QWidget*>(m_save) : this)->setFocus();
    CSheetPage::mousePressEvent(event);
}

void CParametersPage::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* decimal = menu.addAction(QStringLiteral("Decimal"));
    QAction* hexadecimal = menu.addAction(QStringLiteral("Hexadecimal"));
    decimal->setCheckable(true);
    hexadecimal->setCheckable(true);
    decimal->setChecked(!m_set.Radix());
    hexadecimal->setChecked(m_set.Radix());
    QAction* chosen = menu.exec(event->globalPos());
    // chosen is null when the menu is dismissed, and choosing the radix already shown changes
    // nothing; otherwise the views refresh and lay out again, because their suffixes change.
    if (chosen && (chosen == hexadecimal) != m_set.Radix()) {
        m_set.SetRadix(chosen == hexadecimal);
        RefreshViews();
        LayoutControls();
    }
}

bool CParametersPage::SaveProject(const QString& path) {
    // The wait cursor is restored after the save whether or not it succeeded.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool saved = m_set.SaveProject(path);
    QGuiApplication::restoreOverrideCursor();
    return saved;
}

QStringList CParametersPage::VisibleListNames() const {
    QStringList names;
    m_set.ForEachVisible([&](CPSCtrl& control) { names << control.GetListName(); });
    return names;
}

bool CParametersPage::OpenProject(const QString& path) {
    // An unreadable project still counts as opened; only a CRC mismatch, which discards the
    // project, leaves the page unactivated. The title is renewed either way.
    const bool opened =
        m_session.OpenProject(m_state.CurrentDevice, path) != CParameterSet::ProjectOpening::CrcMismatch;
    if (opened)
        emit ActivationRequested();
    RenewTitle();
    return opened;
}

// Saves to the set's current project path; Save is enabled only when there is one.
void CParametersPage::OnSave() { SaveProject(m_set.ProjectPath()); }

void CParametersPage::OnSaveAs() {
    // Asking for a file name first would be wasted while an entry is invalid.
    if (!m_set.NoErrors()) {
        m_sink.Show({QStringLiteral("S_Err20")});
        return;
    }
    const QString path =
        m_chooseFile(this, {m_state.language.Lookup(QStringLiteral("S_P3_SaveAs")), m_state.folders.ProjectFolder,
                            QStringLiteral("Project file (*.efs)"), QStringLiteral("efs")});
    if (!path.isEmpty())
        SaveProject(path);
}

void CParametersPage::OnPrint() {
    // Unsaved changes stop printing with a question-captioned message; otherwise the
    // approval-sheet data is taken from the set now and kept for DrawApprovalSheet, and the PDF is
    // suggested beside the project under its base name.
    if (m_set.HasUnsavedChanges()) {
        m_sink.Show({QStringLiteral("S_Err55"), {}, kQuestionCaption});
        return;
    }
    m_sheetData = CollectApprovalSheetData(m_set);
    const QFileInfo project(m_set.ProjectPath());
    const QString suggestion = project.absoluteDir().filePath(project.completeBaseName() + QStringLiteral(".pdf"));
    StartPrintPreview(*window(), m_state.language, m_sink, [this, suggestion](QWidget* parent) {
        return m_chooseFile(parent, {m_state.language.Lookup(QStringLiteral("S_P3_SavePdf")), suggestion,
                                     QStringLiteral("PDF file (*.pdf)"), QStringLiteral("pdf")});
    });
}

// The global function is named with :: so that the call does not resolve back to this member.
void CParametersPage::DrawApprovalSheet(QPainter& painter, const QRect& page) {
    ::DrawApprovalSheet(painter, page, m_sheetData);
}

void CParametersPage::OnExport() {
    // Asking for a file name first would be wasted while an entry is invalid.
    if (!m_set.NoErrors()) {
        m_sink.Show({QStringLiteral("S_Err61")});
        return;
    }
    const QString path =
        m_chooseFile(this, {m_state.language.Lookup(QStringLiteral("S_P3_ExportAsm")), QString(),
                            QStringLiteral("asm file (*.asm);;C header (*.h);;Intel HEX (*.hex);;JSON (*.json)"),
                            QStringLiteral("asm")});
    if (path.isEmpty())
        return;
    // A path whose suffix ImageExportFormatOfFile recognizes goes to the image exports; any other
    // is written by the set as an assembler table.
    if (const std::optional<ImageExportFormat> format = ImageExportFormatOfFile(path))
        ExportImage(m_set, m_state, *format, path);
    else
        m_set.ExportAsm(path);
}
