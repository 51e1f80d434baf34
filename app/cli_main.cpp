// paramora-cli: the headless front end. It builds the same application state
// as the window program, reports messages on standard error in the current
// language and gives each subsystem's commands a place to run.
//
// Exit codes: 0 success, 1 the operation reported a failure, 2 usage or file error.

#include "params/cli_commands.h"
#include "shell/app_state.h"
#include "shell/message_sink.h"
#include "writer/writer_commands.h"
#include "writer/writer_link.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <functional>
#include <map>

namespace {

constexpr int kUsageError = 2;

using Command = std::function<int(AppState&, const QStringList& args, QTextStream& out)>;

int RunWriter(AppState& state, const QStringList& args, QTextStream& out) {
    CWriterLink link(state);
    state.writer = &link;
    // Without the USB access library there is no writer to talk to; the
    // link has said why.
    const int code = link.Init() ? RunWriterCommand(state, args, out) : kUsageError;
    state.writer = nullptr;
    return code;
}

struct CommandEntry {
    const char* usage;
    Command run;
};

const std::map<QString, CommandEntry>& Commands() {
    static const std::map<QString, CommandEntry> commands = {
        {"writer", {"writer scan | writer status", RunWriter}},
        {"devices", {"devices", RunDevicesCommand}},
        {"params", {"params DEVICE", RunParamsCommand}},
        {"image", {"image DEVICE [--project IN.efs] [--set LISTNAME=VALUE]...", RunImageCommand}},
        {"readback", {"readback DEVICE HEXBYTES", RunReadbackCommand}},
        {"project", {"project save DEVICE OUT.efs [--set LISTNAME=VALUE]... | project show IN.efs", RunProjectCommand}},
        {"export-asm", {"export-asm DEVICE OUT.asm [--project IN.efs]", RunExportAsmCommand}},
    };
    return commands;
}

int Usage(QTextStream& err) {
    err << "usage: paramora-cli [--root DIR] COMMAND [ARGS...]\n"
           "  --root DIR   use the staged tree DIR (its bin/ is the program folder)\n"
           "commands:\n";
    for (const auto& [name, entry] : Commands())
        err << "  " << entry.usage << '\n';
    return kUsageError;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication qapp(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QString programFile = QCoreApplication::applicationFilePath();
    if (args.size() >= 2 && args[0] == QLatin1String("--root")) {
        programFile = args[1] + QStringLiteral("/bin/paramora-cli");
        args = args.mid(2);
    }
    if (args.isEmpty())
        return Usage(err);
    const auto command = Commands().find(args[0]);
    if (command == Commands().end())
        return Usage(err);

    AppState state;
    state.folders = ComputeFolders(programFile);
    state.language.LoadLanguage(state.folders);
    CStderrMessageSink sink(state.language);
    state.sink = &sink;
    const int code = command->second.run(state, args.mid(1), out);
    out.flush();
    return code;
}
