// A production line as it runs on the floor: real `produce` processes, each
// against a writer emulator process whose cycles take a burn time, drawing
// their values from one serial store. Runs and writers are killed at random
// moments and restarted, as after a power cut or an operator's Ctrl-C, and
// stations draw from one PostgreSQL server at once. What the chips hold is
// read from the files the writers leave, what the store holds from its
// export: no value may be on two chips, and every chip's value must be in
// the store as the chip's.

#include "tests/app/production_line.h"
#include "tests/support/postgres_server.h"

#include <array>
#include <optional>
#include <random>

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
