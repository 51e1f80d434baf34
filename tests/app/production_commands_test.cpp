// Mass production through the command line against a real writer emulator
// process: user-specified data set up in a project, the steps chosen, and a
// production run whose chips and ledger say which value each chip got.

#include "app/cli/production_ledger.h"
#include "devices/container_file.h"
#include "platform/profile.h"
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
    // A download model holding a TQ8808; every cycle a new chip in `chips`,
    // every block it takes in `blocks`.
    QStringList Writer(QStringList extra = {}) const {
        return QStringList{"--chip-id", "8808",       "--chip-id-addr", "F2",
                           "--chips",   chips.path(), "--blocks",       blocks.path()} +
               extra;
    }
    bool NothingSent() const { return QDir(blocks.path()).isEmpty(); }
    // The user-data item lines `smart show` prints.
    QStringList ShownItems() const {
        const CliRun shown = RunCli({"smart", "show", project});
        EXPECT_EQ(shown.exitCode, 0) << shown.errors.toStdString();
        return shown.lines.filter(QRegularExpression("^item \\d\t"));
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
    QTemporaryDir blocks;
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
    // A row torn by a power loss keeps its cycle number, though its result
    // never came: the next run numbers after it.
    QFile file(ledger);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("2026-12-16T10:00:00,4,0x12");
    file.close();

    const CliRun again = RunCli({"produce", "TQ8808", "--project", project, "--count", "2", "--ledger", ledger});
    ASSERT_EQ(again.exitCode, 0) << again.errors.toStdString();
    EXPECT_TRUE(again.lines.value(0).startsWith("chip 5\t")) << again.lines.join('|').toStdString();
    EXPECT_TRUE(again.errors.contains("the ledger records packet address 0x1234 already, at cycle 1"))
        << again.errors.toStdString();
    const QStringList rows = LedgerRows(ledger);
    ASSERT_EQ(rows.size(), 7) << rows.join('|').toStdString();
    EXPECT_TRUE(rows[5].contains(",5,0x1234,0x50,00,")) << rows[5].toStdString();
    EXPECT_TRUE(rows[6].contains(",6,0x1235,0x4D,00,")) << rows[6].toStdString();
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
        {{"userdata", "set", project, "--packet-address", "16:N+abc:12"}, 1, "\"N+abc\" is no advance rule"},
        {{"userdata", "set", project, "--packet-address", "16:N+0x10:12"}, 1, "\"N+0x10\" is no advance rule"},
        {{"userdata", "set", project, "--packet-address", "16:N+1: 12"}, 1, "\" 12\" is no hexadecimal number"},
        {{"userdata", "set", project, "--packet-address", "16:N+1:"}, 1, "\"\" is no hexadecimal number"},
        {{"userdata", "set", project, "--device-id", "16:N-3:XYZ"}, 1, "\"XYZ\" is no hexadecimal number"},
        {{"userdata", "set", project, "--device-id", "16:N-3:-5"}, 1, "\"-5\" is no hexadecimal number"},
        {{"userdata", "set", project, "--device-id", "8:N-3:12345"}, 1, "Out of range(0x12345 < Pow(2,8)"},
        {{"produce", "TQ8808", "--project", project, "--count", "0"}, 2, "usage: paramora-cli produce"},
    };
    for (const Row& row : rows) {
        const CliRun run = RunCli(row.arguments);
        EXPECT_EQ(run.exitCode, row.exitCode) << row.arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.errors.contains(QString::fromUtf8(row.error)))
            << row.arguments.join(u' ').toStdString() << ": " << run.errors.toStdString();
    }
}

TEST_F(ProductionCommandsTest, SettingOneGroupKeepsTheOtherAsItWas) {
    SetUpLine();
    const CliRun wide = RunCli({"userdata", "set", project, "--packet-address", "40:N+1:123456789A"});
    ASSERT_EQ(wide.exitCode, 0) << wide.errors.toStdString();
    const QString packet = QStringLiteral("item 1\tN+1 from 0x123456789A, 40 bits at 0x%1").arg(addresses[0], 0, 16);
    const QString deviceId = QStringLiteral("item 2\tN-3 from 0x50, 16 bits at 0x%1").arg(addresses[1], 0, 16);
    EXPECT_EQ(ShownItems(), QStringList({packet, deviceId}));

    const CliRun narrow = RunCli({"userdata", "set", project, "--device-id", "8:N+2:7"});
    ASSERT_EQ(narrow.exitCode, 0) << narrow.errors.toStdString();
    EXPECT_EQ(ShownItems(),
              QStringList({packet, QStringLiteral("item 2\tN+2 from 0x7, 8 bits at 0x%1").arg(addresses[1], 0, 16)}));
}

TEST_F(ProductionCommandsTest, ALedgerThatIsNoFileIsRefusedBeforeAnythingIsSent) {
    SetUpLine();
    EmulatorProcess writer(Writer());
    for (const QString& ledger :
         {QString(""), QString("/dev/null"), QString("/dev/full"), QString("/dev/stdout"), tree.Path("Config")}) {
        const CliRun run = RunCli({"produce", "TQ8808", "--project", project, "--count", "1", "--ledger", ledger});
        EXPECT_EQ(run.exitCode, 2) << ledger.toStdString();
        EXPECT_TRUE(run.errors.contains("is no regular file"))
            << ledger.toStdString() << ": " << run.errors.toStdString();
        EXPECT_TRUE(run.lines.isEmpty()) << ledger.toStdString();
        EXPECT_TRUE(NothingSent()) << ledger.toStdString();
    }
}

TEST_F(ProductionCommandsTest, ADamagedRecordIsRefusedBeforeAnythingIsSent) {
    SetUpLine();
    const QString plain = tree.Path("plain.ini");
    ASSERT_EQ(DecodeContainerFile(project, plain), ContainerCode::Ok);
    ASSERT_TRUE(platform::WriteProfileString(plain, "Special Data", "v", "197,1,0"));
    ASSERT_EQ(EncodeContainerFile(plain, project), ContainerCode::Ok);
    EmulatorProcess writer(Writer());
    const CliRun run = RunCli({"produce", "TQ8808", "--project", project, "--count", "1"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains("the user-specified data of")) << run.errors.toStdString();
    EXPECT_TRUE(run.errors.contains("cannot be read (a record is 18, 34, 42 or 50 bytes long, not 3)"))
        << run.errors.toStdString();
    EXPECT_TRUE(run.lines.isEmpty());
    EXPECT_TRUE(NothingSent());
}

TEST(ProductionLedger, RecordsAsTheLedgerWritesThem) {
    struct Row {
        const char* name;
        QByteArray text;
        std::vector<QStringList> records;
        bool torn;
        bool tornInQuote;
        QStringList tornFields;
    };
    const Row rows[] = {
        {"plain", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}, false, false, {}},
        {"quoted comma, quote and line break",
         "a\n\"x,\"\"y\"\"\nz\",2\n",
         {{"a"}, {"x,\"y\"\nz", "2"}},
         false,
         false,
         {}},
        {"CR LF line ends", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}, false, false, {}},
        {"a row without its line end", "a\n1,2", {{"a"}}, true, false, {"1", "2"}},
        {"a row torn in a quote", "a\n1,\"x\ny", {{"a"}}, true, true, {"1", "x\ny"}},
        {"nothing", "", {}, false, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<QStringList> records;
        const LedgerEnd end =
            ReadLedgerRecords(row.text, [&](const QStringList& fields) { records.push_back(fields); });
        EXPECT_EQ(records, row.records);
        EXPECT_EQ(end.torn, row.torn);
        EXPECT_EQ(end.tornInQuote, row.tornInQuote);
        EXPECT_EQ(end.tornFields, row.tornFields);
    }
}

TEST(ProductionLedger, ReadsBackEveryRowItWrites) {
    QTemporaryDir folder;
    const QString path = folder.filePath("ledger.csv");
    const QStringList groups = {"packet address"};
    QString error;
    {
        CProductionLedger ledger;
        ASSERT_TRUE(ledger.Open(path, groups, error)) << error.toStdString();
        ASSERT_TRUE(ledger.Append({1, {"0x10"}, 0x21, "Writer error 21H\nsee \"the manual\", page 3"}, error));
        ASSERT_TRUE(ledger.Append({2, {"0x11"}, 0, "done\r"}, error));
    }
    {
        CProductionLedger ledger;
        ASSERT_TRUE(ledger.Open(path, groups, error)) << error.toStdString();
        EXPECT_EQ(ledger.NextCycle(), 3);
        EXPECT_EQ(ledger.CycleThatRecorded(0, "0x10"), 1);
        EXPECT_EQ(ledger.CycleThatRecorded(0, "0x11"), 2);
    }
    // Rows torn by a crash, inside a quoted text and before the values: the
    // run that finds them reads them as every later run does, so the next
    // row starts a record of its own and no cycle number comes twice.
    const auto tear = [&](const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(bytes);
    };
    tear("2026-12-16T10:00:00,3,0x12,21,\"Writer err");
    {
        CProductionLedger ledger;
        ASSERT_TRUE(ledger.Open(path, groups, error)) << error.toStdString();
        EXPECT_EQ(ledger.NextCycle(), 4);
        EXPECT_EQ(ledger.CycleThatRecorded(0, "0x12"), 3);
        ASSERT_TRUE(ledger.Append({4, {"0x13"}, 0, "done"}, error));
    }
    tear("2026-12-16T10:00:09,5");
    for (int run = 0; run < 2; ++run) {
        CProductionLedger ledger;
        ASSERT_TRUE(ledger.Open(path, groups, error)) << error.toStdString();
        EXPECT_EQ(ledger.CycleThatRecorded(0, "0x12"), 3);
        EXPECT_EQ(ledger.CycleThatRecorded(0, "0x13"), 4);
        EXPECT_EQ(ledger.NextCycle(), 6) << "run " << run;
    }
}

TEST(ProductionLedger, ACycleNumberWithNoNumberAfterItIsRefused) {
    QTemporaryDir folder;
    const QString path = folder.filePath("ledger.csv");
    const QByteArray bytes = "time,cycle,packet address,result,text\nT,2147483647,0x10,00,done\n";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    CProductionLedger ledger;
    QString error;
    EXPECT_FALSE(ledger.Open(path, {"packet address"}, error));
    EXPECT_TRUE(error.contains("2147483647")) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
}
