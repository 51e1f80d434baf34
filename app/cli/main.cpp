// paramora-cli: the headless front end. It builds the same application state
// as the window program, reports messages on standard error in the current
// language and runs one command of the table in cli_front.cpp.

#include "app/cli/approval_sheet_command.h"
#include "app/cli/cli_front.h"

#include <QGuiApplication>
#include <QLoggingCategory>

#include <memory>

int main(int argc, char* argv[]) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // Drawing the approval sheet needs fonts, which only a GUI application
    // has; on the offscreen platform it needs no display. Every other
    // command stays a plain core application.
    std::unique_ptr<QCoreApplication> qapp;
    if (RunsApprovalSheet(args)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Outside a desktop session (no XDG_RUNTIME_DIR: a build server, a
        // login over ssh) Qt warns while it looks for a Wayland display,
        // which the offscreen platform never uses.
        const bool outsideSession = qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR");
        if (outsideSession)
            QLoggingCategory::setFilterRules(QStringLiteral("default.warning=false"));
        qapp = std::make_unique<QGuiApplication>(argc, argv);
        if (outsideSession)
            QLoggingCategory::setFilterRules(QString());
    } else {
        qapp = std::make_unique<QCoreApplication>(argc, argv);
    }
    QTextStream out(stdout);
    QTextStream err(stderr);
    return RunCommandLine(QCoreApplication::arguments().mid(1), QCoreApplication::applicationFilePath(), out, err);
}
