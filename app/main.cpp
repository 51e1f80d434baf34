// The composition root: the one place that starts the program's parts and
// hands them to the shell.

#include "app/program_parts.h"
#include "shell/paramora_app.h"
#include "writer/machine_thread.h"

#include <QApplication>

#include <memory>

int main(int argc, char* argv[]) {
    QApplication qapp(argc, argv);
    CParamoraApp app(QCoreApplication::applicationFilePath());
    AppState& state = app.State();
    CProgramParts parts(state, app.Sink());
    std::unique_ptr<CMachineThread> monitor;

    CParamoraApp::Startup startup;
    startup.LoadEngine = [&](AppState&) { return parts.LoadEngine(); };
    startup.InitWriterLink = [&](AppState&) { return parts.InitWriterLink(); };
    startup.Writer = [&](AppState&) -> WriterPresence* { return &parts.Presence(); };
    startup.MakePages = [&](AppState&) { return parts.MakePages(); };
    startup.MainWindowReady = [&](CParamoraDlg& mainWindow) {
        monitor = std::make_unique<CMachineThread>(parts.WriterLink(), state.language, mainWindow, parts.Firmware());
        parts.Presence().SetMonitor(monitor.get());
        // The monitor posts to the main window: it ends before the window goes.
        QObject::connect(&mainWindow, &QDialog::finished, [&] {
            parts.Presence().SetMonitor(nullptr);
            monitor.reset();
        });
        monitor->Start();
    };
    return app.InitInstance(startup) ? 0 : 1;
}
