// The composition root: the one place that knows every subsystem and hands
// each to the shell.

#include "bridge/expr_bridge.h"
#include "devices/configuration_page.h"
#include "devices/device_page.h"
#include "devices/driver_catalogue.h"
#include "params/parameter_set.h"
#include "params/parameters_page.h"
#include "programming/program_file.h"
#include "programming/programming_page.h"
#include "shell/paramora_app.h"
#include "writer/firmware_age_check.h"
#include "writer/machine_thread.h"
#include "writer/writer_link.h"
#include "writer/writer_presence.h"

#include <QApplication>

#include <memory>

int main(int argc, char* argv[]) {
    QApplication qapp(argc, argv);
    CParamoraApp app(QCoreApplication::applicationFilePath());
    AppState& state = app.State();
    MessageSink& sink = app.Sink();

    CDriverCatalogue drivers;
    CWriterLink writerLink(state, sink);
    CExprBridge bridge(state, sink);
    CParameterSet parameters(state, sink, bridge);
    // Every formula from here on asks this parameter set.
    bridge.SetHost(parameters.EngineHost());
    CProgramFileWriter programFiles(state, sink, parameters);
    parameters.SetProgramFileWriter(&programFiles);
    CWriterPresence presence(writerLink);
    CNoFirmwareFiles firmwareFiles;
    std::unique_ptr<CMachineThread> monitor;

    CParamoraApp::Startup startup;
    startup.LoadEngine = [&](AppState&) { return bridge.Load(); };
    startup.InitWriterLink = [&](AppState&) { return writerLink.Init(); };
    startup.Writer = [&](AppState&) -> WriterPresence* { return &presence; };
    startup.MakePages = [&](AppState&) {
        auto* parametersPage = new CParametersPage(state, sink, parameters);
        auto* programming = new CProgrammingPage(state, sink, writerLink, drivers, parameters, presence);
        auto* devices = new CDevicePage(state, &drivers, parametersPage);
        auto* projects = new CConfigurationPage(state, sink, *parametersPage);
        return SheetPages{{devices, projects, parametersPage, programming}, parametersPage, programming};
    };
    startup.MainWindowReady = [&](CParamoraDlg& mainWindow) {
        monitor = std::make_unique<CMachineThread>(writerLink, state.language, mainWindow, firmwareFiles);
        presence.SetMonitor(monitor.get());
        // The monitor posts to the main window: it ends before the window goes.
        QObject::connect(&mainWindow, &QDialog::finished, [&] {
            presence.SetMonitor(nullptr);
            monitor.reset();
        });
        monitor->Start();
    };
    return app.InitInstance(startup) ? 0 : 1;
}
