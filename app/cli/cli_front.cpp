#include "app/cli/cli_front.h"

#include "app/cli/approval_sheet_command.h"
#include "app/cli/check_command.h"
#include "app/cli/evboard_commands.h"
#include "app/cli/params_commands.h"
#include "app/cli/production_commands.h"
#include "app/cli/programming_commands.h"
#include "app/cli/review_commands.h"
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

// The name and, where it takes any, its arguments.
QString Synopsis(const CliCommand& command) {
    return command.usage.isEmpty() ? command.name : command.name + u' ' + command.usage;
}

void WriteGeneralUsage(QTextStream& stream) {
    stream << "usage: paramora-cli [--root DIR] COMMAND [ARGS...]\n"
              "       paramora-cli --version | --help | COMMAND --help\n"
              "  --root DIR   use the staged tree DIR (its bin/ is the program folder)\n"
              "commands:\n";
    for (const CliCommand& command : CliCommands())
        stream << "  " << Synopsis(command) << '\n';
}

bool AsksForHelp(const QStringList& args) {
    return args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"));
}

// Text as troff shows it literally: backslashes doubled, hyphens as minus
// signs (what a user types), a leading dot or quote kept off the line start.
QString Troff(QString text) {
    text.replace(u'\\', QLatin1String("\\e")).replace(u'-', QLatin1String("\\-"));
    if (text.startsWith(u'.') || text.startsWith(u'\''))
        text.prepend(QLatin1String("\\&"));
    return text;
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
        {"devices", "",
         "Lists the device description files with the Device Selection page's columns: device, type, frequency, "
         "modulation and description.",
         RunDevicesCommand},
        {"params", "DEVICE", "Lists the parameters of a device with their default values and units.", RunParamsCommand},
        {"image", "DEVICE [--project IN.efs] [--set LISTNAME=VALUE]...",
         "Prints the register image the parameters build, as hexadecimal bytes, and its checksum.", RunImageCommand},
        {"readback", "DEVICE HEXBYTES (pairs of hexadecimal digits, blanks allowed)",
         "Reads an image back into the parameters and prints their values.", RunReadbackCommand},
        {"project", "save DEVICE OUT.efs [--set LISTNAME=VALUE]... | project show IN.efs",
         "Saves a project with the values given, or shows the values a project holds.", RunProjectCommand},
        {"export-asm", "DEVICE OUT.asm [--project IN.efs]", "Writes the register image as an assembler table.",
         RunExportAsmCommand},
        {"export", "DEVICE OUT --format c|hex|json [--project IN.efs] [--set LISTNAME=VALUE]...",
         "Writes the register image as a C header, as Intel HEX or as JSON with every parameter.", RunExportCommand},
        {"diff", "A B (each IN.efs, IN.rfp, --chip or HEXBYTES; at least one a file)",
         "Compares two configurations of one device: the parameters, bytes and checksums that differ.", RunDiffCommand},
        {"explain", "DEVICE [--project IN.efs] (--byte N | --param NAME)",
         "Tells which parameters write the bits of a byte, or where one parameter's bits go.", RunExplainCommand},
        {"writer", "scan | writer status | writer firmware | writer update-firmware [FILE.hex] [--yes]",
         "Finds the writer, shows its state and firmware version, or updates its firmware.", RunWriter},
        {"download", "DEVICE [--project IN.efs] [--package NAME] | download --list-packages DEVICE",
         "Sends the driver, the package settings and the image to a writer that programs on its own.",
         RunDownloadCommand},
        {"blank-check", "DEVICE", "Checks that the chip in the writer is blank.", RunBlankCheckCommand},
        {"program", "DEVICE [--project IN.efs] [--package NAME] [--yes] | program --rfp FILE [--package NAME] [--yes]",
         "Programs the chip in the writer; a chip that is not blank only with --yes. A writer that programs on its "
         "own is given the configuration first.",
         RunProgramCommand},
        {"verify", "DEVICE [--project IN.efs] [--package NAME] | verify --rfp FILE [--package NAME]",
         "Compares the chip in the writer with the image byte for byte. A writer that programs on its own is given "
         "the configuration first.",
         RunVerifyCommand},
        {"read", "DEVICE [--out FILE]", "Reads the chip in the writer and prints its parameters.", RunReadCommand},
        {"rfp", "show FILE | rfp write DEVICE OUT.rfp [--project IN.efs] [--set LISTNAME=VALUE]...",
         "Shows what a program file holds, or writes one.", RunProgramFileCommand},
        {"smart", "show IN.efs|IN.rfp | smart set IN.efs|IN.rfp --steps blank,program,verify,userdata",
         "Shows or sets the mass production steps a project or program file keeps.", RunSmartCommand},
        {"userdata",
         "set IN.efs|IN.rfp [--packet-address LENGTH:EXPR:SEED] [--device-id LENGTH:EXPR:SEED]"
         " (EXPR N+1, N-3, ...; SEED hexadecimal)",
         "Sets the data written into every chip of a production run and how it advances from chip to chip.",
         RunUserDataCommand},
        {"produce",
         "DEVICE --project IN.efs --count N [--ledger FILE] [--keep-going] | produce --rfp FILE --count N "
         "[--ledger FILE] [--keep-going]",
         "Runs mass production for N chips, one line and one ledger row per chip.", RunProduceCommand},
        {"evboard", "ports | evboard write DEVICE --port PORT [--project IN.efs] | evboard read DEVICE --port PORT",
         "Lists the serial ports, or writes settings to or reads them from an evaluation board.", RunEvBoardCommand},
        {"approval-sheet", "DEVICE [--project IN.efs] --pdf OUT.pdf",
         "Writes the option approval sheet of a configuration as a one-page PDF.", RunApprovalSheetCommand},
        {"check", "DEVICE | check --all",
         "Checks device description files for faults: formulas, overlapping fields, lists, read-back, texts.",
         RunCheckCommand},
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
    if (args.size() == 1 && args[0] == QLatin1String("--version")) {
        out << "paramora-cli " << PARAMORA_VERSION << '\n';
        return ExitCode(CliExit::Ok);
    }
    if (args.size() == 1 && AsksForHelp(args)) {
        WriteGeneralUsage(out);
        return ExitCode(CliExit::Ok);
    }
    const CliCommand* command = args.isEmpty() ? nullptr : FindCommand(args[0]);
    if (!command) {
        WriteGeneralUsage(err);
        return ExitCode(CliExit::BadUsage);
    }
    if (AsksForHelp(args.mid(1))) {
        out << "usage: paramora-cli " << Synopsis(*command) << "\n\n" << command->summary << '\n';
        return ExitCode(CliExit::Ok);
    }

    AppState state;
    CStderrMessageSink stderrSink(state.language);
    SetUpFolders(state, program, stderrSink);
    CountingSink sink(stderrSink);
    CliContext cli{state, sink, out};
    const CliExit exit = command->run(cli, args.mid(1));
    out.flush();
    if (exit == CliExit::BadUsage)
        err << "usage: paramora-cli " << Synopsis(*command) << '\n';
    return ExitCode(exit);
}

void WriteManPage(QTextStream& out) {
    out << ".TH PARAMORA\\-CLI 1 \"\" \"Paramora " << PARAMORA_VERSION << "\" \"User Commands\"\n"
        << ".SH NAME\nparamora\\-cli \\- configure and program RF chips from the command line\n"
        << ".SH SYNOPSIS\n.B paramora\\-cli\n[\\fB\\-\\-root\\fR \\fIDIR\\fR] \\fICOMMAND\\fR [\\fIARGS\\fR...]\n.br\n"
        << ".B paramora\\-cli\n\\fB\\-\\-version\\fR | \\fB\\-\\-help\\fR | \\fICOMMAND\\fR \\fB\\-\\-help\\fR\n"
        << ".SH DESCRIPTION\nThe headless front end of Paramora: every command runs the same operation as the "
           "window's page or dialog, on the same device description files, projects and writer. Results go to "
           "standard output; messages go to standard error in the language the settings file names.\n"
        << ".SH OPTIONS\n.TP\n\\fB\\-\\-root\\fR \\fIDIR\\fR\nUse the program folder \\fIDIR\\fR/bin "
           "and its sibling folders in place of the installed ones.\n"
        << ".TP\n\\fB\\-\\-version\\fR\nPrint the version and exit.\n"
        << ".TP\n\\fB\\-\\-help\\fR\nPrint the commands with their arguments and exit; after a command, "
           "that command's usage and what it does.\n"
        << ".SH COMMANDS\n";
    for (const CliCommand& command : CliCommands()) {
        out << ".TP\n\\fB" << Troff(command.name) << "\\fR";
        if (!command.usage.isEmpty())
            out << ' ' << Troff(command.usage);
        out << '\n' << Troff(command.summary) << '\n';
    }
    out << ".SH EXIT STATUS\n0 when the command did what it was asked, 1 when the operation reported a failure "
           "(its messages on standard error), 2 after a usage or file error.\n"
        << ".SH FILES\nThe program folder holds the language file rf.lang and the settings file rfcon.ini; "
           "device description files live in its sibling Body, projects in Config. Where the program folder "
           "is shared by every user (an installed package), the settings file is \\fI~/.config/paramora/rfcon.ini"
           "\\fR (copied from the program's on first start), projects are in \\fI~/.local/share/paramora/Config"
           "\\fR, and device files in \\fI~/.local/share/paramora/Body\\fR are found before the program's.\n"
        << ".SH SEE ALSO\n\\fBparamora\\fR, the window program, and its user guide in the program's DOC "
           "folder.\n";
}
