/*
 * Holds the paramora-cli command table and everything made from it: dispatch, parsing through each
 * command's forms, the general and per-command usage, and the troff manual page. RunCommandLine
 * strips an optional --root and answers --version and --help itself. It finds the command by name
 * and lets ReadCommandLine try its forms in order. Only once a form has read the line does it
 * build the AppState, folders and sinks the form runs with. The table is built once, on the first
 * call of CliCommands, and the pointers FindCommand, ReadCommandLine and DescribedItems return
 * point into it.
 */
#include "app/cli/cli_front.h"

#include "app/cli/approval_sheet_command.h"
#include "app/cli/check_command.h"
#include "app/cli/evboard_commands.h"
#include "app/cli/params_commands.h"
#include "app/cli/production_commands.h"
#include "app/cli/programming_commands.h"
#include "app/cli/review_commands.h"
#include "app/cli/serials_commands.h"
#include "app/cli/writer_commands.h"
#include "shell/app_state.h"
#include "writer/writer_link.h"

#include <QFileInfo>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

using WriterCommand = CliExit (*)(CWriterLink&, CliContext&, const CommandArguments&);

// Runs a writer command over a link of its own.
auto OnWriter(WriterCommand command) {
    // The command pointer is captured by value. The link is built from the context's state and
    // sink on every call and lives only for that call, so each writer command starts from a
    // freshly initialised link.
    return [command](CliContext& cli, const CommandArguments& args) {
        CWriterLink link(cli.state, cli.sink);
        // Without the USB access library there is no writer to talk to; the
        // link has said why.
        if (!link.Init())
            return CliExit::FileError;
        return command(link, cli, args);
    };
}

// Every form of the command, each with its name: "check DEVICE | check --all".
QString Synopsis(const CliCommand& command, const SynopsisMarks& marks = {}) {
    QStringList forms;
    for (const CliForm& form : command.forms) {
        // A form with no words and no items gives an empty synopsis, so only the name is printed,
        // as for devices.
        const QString synopsis = FormSynopsis(form.syntax, marks);
        // The name also goes through the marks, so in the manual page it is bold like any other
        // literal.
        const QString name = marks.literal(command.name);
        forms << (synopsis.isEmpty() ? name : name + u' ' + synopsis);
    }
    return forms.join(QLatin1String(" | "));
}

// Each item of the command's forms once, in the order the forms name them.
std::vector<const CommandItem*> DescribedItems(const CliCommand& command) {
    std::vector<const CommandItem*> items;
    QStringList labels;
    for (const CliForm& form : command.forms) {
        for (const CommandItem& item : form.syntax.items) {
            const QString label = ItemLabel(item);
            // Items are merged by label, not by identity: in explain, DEVICE and --project IN.efs
            // appear in both forms but are listed once, giving DEVICE, --project IN.efs, --byte N,
            // --param NAME. Of two items with the same label, only the first's help is kept.
            if (labels.contains(label))
                continue;
            labels << label;
            // The pointer refers to the item inside the command's forms, so it is valid as long as
            // the command is.
            items.push_back(&item);
        }
    }
    return items;
}

void WriteGeneralUsage(QTextStream& stream) {
    // The list of commands comes from the same table as dispatch, one synopsis line per command in
    // table order.
    stream << "usage: paramora-cli [--root DIR] COMMAND [ARGS...]\n"
              "       paramora-cli --version | --help | COMMAND --help\n"
              "  --root DIR   use the staged tree DIR (its bin/ is the program folder)\n"
              "commands:\n";
    for (const CliCommand& command : CliCommands())
        stream << "  " << Synopsis(command) << '\n';
}

void WriteCommandHelp(QTextStream& stream, const CliCommand& command) {
    stream << "usage: paramora-cli " << Synopsis(command) << "\n\n" << command.summary << '\n';
    const std::vector<const CommandItem*> items = DescribedItems(command);
    // The help column starts after the longest label. For example, with DEVICE (6 characters) and
    // --pdf OUT.pdf (13), width is 13, and DEVICE is padded with 7 spaces before the two-space
    // gap.
    qsizetype width = 0;
    for (const CommandItem* item : items)
        width = std::max(width, ItemLabel(*item).size());
    // The blank line before the item list appears only when there is a list, as for devices there
    // is none.
    if (!items.empty())
        stream << '\n';
    for (const CommandItem* item : items)
        stream << "  " << ItemLabel(*item).leftJustified(width) << "  " << item->help << '\n';
}

bool AsksForHelp(const QStringList& args) {
    // Any position counts, also where the word would be read as an option's value.
    return args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"));
}

// Text as troff shows it literally: backslashes doubled, hyphens as minus
// signs (what a user types), a leading dot or quote kept off the line start.
QString Troff(QString text) {
    // Backslashes must be escaped before hyphens. The other way round, the backslash added before
    // each hyphen would itself become \e. For example, a-b\c becomes a\-b\ec.
    text.replace(u'\\', QLatin1String("\\e")).replace(u'-', QLatin1String("\\-"));
    // \& is a zero-width character, so a line no longer starts with the dot or quote that troff
    // would read as a request.
    if (text.startsWith(u'.') || text.startsWith(u'\''))
        text.prepend(QLatin1String("\\&"));
    return text;
}

// The manual page's synopsis: what is typed in bold, values in italics.
SynopsisMarks TroffMarks() {
    // Both marks escape the text through Troff before adding the font change, and each ends with
    // \fR to return to the regular font.
    return {[](const QString& text) { return QStringLiteral("\\fB") + Troff(text) + QStringLiteral("\\fR"); },
            [](const QString& text) { return QStringLiteral("\\fI") + Troff(text) + QStringLiteral("\\fR"); }};
}

// Items used by several commands are built once, so their label and help are the same everywhere.
// DescribedItems can then merge them by label.
std::vector<CliCommand> CommandTable() {
    const CommandItem device = Operand("DEVICE", "the device, as the devices command names it; case does not matter");
    const CommandItem project = Option("--project", "IN.efs", "start from this project in place of a new one");
    // Repeatable lets --set be given any number of times; Values returns every value in the order
    // given.
    const CommandItem settings =
        Option("--set", "LISTNAME=VALUE", "choose a list's entry or type an entry's value, as a user does on the page")
            .Repeatable();
    const CommandItem package =
        Option("--package", "NAME", "the package, as download --list-packages lists it (default: the first)");
    // Required makes the --rfp forms read a line only when --rfp is there. The device forms, for
    // their part, reject it: a dash word that is not one of their options fails as an operand.
    const CommandItem programFile =
        Option("--rfp", "FILE", "the program file to use in place of a device and its project").Required();
    // In program, a switch is present or absent; it takes no value word.
    const CommandItem yes = Switch("--yes", "program a chip that is not blank");
    const CommandItem storedFile = Operand("IN.efs|IN.rfp", "the project or program file that keeps them");
    const CommandItem count =
        Option("--count", "N",
               "the number of chips, at least 1: on one writer every chip made, good or failed, so that with "
               "--keep-going N cycles run; with --writers N good chips")
            .Required();
    const CommandItem ledger = Option("--ledger", "FILE", "append one row per chip to this ledger");
    const CommandItem keepGoing = Switch("--keep-going", "go on after a chip that failed");
    const CommandItem writers =
        Option("--writers", "all|PATH,PATH...",
               "make the chips on these writers at once, as writer list names them (all: every writer present that "
               "takes downloads; each one named must take them): N counts good chips over all of them, failed ones "
               "not, and no more are made; a writer whose chip fails or that is pulled out stops alone, the others "
               "after their chip in progress or, with --keep-going, once they have made up the count");
    const CommandItem serials = Option("--serials", "STORE",
                                       "the serial store: a store file, or a PostgreSQL server as "
                                       "postgresql://USER@HOST:PORT/DB (default: the station's store)");
    const CommandItem pool =
        Option("--pool", "NAME", "draw from the pools NAME/packet address and NAME/device id (default: the device's)");
    const CommandItem values =
        Option("--values", "FILE", "take the packet addresses from this list, one hexadecimal value a line");
    const CommandItem noSkip = Switch("--no-skip", "stop before a chip whose next value was issued already");
    const CommandItem reuseFailed =
        Switch("--reuse-failed", "hand out again the values of cycles the writer refused before touching the chip");
    const CommandItem port =
        Option("--port", "PORT", "the board's serial port: a name as evboard ports lists it, or a path").Required();
    // Taking lets the word --chip stand as operand A even though it starts with a dash; any other
    // dash word there still fails the form.
    const CommandItem side =
        Operand("A", "IN.efs, IN.rfp, --chip (the chip in the writer) or HEXBYTES (the image)").Taking("--chip");
    // One text shared by --packet-address and --device-id, appended to each option's own help.
    const QString userDataGroup = QStringLiteral(
        "LENGTH an entry of the length list, EXPR how it advances from chip to chip (N+1, N-3, ...), SEED the first "
        "value in hexadecimal");

    // Each entry is name, summary and forms; each form is its leading words with its items, and
    // then the function that runs it. Forms are tried in order. For download, a line with
    // --list-packages fails the first form because that form does not know the word, and the
    // second form reads it. Subcommand words such as save or show must come first, so "project
    // show X" fails the save form. In explain, both forms run the same function, and the required
    // --byte or --param tells them apart.
    return {
        {"devices",
         "Lists the device description files with the Device Selection page's columns: device, type, frequency, "
         "modulation and description.",
         {{{}, RunDevicesCommand}}},
        {"params",
         "Lists the parameters of a device with their default values and units.",
         {{{{}, {device}}, RunParamsCommand}}},
        {"image",
         "Prints the register image the parameters build, as hexadecimal bytes, and its checksum.",
         {{{{}, {device, project, settings}}, RunImageCommand}}},
        {"readback",
         "Reads an image back into the parameters and prints their values.",
         {{{{}, {device, Operand("HEXBYTES", "the image: pairs of hexadecimal digits, blanks allowed").Repeatable()}},
           RunReadbackCommand}}},
        {"project",
         "Saves a project with the values given, or shows the values a project holds.",
         {{{{"save"}, {device, Operand("OUT.efs", "the project to save; one that exists is opened first"), settings}},
           RunProjectSaveCommand},
          {{{"show"}, {Operand("IN.efs", "the project to show")}}, RunProjectShowCommand}}},
        {"export-asm",
         "Writes the register image as an assembler table.",
         {{{{}, {device, Operand("OUT.asm", "the assembler table to write"), project}}, RunExportAsmCommand}}},
        {"export",
         "Writes the register image as a C header, as Intel HEX or as JSON with every parameter.",
         {{{{},
            {device, Operand("OUT", "the file to write"),
             Option("--format", "c|hex|json", "a C header, Intel HEX, or JSON with every parameter").Required(),
             project, settings}},
           RunExportCommand}}},
        {"diff",
         "Compares two configurations of one device: the parameters, bytes and checksums that differ.",
         {{{{},
            {side, Operand("B",
                           "the other side, of the same kinds; at least one of A and B is a file, which names "
                           "the device")
                       .Taking("--chip")}},
           RunDiffCommand}}},
        {"explain",
         "Tells which parameters write the bits of a byte, or where one parameter's bits go.",
         {{{{},
            {device, project,
             Option("--byte", "N", "the byte, decimal or hexadecimal after 0x: the parameters that write it")
                 .Required()}},
           RunExplainCommand},
          {{{},
            {device, project,
             Option("--param", "NAME", "the parameter: the bytes its bits go to and what its formulas read")
                 .Required()}},
           RunExplainCommand}}},
        {"writer",
         "Finds the writer, shows its state and firmware version, updates its firmware, or lists the writers "
         "present (path, product id, name, firmware).",
         {{{{"scan"}, {}}, OnWriter(RunWriterScanCommand)},
          {{{"status"}, {}}, OnWriter(RunWriterStatusCommand)},
          {{{"firmware"}, {}}, OnWriter(RunWriterFirmwareCommand)},
          {{{"update-firmware"},
            {Operand("FILE.hex", "the firmware file (default: the newest of the writer's family)").Optional(),
             Switch("--yes", "update a writer that is not older than the file")}},
           OnWriter(RunUpdateFirmwareCommand)},
          {{{"list"}, {}}, OnWriter(RunWriterListCommand)}}},
        {"download",
         "Sends the driver, the package settings and the image to a writer that programs on its own.",
         {{{{}, {device, project, package}}, RunDownloadCommand},
          {{{}, {Switch("--list-packages", "list the packages of the device").Required(), device}},
           RunListPackagesCommand}}},
        {"blank-check", "Checks that the chip in the writer is blank.", {{{{}, {device}}, RunBlankCheckCommand}}},
        {"program",
         "Programs the chip in the writer; a chip that is not blank only with --yes. A writer that programs on its "
         "own is given the configuration first.",
         {{{{}, {device, project, package, yes}}, RunProgramCommand},
          {{{}, {programFile, package, yes}}, RunProgramCommand}}},
        {"verify",
         "Compares the chip in the writer with the image byte for byte. A writer that programs on its own is given "
         "the configuration first.",
         {{{{}, {device, project, package}}, RunVerifyCommand}, {{{}, {programFile, package}}, RunVerifyCommand}}},
        {"read",
         "Reads the chip in the writer and prints its parameters.",
         {{{{}, {device, Option("--out", "FILE", "also write the bytes read to FILE")}}, RunReadCommand}}},
        {"rfp",
         "Shows what a program file holds, or writes one.",
         {{{{"show"}, {Operand("FILE", "the program file to show")}}, RunProgramFileShowCommand},
          {{{"write"}, {device, Operand("OUT.rfp", "the program file to write"), project, settings}},
           RunProgramFileWriteCommand}}},
        {"smart",
         "Shows or sets the mass production steps a project or program file keeps.",
         {{{{"show"}, {storedFile}}, RunSmartShowCommand},
          {{{"set"},
            {storedFile,
             Option("--steps", "blank,program,verify,userdata", "the steps to keep, separated by commas").Required()}},
           RunSmartSetCommand}}},
        {"userdata",
         "Sets the data written into every chip of a production run and how it advances from chip to chip.",
         {{{{"set"},
            {storedFile, Option("--packet-address", "LENGTH:EXPR:SEED", "the packet address: " + userDataGroup),
             Option("--device-id", "LENGTH:EXPR:SEED", "the device id: " + userDataGroup)}},
           RunUserDataCommand}}},
        {"produce",
         "Runs mass production for N chips, each with values the serial store issued to it alone, one line and one "
         "ledger row per chip.",
         {{{{},
            {device,
             Option("--project", "IN.efs", "the project whose steps and user data each chip is given").Required(),
             package, count, ledger, keepGoing, serials, pool, values, noSkip, reuseFailed, writers}},
           RunProduceCommand},
          {{{}, {programFile, package, count, ledger, keepGoing, serials, pool, values, noSkip, reuseFailed, writers}},
           RunProduceCommand}}},
        {"serials",
         "Shows the serial store's pools (values issued, programmed, failed, unknown, and the next value), or "
         "exports every issued value with its chip's record as CSV.",
         {{{{"show"}, {serials, Option("--pool", "NAME", "only the pool NAME and the pools under NAME/")}},
           RunSerialsShowCommand},
          {{{"export"}, {serials, Operand("OUT.csv", "the CSV file to write")}}, RunSerialsExportCommand}}},
        {"evboard",
         "Lists the serial ports, or writes settings to or reads them from an evaluation board.",
         {{{{"ports"}, {}}, RunEvBoardPortsCommand},
          {{{"write"}, {device, port, project}}, RunEvBoardWriteCommand},
          {{{"read"}, {device, port}}, RunEvBoardReadCommand}}},
        {"approval-sheet",
         "Writes the option approval sheet of a configuration as a one-page PDF.",
         {{{{}, {device, project, Option("--pdf", "OUT.pdf", "the PDF file to write").Required()}},
           RunApprovalSheetCommand}}},
        {"check",
         "Checks device description files for faults: formulas, overlapping fields, lists, read-back, texts.",
         {{{{}, {device}}, RunCheckCommand},
          {{{}, {Switch("--all", "check every device file").Required()}}, RunCheckAllCommand}}},
    };
}

}  // namespace

// BadUsage and FileError both map to 2, and so does any value not listed, since the switch only
// breaks.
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
    // A function-local static is built on the first call, and C++ makes that initialisation
    // thread-safe. The table is never changed afterwards, so pointers into it stay valid for the
    // life of the program.
    static const std::vector<CliCommand> commands = CommandTable();
    return commands;
}

// Exact, case-sensitive match against the table names; linear search over the table.
const CliCommand* FindCommand(const QString& name) {
    for (const CliCommand& command : CliCommands()) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

// The first form that reads the whole line wins, so table order decides between forms that would
// both fit. An empty CliCall, with a null form, means none did.
CliCall ReadCommandLine(const CliCommand& command, const QStringList& args) {
    for (const CliForm& form : command.forms) {
        if (std::optional<CommandArguments> parsed = ParseCommandLine(form.syntax, args))
            return {&form, std::move(*parsed)};
    }
    return {};
}

int RunCommandLine(QStringList args, const QString& programFile, QTextStream& out, QTextStream& err) {
    QString program = programFile;
    // --root needs its value. A lone "--root" is not stripped here, so it is then looked up as a
    // command and gives the general usage on err.
    if (args.size() >= 2 && args[0] == QLatin1String("--root")) {
        // Every library is loaded by absolute path from the program folder.
        program = QFileInfo(args[1]).absoluteFilePath() + QStringLiteral("/bin/paramora-cli");
        // The program path becomes DIR/bin/paramora-cli, and SetUpFolders is given that path.
        args = args.mid(2);
    }
    // --version and a bare --help are answered only when alone. With anything after them, they are
    // looked up as a command and fail.
    if (args.size() == 1 && args[0] == QLatin1String("--version")) {
        out << "paramora-cli " << PARAMORA_VERSION << '\n';
        return ExitCode(CliExit::Ok);
    }
    if (args.size() == 1 && AsksForHelp(args)) {
        WriteGeneralUsage(out);
        return ExitCode(CliExit::Ok);
    }
    // An empty line has no command: the general usage goes to err with exit code 2.
    const CliCommand* command = args.isEmpty() ? nullptr : FindCommand(args[0]);
    if (!command) {
        WriteGeneralUsage(err);
        return ExitCode(CliExit::BadUsage);
    }
    const QStringList commandArgs = args.mid(1);
    // Help is checked before parsing because no form knows --help; "image --help" would otherwise
    // be a usage error.
    if (AsksForHelp(commandArgs)) {
        WriteCommandHelp(out, *command);
        return ExitCode(CliExit::Ok);
    }

    // The state, folders and sinks are made only after a form has read the line; a line no form
    // reads ends as BadUsage without them.
    CliExit exit = CliExit::BadUsage;
    if (const CliCall call = ReadCommandLine(*command, commandArgs); call.form) {
        AppState state;
        // Messages go through the counting sink to standard error, in the language the state
        // holds, and the count feeds CliContext::Outcome.
        CStderrMessageSink stderrSink(state.language);
        SetUpFolders(state, program, stderrSink);
        CountingSink sink(stderrSink);
        CliContext cli{state, sink, out};
        exit = call.form->run(cli, call.args);
        out.flush();
    }
    // Reached both when no form read the line and when the command itself returned BadUsage;
    // commands print no usage of their own.
    if (exit == CliExit::BadUsage)
        err << "usage: paramora-cli " << Synopsis(*command) << '\n';
    return ExitCode(exit);
}

void WriteManPage(QTextStream& out) {
    // Hyphens in the fixed text are written as \- by hand, as Troff would write them.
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
        // Each command is a tagged paragraph: its synopsis in bold and italics, then its summary.
        out << ".TP\n" << Synopsis(command, TroffMarks()) << '\n' << Troff(command.summary) << '\n';
        const std::vector<const CommandItem*> items = DescribedItems(command);
        if (items.empty())
            continue;
        // Items are indented under their command with .RS/.RE; a command with no items skips the
        // indented block.
        out << ".RS\n";
        for (const CommandItem* item : items)
            out << ".TP\n" << ItemLabel(*item, TroffMarks()) << '\n' << Troff(item->help) << '\n';
        out << ".RE\n";
    }
    // The exit status text states the same mapping as ExitCode.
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
