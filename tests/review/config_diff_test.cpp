// Comparing configurations: the lines of a diff, two projects, a project
// and a hex image, and a project against the chip it was programmed to.

#include "review/config_diff.h"
#include "tests/app/cli_run.h"
#include "tests/writer/emulator_process.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ConfigDiff, ListsChangedValuesThenBytesThenChecksums) {
    const ConfigSnapshot before{
        "T", {{"Band", "433 MHz"}, {"Mode", "FSK"}, {"Only", "1"}}, QByteArray::fromHex("0102")};
    const ConfigSnapshot after{"T", {{"Band", "915 MHz"}, {"Mode", "FSK"}}, QByteArray::fromHex("010300")};
    const ConfigDiff diff = CompareConfigs(before, after);
    EXPECT_FALSE(diff.Equal());
    // The parameter only one side shows is no change of value.
    EXPECT_EQ(DiffLines(diff),
              QStringList({"Band: 433 MHz -> 915 MHz", "byte 0x01: 02 -> 03", "checksum 0003 -> 0004"}));
    // The longer image's extra byte is 0, as the shorter one would read.
    const ConfigDiff longer = CompareConfigs(before, {"T", before.values, QByteArray::fromHex("010201")});
    EXPECT_EQ(DiffLines(longer), QStringList({"byte 0x02: 00 -> 01", "checksum 0003 -> 0004"}));
    EXPECT_TRUE(CompareConfigs(before, before).Equal());
}

namespace {

class DiffCommandTest : public ::testing::Test {
protected:
    // Saves a TQ3307 project with FSK and the band and deviation given;
    // returns its image as the image command prints it.
    QString Save(const QString& project, const char* band, const char* deviation) {
        const QStringList settings{"--set", "Modulation=FSK",
                                   "--set", QStringLiteral("Band=") + band,
                                   "--set", QStringLiteral("Deviation=") + deviation};
        const CliRun saved = RunCli(QStringList{"project", "save", "TQ3307", project} + settings);
        EXPECT_EQ(saved.exitCode, 0) << saved.errors.toStdString();
        const CliRun image = RunCli(QStringList{"image", "TQ3307"} + settings);
        EXPECT_EQ(image.exitCode, 0) << image.errors.toStdString();
        return image.lines.value(0);
    }
    // "byte 0xNN: AA -> BB" for each byte in which two images differ.
    static QStringList ByteLines(const QString& before, const QString& after) {
        const QStringList a = before.split(u' ');
        const QStringList b = after.split(u' ');
        QStringList lines;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (a[i] != b[i])
                lines << QStringLiteral("byte 0x%1: %2 -> %3")
                             .arg(QString::number(i, 16).rightJustified(2, u'0').toUpper(), a[i], b[i]);
        }
        return lines;
    }

    TempTree tree;
    const QString first = tree.Path("Config/first.efs");
    const QString second = tree.Path("Config/second.efs");
};

}  // namespace

TEST_F(DiffCommandTest, TwoProjectsShowExactlyTheirTwoChangesAndBytes) {
    const QString a = Save(first, "433.92", "12.5");
    const QString b = Save(second, "915", "25");
    ASSERT_NE(a, b);

    const CliRun diff = RunCli({"diff", first, second});
    EXPECT_EQ(diff.exitCode, 1) << diff.errors.toStdString();
    ASSERT_GE(diff.lines.size(), 3);
    EXPECT_EQ(diff.lines.mid(0, 2), QStringList({"Band: 433.92 MHz -> 915 MHz", "Deviation: 12.5 kHz -> 25.0 kHz"}));
    EXPECT_EQ(diff.lines.mid(2, diff.lines.size() - 3), ByteLines(a, b));
    EXPECT_TRUE(diff.lines.back().startsWith("checksum "));

    // A hex image stands for the configuration it holds, on either side.
    const CliRun hex = RunCli({"diff", b, first});
    EXPECT_EQ(hex.exitCode, 1) << hex.errors.toStdString();
    EXPECT_EQ(hex.lines.mid(2, hex.lines.size() - 3), ByteLines(b, a));
    const CliRun same = RunCli({"diff", second, QString(b).remove(u' ')});
    EXPECT_EQ(same.exitCode, 0) << same.errors.toStdString();
    EXPECT_EQ(same.lines.size(), 1);

    // A disabled parameter shows as the pages show it, without its unit.
    const QString third = tree.Path("Config/third.efs");
    ASSERT_EQ(RunCli({"project", "save", "TQ3307", third, "--set", "Modulation=OOK"}).exitCode, 0);
    EXPECT_TRUE(RunCli({"diff", third, second}).lines.contains("Deviation: Disabled -> 25.0 kHz"));

    for (const QStringList& bad :
         {QStringList{"diff", first}, QStringList{"diff", "--chip", "0102"}, QStringList{"diff", first, "01 02"}}) {
        EXPECT_EQ(RunCli(bad).exitCode, 2) << bad.join(u' ').toStdString();
    }
}

TEST_F(DiffCommandTest, ASideThatCannotBeReadIsAnErrorNotADifference) {
    Save(first, "915", "25");
    const QString damaged = tree.Write(QStringLiteral("Config/damaged.efs"), "not a project");
    // The program file saved beside the project, its last byte flipped.
    QFile saved(tree.Path(QStringLiteral("Config/first.rfp")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    QByteArray bytes = saved.readAll();
    ASSERT_FALSE(bytes.isEmpty());
    bytes.back() = char(bytes.back() ^ 0x01);
    const QString flipped = tree.Write(QStringLiteral("Config/flipped.rfp"), bytes);
    // No writer answers in an empty socket folder.
    QTemporaryDir sockets;
    qputenv("PARAMORA_WRITER_DIR", sockets.path().toLocal8Bit());
    for (const QStringList& sides : {QStringList{damaged, first}, QStringList{first, flipped},
                                     QStringList{first, "--chip"}, QStringList{tree.Path("Config/none.efs"), first}}) {
        const CliRun run = RunCli(QStringList{"diff"} + sides);
        EXPECT_EQ(run.exitCode, 2) << sides.join(u' ').toStdString() << ": " << run.errors.toStdString();
        EXPECT_TRUE(run.lines.isEmpty()) << run.lines.join(u'|').toStdString();
    }
}

TEST_F(DiffCommandTest, ProjectAgainstTheChipItWasProgrammedToIsEmpty) {
    QTemporaryDir sockets;
    qputenv("PARAMORA_WRITER_DIR", sockets.path().toLocal8Bit());
    const QString image = Save(first, "915", "25");
    Save(second, "433.92", "25");
    EmulatorProcess writer(
        {"--pid", "5D43", "--memory", tree.Path("chip.bin"), "--chip-id", "3307", "--chip-id-addr", "F0"});
    // A blank chip holds no parameters, only bytes, as Compare with chip
    // shows it.
    const CliRun blank = RunCli({"diff", first, "--chip"});
    EXPECT_EQ(blank.exitCode, 1) << blank.errors.toStdString();
    const QString zeros = QStringList(image.split(u' ').size(), QStringLiteral("00")).join(u' ');
    EXPECT_EQ(blank.lines.mid(0, blank.lines.size() - 1), ByteLines(image, zeros));
    ASSERT_EQ(RunCli({"download", "TQ3307", "--project", first}).exitCode, 0);
    const CliRun program = RunCli({"program", "TQ3307", "--project", first});
    ASSERT_EQ(program.exitCode, 0) << program.errors.toStdString();

    const CliRun same = RunCli({"diff", first, "--chip"});
    EXPECT_EQ(same.exitCode, 0) << same.errors.toStdString();
    EXPECT_EQ(same.lines.size(), 1) << same.lines.join(u'|').toStdString();
    const CliRun other = RunCli({"diff", "--chip", second});
    EXPECT_EQ(other.exitCode, 1) << other.errors.toStdString();
    EXPECT_EQ(other.lines.value(0), "Band: 915 MHz -> 433.92 MHz");
}
