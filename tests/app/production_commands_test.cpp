// Mass production through the command line against a real writer emulator
// process: user-specified data set up in a project, the steps chosen, and a
// production run whose chips and ledger say which value each chip got.

#include "tests/app/cli_run.h"
#include "tests/writer/emulator_process.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ProductionCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("PARAMORA_WRITER_DIR", sockets.path().toLocal8Bit());
        const CliRun saved = RunCli({"project", "save", "TQ8808", project});
        ASSERT_EQ(saved.exitCode, 0) << saved.errors.toStdString();
    }
    // A download model holding a TQ8808; every cycle a new chip in `chips`.
    QStringList Writer(QStringList extra = {}) const {
        return QStringList{"--chip-id", "8808", "--chip-id-addr", "F2", "--chips", chips.path()} + extra;
    }
    // The project with both groups advancing and the steps that apply them.
    void SetUpLine() {
        const CliRun data =
            RunCli({"userdata", "set", project, "--packet-address", "16:N+1:1234", "--device-id", "16:N-3:50"});
        ASSERT_EQ(data.exitCode, 0) << data.errors.toStdString();
        const CliRun steps = RunCli({"smart", "set", project, "--steps", "blank,program,userdata"});
        ASSERT_EQ(steps.exitCode, 0) << steps.errors.toStdString();
        const CliRun shown = RunCli({"smart", "show", project});
        ASSERT_EQ(shown.exitCode, 0) << shown.errors.toStdString();
        EXPECT_TRUE(shown.lines.contains("steps\tblank check, program, user data"))
            << shown.lines.join('|').toStdString();
        // "item 1	N+1 from 0x1234, 16 bits at 0x10"
        const QRegularExpression item(
            QStringLiteral("^item (\\d)\\t(N[+-]\\d+) from (0x[0-9A-F]+), 16 bits at 0x([0-9A-F]+)$"));
        for (const QString& line : shown.lines) {
            const QRegularExpressionMatch match = item.match(line);
            if (match.hasMatch())
                addresses << match.captured(4).toInt(nullptr, 16);
        }
        ASSERT_EQ(addresses.size(), 2) << shown.lines.join('|').toStdString();
    }
    // The 16-bit value at `address` of chip `number` (little-endian).
    int ChipValue(int number, int address) const {
        QFile file(QDir(chips.path()).filePath(QStringLiteral("chip-%1.bin").arg(number, 4, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray bytes = file.readAll();
        return quint8(bytes[address]) | quint8(bytes[address + 1]) << 8;
    }
    QStringList LedgerRows(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                              : QStringList();
    }

    QTemporaryDir sockets;
    QTemporaryDir chips;
    TempTree tree;
    const QString project = tree.Path("Config/line.efs");
    QList<int> addresses;
};

}  // namespace

TEST_F(ProductionCommandsTest, EachChipGetsTheNextValues) {
    SetUpLine();
    EmulatorProcess writer(Writer());
    const QString ledger = tree.Path("ledger.csv");
    const CliRun run = RunCli({"produce", "TQ8808", "--project", project, "--count", "5", "--ledger", ledger});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    ASSERT_EQ(run.lines.size(), 5) << run.lines.join('|').toStdString();
    EXPECT_TRUE(run.lines[0].startsWith("chip 1\t0x1234 0x50\t")) << run.lines[0].toStdString();
    for (int chip = 1; chip <= 5; ++chip) {
        EXPECT_EQ(ChipValue(chip, addresses[0]), 0x1234 + chip - 1) << chip;
        EXPECT_EQ(ChipValue(chip, addresses[1]), 0x50 - 3 * (chip - 1)) << chip;
    }
    const QStringList rows = LedgerRows(ledger);
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0], "time,cycle,packet address,device id,result,text");
    EXPECT_TRUE(rows[5].contains(",5,0x1238,0x44,00,")) << rows[5].toStdString();
}

TEST_F(ProductionCommandsTest, ARunAfterAnInterruptedOneContinuesItsLedger) {
    SetUpLine();
    EmulatorProcess writer(Writer());
    const QString ledger = tree.Path("ledger.csv");
    const CliRun first = RunCli({"produce", "TQ8808", "--project", project, "--count", "3", "--ledger", ledger});
    ASSERT_EQ(first.exitCode, 0) << first.errors.toStdString();
    // A row torn by a power loss says nothing about its chip.
    QFile file(ledger);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("2026-12-16T10:00:00,4,0x12");
    file.close();

    const CliRun again = RunCli({"produce", "TQ8808", "--project", project, "--count", "2", "--ledger", ledger});
    ASSERT_EQ(again.exitCode, 0) << again.errors.toStdString();
    EXPECT_TRUE(again.lines.value(0).startsWith("chip 4\t")) << again.lines.join('|').toStdString();
    EXPECT_TRUE(again.errors.contains("the ledger records packet address 0x1234 already, at cycle 1"))
        << again.errors.toStdString();
    const QStringList rows = LedgerRows(ledger);
    ASSERT_EQ(rows.size(), 7) << rows.join('|').toStdString();
    EXPECT_TRUE(rows[5].contains(",4,0x1234,0x50,00,")) << rows[5].toStdString();
    EXPECT_TRUE(rows[6].contains(",5,0x1235,0x4D,00,")) << rows[6].toStdString();
}

TEST_F(ProductionCommandsTest, AWriterErrorStopsTheRun) {
    SetUpLine();
    EmulatorProcess writer(Writer({"--fault", "burn-error=21@2"}));
    const QString ledger = tree.Path("ledger.csv");
    const CliRun run = RunCli({"produce", "TQ8808", "--project", project, "--count", "4", "--ledger", ledger});
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.lines.size(), 2) << run.lines.join('|').toStdString();
    EXPECT_TRUE(run.lines[1].contains("Writer error 21H")) << run.lines[1].toStdString();
    const QStringList rows = LedgerRows(ledger);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[2].contains(",2,0x1235,0x4D,21,")) << rows[2].toStdString();
    // The writer keeps no chip it failed on.
    EXPECT_FALSE(QFile::exists(QDir(chips.path()).filePath("chip-0002.bin")));
}

TEST_F(ProductionCommandsTest, RefusalsOfTheDialogs) {
    struct Row {
        QStringList arguments;
        int exitCode;
        const char* error;
    };
    const Row rows[] = {
        {{"smart", "set", project, "--steps", "program,userdata"}, 1, "No config special data"},
        {{"smart", "set", project, "--steps", "erase"}, 2, "usage: paramora-cli smart"},
        {{"userdata", "set", project, "--packet-address", "16:N+1:10000"}, 1, "no hexadecimal number of at most 4"},
        {{"userdata", "set", project, "--packet-address", "7:N+1:12"}, 1, "no length 7"},
        {{"userdata", "set", project, "--packet-address", "16:N+256:12"}, 1, "between 0 and 255"},
        {{"produce", "TQ8808", "--project", project, "--count", "0"}, 2, "usage: paramora-cli produce"},
    };
    for (const Row& row : rows) {
        const CliRun run = RunCli(row.arguments);
        EXPECT_EQ(run.exitCode, row.exitCode) << row.arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.errors.contains(QString::fromUtf8(row.error)))
            << row.arguments.join(u' ').toStdString() << ": " << run.errors.toStdString();
    }
}
