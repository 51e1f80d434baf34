// Gang production as a station runs it: one `produce --writers` process
// driving several writer emulator processes of one socket folder at once,
// all drawing from one serial store. What the chips hold is read from the
// files each writer leaves, what the store holds from its export.

#include "tests/app/production_line.h"

#include <chrono>
#include <set>
#include <thread>

namespace {

constexpr int kWriterCycleMs = 40;

// The rows of a CSV file the store or the ledger wrote, by column name.
std::vector<std::map<QString, QString>> CsvRows(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    std::vector<std::map<QString, QString>> rows;
    QStringList header;
    ReadLedgerRecords(file.readAll(), [&](const QStringList& fields) {
        if (header.isEmpty()) {
            header = fields;
            return;
        }
        std::map<QString, QString>& row = rows.emplace_back();
        for (qsizetype column = 0; column < header.size(); ++column)
            row[header[column]] = fields.value(column);
    });
    return rows;
}

class GangProduceTest : public ProductionLineTest {
protected:
    // Writers of one socket folder, each keeping its chips in a folder of its own.
    struct Gang {
        std::vector<std::unique_ptr<EmulatorProcess>> writers;
        QStringList chipFolders;
    };
    Gang PlugWriters(int writers, int cycleMs) {
        Gang gang;
        for (int number = 1; number <= writers; ++number) {
            const QString chips = tree.Path(QStringLiteral("chips-%1").arg(number));
            EXPECT_TRUE(QDir().mkpath(chips));
            gang.chipFolders << chips;
            QStringList args = Writer(chips, cycleMs);
            args << "--name" << QStringLiteral("W%1").arg(number);
            gang.writers.push_back(std::make_unique<EmulatorProcess>(args));
            EXPECT_FALSE(gang.writers.back()->SocketPath().isEmpty());
        }
        return gang;
    }
    // A direct model, which takes no downloads, keeping its chips in `chips`.
    QStringList DirectWriter(const QString& chips) const {
        EXPECT_TRUE(QDir().mkpath(chips));
        return Writer(chips, kWriterCycleMs) + QStringList{"--pid", "5D41", "--name", "direct"};
    }
    static qsizetype ChipFiles(const QString& folder) {
        return QDir(folder).entryList({QStringLiteral("chip-*.bin")}, QDir::Files).size();
    }

    const QString store = tree.Path("serials.sqlite");
};

}  // namespace

TEST_F(GangProduceTest, SpreadsItsChipsOverEveryWriterWithDistinctValues) {
    const Gang gang = PlugWriters(4, kWriterCycleMs);
    const QString ledger = tree.Path("ledger.csv");
    const CliRun run = RunCli(Produce(16, store, {"--writers", "all", "--ledger", ledger}));
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();

    // Every chip line names the writer that made it.
    std::set<QString> writersOfLines;
    int chipLines = 0;
    for (const QString& line : run.lines) {
        if (!line.startsWith(QStringLiteral("chip ")))
            continue;
        ++chipLines;
        writersOfLines.insert(line.section(u'\t', 3));
    }
    EXPECT_EQ(chipLines, 16) << run.lines.join(u'\n').toStdString();
    EXPECT_EQ(writersOfLines.size(), 4u);

    for (const QString& folder : gang.chipFolders)
        EXPECT_GE(ChipFiles(folder), 1) << folder.toStdString() << " made no chip";
    const std::vector<Chip> made = ChipsIn(gang.chipFolders);
    EXPECT_EQ(made.size(), 16u);
    ExpectEachValueOnOneChip(made, Exported(store), QStringLiteral("TQ8808"));

    // The store and the ledger know which writer took each value.
    std::set<QString> writersInStore;
    for (const auto& row : CsvRows(tree.Path(QStringLiteral("export.csv"))))
        writersInStore.insert(row.at(QStringLiteral("writer")));
    EXPECT_EQ(writersInStore.size(), 4u);
    const auto ledgerRows = CsvRows(ledger);
    EXPECT_EQ(ledgerRows.size(), 16u);
    std::set<QString> writersInLedger;
    for (const auto& row : ledgerRows)
        writersInLedger.insert(row.at(QStringLiteral("writer")));
    EXPECT_EQ(writersInLedger, writersOfLines);
}

TEST_F(GangProduceTest, MakesItsChipsOnTheWritersNamedOnly) {
    const Gang gang = PlugWriters(3, kWriterCycleMs);
    const QString named = gang.writers[0]->SocketPath() + u',' + gang.writers[2]->SocketPath();
    const CliRun run = RunCli(Produce(6, store, {"--writers", named}));
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_GE(ChipFiles(gang.chipFolders[0]), 1);
    EXPECT_EQ(ChipFiles(gang.chipFolders[1]), 0);
    EXPECT_GE(ChipFiles(gang.chipFolders[2]), 1);
    EXPECT_EQ(ChipFiles(gang.chipFolders[0]) + ChipFiles(gang.chipFolders[2]), 6);
}

// Refused before anything goes to a writer, once for the whole gang: no chip is made.
TEST_F(GangProduceTest, RefusesWhatCannotServeBeforeAnyChip) {
    const Gang gang = PlugWriters(2, kWriterCycleMs);
    const QString directChips = tree.Path("chips-direct");
    EmulatorProcess direct(DirectWriter(directChips));
    const QString oneWriterLedger = tree.Write("single.csv", "time,cycle,packet address,device id,result,text\n");
    const struct {
        const char* name;
        QStringList options;
        int exitCode;
        QString says;
    } cases[] = {
        {"no such writer", {"--writers", "/no/such.sock"}, 1, "--writers: no writer at /no/such.sock; present: "},
        {"no writer named", {"--writers", ""}, 2, ""},
        {"a ledger of one writer", {"--writers", "all", "--ledger", oneWriterLedger}, 2, "has the columns"},
        {"a writer that takes no downloads",
         {"--writers", gang.writers[0]->SocketPath() + u',' + direct.SocketPath()},
         1,
         QStringLiteral("The writer Paramora Writer at %1 does not take downloads").arg(direct.SocketPath())},
        {"no such package", {"--writers", "all", "--package", "SOP8"}, 1, "no package SOP8; the device has: QFN24"},
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.name);
        const CliRun run = RunCli(Produce(2, store, refused.options));
        EXPECT_EQ(run.exitCode, refused.exitCode) << run.errors.toStdString();
        if (refused.says.isEmpty())
            EXPECT_TRUE(run.errors.contains("usage: paramora-cli produce")) << run.errors.toStdString();
        else
            EXPECT_EQ(run.errors.count(refused.says), 1) << run.errors.toStdString();
        for (const QString& folder : gang.chipFolders + QStringList{directChips})
            EXPECT_EQ(ChipFiles(folder), 0);
    }
}

// "all" takes the writers that take downloads, as the page offers Smart
// Programming on no other, and refuses a gang of none.
TEST_F(GangProduceTest, AllTakesTheWritersThatTakeDownloadsOnly) {
    std::unique_ptr<Gang> gang = std::make_unique<Gang>(PlugWriters(1, kWriterCycleMs));
    const QString directChips = tree.Path("chips-direct");
    EmulatorProcess direct(DirectWriter(directChips));
    const CliRun run = RunCli(Produce(2, store, {"--writers", "all"}));
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(ChipFiles(gang->chipFolders[0]), 2);
    EXPECT_EQ(ChipFiles(directChips), 0);
    EXPECT_FALSE(run.errors.contains(direct.SocketPath())) << run.errors.toStdString();

    gang.reset();
    const CliRun none = RunCli(Produce(2, store, {"--writers", "all"}));
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.errors.contains("None of the writers present takes downloads")) << none.errors.toStdString();
    EXPECT_EQ(ChipFiles(directChips), 0);
}

// One writer pulled out in the middle of its chips: its chip in progress is
// in the store as failed or unknown, never as programmed elsewhere; with
// --keep-going the others make up the count, without it they stop after the
// chips they have in hand.
TEST_F(GangProduceTest, AWriterKilledMidRunStopsAloneAndItsChipIsRecorded) {
    constexpr int kCount = 12;
    for (const bool keepGoing : {true, false}) {
        SCOPED_TRACE(keepGoing ? "--keep-going" : "stopping");
        const QString runStore = tree.Path(QStringLiteral("serials-%1.sqlite").arg(keepGoing));
        std::unique_ptr<Gang> gang = std::make_unique<Gang>(PlugWriters(3, 150));
        QStringList options = {"--writers", "all"};
        if (keepGoing)
            options << "--keep-going";
        CliProcess run(Produce(kCount, runStore, options), sockets.path());
        EmulatorProcess& victim = *gang->writers[1];
        const QString victimPath = victim.SocketPath();
        // Pulled out once it has made a chip, so that it is in the middle of another.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunTimeoutMs);
        while (ChipFiles(gang->chipFolders[1]) == 0 && std::chrono::steady_clock::now() < deadline && !run.Ended(0))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        victim.Kill();
        ASSERT_TRUE(run.Ended(kRunTimeoutMs)) << "the run outlived its writer";
        const std::string output = run.Output();
        // A writer stopped: the run says so in its exit code.
        EXPECT_EQ(run.ExitCode(), 1) << output;
        EXPECT_NE(output.find(victimPath.toStdString()), std::string::npos) << "no line names the pulled writer";

        const std::vector<Chip> made = ChipsIn(gang->chipFolders);
        const StoreStatuses statuses = Exported(runStore);
        ExpectEachValueOnOneChip(made, statuses, QStringLiteral("TQ8808"));
        int programmed = 0;
        for (const auto& [key, status] : statuses)
            programmed += key.first == QStringLiteral("TQ8808/packet address") && status == "programmed";
        if (keepGoing)
            EXPECT_EQ(programmed, kCount);
        else
            EXPECT_LT(programmed, kCount);
        int victimUnfinished = 0;
        for (const auto& row : CsvRows(tree.Path(QStringLiteral("export.csv")))) {
            const QString status = row.at(QStringLiteral("status"));
            victimUnfinished +=
                row.at(QStringLiteral("writer")).contains(victimPath) && (status == "unknown" || status == "failed");
        }
        EXPECT_GE(victimUnfinished, 1) << "the pulled writer's chip in progress is not in the store";
        gang.reset();
        for (int number = 1; number <= 3; ++number)
            QDir(tree.Path(QStringLiteral("chips-%1").arg(number))).removeRecursively();
    }
}
