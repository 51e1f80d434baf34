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
    // Listing devices needs no operands and succeeds.
    EXPECT_EQ(devices.exitCode, 0);
    // The header line plus six more; blank lines are already dropped by RunCliOn.
    EXPECT_EQ(devices.lines.size(), 7);
    EXPECT_EQ(devices.lines.value(0), "Device\tType\tFrequency\tModulation\tDescription");
    // The sixth line is TQ8808, columns joined by tabs.
    EXPECT_TRUE(devices.lines.value(5).startsWith("TQ8808\tTransceiver\t433/868/915 MHz\t"))
        << devices.lines.join(u'|').toStdString();

    // A lower-case device name and a root named relative to the working directory are both
    // accepted.
    const CliRun params = RunCli({"params", "tq3307"}, true);
    EXPECT_EQ(params.exitCode, 0) << params.errors.toStdString();
    // A parameter without a unit keeps its trailing tab, so the third column is present but empty.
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
    // "band=915" shows a list name matched without regard to case.
    const CliRun image = RunCli({"image", "TQ3307", "--set", "Modulation=FSK", "--set", "Deviation=12.5", "--set",
                                 "FreqOffset=-5", "--set", "SyncId=abcde", "--set", "band=915"});
    ASSERT_EQ(image.exitCode, 0) << image.errors.toStdString();
    ASSERT_EQ(image.lines.size(), 2);
    const QStringList bytes = image.lines[0].split(u' ');
    // The first line holds the image as 32 hexadecimal bytes separated by blanks.
    ASSERT_EQ(bytes.size(), 32);
    EXPECT_EQ(bytes[1], "19");  // 12.5 kHz in steps of 0.5 kHz
    EXPECT_EQ(bytes[2], "FB");  // -5 as a signed byte
    int sum = 0;
    for (const QString& byte : bytes)
        sum += byte.toInt(nullptr, 16);
    // The checksum is the low 16 bits of the byte sum in four upper-case digits, e.g. a sum of
    // 70000 (0x11170) prints "1170".
    EXPECT_EQ(image.lines[1], "checksum " + QStringLiteral("%1").arg(sum & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper());

    // The whole first line is passed as a single argument, blanks included.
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
    // Exit code 1 marks a value refused for a known parameter; 2 marks an unknown name, a
    // malformed line or an unknown device.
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
    // A null firstLine expects nothing on standard output; extra words after --version and an
    // empty line are usage errors with exit code 2.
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
        // Help goes to standard output with exit code 0, for the program and for each command,
        // even when operands precede -h.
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
    const CliRun saved = RunCli({"project", "save", "TQ3307", project, "--set", "Modulation=FSK", "--set", "Band=915",
                                 "--set", "Deviation=12"});
    ASSERT_EQ(saved.exitCode, 0) << saved.errors.toStdString();
    // Saving again starts from the stored values.
    const CliRun again = RunCli({"project", "save", "tq3307", project, "--set", "Deviation=25"});
    ASSERT_EQ(again.exitCode, 0) << again.errors.toStdString();

    const CliRun shown = RunCli({"project", "show", project});
    ASSERT_EQ(shown.exitCode, 0) << shown.errors.toStdString();
    EXPECT_EQ(shown.lines.value(0), "IC\tTQ3307");
    for (const char* line : {"Modulation\tFSK\t", "Band\t915\tMHz", "Deviation\t25\tkHz"})
        EXPECT_TRUE(shown.lines.contains(QString::fromUtf8(line))) << line;

    // The same settings given directly must give the very same image and checksum lines.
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
    // The label line, then one DW line per image byte with CRLF endings, e.g. byte "FB" becomes
    // "\tDW 0fbh\r\n".
    QByteArray expected = "TQ3307_ParamTab:\r\n";
    for (const QString& byte : fromProject.lines.value(0).split(u' '))
        expected += "\tDW 0" + byte.toLower().toLatin1() + "h\r\n";
    EXPECT_EQ(file.readAll(), expected);
}

// A project file made by hand from INI text.
QString Project(const TempTree& tree, const QString& name, const QByteArray& ini) {
    // The INI text is written beside the project and encoded into it; the path is returned even if
    // encoding failed, which the EXPECT reports.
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
    // WakeUpPeriod keeps its own value of 20 and shows its unit.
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
    // Showing, imaging and exporting all refuse the same file with the same message.
    const Row rows[] = {
        {{"project", "show", crcMismatch}, "The CRC parameter does not match"},
        {{"image", "TQ3307", "--project", crcMismatch}, "The CRC parameter does not match"},
        {{"export-asm", "TQ3307", table, "--project", crcMismatch}, "The CRC parameter does not match"},
        {{"export-asm", "TQ4620", table, "--project", invalidEntry}, "invalid"},
    };
    for (const Row& row : rows) {
        const CliRun run = RunCli(row.arguments);
        EXPECT_EQ(run.exitCode, 1) << row.arguments.join(u' ').toStdString();
        // A refused project prints nothing on standard output.
        EXPECT_TRUE(run.lines.isEmpty()) << row.arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.errors.contains(QString::fromUtf8(row.error)))
            << row.arguments.join(u' ').toStdString() << ": " << run.errors.toStdString();
    }
    // No row may leave the assembler file behind.
    EXPECT_FALSE(QFileInfo::exists(table));
}

namespace {

// A program file with image bytes from `at` replaced, its record's check byte
// kept right: what a chip or an older tool may have left.
QByteArray WithImageBytes(QByteArray file, int at, const QByteArray& bytes) {
    constexpr char kImageRecord = char(0x65);
    constexpr int kStartAddressBytes = 4;
    // Each record is a type byte, a two-byte length read low byte first, and that many bytes; the
    // walk stops when fewer than 3 header bytes remain.
    for (qsizetype record = 0; record + 3 <= file.size();) {
        const int length = quint8(file[record + 1]) | quint8(file[record + 2]) << 8;
        if (file[record] == kImageRecord) {
            // The image starts after the record header and its start address.
            const qsizetype image = record + 3 + kStartAddressBytes;
            // The check byte is the record's last byte.
            const qsizetype check = record + 2 + length;
            for (int i = 0; i < bytes.size(); ++i) {
                // Adding the old byte and subtracting the new keeps the record's byte sum, e.g.
                // replacing 0x05 by 0x00 raises the check byte by 5.
                file[check] = char(file[check] + file[image + at + i] - bytes[i]);
                file[image + at + i] = bytes[i];
            }
            return file;
        }
        record += 3 + length;
    }
    // An empty array means the file had no image record.
    return {};
}

}  // namespace

TEST(ProjectCommands, AConfigurationWithAnInvalidEntryIsUsedByNoCommand) {
    TempTree tree;
    // A selection enables an entry that shows 0, which its own check refuses:
    // the page's Save would not store that.
    const QString unsaved = tree.Path("fsk.efs");
    const CliRun save = RunCli({"project", "save", "TQ3307", unsaved, "--set", "Modulation=FSK"});
    EXPECT_EQ(save.exitCode, 1);
    EXPECT_TRUE(save.errors.contains("Deviation: ")) << save.errors.toStdString();
    EXPECT_TRUE(save.errors.contains("before saving")) << save.errors.toStdString();
    // The refused save writes no project.
    EXPECT_FALSE(QFileInfo::exists(unsaved));

    // A project that opens with an invalid entry, and a program file whose
    // image reads back as one (a wake-up period of 0).
    const QString project = Project(tree, "invalid", "[IC]\nv=TQ4620\n[WakeUpPeriod]\nv=1\n");
    const QString valid = tree.Path("valid.rfp");
    ASSERT_EQ(RunCli({"rfp", "write", "TQ4620", valid}).exitCode, 0);
    QFile validFile(valid);
    ASSERT_TRUE(validFile.open(QIODevice::ReadOnly));
    // Two image bytes from offset 2 are zeroed in a program file that the tool wrote itself.
    const QString rfp = tree.Write("invalid.rfp", WithImageBytes(validFile.readAll(), 2, QByteArray(2, '\0')));
    const QString out = tree.Path("result");
    struct Row {
        QStringList arguments;
        const char* refusal;  // the page's text for the step
    };
    // Each row pairs a command with the page's text for its step; the program-file rows read the
    // image through the program file rather than a project.
    const Row rows[] = {
        {{"image", "TQ4620", "--project", project}, "before leaving this page"},
        {{"project", "show", project}, "before leaving this page"},
        {{"rfp", "write", "TQ4620", out, "--project", project}, "before saving"},
        {{"export-asm", "TQ4620", out, "--project", project}, "before exporting"},
        {{"export", "TQ4620", out, "--format", "json", "--project", project}, "invalid"},
        {{"explain", "TQ4620", "--project", project, "--byte", "2"}, "invalid"},
        {{"approval-sheet", "TQ4620", "--project", project, "--pdf", out}, "before leaving this page"},
        // Refused before any writer is looked for.
        {{"download", "TQ4620", "--project", project}, "before leaving this page"},
        {{"program", "TQ4620", "--project", project}, "before leaving this page"},
        {{"verify", "TQ4620", "--project", project}, "before leaving this page"},
        {{"program", "--rfp", rfp}, "before leaving this page"},
        {{"verify", "--rfp", rfp}, "before leaving this page"},
    };
    for (const Row& row : rows) {
        const CliRun run = RunCli(row.arguments);
        const std::string name = row.arguments.join(u' ').toStdString();
        EXPECT_EQ(run.exitCode, 1) << name;
        EXPECT_TRUE(run.lines.isEmpty()) << name;
        EXPECT_TRUE(run.errors.contains("WakeUpPeriod: ")) << name << ": " << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(QString::fromUtf8(row.refusal))) << name << ": " << run.errors.toStdString();
        // No writer text shows that the check came before any writer was looked for.
        EXPECT_FALSE(run.errors.contains("No writer")) << name;
    }
    EXPECT_FALSE(QFileInfo::exists(out));
}

TEST(ProjectCommands, TheDeviceNamedMustBeTheProjectsDevice) {
    TempTree tree;
    const QString project = tree.Path("remote.efs");
    // A project saved for TQ3307 that the rows name with other devices.
    ASSERT_EQ(RunCli({"project", "save", "TQ3307", project}).exitCode, 0);
    QFile saved(project);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray savedBytes = saved.readAll();
    saved.close();
    const QString line = tree.Path("line.efs");
    ASSERT_EQ(RunCli({"project", "save", "TQ8808", line}).exitCode, 0);
    const QString out = tree.Path("result");
    struct Row {
        QStringList arguments;
        const char* named;
        const char* projects;
    };
    const Row rows[] = {
        {{"image", "TQ2105", "--project", project}, "TQ2105", "TQ3307"},
        {{"approval-sheet", "TQ2105", "--project", project, "--pdf", out}, "TQ2105", "TQ3307"},
        {{"export", "TQ2105", out, "--format", "c", "--project", project}, "TQ2105", "TQ3307"},
        {{"export-asm", "TQ2105", out, "--project", project}, "TQ2105", "TQ3307"},
        {{"explain", "TQ9150", "--project", project, "--param", "Channel"}, "TQ9150", "TQ3307"},
        {{"rfp", "write", "TQ2105", out, "--project", project}, "TQ2105", "TQ3307"},
        {{"download", "TQ2105", "--project", project}, "TQ2105", "TQ3307"},
        {{"program", "TQ2105", "--project", project}, "TQ2105", "TQ3307"},
        {{"verify", "TQ2105", "--project", project}, "TQ2105", "TQ3307"},
        {{"produce", "TQ4620", "--project", line, "--count", "1"}, "TQ4620", "TQ8808"},
        // Saving another device's values over it would lose the project.
        {{"project", "save", "tq2105", project}, "TQ2105", "TQ3307"},
    };
    for (const Row& row : rows) {
        const CliRun run = RunCli(row.arguments);
        const std::string name = row.arguments.join(u' ').toStdString();
        // A device that differs from the project's is a usage error with exit code 2, naming both
        // devices.
        EXPECT_EQ(run.exitCode, 2) << name;
        EXPECT_TRUE(run.lines.isEmpty()) << name;
        EXPECT_TRUE(run.errors.contains(QString::fromUtf8(row.named)) &&
                    run.errors.contains(QString::fromUtf8(row.projects)))
            << name << ": " << run.errors.toStdString();
    }
    // No row may create the result file.
    EXPECT_FALSE(QFileInfo::exists(out));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The project's bytes are unchanged, so even the refused save left it alone.
    EXPECT_EQ(saved.readAll(), savedBytes);
}

TEST(ProjectCommands, AProgramFileThatCannotBeWrittenIsAWarningOfTheSave) {
    TempTree tree;
    // The tree's bin/ becomes a link to the staged programs so that the tree's own Body/ is read.
    ASSERT_TRUE(LinkStagedPrograms(tree));
    // The driver file has no line for this device, so no program file for it.
    ASSERT_FALSE(CopyDevice(tree, "TQ4620", "TQ4699").isEmpty());
    const QString project = tree.Path("Config/unlisted.efs");
    const CliRun saved = RunCliOn(tree.Root(), {"project", "save", "TQ4699", project});
    // The project is still saved; the program file's failure only adds warnings on standard error.
    EXPECT_EQ(saved.exitCode, 0) << saved.errors.toStdString();
    EXPECT_TRUE(saved.errors.contains("The driver file has no entry for this device.")) << saved.errors.toStdString();
    EXPECT_TRUE(saved.errors.contains("unlisted.rfp was not written")) << saved.errors.toStdString();
    EXPECT_TRUE(QFileInfo::exists(project));
    EXPECT_FALSE(QFileInfo::exists(tree.Path("Config/unlisted.rfp")));
    // Where the program file is what was asked for, its failure is the command's.
    const QString rfp = tree.Path("unlisted.rfp");
    // When the program file is the result asked for, its failure makes the command exit with 1.
    EXPECT_EQ(RunCliOn(tree.Root(), {"rfp", "write", "TQ4699", rfp, "--project", project}).exitCode, 1);
    EXPECT_FALSE(QFileInfo::exists(rfp));
}

TEST(ProjectCommands, FileAndUsageErrors) {
    TempTree tree;

    struct Row {
        QStringList arguments;
        int exitCode;
        const char* error;
    };
    // A file that exists but cannot be read as a project.
    const QString broken = tree.Write("broken.efs", "broken");
    const QString project = tree.Path("kept.efs");
    ASSERT_EQ(RunCli({"project", "save", "TQ3307", project}).exitCode, 0);
    QFile saved(project);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray savedBytes = saved.readAll();
    saved.close();
    // A missing file or a bad line exits with 2, a file that cannot be read or written with 1, and
    // any result naming the project it reads is refused.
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
    // 6 is the length of the "broken" text written earlier.
    EXPECT_EQ(QFile(broken).size(), 6);  // a project that cannot be read is not saved over
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The refused writes over the project left its bytes as saved.
    EXPECT_EQ(saved.readAll(), savedBytes);
}
