// The command table read by the parser: which lines each command accepts,
// by which of its forms, with what operands and options, and which it
// refuses; and the usage texts written from the same forms.

#include "app/cli/command_options.h"
#include "app/cli/cli_front.h"

#include <QRegularExpression>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

// Shared by ReadLine's result and the rows' expectations, so a refusal compares equal on both
// sides.
constexpr const char* kRefused = "refused";

// "form 1 [TQ3307, a.efs] --set=A=1 --yes": which form read the line and
// what it gave, or "refused" when no form of the command reads it.
QString ReadLine(const QStringList& line) {
    // The first word chooses the command; the rest go to the parser.
    const CliCommand* command = FindCommand(line.value(0));
    if (!command)
        return QStringLiteral("no command");
    const CliCall call = ReadCommandLine(*command, line.mid(1));
    // A null form means none of the command's forms read the line.
    if (!call.form)
        return QLatin1String(kRefused);
    QStringList options;
    // A null value marks a switch and prints bare, while a given but empty value prints as
    // "name=", e.g. --ledger "" gives "--ledger=".
    for (const auto& [name, value] : call.args.options)
        options << (value.isNull() ? name : name + u'=' + value);
    return QStringLiteral("form %1 [%2] %3")
        .arg(call.form - command->forms.data())
        .arg(call.args.operands.join(QStringLiteral(", ")), options.join(u' '))
        .trimmed();
}

}  // namespace

TEST(CommandOptions, LinesTheCommandsAcceptAndRefuse) {
    struct Row {
        const char* name;
        QStringList line;
        const char* read;
    };
    // Each row pairs a line with the form number, operands and options in the order given, or a
    // refusal, covering repeats, options of other commands, missing or extra operands, forms
    // chosen by a switch and forms that must not mix.
    const Row rows[] = {
        {"options in the order given",
         {"image", "TQ3307", "--set", "A=1", "--project", "p.efs", "--set", "B=2"},
         "form 0 [TQ3307] --set=A=1 --project=p.efs --set=B=2"},
        {"an option before the operand", {"image", "--project", "p.efs", "TQ3307"}, "form 0 [TQ3307] --project=p.efs"},
        {"a value starting with a dash",
         {"image", "TQ3307", "--set", "FreqOffset=-5"},
         "form 0 [TQ3307] --set=FreqOffset=-5"},
        {"an empty value is still given",
         {"produce", "TQ8808", "--project", "p.efs", "--count", "1", "--ledger", ""},
         "form 0 [TQ8808] --project=p.efs --count=1 --ledger="},
        {"a repeated --project", {"image", "TQ3307", "--project", "a.efs", "--project", "b.efs"}, kRefused},
        {"a repeated switch", {"program", "TQ3307", "--yes", "--yes"}, kRefused},
        {"a repeated --port", {"evboard", "read", "TQ3307", "--port", "a", "--port", "b"}, kRefused},
        {"an option of another command", {"image", "TQ3307", "--out", "x.bin"}, kRefused},
        {"--set where settings make no sense", {"export-asm", "TQ3307", "t.asm", "--set", "Band=915"}, kRefused},
        {"--project on reading a board", {"evboard", "read", "TQ3307", "--port", "a", "--project", "x.efs"}, kRefused},
        {"an unknown option as an operand", {"params", "-x"}, kRefused},
        {"an option without its value", {"explain", "TQ3307", "--byte"}, kRefused},
        {"an operand too many", {"params", "TQ3307", "TQ2105"}, kRefused},
        {"an operand missing", {"params"}, kRefused},
        {"no options at all", {"devices", "extra"}, kRefused},
        {"the image in several words", {"readback", "TQ3307", "00 11", "22"}, "form 0 [TQ3307, 00 11, 22]"},
        {"the image missing", {"readback", "TQ3307"}, kRefused},
        {"--chip as a side", {"diff", "--chip", "a.efs"}, "form 0 [--chip, a.efs]"},
        {"another dashed word as a side", {"diff", "a.efs", "--chop"}, kRefused},
        {"an action", {"project", "show", "p.efs"}, "form 1 [p.efs]"},
        {"an action with options",
         {"project", "save", "TQ3307", "p.efs", "--set", "A=1"},
         "form 0 [TQ3307, p.efs] --set=A=1"},
        {"no such action", {"project", "list"}, kRefused},
        {"an action without its operand", {"rfp", "show"}, kRefused},
        {"a required option anywhere", {"approval-sheet", "--pdf", "s.pdf", "TQ8808"}, "form 0 [TQ8808] --pdf=s.pdf"},
        {"a required option missing", {"approval-sheet", "TQ8808"}, kRefused},
        {"a required --format missing", {"export", "TQ3307", "out.h"}, kRefused},
        {"produce needs its project", {"produce", "TQ8808", "--count", "1"}, kRefused},
        {"a switch choosing the form", {"download", "--list-packages", "TQ5733"}, "form 1 [TQ5733] --list-packages"},
        {"the switch after the operand", {"download", "TQ5733", "--list-packages"}, "form 1 [TQ5733] --list-packages"},
        {"forms not mixed", {"download", "TQ5733", "--list-packages", "--project", "p.efs"}, kRefused},
        {"a program file in place of the device",
         {"program", "--rfp", "f.rfp", "--yes"},
         "form 1 [] --rfp=f.rfp --yes"},
        {"a program file and a device", {"program", "--rfp", "f.rfp", "TQ3307"}, kRefused},
        {"a program file and a project", {"verify", "--rfp", "f.rfp", "--project", "p.efs"}, kRefused},
        {"explain a byte",
         {"explain", "TQ3307", "--byte", "0x0A", "--project", "p.efs"},
         "form 0 [TQ3307] --byte=0x0A --project=p.efs"},
        {"explain a parameter", {"explain", "TQ3307", "--param", "Band"}, "form 1 [TQ3307] --param=Band"},
        {"explain both", {"explain", "TQ3307", "--byte", "1", "--param", "Band"}, kRefused},
        {"explain neither", {"explain", "TQ3307"}, kRefused},
        {"an optional operand left out", {"writer", "update-firmware"}, "form 3 []"},
        {"an optional operand given", {"writer", "update-firmware", "--yes", "fw.hex"}, "form 3 [fw.hex] --yes"},
        {"two firmware files", {"writer", "update-firmware", "a.hex", "b.hex"}, kRefused},
        {"an action with nothing after it", {"writer", "scan", "extra"}, kRefused},
        {"check every device", {"check", "--all"}, "form 1 [] --all"},
        {"check one device and all", {"check", "TQ3307", "--all"}, kRefused},
        {"steps before the file",
         {"smart", "set", "--steps", "blank,program", "p.efs"},
         "form 1 [p.efs] --steps=blank,program"},
        {"both user-data groups",
         {"userdata", "set", "p.efs", "--device-id", "8:N+2:7", "--packet-address", "16:N+1:1"},
         "form 0 [p.efs] --device-id=8:N+2:7 --packet-address=16:N+1:1"},
    };
    // The row's name in the failure message tells which case broke.
    for (const Row& row : rows)
        EXPECT_EQ(ReadLine(row.line), QString::fromUtf8(row.read)) << row.name;
}

TEST(CommandOptions, SynopsisMarksWhatMayBeLeftOutOrRepeated) {
    // Optional and Repeatable on operands, Required, Repeatable and Switch on options, each marked
    // differently in the synopsis.
    const CommandForm save{
        {"save"},
        {Operand("DEVICE", "d"), Operand("FILE", "f").Optional(), Option("--project", "IN.efs", "p").Required(),
         Option("--set", "LISTNAME=VALUE", "s").Repeatable(), Switch("--yes", "y")}};
    // A required option stays bare, an optional item goes in brackets, and a repeatable one is
    // followed by "...".
    EXPECT_EQ(FormSynopsis(save), "save DEVICE [FILE] --project IN.efs [--set LISTNAME=VALUE]... [--yes]");
    // A form without a leading word starts its synopsis with its first operand.
    const CommandForm bytes{{}, {Operand("DEVICE", "d"), Operand("HEXBYTES", "h").Repeatable()}};
    EXPECT_EQ(FormSynopsis(bytes), "DEVICE HEXBYTES...");
}

// A command's help names each item of its forms once, under its summary.
TEST(CommandOptions, HelpListsEachItemOnce) {
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    // An empty program path is enough for help text, which is written without running anything.
    ASSERT_EQ(RunCommandLine({"explain", "--help"}, QString(), outStream, errStream), 0);
    outStream.flush();
    // Each item's line: its label, two blanks or more, its help.
    QStringList labels;
    // mid(2) skips the usage line and the summary line, leaving one line per item.
    for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts).mid(2))
        labels << line.trimmed().split(QRegularExpression(QStringLiteral(" {2,}"))).value(0);
    // Compared as a whole list, so an item listed twice or one left out fails.
    EXPECT_EQ(labels, QStringList({"DEVICE", "--project IN.efs", "--byte N", "--param NAME"}));
}
