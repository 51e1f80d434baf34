// The board commands of the staged command line against the board emulator.

#include "tests/app/cli_run.h"
#include "tests/evboard/board_emulator.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class EvBoardCliTest : public ::testing::Test {
protected:
    // Each test gets a fresh temporary directory in PARAMORA_EVBOARD_DIR. It is set in the
    // constructor, so it is in place before the test body starts any emulator or command.
    EvBoardCliTest() { qputenv("PARAMORA_EVBOARD_DIR", announcements.path().toLocal8Bit()); }

    QTemporaryDir announcements;
    QTemporaryDir projects;
};

}  // namespace

TEST_F(EvBoardCliTest, TheBoardGivesBackTheImageOfTheProjectWrittenToIt) {
    BoardEmulator emulator;
    ASSERT_FALSE(emulator.PortPath().isEmpty());
    // The emulator's port must appear by its short name among the ports the ports command lists.
    EXPECT_TRUE(RunCli({"evboard", "ports"}).lines.contains(emulator.PortName()));

    const QString project = projects.filePath("bench.efs");
    // The project is saved with three parameters set, so that the read below has known values to
    // show.
    ASSERT_EQ(RunCli({"project", "save", "TQ3307", project, "--set", "Modulation=FSK", "--set", "Deviation=25", "--set",
                      "TxPower=10"})
                  .exitCode,
              0);
    // The write names the port by its full path, while the read below names it by its short name,
    // so both forms of --port are exercised.
    const CliRun written = RunCli({"evboard", "write", "TQ3307", "--port", emulator.PortPath(), "--project", project});
    EXPECT_EQ(written.exitCode, 0) << written.errors.toStdString();
    EXPECT_TRUE(written.errors.contains("Write to EV Board succeeded.")) << written.errors.toStdString();

    const CliRun read = RunCli({"evboard", "read", "TQ3307", "--port", emulator.PortName()});
    EXPECT_EQ(read.exitCode, 0) << read.errors.toStdString();
    EXPECT_TRUE(read.lines.contains("Modulation\tFSK\t")) << read.lines.join('\n').toStdString();
    EXPECT_TRUE(read.lines.contains("TxPower\t10\tdBm"));
    // The parameters of exactly the project's image, as reading it back shows them.
    const QString image = RunCli({"image", "TQ3307", "--project", project}).lines.value(0);
    // The read output must equal, line for line, what readback prints for the image text that the
    // image command gives for the same project, taken from its first line.
    EXPECT_EQ(read.lines, RunCli({"readback", "TQ3307", image}).lines);
}

TEST_F(EvBoardCliTest, FailuresEndWithTheDialogsText) {
    // The emulator starts with a bad-check fault, so the read must end with exit code 1, print
    // nothing on standard output and report the dialog text.
    BoardEmulator emulator({"--fault", "bad-check=1"});
    const CliRun read = RunCli({"evboard", "read", "TQ3307", "--port", emulator.PortPath()});
    EXPECT_EQ(read.exitCode, 1);
    EXPECT_TRUE(read.lines.isEmpty());
    EXPECT_TRUE(read.errors.contains("Read from EV Board failed.")) << read.errors.toStdString();

    // /dev/null opens as a port but answers as no board does, so the write ends in the connect
    // failure.
    const CliRun nowhere = RunCli({"evboard", "write", "TQ3307", "--port", "/dev/null"});
    EXPECT_EQ(nowhere.exitCode, 1);
    EXPECT_TRUE(nowhere.errors.contains("Connect Fail")) << nowhere.errors.toStdString();

    // Usage errors end with exit code 2: no port, the port given twice, --project on a read, and
    // an unknown subcommand.
    for (const QStringList& args : {QStringList{"evboard", "read", "TQ3307"},
                                    QStringList{"evboard", "read", "TQ3307", "--port", "a", "--port", "b"},
                                    QStringList{"evboard", "read", "TQ3307", "--port", "a", "--project", "x.efs"},
                                    QStringList{"evboard", "erase"}})
        EXPECT_EQ(RunCli(args).exitCode, 2) << args.join(' ').toStdString();
}
