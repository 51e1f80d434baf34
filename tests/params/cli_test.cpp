// paramora-cli's parameter commands, run as users run them from the staged
// tree: output on standard output, messages on standard error, exit codes.

#include "tests/support/temp_tree.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// exitCode stays -1 with empty output when the process times out or does not exit normally, so
// every expectation on such a run fails.
struct CliRun {
    int exitCode = -1;
    QStringList lines;
    QString errors;
};

CliRun RunCli(const QStringList& arguments) {
    QProcess cli;
    // The root passed with --root is the parent of the staged program folder.
    const QString root = QDir(StagedProgramFolder()).absoluteFilePath(QStringLiteral(".."));
    cli.start(StagedProgramFolder() + QStringLiteral("/paramora-cli"), QStringList{"--root", root} + arguments);
    if (!cli.waitForFinished(60000) || cli.exitStatus() != QProcess::NormalExit)
        return {};
    // Standard output is split into lines, with empty ones dropped; standard error is kept whole
    // for substring checks.
    return {cli.exitCode(), QString::fromUtf8(cli.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
            QString::fromUtf8(cli.readAllStandardError())};
}

}  // namespace

TEST(ParameterCommands, ListDevicesAndParameters) {
    const CliRun devices = RunCli({"devices"});
    EXPECT_EQ(devices.exitCode, 0);
    EXPECT_EQ(devices.lines.size(), 6);
    EXPECT_TRUE(devices.lines.contains("TQ8808\t4")) << devices.lines.join(u'|').toStdString();

    // Device names match regardless of case: "tq3307" here, "TQ3307" elsewhere.
    const CliRun params = RunCli({"params", "tq3307"});
    EXPECT_EQ(params.exitCode, 0) << params.errors.toStdString();
    // Each parameter line is name, value and unit separated by tabs, so a parameter without a unit
    // ends in a tab.
    EXPECT_EQ(params.lines.value(0), "Modulation\tOOK\t");
    EXPECT_TRUE(params.lines.contains("Band\t433.92\tMHz"));
    EXPECT_TRUE(params.errors.isEmpty());
}

TEST(ParameterCommands, ImageWithSettingsReadsBack) {
    // The lower-case key "band" is accepted as Band, as the read-back below confirms.
    const CliRun image = RunCli({"image", "TQ3307", "--set", "Modulation=FSK", "--set", "Deviation=12.5", "--set",
                                 "FreqOffset=-5", "--set", "SyncId=abcde", "--set", "band=915"});
    ASSERT_EQ(image.exitCode, 0) << image.errors.toStdString();
    ASSERT_EQ(image.lines.size(), 2);
    const QStringList bytes = image.lines[0].split(u' ');
    ASSERT_EQ(bytes.size(), 32);
    EXPECT_EQ(bytes[1], "19");  // 12.5 kHz in steps of 0.5 kHz
    EXPECT_EQ(bytes[2], "FB");  // -5 as a signed byte
    // The expected checksum is the sum of all 32 bytes, kept to its low 16 bits and printed as
    // four upper-case hexadecimal digits.
    int sum = 0;
    for (const QString& byte : bytes)
        sum += byte.toInt(nullptr, 16);
    EXPECT_EQ(image.lines[1], "checksum " + QStringLiteral("%1").arg(sum & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper());

    // readback takes the image's first output line as its argument and must return the settings
    // given to image.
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
    // Exit code 1 marks a value refused for a known parameter; 2 marks unknown names, a missing or
    // unknown device and malformed arguments. Deviation=12 alone is refused as disabled, while the
    // first row sets Modulation=FSK first.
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
