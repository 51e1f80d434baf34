// The composition root: the one place that knows every subsystem and hands
// each to the shell.

#include "placeholder_pages.h"
#include "shell/paramora_app.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication qapp(argc, argv);
    CParamoraApp app(QCoreApplication::applicationFilePath());

    CParamoraApp::Startup startup;
    startup.MakePages = [](AppState&) {
        auto* parameters = new CIdlePage;
        auto* programming = new CWriterMessagesPage;
        return SheetPages{{new CIdlePage, new CIdlePage, parameters, programming}, parameters, programming};
    };
    return app.InitInstance(startup) ? 0 : 1;
}
