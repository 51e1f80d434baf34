#pragma once
// The application: owns the application state and runs the start-up sequence
// (folders, language, engine, writer link, main window) and the teardown that
// writes the chosen language back to the settings file (or says it could not).
//
// The subsystems' pages and loads are handed in by the program's composition
// root, so the shell knows none of them and tests can give their own.

#include "shell/app_state.h"
#include "shell/localized_message_box.h"
#include "shell/paramora_dlg.h"

#include <functional>

class CParamoraApp {
public:
    struct Startup {
        // Loads that the program cannot run without; each has told the user
        // why when it fails.
        std::function<bool(AppState&)> LoadEngine = [](AppState&) { return true; };
        std::function<bool(AppState&)> InitWriterLink = [](AppState&) { return true; };
        std::function<SheetPages(AppState&)> MakePages;
        std::function<WriterPresence*(AppState&)> Writer = [](AppState&) { return nullptr; };
        // Called with the main window before it runs; the monitor starts here.
        std::function<void(CParamoraDlg&)> MainWindowReady = [](CParamoraDlg&) {};
    };

    // Messages go to message boxes over the main window, or to `sink` when
    // one is given.
    explicit CParamoraApp(const QString& programFilePath, MessageSink* sink = nullptr);
    ~CParamoraApp();
    CParamoraApp(const CParamoraApp&) = delete;
    CParamoraApp& operator=(const CParamoraApp&) = delete;

    AppState& State() { return m_state; }
    MessageSink& Sink() { return m_sink; }

    // Runs the sequence and the main window; false when a load failed and the
    // main window was never shown.
    bool InitInstance(const Startup& startup);

private:
    QString m_programFilePath;
    AppState m_state;
    CLocalizedMessageSink m_boxes;
    MessageSink& m_sink;
};
