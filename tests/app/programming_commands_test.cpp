// Configure, download, program, verify and read back through the command
// line against a real writer emulator process.

#include "tests/app/cli_run.h"
#include "tests/writer/emulator_process.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Fixture: each test gets its own socket folder and temporary tree, a TQ3307 project saved with
// three settings, and a chip file path that every emulator the test starts burns into, so burnt
// bytes can be read straight from disk.
class ProgrammingCommandsTest : public ::testing::Test {
protected:
    // The environment variable is set before any RunCli, so each command line run and each
    // emulator in the test meet in this folder and in no other.
    void SetUp() override {
        // The emulators and the command line meet in a socket folder of our own.
        qputenv("PARAMORA_WRITER_DIR", sockets.path().toLocal8Bit());
        // These three settings are what DownloadProgramVerifyAndReadBack later expects read back,
        // as "FSK", "915 MHz" and "25.0 kHz".
        const CliRun saved = RunCli({"project", "save", "TQ3307", project, "--set", "Modulation=FSK", "--set",
                                     "Band=915", "--set", "Deviation=25"});
        ASSERT_EQ(saved.exitCode, 0) << saved.errors.toStdString();
    }
    // A download model holding a TQ3307 (identity word 3307 at F0).
    QStringList Writer(const char* productId = "5D43") const {
        // `productId` chooses the writer model: the default 5D43 is used where a download comes
        // before programming, 5D41 where the tests program without one.
        return {"--pid", productId, "--memory", chip, "--chip-id", "3307", "--chip-id-addr", "F0"};
    }

    QTemporaryDir sockets;
    TempTree tree;
    const QString project = tree.Path("Config/remote.efs");
    // The same path across emulator restarts, so a later emulator sees what an earlier one wrote
    // unless a test removes the file.
    const QString chip = tree.Path("chip.bin");
};

}  // namespace

TEST_F(ProgrammingCommandsTest, DownloadProgramVerifyAndReadBack) {
    {
        // Scoped to the block, so this emulator is gone before the chip file is altered below and
        // a fresh one reads the changed memory.
        EmulatorProcess writer(Writer());
        // The package dialog's entries: an ICP package at both supplies.
        const CliRun packages = RunCli({"download", "--list-packages", "TQ5733"});
        ASSERT_EQ(packages.exitCode, 0) << packages.errors.toStdString();
        // TQ5733 lists three packages, while TQ3307 lists none, as the next line checks.
        EXPECT_EQ(packages.lines, QStringList({"SSOP20", "ICP6 3V", "ICP6 5V"}));
        EXPECT_TRUE(RunCli({"download", "--list-packages", "TQ3307"}).lines.isEmpty());

        const CliRun download = RunCli({"download", "TQ3307", "--project", project});
        ASSERT_EQ(download.exitCode, 0) << download.errors.toStdString();
        EXPECT_TRUE(download.errors.contains("Download succeeded.")) << download.errors.toStdString();

        // Checked blank first, so the first program below does not meet the not-blank prompt that
        // the later run without --yes expects.
        const CliRun blank = RunCli({"blank-check", "TQ3307"});
        EXPECT_EQ(blank.exitCode, 0) << blank.errors.toStdString();
        EXPECT_TRUE(blank.errors.contains("The chip is blank."));

        const CliRun program = RunCli({"program", "TQ3307", "--project", project});
        ASSERT_EQ(program.exitCode, 0) << program.errors.toStdString();
        EXPECT_TRUE(program.errors.contains("Programming succeeded."));

        const CliRun verify = RunCli({"verify", "TQ3307", "--project", project});
        EXPECT_EQ(verify.exitCode, 0) << verify.errors.toStdString();
        EXPECT_TRUE(verify.errors.contains("Verify succeeded"));

        const QString out = tree.Path("read.bin");
        const CliRun read = RunCli({"read", "TQ3307", "--out", out});
        ASSERT_EQ(read.exitCode, 0) << read.errors.toStdString();
        // Read back as the chip holds them, in each entry's format.
        for (const char* line : {"Modulation\tFSK\t", "Band\t915\tMHz", "Deviation\t25.0\tkHz"})
            EXPECT_TRUE(read.lines.contains(QString::fromUtf8(line))) << line << read.lines.join(u'|').toStdString();
        QFile chipFile(chip);
        ASSERT_TRUE(chipFile.open(QIODevice::ReadOnly));
        QFile outFile(out);
        ASSERT_TRUE(outFile.open(QIODevice::ReadOnly));
        // `read` writes 32 bytes, the same image length `rfp show` reports, so they must equal the
        // first 32 bytes of the chip file.
        EXPECT_EQ(outFile.readAll(), chipFile.read(32));

        // A chip that is not blank is never burnt over without --yes.
        const CliRun again = RunCli({"program", "TQ3307", "--project", project});
        // Without --yes the prompt is only printed and the run ends with exit code 1; the forced
        // run then burns over the chip.
        EXPECT_EQ(again.exitCode, 1);
        EXPECT_TRUE(again.errors.contains("The chip is not blank. Program it anyway?")) << again.errors.toStdString();
        EXPECT_FALSE(again.errors.contains("Programming succeeded."));
        const CliRun forced = RunCli({"program", "TQ3307", "--project", project, "--yes"});
        EXPECT_EQ(forced.exitCode, 0) << forced.errors.toStdString();
    }
    // One byte of the chip changed behind the program's back.
    QFile chipFile(chip);
    ASSERT_TRUE(chipFile.open(QIODevice::ReadWrite));
    QByteArray memory = chipFile.readAll();
    // Worked example: if byte 5 holds 0x3C it is rewritten as 0xC3, and the message must read "the
    // chip holds C3H, expected 3CH".
    const quint8 expected = quint8(memory[5]);
    memory[5] = char(expected ^ 0xFF);
    chipFile.seek(0);
    chipFile.write(memory);
    chipFile.close();
    // Started only after the file is written and closed, so the emulator loads the altered byte.
    EmulatorProcess writer(Writer());
    const CliRun verify = RunCli({"verify", "TQ3307", "--project", project});
    EXPECT_EQ(verify.exitCode, 1);
    // Two upper-case digits, padded, so 0x0A prints as "0A" as in the message.
    const auto hex = [](int byte) { return QString::number(byte, 16).toUpper().rightJustified(2, u'0'); };
    const QString message = QStringLiteral("Verify failed at byte 5: the chip holds %1H, expected %2H.")
                                .arg(hex(expected ^ 0xFF), hex(expected));
    EXPECT_TRUE(verify.errors.contains(message)) << verify.errors.toStdString();
}

TEST_F(ProgrammingCommandsTest, TheDownloadModelBurnsTheConfigurationNamedAndNoOther) {
    const QString other = tree.Path("Config/other.efs");
    ASSERT_EQ(RunCli({"project", "save", "TQ3307", other}).exitCode, 0);
    // Saving the project in SetUp wrote this program file; `image` prints the burnt bytes the rows
    // below compare against.
    const QString rfp = tree.Path("Config/remote.rfp");  // written beside the project
    const CliRun image = RunCli({"image", "TQ3307", "--project", project});
    ASSERT_EQ(image.exitCode, 0) << image.errors.toStdString();
    const auto chipBytes = [this] {
        QFile file(chip);
        // Space-separated upper-case hex, to compare with the first line `image` prints.
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.read(32).toHex(' ').toUpper()) : QString();
    };
    struct Row {
        const char* name;
        bool otherDownloaded;  // what the writer was given before
        QStringList configuration;
    };
    const Row rows[] = {
        {"a project on a writer given nothing", false, {"TQ3307", "--project", project}},
        {"a project on a writer given another", true, {"TQ3307", "--project", project}},
        {"a program file on a writer given nothing", false, {"--rfp", rfp}},
        {"a program file on a writer given another", true, {"--rfp", rfp}},
    };
    for (const Row& row : rows) {
        // Each row starts with no chip file, so the bytes compared come only from this row's
        // program run.
        QFile::remove(chip);
        EmulatorProcess writer(Writer());
        // The other project keeps the device defaults, so the writer holds a different
        // configuration and the run must send the one named.
        if (row.otherDownloaded) {
            ASSERT_EQ(RunCli({"download", "TQ3307", "--project", other}).exitCode, 0) << row.name;
        }
        const CliRun program = RunCli(QStringList{"program"} + row.configuration);
        EXPECT_EQ(program.exitCode, 0) << row.name << ": " << program.errors.toStdString();
        EXPECT_EQ(chipBytes(), image.lines.value(0)) << row.name;
        // Verify compares with the configuration it downloads.
        const CliRun verify = RunCli(QStringList{"verify"} + row.configuration);
        EXPECT_EQ(verify.exitCode, 0) << row.name << ": " << verify.errors.toStdString();
    }
}

TEST_F(ProgrammingCommandsTest, AConfigurationTheParametersCannotBuildWholeIsNeitherSentNorExported) {
    TempTree devices;
    // These commands run on the `devices` tree through RunCliOn, not on the staged root the
    // fixture uses.
    ASSERT_TRUE(LinkStagedPrograms(devices));
    // A copy under another name: a new project's CRC no longer matches.
    ASSERT_FALSE(CopyDevice(devices, "TQ3307", "TQ3399").isEmpty());
    // A power trim read from a table the file does not have.
    ASSERT_FALSE(CopyDevice(devices, "TQ3307", "TQ3307", {"Lagrange(0,", "Lagrange(7,"}).isEmpty());
    EmulatorProcess writer(Writer());
    const QString table = devices.Path("table.asm");
    // Every command on both altered devices must end with exit code 1, print nothing on standard
    // output and never report success.
    for (const char* device : {"TQ3399", "TQ3307"}) {
        for (const QStringList& command :
             {QStringList{"download"}, {"program", "--yes"}, {"verify"}, {"image"}, {"export-asm", table}}) {
            const QStringList arguments = QStringList{command[0], device} + command.mid(1);
            const CliRun run = RunCliOn(devices.Root(), arguments);
            EXPECT_EQ(run.exitCode, 1) << arguments.join(u' ').toStdString();
            EXPECT_FALSE(run.errors.contains("succeeded")) << arguments.join(u' ').toStdString();
            EXPECT_TRUE(run.lines.isEmpty()) << arguments.join(u' ').toStdString();
        }
    }
    // Neither the export file appears nor do the 32 bytes of the chip leave zero, so even `program
    // --yes` burnt nothing.
    EXPECT_FALSE(QFileInfo::exists(table));
    QFile chipFile(chip);
    ASSERT_TRUE(chipFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(chipFile.read(32), QByteArray(32, '\0'));
}

TEST_F(ProgrammingCommandsTest, TheDirectModelProgramsWithoutADownload) {
    // With 5D41 program and verify go through with no `download` first.
    EmulatorProcess writer(Writer("5D41"));
    const CliRun program = RunCli({"program", "TQ3307", "--project", project});
    EXPECT_EQ(program.exitCode, 0) << program.errors.toStdString();
    const CliRun verify = RunCli({"verify", "TQ3307", "--project", project});
    EXPECT_EQ(verify.exitCode, 0) << verify.errors.toStdString();
}

// No emulator is started, so the socket folder holds no writer for blank-check to find.
TEST_F(ProgrammingCommandsTest, NoWriterAndBadArguments) {
    struct Row {
        QStringList arguments;
        int exitCode;
        const char* error;
    };
    // Exit code 1 is a failure at run time (no writer), 2 a usage error: a missing device, an
    // unknown device, or `read` given a project.
    const Row rows[] = {
        {{"blank-check", "TQ3307"}, 1, "No writer"},
        {{"program"}, 2, "usage: paramora-cli program"},
        {{"read", "TQ3307", "--project", "x.efs"}, 2, "usage: paramora-cli read"},
        {{"download", "NoSuchChip"}, 2, "no device NoSuchChip"},
    };
    for (const Row& row : rows) {
        const CliRun run = RunCli(row.arguments);
        EXPECT_EQ(run.exitCode, row.exitCode) << row.arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.errors.contains(QString::fromUtf8(row.error)))
            << row.arguments.join(u' ').toStdString() << ": " << run.errors.toStdString();
    }
}

TEST_F(ProgrammingCommandsTest, AProgramFileBurnsWhatItsProjectBurns) {
    // Saving the project wrote its program file beside it.
    const QString rfp = tree.Path("Config/remote.rfp");
    // Output lines are tab-separated name and value pairs.
    const CliRun shown = RunCli({"rfp", "show", rfp});
    ASSERT_EQ(shown.exitCode, 0) << shown.errors.toStdString();
    for (const char* line : {"device\tTQ3307", "tool\tParamora 1.65", "format\t16", "image length\t32"})
        EXPECT_TRUE(shown.lines.contains(QString::fromUtf8(line))) << line << shown.lines.join(u'|').toStdString();

    const auto chipBytes = [this] {
        QFile file(chip);
        return file.open(QIODevice::ReadOnly) ? file.read(32) : QByteArray();
    };
    // Filled inside a block, so the first emulator ends before the chip file is removed and a
    // second one burns from the program file alone.
    QByteArray fromProject;
    {
        EmulatorProcess writer(Writer("5D41"));
        const CliRun program = RunCli({"program", "TQ3307", "--project", project});
        ASSERT_EQ(program.exitCode, 0) << program.errors.toStdString();
        fromProject = chipBytes();
    }
    ASSERT_TRUE(QFile::remove(chip));
    EmulatorProcess writer(Writer("5D41"));
    const CliRun program = RunCli({"program", "--rfp", rfp});
    ASSERT_EQ(program.exitCode, 0) << program.errors.toStdString();
    EXPECT_EQ(chipBytes(), fromProject);
    // Verify from the program file must agree with what it burnt.
    EXPECT_EQ(RunCli({"verify", "--rfp", rfp}).exitCode, 0);

    // A record whose check byte is wrong (0x35 would be right).
    const QString broken = tree.Write("broken.rfp", QByteArray("\x88\x02\x00\x41\x00", 5));
    const CliRun bad = RunCli({"rfp", "show", broken});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.lines.isEmpty());
    EXPECT_FALSE(bad.errors.isEmpty());
}
