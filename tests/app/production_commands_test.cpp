// Mass production through the command line against a real writer emulator
// process: user-specified data set up in a project, the steps chosen, and a
// production run whose chips and ledger say which value each chip got, the
// values drawn from a serial store in the test's own folder.

#include "devices/container_file.h"
#include "platform/profile.h"
#include "production/production_ledger.h"
#include "tests/app/cli_run.h"
#include "tests/writer/emulator_process.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Fixture for the command-line production tests. Each test gets its own socket folder, chip and
// block folders and a temporary tree holding the project, the serial store and any ledger, so no
// run sees another test's values or chips.
class ProductionCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The writer-directory variable points at this test's own socket folder. It is set before
        // any EmulatorProcess is made, so the emulator and the command line meet there rather than
        // in a folder shared with other tests.
        qputenv("PARAMORA_WRITER_DIR", sockets.path().toLocal8Bit());
        // Every test starts with a saved project, even those that never call SetUpLine.
        // SetUpProject skips the save for this path because the file then already exists.
        const CliRun saved = RunCli({"project", "save", "TQ8808", project});
        ASSERT_EQ(saved.exitCode, 0) << saved.errors.toStdString();
    }
    // A download model holding a TQ8808; every cycle a new chip in `chips`,
    // every block it takes in `blocks`.
    QStringList Writer(QStringList extra = {}) const {
        // The emulator files each chip it makes under `chips` and each block it is sent under
        // `blocks`. ChipsMade, ChipValue and NothingSent read those folders, so they see what
        // actually reached the writer and not what the command line reported.
        return QStringList{"--chip-id", "8808",       "--chip-id-addr", "F2",
                           "--chips",   chips.path(), "--blocks",       blocks.path()} +
               extra;
    }
    // An empty blocks folder proves that a refusal came before any download started, not merely
    // that the run failed.
    bool NothingSent() const { return QDir(blocks.path()).isEmpty(); }
    // Only files are counted, so the `.` and `..` entries never add to the total.
    int ChipsMade() const { return int(QDir(chips.path()).entryList(QDir::Files).size()); }
    // A production run of `configuration`, on the test's serial store unless `extra` names one.
    CliRun Produce(const QString& configuration, int count, const QStringList& extra = {}) const {
        QStringList arguments{"produce", "TQ8808", "--project", configuration, "--count", QString::number(count)};
        // The test's store is added only when the caller names no store of its own. Rows that pass
        // `--serials` themselves, such as a fresh store or a read-only one, are not overridden by
        // a second `--serials`.
        if (!extra.contains("--serials"))
            arguments << "--serials" << serials;
        // The extra options follow the fixed ones, so a caller's `--ledger`, `--pool` or
        // `--values` reach the command unchanged.
        return RunCli(arguments + extra);
    }
    // The user-data item lines `smart show` prints.
    QStringList ShownItems() const {
        const CliRun shown = RunCli({"smart", "show", project});
        // EXPECT rather than ASSERT is used here because gtest's fatal assertions only compile in
        // functions returning void, and this helper returns the lines.
        EXPECT_EQ(shown.exitCode, 0) << shown.errors.toStdString();
        // The filter keeps lines that begin with "item", one digit and a tab, which is the shape
        // SetUpLine parses.
        return shown.lines.filter(QRegularExpression("^item \\d\t"));
    }
    // A project of its own with both groups advancing and the steps that apply them.
    static void SetUpProject(const QString& path, const QString& packetAddress, const QString& deviceId) {
        // The fixture's own project was already saved in SetUp; a second project such as other.efs
        // is saved here on first use.
        if (!QFile::exists(path)) {
            const CliRun saved = RunCli({"project", "save", "TQ8808", path});
            // A fatal failure in this static helper returns only from the helper. Callers that
            // must stop on it would need to check HasFatalFailure themselves.
            ASSERT_EQ(saved.exitCode, 0) << saved.errors.toStdString();
        }
        // Each group is given as length:rule:hex seed. With "16:N+1:1234", the packet address
        // starts at 0x1234 and goes up by one per chip, which EachChipGetsTheNextValues checks
        // chip by chip.
        const CliRun data =
            RunCli({"userdata", "set", path, "--packet-address", packetAddress, "--device-id", deviceId});
        ASSERT_EQ(data.exitCode, 0) << data.errors.toStdString();
        // The steps include userdata so that the values are written to each chip.
        // RefusalsOfTheDialogs never calls this, which leaves its project without that step.
        const CliRun steps = RunCli({"smart", "set", path, "--steps", "blank,program,userdata"});
        ASSERT_EQ(steps.exitCode, 0) << steps.errors.toStdString();
    }
    // The test's project, 0x1234 up and 0x50 down, and where its items go.
    void SetUpLine() {
        // Chip n gets 0x1234+n-1 as packet address and 0x50-3(n-1) as device id. For example, chip
        // 5 gets 0x1234+4 = 0x1238 and 0x50-12 = 0x44.
        SetUpProject(project, "16:N+1:1234", "16:N-3:50");
        const CliRun shown = RunCli({"smart", "show", project});
        ASSERT_EQ(shown.exitCode, 0) << shown.errors.toStdString();
        // `smart show` prints the step names in their display form, not the names passed to
        // `--steps`.
        EXPECT_TRUE(shown.lines.contains("steps\tblank check, program, user data"))
            << shown.lines.join('|').toStdString();
        // "item 1	N+1 from 0x1234, 16 bits at 0x10"
        const QRegularExpression item(
            QStringLiteral("^item (\\d)\\t(N[+-]\\d+) from (0x[0-9A-F]+), 16 bits at 0x([0-9A-F]+)$"));
        // The offsets are collected in the order `show` lists the items. As a result, addresses[0]
        // is the packet address and addresses[1] the device id, which is how every test indexes
        // them.
        for (const QString& line : shown.lines) {
            const QRegularExpressionMatch match = item.match(line);
            if (match.hasMatch())
                addresses << match.captured(4).toInt(nullptr, 16);
        }
        // Exactly two offsets must be found. Otherwise later indexing of `addresses` would read
        // past the list instead of failing here with the shown lines.
        ASSERT_EQ(addresses.size(), 2) << shown.lines.join('|').toStdString();
    }
    // The 16-bit value at `address` of chip `number` (little-endian).
    int ChipValue(int number, int address) const {
        // Chip files are numbered from 1 and zero-padded to four digits, so chip 2 is
        // chip-0002.bin. The numbering follows the emulator's own count of chips across every run
        // it serves.
        QFile file(QDir(chips.path()).filePath(QStringLiteral("chip-%1.bin").arg(number, 4, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray bytes = file.readAll();
        // The low byte comes first: the bytes 0x34 0x12 give 0x34 | 0x12<<8 = 0x1234.
        return quint8(bytes[address]) | quint8(bytes[address + 1]) << 8;
    }
    QStringList LedgerRows(const QString& path) const {
        QFile file(path);
        // SkipEmptyParts drops the empty piece after the final newline, so a ledger has one header
        // row plus one row per cycle. A missing file gives an empty list.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                              : QStringList();
    }

    QTemporaryDir sockets;
    QTemporaryDir chips;
    QTemporaryDir blocks;
    // Members are initialised in declaration order, so `tree` must stay above `project` and
    // `serials`, whose initialisers call tree.Path.
    TempTree tree;
    const QString project = tree.Path("Config/line.efs");
    const QString serials = tree.Path("serials.sqlite");
    // Filled by SetUpLine with the two item offsets; it stays empty in tests that skip that call.
    QList<int> addresses;
};

}  // namespace

TEST_F(ProductionCommandsTest, EachChipGetsTheNextValues) {
    SetUpLine();
    EmulatorProcess writer(Writer());
    const QString ledger = tree.Path("ledger.csv");
    // The ledger is named explicitly, so its rows can be checked against the chips below.
    const CliRun run = Produce(project, 5, {"--ledger", ledger});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // One output line is printed per chip, so five lines mean the whole count was produced.
    ASSERT_EQ(run.lines.size(), 5) << run.lines.join('|').toStdString();
    // The values come from per-group pools named after the chip model and the group, inside the
    // fixture's store.
    EXPECT_TRUE(run.errors.contains(
        QStringLiteral("values from the serial store %1, pools TQ8808/packet address, TQ8808/device id").arg(serials)))
        << run.errors.toStdString();
    EXPECT_TRUE(run.lines[0].startsWith("chip 1\t0x1234 0x50\t")) << run.lines[0].toStdString();
    for (int chip = 1; chip <= 5; ++chip) {
        // The worked values are the same as in SetUpLine. Chip 3, for instance, holds 0x1236 and
        // 0x50-6 = 0x4A.
        EXPECT_EQ(ChipValue(chip, addresses[0]), 0x1234 + chip - 1) << chip;
        EXPECT_EQ(ChipValue(chip, addresses[1]), 0x50 - 3 * (chip - 1)) << chip;
    }
    const QStringList rows = LedgerRows(ledger);
    // One header row and five cycle rows.
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0], "time,cycle,packet address,device id,result,text");
    // Cycle 5 recorded 0x1238 and 0x44 with result 00.
    EXPECT_TRUE(rows[5].contains(",5,0x1238,0x44,00,")) << rows[5].toStdString();
}

// The values continue after the last one issued: a run that starts again at
// the project's seed would put 0x1234 on a second chip.
TEST_F(ProductionCommandsTest, ARunAfterAnInterruptedOneContinuesItsLedgerAndItsValues) {
    SetUpLine();
    EmulatorProcess writer(Writer());
    const QString ledger = tree.Path("ledger.csv");
    const CliRun first = Produce(project, 3, {"--ledger", ledger});
    ASSERT_EQ(first.exitCode, 0) << first.errors.toStdString();
    // A row torn by a power loss keeps its cycle number, though its result
    // never came: the next run numbers after it.
    QFile file(ledger);
    ASSERT_TRUE(file.open(QIODevice::Append));
    // The torn row stands for cycle 4 and carries neither a full value nor a result.
    file.write("2026-12-16T10:00:00,4,0x12");
    file.close();

    // The same writer process keeps running, so the chips of this run are filed as chip-0004 and
    // chip-0005.
    const CliRun again = Produce(project, 2, {"--ledger", ledger});
    ASSERT_EQ(again.exitCode, 0) << again.errors.toStdString();
    // The cycle number goes past the torn row's 4 to 5. The values go on from the store's last
    // issue, 0x1236 and 0x4A, to 0x1237 and 0x47, because the torn row took no value.
    EXPECT_TRUE(again.lines.value(0).startsWith("chip 5\t0x1237 0x47\t")) << again.lines.join('|').toStdString();
    // The torn row's partial value matches nothing issued, so no repeat warning appears.
    EXPECT_FALSE(again.errors.contains("the ledger records")) << again.errors.toStdString();
    const QStringList rows = LedgerRows(ledger);
    // One header row, three cycles, the torn row, then cycles 5 and 6.
    ASSERT_EQ(rows.size(), 7) << rows.join('|').toStdString();
    EXPECT_TRUE(rows[5].contains(",5,0x1237,0x47,00,")) << rows[5].toStdString();
    EXPECT_TRUE(rows[6].contains(",6,0x1238,0x44,00,")) << rows[6].toStdString();
    // chip-0005.bin is the writer's fifth chip, the second of this run, and holds cycle 6's
    // values.
    EXPECT_EQ(ChipValue(5, addresses[0]), 0x1238);
    EXPECT_EQ(ChipValue(5, addresses[1]), 0x44);
}

// A ledger that recorded a value the store issues again tells of a store
// replaced or reset; every item's value is looked up, not only the first.
TEST_F(ProductionCommandsTest, ALedgerThatRecordsAValueAgainTellsOfAStoreReset) {
    SetUpLine();
    EmulatorProcess writer(Writer());
    const QString ledger = tree.Path("ledger.csv");
    ASSERT_EQ(Produce(project, 2, {"--ledger", ledger}).exitCode, 0);
    // A fresh store file starts again at the seeds, while the ledger keeps counting cycles from 3.
    const CliRun reset = Produce(project, 1, {"--ledger", ledger, "--serials", tree.Path("new.sqlite")});
    // The repeat is only warned about; the run still succeeds.
    ASSERT_EQ(reset.exitCode, 0) << reset.errors.toStdString();
    EXPECT_TRUE(reset.lines.value(0).startsWith("chip 3\t0x1234 0x50\t")) << reset.lines.join('|').toStdString();
    // Both groups are checked, so a lookup that stopped after the first item would miss the device
    // id warning.
    for (const char* warning : {"the ledger records packet address 0x1234 already, at cycle 1",
                                "the ledger records device id 0x50 already, at cycle 1"})
        EXPECT_TRUE(reset.errors.contains(warning)) << reset.errors.toStdString();
}

TEST_F(ProductionCommandsTest, AWriterErrorStopsTheRun) {
    SetUpLine();
    // The fault makes the emulator fail the second cycle with code 21.
    EmulatorProcess writer(Writer({"--fault", "burn-error=21@2"}));
    const QString ledger = tree.Path("ledger.csv");
    // Four chips are asked for, but the run ends at the failing second one.
    const CliRun run = Produce(project, 4, {"--ledger", ledger});
    EXPECT_EQ(run.exitCode, 1);
    // Chip 1's line and the error line for chip 2.
    ASSERT_EQ(run.lines.size(), 2) << run.lines.join('|').toStdString();
    EXPECT_TRUE(run.lines[1].contains("Writer error 21H")) << run.lines[1].toStdString();
    const QStringList rows = LedgerRows(ledger);
    ASSERT_EQ(rows.size(), 3);
    // The failed cycle is still recorded, with the values it was given and code 21 as its result.
    EXPECT_TRUE(rows[2].contains(",2,0x1235,0x4D,21,")) << rows[2].toStdString();
    // The writer keeps no chip it failed on.
    EXPECT_FALSE(QFile::exists(QDir(chips.path()).filePath("chip-0002.bin")));
}

// Each row is run against a project that has no user-data step, because SetUpLine is never called.
// Every refusal must leave the writer untouched and the store uncreated.
TEST_F(ProductionCommandsTest, RefusalsOfTheDialogs) {
    struct Row {
        // The arguments, the expected exit code (1 for refused content, 2 for a usage error in
        // these rows) and text that must appear in stderr.
        QStringList arguments;
        int exitCode;
        const char* error;
    };
    // The project has no User data step: options that choose values would be left unread.
    const QStringList produce = {"produce", "TQ8808", "--project", project, "--count", "1", "--serials", serials};
    const char* const noItems = "line.efs has no User Data step, so its chips take no values";
    // Among the value specs, "16:N+1:10000" has a seed of more than four hex digits, "8:N-3:12345"
    // a seed too wide for 8 bits, and "16:N+1: 12" a seed with a leading space.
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
        {{"produce", "TQ8808", "--project", project, "--count", "1", "--serials", ""},
         2,
         "usage: paramora-cli produce"},
        {{"produce", "TQ8808", "--project", project, "--count", "1", "--values", ""}, 2, "usage: paramora-cli produce"},
        {produce + QStringList{"--values", tree.Path("none.txt")}, 1, noItems},
        {produce + QStringList{"--pool", "line"}, 1, noItems},
        {produce + QStringList{"--no-skip"}, 1, noItems},
        {produce + QStringList{"--reuse-failed"}, 1, noItems},
    };
    // A live writer ensures that any refusal comes from the options or the project, not from a
    // writer that cannot be reached.
    EmulatorProcess writer(Writer());
    for (const Row& row : rows) {
        const CliRun run = RunCli(row.arguments);
        EXPECT_EQ(run.exitCode, row.exitCode) << row.arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.errors.contains(QString::fromUtf8(row.error)))
            << row.arguments.join(u' ').toStdString() << ": " << run.errors.toStdString();
    }
    EXPECT_TRUE(NothingSent());
    // No row, not even the produce rows naming this store, left the store file behind.
    EXPECT_FALSE(QFile::exists(serials));
}

// Production needs a writer that takes downloads, as the page offers Smart
// Programming on no other: a direct model is refused by name before it
// hears of the run.
TEST_F(ProductionCommandsTest, AWriterThatTakesNoDownloadsIsRefusedBeforeAnythingIsSent) {
    SetUpLine();
    // With this `--pid`, the emulator presents a model that the command line treats as taking no
    // downloads.
    EmulatorProcess writer(Writer({"--pid", "5D41"}));
    const CliRun run = Produce(project, 1);
    EXPECT_EQ(run.exitCode, 1);
    // The refusal is printed once, not repeated for each chip or step.
    EXPECT_EQ(run.errors.count("does not take downloads"), 1) << run.errors.toStdString();
    // The message names the writer and the socket it was found at.
    EXPECT_TRUE(run.errors.contains(QStringLiteral("The writer Paramora Writer at %1 ").arg(writer.SocketPath())))
        << run.errors.toStdString();
    EXPECT_TRUE(run.lines.isEmpty());
    EXPECT_TRUE(NothingSent());
    // No chip was made and no block was sent, so the refusal came before the run began.
    EXPECT_EQ(ChipsMade(), 0);
}

TEST_F(ProductionCommandsTest, SettingOneGroupKeepsTheOtherAsItWas) {
    SetUpLine();
    // A 40-bit packet address is wider than the 16 bits SetUpLine used. This checks that widening
    // one item leaves the other's rule, seed and offset alone.
    const CliRun wide = RunCli({"userdata", "set", project, "--packet-address", "40:N+1:123456789A"});
    ASSERT_EQ(wide.exitCode, 0) << wide.errors.toStdString();
    // Item offsets are printed in hex; the offsets collected by SetUpLine are reused, since
    // setting a group keeps its offset.
    const QString packet = QStringLiteral("item 1\tN+1 from 0x123456789A, 40 bits at 0x%1").arg(addresses[0], 0, 16);
    const QString deviceId = QStringLiteral("item 2\tN-3 from 0x50, 16 bits at 0x%1").arg(addresses[1], 0, 16);
    EXPECT_EQ(ShownItems(), QStringList({packet, deviceId}));

    // The other direction: narrowing the device id to 8 bits and changing its rule leaves the
    // 40-bit packet address as set above.
    const CliRun narrow = RunCli({"userdata", "set", project, "--device-id", "8:N+2:7"});
    ASSERT_EQ(narrow.exitCode, 0) << narrow.errors.toStdString();
    EXPECT_EQ(ShownItems(),
              QStringList({packet, QStringLiteral("item 2\tN+2 from 0x7, 8 bits at 0x%1").arg(addresses[1], 0, 16)}));
}

TEST_F(ProductionCommandsTest, ALedgerThatIsNoFileIsRefusedBeforeAnythingIsSent) {
    SetUpLine();
    EmulatorProcess writer(Writer());
    // An empty path, three device files and a directory are each refused as a ledger.
    for (const QString& ledger :
         {QString(""), QString("/dev/null"), QString("/dev/full"), QString("/dev/stdout"), tree.Path("Config")}) {
        const CliRun run = Produce(project, 1, {"--ledger", ledger});
        // These refusals are usage errors, so the exit code is 2, not 1.
        EXPECT_EQ(run.exitCode, 2) << ledger.toStdString();
        EXPECT_TRUE(run.errors.contains("is no regular file"))
            << ledger.toStdString() << ": " << run.errors.toStdString();
        EXPECT_TRUE(run.lines.isEmpty()) << ledger.toStdString();
        // The checks for each path run against the same writer, so one path sending blocks would
        // fail every later path too.
        EXPECT_TRUE(NothingSent()) << ledger.toStdString();
    }
}

TEST_F(ProductionCommandsTest, ADamagedRecordIsRefusedBeforeAnythingIsSent) {
    SetUpLine();
    const QString plain = tree.Path("plain.ini");
    // The project container is decoded to a plain profile file so one entry can be changed.
    ASSERT_EQ(DecodeContainerFile(project, plain), ContainerCode::Ok);
    // The entry is replaced with a record three bytes long, which the message below names against
    // the lengths it accepts.
    ASSERT_TRUE(platform::WriteProfileString(plain, "Special Data", "v", "197,1,0"));
    // The damaged profile is encoded back into the project, so production reads it as it would any
    // saved project.
    ASSERT_EQ(EncodeContainerFile(plain, project), ContainerCode::Ok);
    EmulatorProcess writer(Writer());
    const CliRun run = Produce(project, 1);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains("the user-specified data of")) << run.errors.toStdString();
    // The lengths a record may have are 18, 34, 42 or 50 bytes; a 3-byte record matches none of
    // them.
    EXPECT_TRUE(run.errors.contains("cannot be read (a record is 18, 34, 42 or 50 bytes long, not 3)"))
        << run.errors.toStdString();
    EXPECT_TRUE(run.lines.isEmpty());
    EXPECT_TRUE(NothingSent());
}

// Two projects whose values overlap draw from one pool when --pool names it:
// the second continues after the first by its own rule, past the values the
// first issued; --no-skip stops before a chip instead, naming the value.
TEST_F(ProductionCommandsTest, APoolIsSharedByTheProjectsThatNameIt) {
    SetUpLine();
    const QString other = tree.Path("Config/other.efs");
    // The other project counts its packet address down by one from 0x1240 and its device id up by
    // three from 0x44.
    SetUpProject(other, "16:N-1:1240", "16:N+3:44");
    EmulatorProcess writer(Writer());
    // The shared pool "line" issues 0x1234–0x1236 and 0x50, 0x4D, 0x4A to the first project.
    ASSERT_EQ(Produce(project, 3, {"--pool", "line"}).exitCode, 0);

    // Under `--no-skip`, the first value the other project's rule reaches, 0x1236-1 = 0x1235, is
    // already issued, so the run stops before any chip.
    const CliRun refused = Produce(other, 1, {"--pool", "line", "--no-skip"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.lines.isEmpty()) << refused.lines.join('|').toStdString();
    EXPECT_TRUE(refused.errors.contains("Value 0x1235 of pool line/packet address was already issued on"))
        << refused.errors.toStdString();
    // Still only the first run's three chips.
    EXPECT_EQ(ChipsMade(), 3);

    // Without `--no-skip`, the pool steps past issued values. Packet addresses go 0x1235 (taken),
    // 0x1234 (taken), 0x1233. Device ids go 0x4D (taken), 0x50 (taken), 0x53.
    const CliRun shared = Produce(other, 2, {"--pool", "line"});
    ASSERT_EQ(shared.exitCode, 0) << shared.errors.toStdString();
    ASSERT_EQ(shared.lines.size(), 2);
    // Chip numbers restart at 1 because this run has no ledger.
    EXPECT_TRUE(shared.lines[0].startsWith("chip 1\t0x1233 0x53\t")) << shared.lines[0].toStdString();
    EXPECT_TRUE(shared.lines[1].startsWith("chip 2\t0x1232 0x56\t")) << shared.lines[1].toStdString();

    // A pool named after the other project has issued nothing, so it starts at that project's own
    // seeds.
    const CliRun own = Produce(other, 1, {"--pool", "other"});
    ASSERT_EQ(own.exitCode, 0) << own.errors.toStdString();
    EXPECT_TRUE(own.lines.value(0).startsWith("chip 1\t0x1240 0x44\t")) << own.lines.join('|').toStdString();
    EXPECT_TRUE(own.errors.contains("pools other/packet address, other/device id")) << own.errors.toStdString();
}

// Bought values come from the list, in its order, each once; a run that
// has used the list up stops before the next chip.
TEST_F(ProductionCommandsTest, PacketAddressesFromAValueList) {
    SetUpLine();
    // The empty line is skipped and the 0x prefix is optional, so the list holds two values, 0xA0
    // and 0xA5.
    const QString list = tree.Write("macs.txt", "0x00A0\n\nA5\n");
    EmulatorProcess writer(Writer());
    // Three chips are asked for from a two-value list, so the third must stop the run.
    const CliRun run = Produce(project, 3, {"--values", list});
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.lines.size(), 2) << run.errors.toStdString();
    EXPECT_TRUE(run.lines[0].startsWith("chip 1\t0xA0 0x50\t")) << run.lines[0].toStdString();
    // The device id still comes from the store: 0x50, then 0x4D.
    EXPECT_TRUE(run.lines[1].startsWith("chip 2\t0xA5 0x4D\t")) << run.lines[1].toStdString();
    EXPECT_TRUE(run.errors.contains("Pool TQ8808/packet address has no free value left")) << run.errors.toStdString();
    EXPECT_EQ(ChipValue(2, addresses[0]), 0xA5);
    EXPECT_EQ(ChipValue(2, addresses[1]), 0x4D);
}

// A failed chip's values are never handed out again, as the chip may hold
// them; --reuse-failed takes back only those of a cycle the writer refused
// before it touched the chip (its codes 0x31-0x3D and 0x50-0x54).
TEST_F(ProductionCommandsTest, AFailedChipsValuesComeBackOnlyWhenTheWriterNeverTouchedTheChip) {
    SetUpLine();
    // Each row holds the writer's error code on the second cycle, whether the next run passes
    // `--reuse-failed`, and the values the next run's first chip must get.
    struct Row {
        const char* code;
        bool reuseFailed;
        const char* next;
    };
    // Only code 52 with `--reuse-failed` gives back the failed cycle's 0x1235 and 0x4D. Every
    // other row moves on to 0x1236 and 0x4A.
    const Row rows[] = {
        {"21", false, "0x1236 0x4A"},
        {"21", true, "0x1236 0x4A"},
        {"52", false, "0x1236 0x4A"},
        {"52", true, "0x1235 0x4D"},
    };
    for (const Row& row : rows) {
        const QString trace = QStringLiteral("error %1%2").arg(row.code, row.reuseFailed ? " --reuse-failed" : "");
        SCOPED_TRACE(trace.toStdString());
        // Each row gets its own store, named after its trace, so one row's issued values never
        // reach another.
        const QStringList store = {"--serials", tree.Path(trace + ".sqlite")};
        {
            // The failing writer lives only in this block, so it is gone before the plain writer
            // for the next run is made.
            EmulatorProcess failing(Writer({"--fault", QStringLiteral("burn-error=%1@2").arg(row.code)}));
            const CliRun failed = Produce(project, 2, store);
            EXPECT_EQ(failed.exitCode, 1);
            // The failing cycle was given 0x1235 and 0x4D, the values whose return the row tests.
            EXPECT_TRUE(failed.lines.value(1).startsWith("chip 2\t0x1235 0x4D\t"))
                << failed.lines.join('|').toStdString();
        }
        EmulatorProcess writer(Writer());
        // The flag is added only for the rows that ask for it; the store is the one the failed run
        // used.
        const CliRun next = Produce(project, 1, row.reuseFailed ? store + QStringList{"--reuse-failed"} : store);
        ASSERT_EQ(next.exitCode, 0) << next.errors.toStdString();
        EXPECT_TRUE(next.lines.value(0).startsWith(QStringLiteral("chip 1\t%1\t").arg(row.next)))
            << next.lines.join('|').toStdString();
    }
}

// A store or a list that cannot serve is refused before the writer sees anything.
TEST_F(ProductionCommandsTest, AStoreOrListThatCannotServeIsRefusedBeforeAnythingIsSent) {
    SetUpLine();
    // An empty file is made read-only for its owner and group before it is offered as a store.
    const QString readOnly = tree.Write("read-only.sqlite", "");
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    struct Row {
        QStringList options;
        const char* error;
    };
    const Row rows[] = {
        {{"--serials", tree.Write("text.sqlite", "pool,value\n")}, "is not a Paramora serial store"},
        {{"--serials", readOnly}, "is read-only"},
        {{"--serials", "postgresql:///x?host=/nonexistent&port=1"}, "postgresql:///x"},
        {{"--values", tree.Write("bad.txt", "12\nzz\n")}, "line 2: \"zz\" is not a hexadecimal value"},
        {{"--values", tree.Write("wide.txt", "12\n10000\n")}, "line 2: 10000 is wider than the item's 16 bits"},
        {{"--values", tree.Path("none.txt")}, "cannot be read"},
    };
    EmulatorProcess writer(Writer());
    for (const Row& row : rows) {
        // The trace names the options, so a failure shows which row it came from.
        SCOPED_TRACE(row.options.join(u' ').toStdString());
        const CliRun run = Produce(project, 1, row.options);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.errors.contains(QString::fromUtf8(row.error))) << run.errors.toStdString();
        EXPECT_TRUE(run.lines.isEmpty());
        EXPECT_TRUE(NothingSent());
    }
}

TEST(ProductionLedger, RecordsAsTheLedgerWritesThem) {
    // Each row gives input bytes, the complete records expected, and how the input ended: torn or
    // not, torn inside a quote or not, and the fields of the torn record.
    struct Row {
        const char* name;
        QByteArray text;
        std::vector<QStringList> records;
        bool torn;
        bool tornInQuote;
        QStringList tornFields;
    };
    // Covered cases: doubled quotes read as one quote, a quoted comma and line break kept in the
    // field, CR LF read like LF, a last row missing its line end reported as torn instead of as a
    // record, and empty input giving nothing.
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
    // Group 0 in CycleThatRecorded is the first of these groups, the packet address.
    const QStringList groups = {"packet address"};
    QString error;
    {
        CProductionLedger ledger;
        ASSERT_TRUE(ledger.Open(path, groups, error)) << error.toStdString();
        // The text holds a line break and quotes, and the next one holds a CR, so the reader must
        // restore both exactly for the cycle numbers to be found.
        ASSERT_TRUE(ledger.Append({1, {"0x10"}, 0x21, "Writer error 21H\nsee \"the manual\", page 3"}, error));
        ASSERT_TRUE(ledger.Append({2, {"0x11"}, 0, "done\r"}, error));
    }
    {
        CProductionLedger ledger;
        ASSERT_TRUE(ledger.Open(path, groups, error)) << error.toStdString();
        // The next cycle is one past the highest one recorded: 2+1.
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
    // The tear leaves a quote open, so the appended row after it must not be swallowed into that
    // quote.
    tear("2026-12-16T10:00:00,3,0x12,21,\"Writer err");
    {
        CProductionLedger ledger;
        ASSERT_TRUE(ledger.Open(path, groups, error)) << error.toStdString();
        // The torn row's cycle 3 counts as used, so the next is 4, and the value 0x12 it got to
        // record is still found.
        EXPECT_EQ(ledger.NextCycle(), 4);
        EXPECT_EQ(ledger.CycleThatRecorded(0, "0x12"), 3);
        ASSERT_TRUE(ledger.Append({4, {"0x13"}, 0, "done"}, error));
    }
    // A row torn right after its cycle number, before any value.
    tear("2026-12-16T10:00:09,5");
    // Two reopenings must read the same thing, so reading a torn ledger changes nothing a later
    // run sees. The torn cycle 5 makes the next one 6.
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
    // 2147483647 is the largest 32-bit int, so no next cycle number fits.
    const QByteArray bytes = "time,cycle,packet address,result,text\nT,2147483647,0x10,00,done\n";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    CProductionLedger ledger;
    QString error;
    EXPECT_FALSE(ledger.Open(path, {"packet address"}, error));
    // The error names the cycle number that leaves no next one.
    EXPECT_TRUE(error.contains("2147483647")) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The refused open leaves the file byte for byte as it was.
    EXPECT_EQ(file.readAll(), bytes);
}
