// paramora-cli's parameter commands, run as users run them from the staged
// tree: output on standard output, messages on standard error, exit codes.

#include "devices/container_file.h"
#include "tests/app/cli_run.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

TEST(ParameterCommands, ListDevicesAndParameters) {
    // The Device Selection page's columns, under their headers.
    const CliRun devices = RunCli({"devices"});
    EXPECT_EQ(devices.exitCode, 0);
    EXPECT_EQ(devices.lines.size(), 7);
    EXPECT_EQ(devices.lines.value(0), "Device\tType\tFrequency\tModulation\tDescription");
    EXPECT_TRUE(devices.lines.value(5).startsWith("TQ8808\tTransceiver\t433/868/915 MHz\t"))
        << devices.lines.join(u'|').toStdString();

    const CliRun params = RunCli({"params", "tq3307"}, true);
    EXPECT_EQ(params.exitCode, 0) << params.errors.toStdString();
    EXPECT_EQ(params.lines.value(0), "Modulation\tOOK\t");
    EXPECT_TRUE(params.lines.contains("Band\t433.92\tMHz"));
    EXPECT_TRUE(params.errors.isEmpty());

    // As the page shows them: a hexadecimal entry in hexadecimal, a disabled
    // parameter as such.
    const CliRun shown = RunCli({"params", "TQ4620"});
    EXPECT_TRUE(shown.lines.contains("ProductId\t4620\t")) << shown.lines.join(u'|').toStdString();
    EXPECT_TRUE(shown.lines.contains("BoostCurrent\tDisabled\t")) << shown.lines.join(u'|').toStdString();
}

TEST(ParameterCommands, ImageWithSettingsReadsBack) {
    const CliRun image = RunCli({"image", "TQ3307", "--set", "Modulation=FSK", "--set", "Deviation=12.5", "--set",
                                 "FreqOffset=-5", "--set", "SyncId=abcde", "--set", "band=915"});
    ASSERT_EQ(image.exitCode, 0) << image.errors.toStdString();
    ASSERT_EQ(image.lines.size(), 2);
    const QStringList bytes = image.lines[0].split(u' ');
    ASSERT_EQ(bytes.size(), 32);
    EXPECT_EQ(bytes[1], "19");  // 12.5 kHz in steps of 0.5 kHz
    EXPECT_EQ(bytes[2], "FB");  // -5 as a signed byte
    int sum = 0;
    for (const QString& byte : bytes)
        sum += byte.toInt(nullptr, 16);
    EXPECT_EQ(image.lines[1], "checksum " + QStringLiteral("%1").arg(sum & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper());

    const CliRun back = RunCli({"readback", "TQ3307", image.lines[0]});
    EXPECT_EQ(back.exitCode, 0) << back.errors.toStdString();
    for (const char* line : {"Modulation\tFSK\t", "Deviation\t12.5\tkHz", "FreqOffset\t-5\tkHz", "Band\t915\tMHz"})
        EXPECT_TRUE(back.lines.contains(QString::fromUtf8(line))) << line;
}

TEST(ParameterCommands, ExitCodes) {
    struct Row {
        QStringList arguments;
        int exitCode;
        const char* error;  // part of the standard error text
    };
    const Row rows[] = {
        {{"image", "TQ3307", "--set", "Modulation=FSK", "--set", "Deviation=70"}, 1, "Deviation: "},
        {{"image", "TQ3307", "--set", "Deviation=12"}, 1, "disabled"},
        {{"image", "TQ3307", "--set", "Band=100"}, 1, "no entry 100"},
        {{"image", "TQ3307", "--set", "Nothing=1"}, 2, "no list or entry"},
        {{"image", "TQ3307", "--set", "PllWord=1"}, 2, "no list or entry"},
        {{"image", "TQ3307", "Band=915"}, 2, "usage"},
        {{"image", "NoSuchChip"}, 2, "no device NoSuchChip"},
        {{"params"}, 2, "usage"},
        {{"readback", "TQ3307", "0G"}, 2, "usage"},
        {{"readback", "TQ3307", "00 11"}, 2, "32 bytes"},
    };
    for (const Row& row : rows) {
        const CliRun run = RunCli(row.arguments);
        EXPECT_EQ(run.exitCode, row.exitCode) << row.arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.errors.contains(QString::fromUtf8(row.error)))
            << row.arguments.join(u' ').toStdString() << ": " << run.errors.toStdString();
    }
}

TEST(CommandLine, VersionAndHelpAnswerOnStandardOutput) {
    struct Row {
        QStringList arguments;
        int exitCode;
        const char* firstLine;  // the start of the first line on standard output; none when null
    };
    const Row rows[] = {
        {{"--version"}, 0, "paramora-cli 1."},
        {{"--help"}, 0, "usage: paramora-cli [--root DIR] COMMAND"},
        {{"diff", "--help"}, 0, "usage: paramora-cli diff A B"},
        {{"produce", "TQ8808", "-h"}, 0, "usage: paramora-cli produce DEVICE"},
        {{"--version", "extra"}, 2, nullptr},
        {{}, 2, nullptr},
    };
    for (const Row& row : rows) {
        const CliRun run = RunCli(row.arguments);
        EXPECT_EQ(run.exitCode, row.exitCode) << row.arguments.join(u' ').toStdString();
        EXPECT_TRUE(row.firstLine ? run.lines.value(0).startsWith(QString::fromUtf8(row.firstLine))
                                  : run.lines.isEmpty())
            << row.arguments.join(u' ').toStdString() << ": " << run.lines.value(0).toStdString();
    }
    // A command's help says what it does, not only its arguments.
    EXPECT_EQ(RunCli({"check", "--help"}).lines.value(1).left(7), "Checks ");
}

TEST(ProjectCommands, SaveShowImageAndExportFromOneProject) {
    TempTree tree;
    const QString project = tree.Path("Config/remote.efs");
    const CliRun saved = RunCli({"project", "save", "TQ3307", project, "--set", "Modulation=FSK", "--set", "Band=915"});
    ASSERT_EQ(saved.exitCode, 0) << saved.errors.toStdString();
    // Saving again starts from the stored values.
    const CliRun again = RunCli({"project", "save", "tq3307", project, "--set", "Deviation=25"});
    ASSERT_EQ(again.exitCode, 0) << again.errors.toStdString();

    const CliRun shown = RunCli({"project", "show", project});
    ASSERT_EQ(shown.exitCode, 0) << shown.errors.toStdString();
    EXPECT_EQ(shown.lines.value(0), "IC\tTQ3307");
    for (const char* line : {"Modulation\tFSK\t", "Band\t915\tMHz", "Deviation\t25\tkHz"})
        EXPECT_TRUE(shown.lines.contains(QString::fromUtf8(line))) << line;

    const CliRun fromProject = RunCli({"image", "TQ3307", "--project", project});
    const CliRun fromSettings =
        RunCli({"image", "TQ3307", "--set", "Modulation=FSK", "--set", "Band=915", "--set", "Deviation=25"});
    ASSERT_EQ(fromProject.exitCode, 0) << fromProject.errors.toStdString();
    EXPECT_EQ(fromProject.lines, fromSettings.lines);

    const QString table = tree.Path("table.asm");
    const CliRun exported = RunCli({"export-asm", "TQ3307", table, "--project", project});
    ASSERT_EQ(exported.exitCode, 0) << exported.errors.toStdString();
    QFile file(table);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray expected = "TQ3307_ParamTab:\r\n";
    for (const QString& byte : fromProject.lines.value(0).split(u' '))
        expected += "\tDW 0" + byte.toLower().toLatin1() + "h\r\n";
    EXPECT_EQ(file.readAll(), expected);
}

// A project file made by hand from INI text.
QString Project(const TempTree& tree, const QString& name, const QByteArray& ini) {
    const QString project = tree.Path(name + ".efs");
    EXPECT_EQ(EncodeContainerFile(tree.Write(name + ".ini", ini), project), ContainerCode::Ok);
    return project;
}

TEST(ProjectCommands, ShowOpensAsThePageDoes) {
    TempTree tree;
    // A value the list does not have falls back to its default.
    const QString odd = Project(tree, "odd", "[IC]\nv=TQ4620\n[Sensitivity]\nv=Extreme\n[WakeUpPeriod]\nv=20\n");
    const CliRun shown = RunCli({"project", "show", odd});
    EXPECT_EQ(shown.exitCode, 0) << shown.errors.toStdString();
    EXPECT_TRUE(shown.lines.contains("Sensitivity\tNormal\t"));
    EXPECT_TRUE(shown.lines.contains("WakeUpPeriod\t20\tms"));
}

TEST(ProjectCommands, ProjectsTheWindowRefusesAreRefused) {
    TempTree tree;
    // Its CRC parameter no longer matches the values: the window discards it.
    const QString crcMismatch =
        Project(tree, "crc", "[version]\nv=1.1\n[IC]\nv=TQ3307\n[Modulation]\nv=FSK\n[TxPower]\nv=10\n");
    const QString invalidEntry = Project(tree, "invalid", "[IC]\nv=TQ4620\n[WakeUpPeriod]\nv=1\n");
    const QString table = tree.Path("t.asm");
    struct Row {
        QStringList arguments;
        const char* error;
    };
    const Row rows[] = {
        {{"project", "show", crcMismatch}, "The CRC parameter does not match"},
        {{"image", "TQ3307", "--project", crcMismatch}, "The CRC parameter does not match"},
        {{"export-asm", "TQ3307", table, "--project", crcMismatch}, "The CRC parameter does not match"},
        {{"export-asm", "TQ4620", table, "--project", invalidEntry}, "invalid"},
    };
    for (const Row& row : rows) {
        const CliRun run = RunCli(row.arguments);
        EXPECT_EQ(run.exitCode, 1) << row.arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.lines.isEmpty()) << row.arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.errors.contains(QString::fromUtf8(row.error)))
            << row.arguments.join(u' ').toStdString() << ": " << run.errors.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(table));
}

TEST(ProjectCommands, FileAndUsageErrors) {
    TempTree tree;

    struct Row {
        QStringList arguments;
        int exitCode;
        const char* error;
    };
    const QString broken = tree.Write("broken.efs", "broken");
    const QString project = tree.Path("kept.efs");
    ASSERT_EQ(RunCli({"project", "save", "TQ3307", project}).exitCode, 0);
    QFile saved(project);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray savedBytes = saved.readAll();
    saved.close();
    const Row rows[] = {
        {{"project", "show", broken}, 1, "broken.efs"},
        {{"project", "show", tree.Path("none.efs")}, 2, "no file"},
        {{"project", "save", "TQ3307", broken}, 1, "broken.efs"},
        {{"project", "save", "TQ3307", tree.Path("no/folder/p.efs")}, 1, "no/folder/p.efs"},
        {{"project", "list"}, 2, "usage"},
        {{"export-asm", "TQ3307", tree.Path("no/folder/t.asm")}, 1, "no/folder/t.asm"},
        {{"export-asm", "TQ3307", tree.Path("t.asm"), "--set", "Band=915"}, 2, "usage"},
        {{"image", "TQ3307", "--project", tree.Path("none.efs")}, 2, "no file"},
        // A result written over the project it was made from would lose it.
        {{"export-asm", "TQ3307", project, "--project", project}, 2, "is the project read"},
        {{"export", "TQ3307", project, "--format", "json", "--project", project}, 2, "is the project read"},
        {{"rfp", "write", "TQ3307", project, "--project", project}, 2, "is the project read"},
        {{"approval-sheet", "TQ3307", "--project", project, "--pdf", project}, 2, "is the project read"},
    };
    for (const Row& row : rows) {
        const CliRun run = RunCli(row.arguments);
        EXPECT_EQ(run.exitCode, row.exitCode) << row.arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.errors.contains(QString::fromUtf8(row.error)))
            << row.arguments.join(u' ').toStdString() << ": " << run.errors.toStdString();
    }
    EXPECT_EQ(QFile(broken).size(), 6);  // a project that cannot be read is not saved over
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), savedBytes);
}
