// paramora-cli: the headless front end. It builds the same application state
// as the window program, reports messages on standard error in the current
// language and runs one command of the table in cli_front.cpp.

#include "app/cli/cli_front.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication qapp(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return RunCommandLine(QCoreApplication::arguments().mid(1), QCoreApplication::applicationFilePath(), out, err);
}
