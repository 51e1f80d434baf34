// The gang model against real writer emulators of one socket folder: what
// the Smart Programming dialog builds its rows on (one chip a writer per
// Auto, a writer pulled out between two), and how one writer's failed chip
// leaves the count to the others.

#include "production/gang_run.h"

#include "tests/programming/smart_programmer_fixture.h"
#include "userdata/user_data_record.h"

#include <QTemporaryDir>

#include <set>

namespace pf = program_flags;

namespace {

// What the gang told its front; the gang makes one call at a time.
class RecordingFront : public GangObserver {
public:
    void Line(const StationShown& station, const QString& text) override {
        lines << station.writerPath + QStringLiteral(": ") + text;
    }
    MessageAnswer Ask(const StationShown& station, const Message& message) override {
        lines << station.writerPath + QStringLiteral(": ask ") + message.text;
        return MessageAnswer::Ok;
    }
    bool Chip(const StationShown& station, const ProducedChip& chip) override {
        chips.push_back({station.writerPath, chip});
        return true;
    }

    QStringList lines;
    std::vector<std::pair<QString, ProducedChip>> chips;
};

class GangRunTest : public SmartProgrammerTest {
protected:
    // Program and User data with one packet address item, saved where the
    // stations' models read it.
    void SetUp() override {
        SmartProgrammerTest::SetUp();
        smart->Open("TQ8808", true);
        smart->AddStep(pf::kProgram);
        smart->AddStep(pf::kUserData);
        const UserDataItem item{.seed = {SeedMode::PlusOne, 1}, .addr = 0x40, .bits = 16, .value = 0x100};
        state.UserSpecifiedData = BuildUserDataRecord({item});
        ASSERT_TRUE(smart->SaveConfig());
        ASSERT_TRUE(link.Init());
        MessagePaneless pane;
        CChipProgrammer programmer(state, sink, link, drivers, *set, pane);
        programmer.SetDevice("TQ8808");
        ASSERT_TRUE(programmer.BuildDownloadImage());
    }

    // Writers of the socket folder, the fault of each (none when empty),
    // each keeping what it was sent in a folder of its own.
    void PlugWriters(const QStringList& faults) {
        for (const QString& fault : faults) {
            const QString blocks = tree.Path(QStringLiteral("blocks-%1").arg(writers.size()));
            ASSERT_TRUE(QDir().mkpath(blocks));
            QStringList args = {"--chip-id", "8808", "--chip-id-addr", "F2", "--blocks", blocks, "--cycle-ms", "20"};
            if (!fault.isEmpty())
                args << "--fault" << fault;
            writers.push_back(std::make_unique<EmulatorProcess>(args));
            ASSERT_FALSE(writers.back()->SocketPath().isEmpty());
        }
        present = link.ListWriters();
        ASSERT_EQ(present.size(), std::size_t(faults.size()));
    }

    // A gang over the writers present, checked, drawing from the store `storeName`.
    std::unique_ptr<CGangRun> OpenGang(GangObserver& observer, const QString& storeName) {
        ProductionPlan plan;
        plan.store = tree.Path(storeName);
        auto gang = std::make_unique<CGangRun>(state, drivers, *set, plan, observer);
        gang->Open(link, present, "TQ8808", true, [](const QStringList&, int) { return std::optional<int>(0); });
        Message refusal;
        EXPECT_TRUE(gang->Check(&refusal)) << refusal.text.toStdString();
        return gang;
    }

    static StationShown RowOf(const std::vector<StationShown>& rows, const EmulatorProcess& writer) {
        const auto found = std::find_if(rows.begin(), rows.end(),
                                        [&](const StationShown& row) { return row.writerPath == writer.SocketPath(); });
        EXPECT_NE(found, rows.end());
        return found == rows.end() ? StationShown() : *found;
    }

    class MessagePaneless : public MessagePane {
    public:
        void Append(const QString&) override {}
    };

    RecordingFront front;
    std::vector<std::unique_ptr<EmulatorProcess>> writers;
    std::vector<PresentWriter> present;
};

QString FirstValue(const ProducedChip& chip) { return chip.values.value(0); }

}  // namespace

// Auto as the dialog runs it: one chip on every writer, the counters kept
// once for all of them; a writer pulled out keeps its row and the others go on.
TEST_F(GangRunTest, OneChipAWriterAndAPulledWriterKeepsItsRow) {
    PlugWriters({"", "", ""});
    const std::unique_ptr<CGangRun> made = OpenGang(front, "serials.sqlite");
    CGangRun& gang = *made;
    const SmartCounters before = gang.Counters();

    ASSERT_TRUE(gang.Start({3, false, 1}));
    gang.Wait();
    EXPECT_TRUE(gang.Succeeded()) << front.lines.join(u'\n').toStdString();
    std::vector<StationShown> rows = gang.Shown();
    for (const StationShown& row : rows) {
        EXPECT_EQ(row.state, StationState::Waiting) << row.stateText.toStdString();
        EXPECT_EQ(row.chipsDone, 1) << row.writerPath.toStdString();
        EXPECT_TRUE(row.lastDone);
    }
    EXPECT_EQ(gang.Counters().total, before.total + 3);
    EXPECT_EQ(gang.Counters().success, before.success + 3);
    // Kept in the settings file once for the gang, as they are in memory.
    EXPECT_EQ(ReadSmartCounters(state.folders.SettingsFile).total, gang.Counters().total);

    gang.WriterRemoved(writers[1]->SocketPath());
    writers[1]->Kill();
    EXPECT_EQ(RowOf(gang.Shown(), *writers[1]).state, StationState::Removed);
    ASSERT_TRUE(gang.Start({2, false, 1}));
    gang.Wait();
    EXPECT_TRUE(gang.Succeeded()) << front.lines.join(u'\n').toStdString();
    rows = gang.Shown();
    EXPECT_EQ(RowOf(rows, *writers[0]).chipsDone, 2);
    EXPECT_EQ(RowOf(rows, *writers[2]).chipsDone, 2);
    const StationShown pulled = RowOf(rows, *writers[1]);
    EXPECT_EQ(pulled.state, StationState::Removed);
    EXPECT_EQ(pulled.chipsDone, 1);
    std::set<QString> values;
    for (const auto& [writer, chip] : front.chips)
        EXPECT_TRUE(values.insert(FirstValue(chip)).second) << FirstValue(chip).toStdString() << " twice";
    EXPECT_EQ(front.chips.size(), 5u);
}

// A writer whose chip fails stops alone. With keep-going the others make up
// the count, never beyond it; without, they stop after their chip in hand.
TEST_F(GangRunTest, AFailedChipStopsItsWriterAndTheOthersMakeUpTheCount) {
    PlugWriters({"", "burn-error=21@2", ""});
    const EmulatorProcess& failing = *writers[1];
    for (const bool keepGoing : {true, false}) {
        SCOPED_TRACE(keepGoing ? "keep going" : "stop");
        RecordingFront told;
        const std::unique_ptr<CGangRun> made = OpenGang(told, QStringLiteral("serials-%1.sqlite").arg(keepGoing));
        CGangRun& gang = *made;
        constexpr int kCount = 12;
        ASSERT_TRUE(gang.Start({kCount, keepGoing, 0}));
        gang.Wait();
        EXPECT_FALSE(gang.Succeeded());

        int good = 0;
        std::set<QString> values;
        for (const auto& [writer, chip] : told.chips) {
            good += chip.done;
            EXPECT_TRUE(values.insert(FirstValue(chip)).second) << FirstValue(chip).toStdString() << " twice";
        }
        const StationShown stopped = RowOf(gang.Shown(), failing);
        EXPECT_EQ(stopped.state, StationState::Stopped);
        EXPECT_EQ(stopped.chipsFailed, 1);
        if (keepGoing)
            EXPECT_EQ(good, kCount);
        else
            EXPECT_LT(good, kCount);
    }
}

// Fewer chips than writers: no station makes one beyond the count. A writer
// that never opened leaves a gap: the start makes its chips and still fails.
TEST_F(GangRunTest, ACountBelowTheGangIsNeverExceededAndAWriterThatNeverOpenedFailsTheStart) {
    PlugWriters({"", "", ""});
    for (const int count : {1, 2}) {
        SCOPED_TRACE(count);
        RecordingFront told;
        const std::unique_ptr<CGangRun> gang = OpenGang(told, QStringLiteral("serials-%1.sqlite").arg(count));
        ASSERT_TRUE(gang->Start({count, false, 0}));
        gang->Wait();
        EXPECT_TRUE(gang->Succeeded());
        EXPECT_EQ(int(told.chips.size()), count);
        EXPECT_EQ(gang->Ready(), 3);
    }

    present.push_back({tree.Path("gone.sock"), present.front().productId, "gone", std::nullopt});
    RecordingFront told;
    const std::unique_ptr<CGangRun> gang = OpenGang(told, "serials-gap.sqlite");
    ASSERT_TRUE(gang->Start({3, false, 0}));
    gang->Wait();
    EXPECT_EQ(told.chips.size(), 3u);
    EXPECT_FALSE(gang->Succeeded());
    EXPECT_EQ(gang->Shown().back().state, StationState::Stopped);
    EXPECT_EQ(gang->Ready(), 3);
}
