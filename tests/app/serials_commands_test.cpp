// The serial store from the command line, on a store that production runs
// against a real writer emulator process filled.

#include "production/production_ledger.h"
#include "tests/app/cli_run.h"
#include "tests/writer/emulator_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

class SerialsCommandsTest : public ::testing::Test {
protected:
    // Three chips of a line: one in pool "line", then two in the device's
    // pools, the second failed by the writer (error 21).
    void SetUp() override {
        // Set before the emulator below starts and before any CLI run, so every process in the
        // fixture sees the same temporary writer folder.
        qputenv("PARAMORA_WRITER_DIR", sockets.path().toLocal8Bit());
        // The specs give the values the tests expect: each pool's packet addresses run 0x1234,
        // 0x1235, 0x1236, and its device ids run 0x50, 0x4D, 0x4A, stepping down by three.
        const QList<QStringList> setUp = {
            {"project", "save", "TQ8808", project},
            {"userdata", "set", project, "--packet-address", "16:N+1:1234", "--device-id", "16:N-3:50"},
            {"smart", "set", project, "--steps", "blank,program,userdata"},
        };
        // A failing step stops SetUp, and with it the test, before production runs against a
        // half-made project.
        for (const QStringList& arguments : setUp) {
            const CliRun run = RunCli(arguments);
            ASSERT_EQ(run.exitCode, 0) << arguments.join(u' ').toStdString() << ": " << run.errors.toStdString();
        }
        // Lives only to the end of SetUp; the store it helps fill outlives it, and no test talks
        // to this writer again.
        EmulatorProcess writer(
            {"--chip-id", "8808", "--chip-id-addr", "F2", "--chips", chips.path(), "--fault", "burn-error=21@3"});
        const QStringList produce = {"produce", "TQ8808", "--project", project, "--serials", serials, "--count"};
        // The one chip in pool "line" takes the first value of each of that pool's two sequences,
        // 0x1234 and 0x50.
        const CliRun line = RunCli(produce + QStringList{"1", "--pool", "line"});
        ASSERT_EQ(line.exitCode, 0) << line.errors.toStdString();
        // With --keep-going the run goes on past the failed chip, so both chips print a line, yet
        // the run still exits 1 for the failure.
        const CliRun device = RunCli(produce + QStringList{"2", "--keep-going"});
        ASSERT_EQ(device.exitCode, 1) << device.errors.toStdString();
        ASSERT_EQ(device.lines.size(), 2) << device.lines.join('|').toStdString();
    }

    // Gives an empty array for a file that is absent or cannot be opened, so a check on it holds
    // in both cases alike.
    QByteArray Content(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir sockets;
    QTemporaryDir chips;
    TempTree tree;
    // Both paths lie in the fixture's own temporary tree, so each test starts from a store its own
    // SetUp filled.
    const QString project = tree.Path("Config/line.efs");
    const QString serials = tree.Path("serials.sqlite");
};

}  // namespace

TEST_F(SerialsCommandsTest, ShowCountsEachPoolAndItsNextValue) {
    const QString header = "pool\tissued\tprogrammed\tfailed\tunknown\tnext";
    // Two issued, one programmed, one failed; next is 0x4A because 0x50 and 0x4D were both taken,
    // the failed chip's value included.
    const QString deviceId = "TQ8808/device id\t2\t1\t1\t0\t0x4A";
    const QString packetAddress = "TQ8808/packet address\t2\t1\t1\t0\t0x1236";
    const QString lineDeviceId = "line/device id\t1\t1\t0\t0\t0x4D";
    const QString linePacketAddress = "line/packet address\t1\t1\t0\t0\t0x1235";
    struct Row {
        QStringList pool;
        QStringList shown;
    };
    // A whole pool name shows just that pool, "line" shows both pools under it, and the partial
    // "lin" shows only the header yet still exits 0.
    const Row rows[] = {
        {{}, {header, deviceId, packetAddress, lineDeviceId, linePacketAddress}},
        {{"--pool", "line"}, {header, lineDeviceId, linePacketAddress}},
        {{"--pool", "TQ8808/device id"}, {header, deviceId}},
        {{"--pool", "lin"}, {header}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pool.join(u' ').toStdString());
        const CliRun show = RunCli(QStringList{"serials", "show", "--serials", serials} + row.pool);
        ASSERT_EQ(show.exitCode, 0) << show.errors.toStdString();
        EXPECT_EQ(show.lines, row.shown);
    }
}

TEST_F(SerialsCommandsTest, ExportHasEveryIssuedValueWithItsChip) {
    const QString csv = tree.Path("serials.csv");
    const CliRun exported = RunCli({"serials", "export", "--serials", serials, csv});
    ASSERT_EQ(exported.exitCode, 0) << exported.errors.toStdString();
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<QStringList> records;
    const LedgerEnd end =
        ReadLedgerRecords(file.readAll(), [&](const QStringList& fields) { records.push_back(fields); });
    EXPECT_FALSE(end.torn);
    // A header plus six issued values: two in each device pool and one in each line pool.
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(records[0], QStringList({"pool", "value", "status", "result_code", "station", "writer", "reserved_at",
                                       "recorded_at", "other_values"}));
    // The failed chip, its other value beside it.
    const QStringList failed = records[4];
    ASSERT_EQ(failed.size(), 9);
    // The failed value is the second packet address of the device pool; 33 is the result code
    // stored for the fault set in SetUp.
    EXPECT_EQ(failed.mid(0, 4), QStringList({"TQ8808/packet address", "0x1235", "failed", "33"}));
    // Station and recorded time are kept for a failed chip as well.
    EXPECT_FALSE(failed[4].isEmpty());
    EXPECT_FALSE(failed[7].isEmpty());
    // other_values names the device id reserved for the same chip, the second of its pool.
    EXPECT_EQ(failed[8], "device id 0x4D");
    EXPECT_EQ(records[6].mid(0, 3), QStringList({"line/packet address", "0x1234", "programmed"}));
}

TEST_F(SerialsCommandsTest, AStoreThatCannotBeReadIsRefused) {
    const QString text = tree.Write("text.sqlite", "pool,value\n");
    const QString empty = tree.Write("empty.sqlite", "");
    struct Row {
        QStringList arguments;
        int exitCode;
        const char* error;
    };
    // A store that is absent exits 2 and one that is not a store exits 1; every row prints no
    // lines and never shows the password.
    const Row rows[] = {
        {{"show", "--serials", tree.Path("none.sqlite")}, 2, "no file"},
        {{"show", "--serials", text}, 1, "is not a Paramora serial store"},
        // Read, an empty file is no store: it is not made one.
        {{"show", "--serials", empty}, 1, "is not a Paramora serial store"},
        {{"export", "--serials", empty, tree.Path("out.csv")}, 1, "is not a Paramora serial store"},
        // A misspelt server address is taken for a file, its password hidden.
        {{"show", "--serials", "postgresq://u:secret@h/db"}, 2, "no file postgresq://u@h/db"},
        {{"show", "--serials", "postgresql:///x?host=/nonexistent&port=1"}, 1, "postgresql:///x"},
        {{"export", "--serials", text, tree.Path("out.csv")}, 1, "is not a Paramora serial store"},
        {{"export", "--serials", serials, tree.Path("no/such/folder/out.csv")}, 1, "could not be written"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.join(u' ').toStdString());
        const CliRun run = RunCli(QStringList{"serials"} + row.arguments);
        EXPECT_EQ(run.exitCode, row.exitCode);
        EXPECT_TRUE(run.errors.contains(QString::fromUtf8(row.error))) << run.errors.toStdString();
        EXPECT_TRUE(run.lines.isEmpty());
        EXPECT_FALSE(run.errors.contains("secret"));
    }
    // Refused commands leave no trace: the absent store is not created and no export file appears.
    EXPECT_FALSE(QFile::exists(tree.Path("none.sqlite")));
    EXPECT_FALSE(QFile::exists(tree.Path("out.csv")));
    EXPECT_EQ(QFileInfo(empty).size(), 0);
    // The empty file gets no SQLite log companions, which a reader opening it as a database could
    // leave.
    EXPECT_FALSE(QFile::exists(empty + "-wal"));
    EXPECT_FALSE(QFile::exists(empty + "-shm"));
}

TEST_F(SerialsCommandsTest, ExportNeverReplacesTheStoresOwnFiles) {
    // A symbolic link to the store, so the check must resolve links rather than compare path text.
    ASSERT_TRUE(QFile::link(serials, tree.Path("link.csv")));
    const QByteArray store = Content(serials);
    // Each names a file of the store: itself, by a path through "..", by the link, and its two
    // SQLite log files.
    const QString outs[] = {serials, tree.Path("Config/../serials.sqlite"), tree.Path("link.csv"), serials + "-wal",
                            serials + "-shm"};
    for (const QString& out : outs) {
        SCOPED_TRACE(out.toStdString());
        const CliRun run = RunCli({"serials", "export", "--serials", serials, out});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.errors.contains("is a file of the serial store")) << run.errors.toStdString();
    }
    // Every refused export left the store's bytes as they were.
    EXPECT_EQ(Content(serials), store);
    // A reader may leave the log's files beside the store, but no export in them.
    EXPECT_FALSE(Content(serials + "-wal").startsWith("pool"));
    EXPECT_FALSE(Content(serials + "-shm").startsWith("pool"));
    // The store still reads after all the refused exports.
    const CliRun show = RunCli({"serials", "show", "--serials", serials});
    EXPECT_EQ(show.exitCode, 0) << show.errors.toStdString();
}

TEST_F(SerialsCommandsTest, AWriteProtectedStoreIsReadAndLeftAsItWas) {
    const QByteArray store = Content(serials);
    // Takes away every write permission before either command runs.
    ASSERT_TRUE(QFile::setPermissions(serials, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    const CliRun show = RunCli({"serials", "show", "--serials", serials, "--pool", "line"});
    const CliRun exported = RunCli({"serials", "export", "--serials", serials, tree.Path("serials.csv")});
    // Owner write is given back before any check, whatever the checks find.
    QFile::setPermissions(serials, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(show.exitCode, 0) << show.errors.toStdString();
    // The header and the two line pools.
    EXPECT_EQ(show.lines.size(), 3) << show.lines.join('|').toStdString();
    EXPECT_EQ(exported.exitCode, 0) << exported.errors.toStdString();
    EXPECT_TRUE(QFile::exists(tree.Path("serials.csv")));
    EXPECT_EQ(Content(serials), store);
    // Made with the store's permissions, they would keep it unwritable.
    EXPECT_FALSE(QFile::exists(serials + "-wal"));
    EXPECT_FALSE(QFile::exists(serials + "-shm"));
}
