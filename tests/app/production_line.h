#pragma once
// A production line as the tests run it: the staged command line as
// processes against writer emulator processes whose cycles take a burn
// time, a TQ8808 project whose chips get two user-data items, and what the
// chips and the store hold afterwards read from the writers' chip files and
// the store's export.

#include "production/production_ledger.h"
#include "production/serial_store.h"
#include "tests/app/cli_run.h"
#include "tests/writer/emulator_process.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

// Generous: the machine running the tests may be busy with other builds.
inline constexpr int kRunTimeoutMs = 120000;

inline const QStringList kItems = {QStringLiteral("packet address"), QStringLiteral("device id")};

inline QString StagedRoot() { return QDir::cleanPath(StagedProgramFolder() + QStringLiteral("/..")); }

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
