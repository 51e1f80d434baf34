#include "app/cli/cli_front.h"

#include "app/cli/approval_sheet_command.h"
#include "app/cli/check_command.h"
#include "app/cli/evboard_commands.h"
#include "app/cli/review_commands.h"
#include "app/cli/params_commands.h"
#include "app/cli/production_commands.h"
#include "app/cli/programming_commands.h"
#include "app/cli/writer_commands.h"
#include "shell/app_state.h"
#include "writer/writer_link.h"

#include <QFileInfo>

namespace {

CliExit RunWriter(CliContext& cli, const QStringList& args) {
    CWriterLink link(cli.state, cli.sink);
    // Without the USB access library there is no writer to talk to; the link
    // has said why.
    if (!link.Init())
        return CliExit::FileError;
    return RunWriterCommand(link, cli, args);
}

const CliCommand* FindCommand(const QString& name) {
    for (const CliCommand& command : CliCommands()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

int GeneralUsage(QTextStream& err) {
    err << "usage: paramora-cli [--root DIR] COMMAND [ARGS...]\n"
           "  --root DIR   use the staged tree DIR (its bin/ is the program folder)\n"
           "commands:\n";
    for (const CliCommand& command : CliCommands())
        err << "  " << command.name << ' ' << command.usage << '\n';
    return ExitCode(CliExit::BadUsage);
}

}  // namespace

int ExitCode(CliExit exit) {
    switch (exit) {
    case CliExit::Ok:
        return 0;
    case CliExit::Failed:
        return 1;
    case CliExit::BadUsage:
    case CliExit::FileError:
        break;
    }
    return 2;
}

const std::vector<CliCommand>& CliCommands() {
    static const std::vector<CliCommand> commands = {
        {"devices", "", RunDevicesCommand},
        {"params", "DEVICE", RunParamsCommand},
        {"image", "DEVICE [--project IN.efs] [--set LISTNAME=VALUE]...", RunImageCommand},
        {"readback", "DEVICE HEXBYTES (pairs of hexadecimal digits, blanks allowed)", RunReadbackCommand},
        {"project", "save DEVICE OUT.efs [--set LISTNAME=VALUE]... | project show IN.efs", RunProjectCommand},
        {"export-asm", "DEVICE OUT.asm [--project IN.efs]", RunExportAsmCommand},
        {"export", "DEVICE OUT --format c|hex|json [--project IN.efs] [--set LISTNAME=VALUE]...", RunExportCommand},
        {"diff", "A B (each IN.efs, IN.rfp, --chip or HEXBYTES; at least one a file)", RunDiffCommand},
        {"explain", "DEVICE [--project IN.efs] (--byte N | --param NAME)", RunExplainCommand},
        {"writer", "scan | writer status | writer firmware | writer update-firmware [FILE.hex] [--yes]", RunWriter},
        {"download", "DEVICE [--project IN.efs] [--package NAME] | download --list-packages DEVICE",
         RunDownloadCommand},
        {"blank-check", "DEVICE", RunBlankCheckCommand},
        {"program", "DEVICE [--project IN.efs] [--yes] | program --rfp FILE [--yes]", RunProgramCommand},
        {"verify", "DEVICE [--project IN.efs] | verify --rfp FILE", RunVerifyCommand},
        {"read", "DEVICE [--out FILE]", RunReadCommand},
        {"rfp", "show FILE | rfp write DEVICE OUT.rfp [--project IN.efs] [--set LISTNAME=VALUE]...",
         RunProgramFileCommand},
        {"smart", "show IN.efs|IN.rfp | smart set IN.efs|IN.rfp --steps blank,program,verify,userdata",
         RunSmartCommand},
        {"userdata",
         "set IN.efs|IN.rfp [--packet-address LENGTH:EXPR:SEED] [--device-id LENGTH:EXPR:SEED]"
         " (EXPR N+1, N-3, ...; SEED hexadecimal)",
         RunUserDataCommand},
        {"produce",
         "DEVICE --project IN.efs --count N [--ledger FILE] [--keep-going] | produce --rfp FILE --count N "
         "[--ledger FILE] [--keep-going]",
         RunProduceCommand},
        {"evboard", "ports | evboard write DEVICE --port PORT [--project IN.efs] | evboard read DEVICE --port PORT",
         RunEvBoardCommand},
        {"approval-sheet", "DEVICE [--project IN.efs] --pdf OUT.pdf", RunApprovalSheetCommand},
        {"check", "DEVICE | check --all", RunCheckCommand},
    };
    return commands;
}

int RunCommandLine(QStringList args, const QString& programFile, QTextStream& out, QTextStream& err) {
    QString program = programFile;
    if (args.size() >= 2 && args[0] == QLatin1String("--root")) {
        // Every library is loaded by absolute path from the program folder.
        program = QFileInfo(args[1]).absoluteFilePath() + QStringLiteral("/bin/paramora-cli");
        args = args.mid(2);
    }
    const CliCommand* command = args.isEmpty() ? nullptr : FindCommand(args[0]);
    if (!command)
        return GeneralUsage(err);

    AppState state;
    state.folders = ComputeFolders(program);
    state.language.LoadLanguage(state.folders);
    CStderrMessageSink stderrSink(state.language);
    CountingSink sink(stderrSink);
    CliContext cli{state, sink, out};
    const CliExit exit = command->run(cli, args.mid(1));
    out.flush();
    if (exit == CliExit::BadUsage)
        err << "usage: paramora-cli " << command->name << ' ' << command->usage << '\n';
    return ExitCode(exit);
}
