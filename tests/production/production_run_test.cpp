// The production run against a real writer emulator: every chip gets the
// values the serial store issued to it alone, its outcome goes back to the
// store, and what the run cannot serve is refused before the writer hears
// of it.

#include "production/production_run.h"

#include "tests/programming/smart_programmer_fixture.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

namespace pf = program_flags;

namespace {

UserDataItem Item(SeedMode mode, std::uint8_t step, std::uint32_t addr, std::uint8_t bits, std::uint64_t first) {
    UserDataItem item;
    item.seed = {mode, step};
    item.addr = addr;
    item.bits = bits;
    item.value = first;
    return item;
}

// The two items of a TQ8808 record, inside the chip's image.
const UserDataItem kPacketAddress = Item(SeedMode::PlusOne, 1, 0x40, 16, 0x1234);
const UserDataItem kDeviceId = Item(SeedMode::MinusK, 3, 0x50, 24, 0x10);
const QString kPacketAddressPool = QStringLiteral("TQ8808/packet address");
const QString kDeviceIdPool = QStringLiteral("TQ8808/device id");
const ChipOrigin kOtherStation{QStringLiteral("station-2"), QStringLiteral("writer-B")};

// How a run went: its chips, as the run told them, and how its job ended.
struct Made {
    std::vector<ProducedChip> chips;
    QStringList journal;
};

class ProductionRunTest : public SmartProgrammerTest {
protected:
    QString StorePath() const { return tree.Path("serials.sqlite"); }
    ProductionPlan Plan() const { return Plan(StorePath()); }
    static ProductionPlan Plan(const QString& store, bool reuseFailed = false, const QString& valuesFile = {}) {
        ProductionPlan plan;
        plan.store = store;
        plan.reuseFailed = reuseFailed;
        plan.valuesFile = valuesFile;
        return plan;
    }

    // The Program step, and the User data step with `items` when there are any.
    void Choose(const std::vector<UserDataItem>& items) {
        smart->Open("TQ8808", true);
        smart->ResetCounters();
        smart->AddStep(pf::kProgram);
        if (!items.empty()) {
            smart->AddStep(pf::kUserData);
            state.UserSpecifiedData = BuildUserDataRecord(items);
        }
    }

    // Up to `chips` chips of a run of their own; `whileRunning` on this
    // thread once the job has started.
    Made Produce(const ProductionPlan& plan, int chips, const std::function<void()>& whileRunning = {}) {
        CProductionRun run(*smart, link, plan);
        Message refusal;
        EXPECT_TRUE(run.Check(&refusal)) << refusal.text.toStdString();
        Made made;
        JobJournal journal;
        CJobRunner runner;
        const bool started = runner.Start(run.Chips(chips,
                                                    [&made](const ProducedChip& chip) {
                                                        made.chips.push_back(chip);
                                                        return true;
                                                    })
                                              .job,
                                          journal);
        EXPECT_TRUE(started);
        if (started && whileRunning)
            whileRunning();
        runner.Wait();
        made.journal = journal.Entries();
        return made;
    }

    // The item's bytes in the writer's chip file `number`, low byte first.
    std::uint64_t ChipValue(int number, const UserDataItem& item) const {
        QFile file(QDir(chips.path()).filePath(QStringLiteral("chip-%1.bin").arg(number, 4, 10, QChar(u'0'))));
        if (!file.open(QIODevice::ReadOnly))
            return ~std::uint64_t(0);
        const QByteArray bytes = file.readAll().mid(item.addr, item.bits / 8);
        std::uint64_t value = 0;
        for (qsizetype at = bytes.size() - 1; at >= 0; --at)
            value = value << 8 | std::uint8_t(bytes[at]);
        return value;
    }

    std::unique_ptr<SerialStore> OpenStore(const QString& path) {
        Message error;
        auto store = OpenSerialStore(path, &error);
        EXPECT_TRUE(store) << error.text.toStdString();
        return store;
    }

    // issued, programmed, failed, unknown
    std::tuple<qint64, qint64, qint64, qint64> Counts(const QString& store, const QString& pool) {
        const auto summaries = OpenStore(store)->Summaries();
        if (summaries) {
            for (const PoolSummary& summary : *summaries) {
                if (summary.pool == pool)
                    return {summary.issued, summary.programmed, summary.failed, summary.unknown};
            }
        }
        ADD_FAILURE() << "no pool " << pool.toStdString();
        return {};
    }

    QTemporaryDir chips;
};

}  // namespace

// Another project has taken 0x1235 of the pool: the run skips it, and a
// new session continues after the first one, although Set Writer starts the
// writer again at the project's seed.
TEST_F(ProductionRunTest, ChipsHoldTheValuesTheStoreIssuedAndASecondRunContinues) {
    EmulatorProcess writer(Writer({"--chips", chips.path()}));
    Plug();
    Choose({kPacketAddress, kDeviceId});
    ASSERT_TRUE(SetWriter()) << smart->StatusLine().toStdString();
    UserDataItem otherProject = kPacketAddress;
    otherProject.value = 0x1235;
    ASSERT_TRUE(OpenStore(StorePath())->Reserve(kPacketAddressPool, {otherProject, {}, false, false}, kOtherStation));

    const Made first = Produce(Plan(), 3);
    EXPECT_EQ(first.journal.last(), "finished: ok");
    ASSERT_TRUE(SetWriter()) << smart->StatusLine().toStdString();
    const Made second = Produce(Plan(), 2);
    EXPECT_EQ(second.journal.last(), "finished: ok");

    const std::vector<std::pair<std::uint64_t, std::uint64_t>> expected = {
        {0x1234, 0x10}, {0x1236, 0x0D}, {0x1237, 0x0A}, {0x1238, 0x07}, {0x1239, 0x04}};
    std::vector<ProducedChip> made = first.chips;
    made.insert(made.end(), second.chips.begin(), second.chips.end());
    ASSERT_EQ(made.size(), expected.size());
    for (int chip = 0; chip < int(expected.size()); ++chip) {
        SCOPED_TRACE(chip + 1);
        const auto [packetAddress, deviceId] = expected[std::size_t(chip)];
        EXPECT_TRUE(made[std::size_t(chip)].done);
        EXPECT_EQ(made[std::size_t(chip)].values,
                  QStringList({SerialValueText(packetAddress), SerialValueText(deviceId)}));
        EXPECT_EQ(ChipValue(chip + 1, kPacketAddress), packetAddress);
        EXPECT_EQ(ChipValue(chip + 1, kDeviceId), deviceId);
    }
    EXPECT_EQ(Counts(StorePath(), kPacketAddressPool), std::tuple(6, 5, 0, 1));
    EXPECT_EQ(Counts(StorePath(), kDeviceIdPool), std::tuple(5, 5, 0, 0));
    EXPECT_EQ(smart->Counters().success, 5);
}

// A failed chip's value is retired; one the writer refused before touching
// the chip comes back when the run is told to reuse such values.
TEST_F(ProductionRunTest, AWriterErrorRecordsTheChipFailed) {
    struct Row {
        const char* name;
        const char* fault;  // from the second chip on
        bool reuseFailed;
        std::uint64_t nextValue;
    };
    const Row rows[] = {
        {"an error on the chip", "burn-error=21@2", true, 0x1236},
        {"a refusal before the chip", "burn-error=31@2", false, 0x1236},
        {"a refusal before the chip, reused", "burn-error=31@2", true, 0x1235},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString store = tree.Path(QStringLiteral("%1.sqlite").arg(QString::fromUtf8(row.name)));
        EmulatorProcess writer(Writer({"--fault", row.fault}));
        Plug();
        Choose({kPacketAddress});
        ASSERT_TRUE(SetWriter()) << smart->StatusLine().toStdString();
        const Made made = Produce(Plan(store, row.reuseFailed), 2);
        EXPECT_EQ(made.journal.last(), "finished: failed");
        ASSERT_EQ(made.chips.size(), 2u);
        EXPECT_TRUE(made.chips[0].done);
        EXPECT_FALSE(made.chips[1].done);
        EXPECT_EQ(made.chips[1].values, QStringList{"0x1235"});
        EXPECT_EQ(Counts(store, kPacketAddressPool), std::tuple(2, 1, 1, 0));
        const auto next =
            OpenStore(store)->Reserve(kPacketAddressPool, {kPacketAddress, {}, false, row.reuseFailed}, kOtherStation);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->value, row.nextValue);
        link.Close();
    }
}

// The chip may hold its value: it is never handed out again, nor called
// failed.
TEST_F(ProductionRunTest, AWriterGoneMidCycleLeavesTheValueUnknown) {
    EmulatorProcess writer(Writer({"--fault", "busy=6000"}));
    Plug();
    Choose({kPacketAddress});
    ASSERT_TRUE(SetWriter()) << smart->StatusLine().toStdString();
    // A busy writer disables Auto: the chip is in the writer.
    std::atomic<bool> inTheWriter = false;
    smart->SetChangeObserver([&] {
        if (!smart->AutoEnabled())
            inTheWriter = true;
    });

    const Made made = Produce(Plan(), 1, [&] {
        QElapsedTimer waited;
        waited.start();
        while (!inTheWriter && waited.elapsed() < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        writer.Kill();
    });
    smart->SetChangeObserver([] {});
    ASSERT_EQ(made.chips.size(), 1u);
    EXPECT_FALSE(made.chips[0].done);
    EXPECT_EQ(made.chips[0].code, 0xFF);
    EXPECT_EQ(made.chips[0].statusLine, Text("S_Err36"));
    EXPECT_EQ(Counts(StorePath(), kPacketAddressPool), std::tuple(1, 0, 0, 1));
    const auto next =
        OpenStore(StorePath())->Reserve(kPacketAddressPool, {kPacketAddress, {}, false, true}, kOtherStation);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->value, 0x1235u);
}

// Check opens what the run needs and sends nothing: a refusal leaves the
// writer and the store as they were.
TEST_F(ProductionRunTest, CheckRefusesWhatTheRunCannotServeBeforeTheWriterHearsOfIt) {
    const QString list = tree.Write("values.txt", "1234\n10000\n");
    const QString notAStore = tree.Write("notes.sqlite", "line 3, station 2\n");
    struct Row {
        const char* name;
        QByteArray record;
        ProductionPlan plan;
        QString key;
    };
    const Row rows[] = {
        {"a record that cannot be read", QByteArray(34, '\x01'), Plan(), "S_Serial_BadRecord"},
        {"a list value wider than the item", BuildUserDataRecord({kPacketAddress}), Plan(StorePath(), false, list),
         "S_Serial_ListTooWide"},
        {"a file that is no store", BuildUserDataRecord({kPacketAddress}), Plan(notAStore), "S_Serial_NotAStore"},
    };
    EmulatorProcess writer(Writer());
    Plug();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Choose({kPacketAddress});
        state.UserSpecifiedData = row.record;
        CProductionRun run(*smart, link, row.plan);
        Message refusal;
        EXPECT_FALSE(run.Check(&refusal));
        EXPECT_EQ(refusal.text, row.key);
        EXPECT_TRUE(QDir(blocks.path()).isEmpty());
        EXPECT_FALSE(QFile::exists(StorePath()));
    }
    QFile kept(notAStore);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "line 3, station 2\n");
}

// The run's cycles as a job: a cancel asked while the writer burns a chip
// lets that chip finish and be counted, and starts no other.
TEST_F(ProductionRunTest, ChipsStopBetweenChipsWhenCancelled) {
    EmulatorProcess writer(Writer({"--fault", "busy=20"}));
    Plug();
    Choose({});
    ASSERT_TRUE(SetWriter()) << smart->StatusLine().toStdString();
    CProductionRun run(*smart, link, Plan());
    Message refusal;
    ASSERT_TRUE(run.Check(&refusal)) << refusal.text.toStdString();

    JobJournal journal;
    CJobRunner runner({[&] { journal.Add("pause"); }, [&] { journal.Add("resume"); }});
    // A busy writer disables Auto: the first chip is in the writer.
    smart->SetChangeObserver([&] {
        if (!smart->AutoEnabled())
            runner.Cancel();
    });
    // Every chip's result, each chip followed by the next.
    const auto Recording = [](std::vector<bool>& chips) {
        return [&chips](const ProducedChip& chip) {
            chips.push_back(chip.done);
            return true;
        };
    };
    std::vector<bool> chips;
    ASSERT_TRUE(runner.Start(run.Chips(3, Recording(chips)).job, journal));
    runner.Wait();
    smart->SetChangeObserver([] {});
    EXPECT_EQ(chips, std::vector<bool>{true}) << "the chip in the writer was finished, no other started";
    EXPECT_EQ(journal.Entries(), QStringList({"pause", "resume", "finished: failed"}));
    EXPECT_EQ(smart->StatusLine(), Text("S_SP_WRITER_OK"));
    EXPECT_EQ(std::tuple(smart->Counters().success, smart->Counters().fail, smart->Counters().total),
              std::tuple(1, 0, 1));

    // Without a cancel every chip runs, each counted.
    std::vector<bool> more;
    ASSERT_TRUE(runner.Start(run.Chips(2, Recording(more)).job, journal));
    runner.Wait();
    EXPECT_EQ(more, std::vector<bool>({true, true}));
    EXPECT_EQ(journal.Entries().last(), "finished: ok");
    EXPECT_EQ(smart->Counters().total, 3);
}
