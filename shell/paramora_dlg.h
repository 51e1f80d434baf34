#pragma once
// The main window: the only top-level window while the program runs. It holds
// the page sheet, answers the Help menu, receives the events that worker
// threads, pages and the print view post to it, and guards unsaved parameter
// changes when it closes. UI thread only.

#include "shell/resize_sheet.h"
#include "shell/sheet_page.h"
#include "shell/window_contracts.h"

#include <QDialog>

#include <array>

struct AppState;
class MessageSink;
class QFont;

// The four pages in sheet order, and who answers for parameters and writer.
struct SheetPages {
    std::array<CSheetPage*, 4> pages{};  // device selection, configuration list, parameters, programming
    ProjectGuard* projectGuard = nullptr;
    WriterPane* writerPane = nullptr;
    FirmwareChecker* firmware = nullptr;
};

// "name - title*": the caption of the main window.
QString MainTitle(const QString& appTitle, const QString& name, bool modified);

class CParamoraDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 960;
    static constexpr int kMinimumHeight = 600;

    CParamoraDlg(AppState& state, MessageSink& sink, const SheetPages& pages, WriterPresence* writer);

    void SetMainTitle(const QString& name, bool modified);
    CResizeSheet& Sheet() { return *m_sheet; }
    void ShowAbout();
    void UpdateFirmware();
    void OpenUserGuide();

public slots:
    void reject() override;  // the close box, Escape and the system menu

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool CloseAccepted();
    void ShowNotice(bool isError, const QString& text);

    AppState& m_state;
    MessageSink& m_sink;
    SheetPages m_pages;
    WriterPresence* m_writer;
    CResizeSheet* m_sheet;
};
