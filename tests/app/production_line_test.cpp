// A production line as it runs on the floor: real `produce` processes, each
// against a writer emulator process whose cycles take a burn time, drawing
// their values from one serial store. Runs and writers are killed at random
// moments and restarted, as after a power cut or an operator's Ctrl-C, and
// stations draw from one PostgreSQL server at once. What the chips hold is
// read from the files the writers leave, what the store holds from its
// export: no value may be on two chips, and every chip's value must be in
// the store as the chip's.

#include "production/production_ledger.h"
#include "production/serial_store.h"
#include "tests/app/cli_run.h"
#include "tests/support/postgres_server.h"
#include "tests/writer/emulator_process.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <random>

namespace {

// Generous: the machine running the tests may be busy with other builds.
constexpr int kRunTimeoutMs = 120000;

const QStringList kItems = {QStringLiteral("packet address"), QStringLiteral("device id")};

QString StagedRoot() { return QDir::cleanPath(StagedProgramFolder() + QStringLiteral("/..")); }

// The staged command line running while the test goes on, reaching the
// writer whose socket is in `writerFolder`.
class CliProcess {
public:
    CliProcess(const QStringList& arguments, const QString& writerFolder) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PARAMORA_WRITER_DIR"), writerFolder);
        m_process.setProcessEnvironment(environment);
        m_process.start(StagedProgramFolder() + QStringLiteral("/paramora-cli"),
                        QStringList{"--root", StagedRoot()} + arguments);
    }
    ~CliProcess() { Kill(); }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // Whether it ended by itself within `timeoutMs`.
    bool Ended(int timeoutMs) {
        return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
    }
    // kill -9, as a power cut would end it.
    void Kill() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished();
    }
    // Its exit code; -1 while it runs, when it never started or a signal ended it.
    int ExitCode() const {
        const bool exited = m_process.state() == QProcess::NotRunning && m_process.error() != QProcess::FailedToStart &&
                            m_process.exitStatus() == QProcess::NormalExit;
        return exited ? m_process.exitCode() : -1;
    }
    // What it printed, for a failure's message.
    std::string Output() {
        return (m_process.readAllStandardOutput() + m_process.readAllStandardError()).toStdString();
    }

private:
    QProcess m_process;
};

// One chip a writer left: its file and the value of each item on it, as
// the store writes values.
struct Chip {
    QString file;
    QStringList values;
};

// pool, value → status, as `serials export` lists every issued value.
using StoreStatuses = std::map<std::pair<QString, QString>, QString>;

class ProductionLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("PARAMORA_WRITER_DIR", sockets.path().toLocal8Bit());
        const CliRun saved = RunCli({"project", "save", "TQ8808", project});
        ASSERT_EQ(saved.exitCode, 0) << saved.errors.toStdString();
        const CliRun data =
            RunCli({"userdata", "set", project, "--packet-address", "16:N+1:1000", "--device-id", "16:N-3:50"});
        ASSERT_EQ(data.exitCode, 0) << data.errors.toStdString();
        const CliRun steps = RunCli({"smart", "set", project, "--steps", "blank,program,userdata"});
        ASSERT_EQ(steps.exitCode, 0) << steps.errors.toStdString();
        // "item 1	N+1 from 0x1000, 16 bits at 0x10"
        const CliRun shown = RunCli({"smart", "show", project});
        ASSERT_EQ(shown.exitCode, 0) << shown.errors.toStdString();
        const QRegularExpression item(QStringLiteral("^item \\d\\t.*, 16 bits at 0x([0-9A-F]+)$"));
        for (const QString& line : shown.lines) {
            const QRegularExpressionMatch match = item.match(line);
            if (match.hasMatch())
                addresses << match.captured(1).toInt(nullptr, 16);
        }
        ASSERT_EQ(addresses.size(), kItems.size()) << shown.lines.join('|').toStdString();
    }

    // A download model holding a TQ8808 that keeps every chip it makes in
    // `chips`, numbered after those already there.
    static QStringList Writer(const QString& chips, int cycleMs) {
        return {"--chip-id", "8808", "--chip-id-addr", "F2", "--chips", chips, "--cycle-ms", QString::number(cycleMs)};
    }
    QStringList Produce(int count, const QString& store, const QStringList& extra = {}) const {
        return QStringList{"produce",   "TQ8808", "--project", project, "--count", QString::number(count),
                           "--serials", store} +
               extra;
    }

    // Every chip file in `folders`, with the 16-bit little-endian value of each item.
    std::vector<Chip> ChipsIn(const QStringList& folders) const {
        std::vector<Chip> chips;
        for (const QString& folder : folders) {
            const QDir dir(folder);
            for (const QString& name : dir.entryList({QStringLiteral("chip-*.bin")}, QDir::Files, QDir::Name)) {
                QFile file(dir.filePath(name));
                EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
                const QByteArray bytes = file.readAll();
                Chip chip{file.fileName(), {}};
                for (const int address : addresses) {
                    EXPECT_GT(bytes.size(), address + 1) << name.toStdString();
                    const QByteArray field = bytes.mid(address, 2).leftJustified(2, '\0');
                    chip.values << SerialValueText(quint8(field[0]) | quint8(field[1]) << 8);
                }
                chips.push_back(chip);
            }
        }
        return chips;
    }

    // The store's issued values through `serials export`, read as a CSV reader reads them.
    StoreStatuses Exported(const QString& store) const {
        const QString csv = tree.Path(QStringLiteral("export.csv"));
        const CliRun exported = RunCli({"serials", "export", "--serials", store, csv});
        EXPECT_EQ(exported.exitCode, 0) << exported.errors.toStdString();
        QFile file(csv);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << csv.toStdString();
        StoreStatuses statuses;
        qsizetype pool = -1, value = -1, status = -1;
        const LedgerEnd end = ReadLedgerRecords(file.readAll(), [&](const QStringList& fields) {
            if (pool < 0) {
                pool = fields.indexOf(QStringLiteral("pool"));
                value = fields.indexOf(QStringLiteral("value"));
                status = fields.indexOf(QStringLiteral("status"));
                EXPECT_TRUE(pool >= 0 && value >= 0 && status >= 0) << fields.join(u',').toStdString();
                return;
            }
            const bool inserted =
                statuses.emplace(std::pair(fields.value(pool), fields.value(value)), fields.value(status)).second;
            EXPECT_TRUE(inserted) << "listed twice: " << fields.join(u',').toStdString();
        });
        EXPECT_FALSE(end.torn);
        return statuses;
    }

    // No item's value is on two chips, each chip's values are in the store
    // as programmed or unknown (the chip may have been made when its run or
    // writer died), and every value the store calls programmed is on a chip.
    static void ExpectEachValueOnOneChip(const std::vector<Chip>& chips, const StoreStatuses& store,
                                         const QString& poolPrefix) {
        for (qsizetype item = 0; item < kItems.size(); ++item) {
            const QString pool = poolPrefix + u'/' + kItems[item];
            std::map<QString, QString> chipOf;
            for (const Chip& chip : chips) {
                const QString value = chip.values.value(item);
                const auto [first, isNew] = chipOf.emplace(value, chip.file);
                EXPECT_TRUE(isNew) << pool.toStdString() << ' ' << value.toStdString() << " on "
                                   << first->second.toStdString() << " and " << chip.file.toStdString();
                const auto found = store.find({pool, value});
                const QString status = found == store.end() ? QStringLiteral("not issued") : found->second;
                EXPECT_TRUE(status == "programmed" || status == "unknown")
                    << pool.toStdString() << ' ' << value.toStdString() << " on " << chip.file.toStdString() << ": "
                    << status.toStdString();
            }
            for (const auto& [key, status] : store) {
                if (key.first == pool && status == "programmed") {
                    EXPECT_TRUE(chipOf.contains(key.second))
                        << pool.toStdString() << ' ' << key.second.toStdString() << " programmed on no chip";
                }
            }
        }
    }

    QTemporaryDir sockets;
    TempTree tree;
    const QString project = tree.Path("Config/line.efs");
    QList<int> addresses;
};

}  // namespace

TEST_F(ProductionLineTest, RunsAndWritersKilledAtRandomMomentsNeverRepeatAValue) {
    const QString store = tree.Path("serials.sqlite");
    const QString chips = tree.Path("chips");
    ASSERT_TRUE(QDir().mkpath(chips));
    // A fixed seed, so that a failing sequence of kills comes back as it was.
    std::mt19937 random(26);
    std::uniform_int_distribution<int> cycleMs(30, 80);
    std::uniform_int_distribution<int> killAfterMs(0, 1200);
    std::optional<EmulatorProcess> writer;
    constexpr int kRounds = 12;
    int cutShort = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        if (!writer) {
            writer.emplace(Writer(chips, cycleMs(random)));
            ASSERT_FALSE(writer->SocketPath().isEmpty());
        }
        CliProcess run(Produce(8, store), sockets.path());
        const int delay = killAfterMs(random);
        if (run.Ended(delay))
            continue;
        ++cutShort;
        // Every third round the writer goes instead, as when it is pulled
        // out; the run then has to give up by itself.
        if (round % 3 == 2) {
            writer->Kill();
            writer.reset();
            EXPECT_TRUE(run.Ended(kRunTimeoutMs)) << "the run outlived its writer";
        }
        run.Kill();
    }
    // Eight cycles of 30 ms at least cannot end before the shortest delays.
    EXPECT_GT(cutShort, 0);
    if (!writer)
        writer.emplace(Writer(chips, cycleMs(random)));
    // After all that, a run goes through as on any other day.
    const CliRun last = RunCli(Produce(3, store));
    EXPECT_EQ(last.exitCode, 0) << last.errors.toStdString();
    writer.reset();

    const std::vector<Chip> made = ChipsIn({chips});
    ASSERT_GE(made.size(), 3u);
    ExpectEachValueOnOneChip(made, Exported(store), QStringLiteral("TQ8808"));
}

TEST_F(ProductionLineTest, ThreeStationsOnOneServerNeverShareAValue) {
    PostgresServer server;
    ASSERT_TRUE(server.Started()) << server.Error().toStdString();
    QString error;
    ASSERT_TRUE(server.CreateDatabase(QStringLiteral("line"), error)) << error.toStdString();
    const QString store = server.Connection(QStringLiteral("line")).Uri();

    // Each station its own writer, reached through a socket folder of its own.
    struct Station {
        QTemporaryDir sockets;
        QTemporaryDir chips;
        std::optional<EmulatorProcess> writer;
        std::optional<CliProcess> run;
    };
    std::array<Station, 3> stations;
    for (Station& station : stations) {
        qputenv("PARAMORA_WRITER_DIR", station.sockets.path().toLocal8Bit());
        station.writer.emplace(Writer(station.chips.path(), 30));
        ASSERT_FALSE(station.writer->SocketPath().isEmpty());
    }
    qputenv("PARAMORA_WRITER_DIR", sockets.path().toLocal8Bit());
    constexpr int kChipsEach = 8;
    for (Station& station : stations)
        station.run.emplace(Produce(kChipsEach, store, {"--pool", "line"}), station.sockets.path());
    QStringList chipFolders;
    for (Station& station : stations) {
        EXPECT_TRUE(station.run->Ended(kRunTimeoutMs));
        EXPECT_EQ(station.run->ExitCode(), 0) << station.run->Output();
        chipFolders << station.chips.path();
    }

    const std::vector<Chip> made = ChipsIn(chipFolders);
    ASSERT_EQ(made.size(), stations.size() * kChipsEach);
    const StoreStatuses issued = Exported(store);
    ExpectEachValueOnOneChip(made, issued, QStringLiteral("line"));
    // Nothing failed, so nothing is left over: every value issued is on a chip.
    EXPECT_EQ(issued.size(), made.size() * kItems.size());

    const CliRun shown = RunCli({"serials", "show", "--serials", store, "--pool", "line"});
    ASSERT_EQ(shown.exitCode, 0) << shown.errors.toStdString();
    ASSERT_FALSE(shown.lines.isEmpty());
    const qsizetype programmed = shown.lines[0].split(u'\t').indexOf(QStringLiteral("programmed"));
    ASSERT_GT(programmed, 0) << shown.lines[0].toStdString();
    std::map<QString, QString> programmedIn;
    for (const QString& line : shown.lines.mid(1)) {
        const QStringList fields = line.split(u'\t');
        programmedIn[fields[0]] = fields.value(programmed);
    }
    for (const QString& item : kItems)
        EXPECT_EQ(programmedIn[QStringLiteral("line/") + item], QString::number(made.size())) << item.toStdString();
}
