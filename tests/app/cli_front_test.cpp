// The command line's own texts: the usage lines and the manual page, made
// from one command table, read cleanly and say what the commands print; and
// nothing but its own texts on standard error.

#include "app/cli/cli_front.h"
#include "tests/app/cli_run.h"

#include <QTextStream>

#include <gtest/gtest.h>

namespace {

QStringList TextLines(const QString& text) { return text.split(u'\n'); }

}  // namespace

TEST(CommandLineTexts, NoLineEndsInABlank) {
    QList<QStringList> runs{{"--help"}, {"devices", "extra"}};
    for (const CliCommand& command : CliCommands())
        runs.append({command.name, "--help"});
    QStringList lines;
    for (const QStringList& args : runs) {
        QString out;
        QString err;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        RunCommandLine(args, StagedProgramFolder() + QStringLiteral("/paramora-cli"), outStream, errStream);
        outStream.flush();
        errStream.flush();
        lines << TextLines(out) << TextLines(err);
    }
    QString manPage;
    QTextStream manStream(&manPage);
    WriteManPage(manStream);
    manStream.flush();
    lines << TextLines(manPage);
    for (const QString& line : lines)
        EXPECT_FALSE(line.endsWith(u' ')) << '"' << line.toStdString() << '"';
}

TEST(CommandLineTexts, DevicesHelpNamesTheColumnsItPrints) {
    const CliRun devices = RunCli({"devices"});
    ASSERT_EQ(devices.exitCode, 0) << devices.errors.toStdString();
    const CliRun help = RunCli({"devices", "--help"});
    const QString summary = help.lines.value(1);
    for (const QString& column : devices.lines.value(0).split(u'\t'))
        EXPECT_TRUE(summary.contains(column, Qt::CaseInsensitive)) << column.toStdString();
}

// Outside a desktop session (no XDG_RUNTIME_DIR) the sheet, which needs Qt's
// GUI module, is written without a warning from Qt on standard error.
TEST(CommandLineTexts, NoQtWarningOutsideADesktopSession) {
    TempTree tree;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray temporary = qgetenv("TMPDIR");
    qunsetenv("XDG_RUNTIME_DIR");
    // Qt then makes its runtime folder in the temporary folder: the tree's.
    qputenv("TMPDIR", tree.Root().toLocal8Bit());
    const CliRun sheet = RunCli({"approval-sheet", "TQ3307", "--pdf", tree.Path("sheet.pdf")});
    qputenv("XDG_RUNTIME_DIR", runtime);
    if (temporary.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", temporary);
    EXPECT_EQ(sheet.exitCode, 0);
    EXPECT_EQ(sheet.errors, QString());
}
