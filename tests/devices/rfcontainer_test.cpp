// The command-line program as the build and users run it: exit status is the
// operation's code, and a failure says what went wrong.

#include "tests/support/temp_tree.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

struct ToolRun {
    int exitCode = -1;
    QByteArray errors;
};

// Runs the staged program with a 30-second limit. A timeout or crash returns the default run,
// whose exit code -1 matches no row, so the test fails instead of hanging.
ToolRun RunTool(const QStringList& arguments) {
    QProcess tool;
    tool.start(StagedProgramFolder() + "/rfcontainer", arguments);
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit)
        return {};
    return {tool.exitCode(), tool.readAllStandardError()};
}

}  // namespace

TEST(RfcontainerProgram, EncodesDecodesAndReportsCodes) {
    TempTree tree;
    // CRLF line ends, so the round trip shows that the bytes come back unchanged.
    const QByteArray text = "[IC]\r\nv=TQ3307\r\n";
    const QString plain = tree.Write("Config/plain.ini", text);
    const QString container = tree.Path("Config/p.efs");
    const QString back = tree.Path("Config/back.ini");

    EXPECT_EQ(RunTool({"encode", plain, container}).exitCode, 0);
    EXPECT_EQ(RunTool({"decode", container, back}).exitCode, 0);
    QFile decoded(back);
    ASSERT_TRUE(decoded.open(QIODevice::ReadOnly));
    EXPECT_EQ(decoded.readAll(), text);

    struct Row {
        QStringList arguments;
        int code;
    };
    // Each failure ends with its own code: 7 for input that is no container, 1 for a missing
    // input, 2 for a missing output folder, and 64 for an unknown command or too few arguments.
    const Row rows[] = {
        {{"decode", plain, back}, 7},  // a plain file is no container
        {{"encode", tree.Path("Config/none.ini"), container}, 1},
        {{"decode", container, tree.Path("NoSuchFolder/x.ini")}, 2},
        {{"unwrap", container, back}, 64},
        {{"decode", container}, 64},
    };
    for (const Row& row : rows) {
        const ToolRun run = RunTool(row.arguments);
        EXPECT_EQ(run.exitCode, row.code) << row.arguments.join(' ').toStdString();
        // Every failure must also write something to standard error.
        EXPECT_FALSE(run.errors.isEmpty()) << row.arguments.join(' ').toStdString();
    }
}
