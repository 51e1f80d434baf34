/*
 * The main window: a dialog filled by a CResizeSheet that holds the pages handed in, and that
 * routes the program's own events to those pages, the writer and the sink. The constructor adds
 * the pages, wires the sheet's menu signals to About, the user guide, the firmware update and
 * relabelling, and then activates every page once. Work that talks to the writer runs between
 * PauseMonitor and ResumeMonitor. Closing goes through reject, which asks the project guard first.
 * The writer and the firmware, writer pane and project guard slots may each be null, and every use
 * checks.
 */
#include "shell/paramora_dlg.h"

#include "shell/about_dlg.h"
#include "shell/app_icon.h"
#include "shell/app_state.h"
#include "shell/custom_events.h"
#include "shell/message_sink.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QResizeEvent>
#include <QTabBar>
#include <QUrl>

// "Paramora", "demo.prj", true gives "demo.prj - Paramora*"; an empty name gives the bare
// application title.
QString MainTitle(const QString& appTitle, const QString& name, bool modified) {
    if (name.isEmpty())
        return appTitle;
    return QStringLiteral("%1 - %2%3").arg(name, appTitle, modified ? QStringLiteral("*") : QString());
}

CParamoraDlg::CParamoraDlg(AppState& state, MessageSink& sink, const SheetPages& pages, WriterPresence* writer)
    : m_state(state), m_sink(sink), m_pages(pages), m_writer(writer), m_sheet(new CResizeSheet(state.language, this)) {
    setWindowTitle(QStringLiteral("Paramora"));
    setWindowIcon(ParamoraIcon());
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    setMinimumSize(kMinimumWidth, kMinimumHeight);

    // A font a little larger than the desktop's: engineers read dense pages here.
    QFont larger = font();
    // QFontInfo reports the pixel size actually in use, even for a font set in points: 13 pixels
    // become 17.
    larger.setPixelSize(QFontInfo(larger).pixelSize() + 4);
    setFont(larger);

    for (CSheetPage* page : m_pages.pages) {
        m_sheet->AddPage(page);
        connect(page, &CSheetPage::MainTitleRequested, this, &CParamoraDlg::SetMainTitle);
    }
    // Asked again each time, so the menu choice follows whether the writer is open right now.
    m_sheet->SetFirmwareUpdateAvailable([this] { return m_writer && m_writer->IsOpen(); });
    connect(m_sheet, &CResizeSheet::AboutChosen, this, &CParamoraDlg::ShowAbout);
    connect(m_sheet, &CResizeSheet::UserGuideChosen, this, &CParamoraDlg::OpenUserGuide);
    connect(m_sheet, &CResizeSheet::UpdateFirmwareChosen, this, &CParamoraDlg::UpdateFirmware);
    connect(m_sheet, &CResizeSheet::LanguageChanged, m_sheet, &CResizeSheet::RelabelAll);

    // Sized before activation, so the pages build their windows at the minimum size.
    resize(kMinimumWidth, kMinimumHeight);
    // Every page is activated once, last first, so each has built its window
    // before the user sees the first.
    for (int i = m_sheet->PageCount() - 1; i >= 0; --i)
        m_sheet->SetActivePage(i);
    m_sheet->RelabelAll();
}

void CParamoraDlg::SetMainTitle(const QString& name, bool modified) {
    // Looked up on every call, so the title follows a language switch.
    setWindowTitle(MainTitle(m_state.language.Lookup(QStringLiteral("S_App_Title")), name, modified));
}

void CParamoraDlg::ShowAbout() {
    std::optional<quint16> firmware;
    if (m_writer)
        firmware = m_writer->FirmwareVersion();
    // The firmware line is left out without a writer, or when its version could not be read.
    CAboutDlg about(firmware, this);
    about.exec();
}

void CParamoraDlg::UpdateFirmware() {
    // No tick may replace the writer's handle while the update talks to it.
    if (m_writer)
        m_writer->PauseMonitor();
    if (m_pages.firmware)
        m_pages.firmware->CheckFirmware(true);
    if (m_writer)
        m_writer->ResumeMonitor();
}

void CParamoraDlg::OpenUserGuide() {
    // With DocFolder "/opt/p/DOC" and traditional Chinese this is "/opt/p/DOC/UserGuide_950.pdf".
    const QString path =
        QStringLiteral("%1/UserGuide_%2.pdf").arg(m_state.folders.DocFolder).arg(m_state.language.LanguageCodePage());
    // A missing file and a failed open give the same message, with the path and the application
    // title as caption.
    if (!QFileInfo(path).isFile() || !QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        m_sink.Show({QStringLiteral("S_Err64"), {path}, QStringLiteral("S_App_Title")});
}

bool CParamoraDlg::CloseAccepted() {
    ProjectGuard* guard = m_pages.projectGuard;
    if (!guard)
        return true;
    // Invalid entries keep the window open before any question about saving is asked.
    if (!guard->AllEntriesValid()) {
        m_sink.Show({QStringLiteral("S_Err59")});
        return false;
    }
    // The outcome of a save does not keep the window open: the user has been
    // told what went wrong.
    guard->AskToSaveChanges();
    return true;
}

void CParamoraDlg::reject() {
    // QDialog sends Escape and the window's close button here, so both pass through CloseAccepted.
    if (CloseAccepted())
        QDialog::reject();
}

void CParamoraDlg::ShowNotice(bool isError, const QString& text) {
    // Texts that are not errors take the question-and-notice caption.
    m_sink.Show(RenderedText(text, isError ? kErrorCaption : kQuestionCaption));
}

bool CParamoraDlg::event(QEvent* event) {
    // The switch is on int, so the events::Type values can serve as cases.
    switch (int(event->type())) {
    case events::ShowMessage: {
        const auto* notice = static_cast<events::TextNoticeEvent*>(event);
        ShowNotice(notice->isError, notice->text);
        // Handled here and returned true, so QDialog never sees these events.
        return true;
    }
    case events::FirmwareNotice: {
        // No tick may talk to the writer while the user reads about it and
        // the firmware files are looked for.
        const auto* notice = static_cast<events::TextNoticeEvent*>(event);
        if (m_writer)
            m_writer->PauseMonitor();
        ShowNotice(notice->isError, notice->text);
        if (m_pages.firmware)
            m_pages.firmware->CheckFirmware(false);
        if (m_writer)
            m_writer->ResumeMonitor();
        return true;
    }
    case events::AppendWriterMessage:
        if (m_pages.writerPane)
            m_pages.writerPane->AppendMessage(static_cast<events::AppendWriterMessageEvent*>(event)->text);
        return true;
    case events::WriterConnection: {
        const auto& writer = static_cast<events::WriterConnectionEvent*>(event)->writer;
        if (m_pages.writerPane)
            m_pages.writerPane->SetWriterConnected(writer);
        return true;
    }
    case events::DrawApprovalSheet:
        if (m_pages.projectGuard) {
            const auto* draw = static_cast<events::DrawApprovalSheetEvent*>(event);
            m_pages.projectGuard->DrawApprovalSheet(draw->painter, draw->page);
        }
        return true;
    case events::ResizeRequest: {
        const auto* request = static_cast<events::ResizeRequestEvent*>(event);
        // The request gives the page's height; the tab bar's height is added so the page itself
        // gets that height.
        resize(request->width, request->height + m_sheet->Tabs()->height());
        return true;
    }
    default:
        return QDialog::event(event);
    }
}

void CParamoraDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // After every resize the sheet fills the whole client area.
    m_sheet->setGeometry(QRect(QPoint(0, 0), event->size()));
}
