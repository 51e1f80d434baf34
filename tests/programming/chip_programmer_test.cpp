// The Chip Programming page's operations and its comparison with the chip,
// without a window: each operation's job on a job runner against a writer
// emulator process, then its finish, as a front runs them.

#include "programming/operations.h"

#include "devices/device_file.h"
#include "devices/driver_catalogue.h"
#include "review/config_diff.h"
#include "tests/gui/staged_engine_test.h"
#include "tests/writer/emulator_process.h"
#include "writer/writer_link.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <mutex>

namespace {

// Lines, questions and the end of a job, as a front would show them.
class RecordingObserver : public JobObserver {
public:
    // Called from the job's worker thread, so the list is guarded by the same mutex that Ask
    // takes.
    void Line(const QString& text) override {
        std::lock_guard lock(m_mutex);
        m_lines << text;
    }
    // Each call takes the next queued answer in the order the test queued them, and falls back to
    // CautiousAnswer for the offered buttons once the queue is empty.
    MessageAnswer Ask(const Message& message) override {
        std::lock_guard lock(m_mutex);
        m_asked << message.text;
        // Runs while the mutex is still held, so a hook that calls back into this observer would
        // deadlock; a hook that cancels the runner does not.
        if (onAsk)
            onAsk();
        if (m_answers.empty())
            return CautiousAnswer(message.buttons);
        const MessageAnswer answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    // Not guarded: Run reads it only after runner.Wait, once the job has ended.
    void Finished(bool succeeded) override { m_succeeded = succeeded; }

    void Answer(MessageAnswer answer) { m_answers.push_back(answer); }
    // Read once the job has ended.
    const QStringList& Lines() const { return m_lines; }
    const QStringList& Asked() const { return m_asked; }
    bool Succeeded() const { return m_succeeded; }
    // Neither queued answers nor the success flag are reset, so an answer queued but not used
    // carries over into the next job.
    void Clear() {
        m_lines.clear();
        m_asked.clear();
    }
    // Empty by default; a test sets it for each operation and resets it to nullptr when it is not
    // needed.
    std::function<void()> onAsk;  // on the worker, while the question is open

private:
    std::mutex m_mutex;
    QStringList m_lines;
    QStringList m_asked;
    std::deque<MessageAnswer> m_answers;
    bool m_succeeded = false;
};

class SilentPane : public MessagePane {
public:
    void Append(const QString& line) override { lines << line; }
    QStringList lines;
};

class ChipProgrammerTest : public StagedEngineTest {
protected:
    // The writer directory variable is set before the base fixture and the link are set up, so the
    // link and each emulator started later use this test's temporary folder.
    void SetUp() override {
        qputenv("PARAMORA_WRITER_DIR", sockets.path().toLocal8Bit());
        StagedEngineTest::SetUp();
        // Later steps use the staged state and parameter set, which cannot be relied on once the
        // base setup has failed fatally.
        if (HasFatalFailure())
            return;
        drivers.LoadDriverSection("TQ3307", DeviceFilePath(state.folders.DeviceFolders, "TQ3307"));
        state.CurrentDevice = "TQ3307";
        state.CurrentProjectPath = QDir(projects.path()).filePath("remote.efs");
        // The programmer reads the current project's parameters, so the project has to be open
        // before the link and the programmer are made.
        ASSERT_EQ(set->OpenCurrentProject(), CParameterSet::ProjectOpening::Opened);
        link = std::make_unique<CWriterLink>(state, sink);
        ASSERT_TRUE(link->Init());
        link->SetRoundWait(std::chrono::milliseconds(0));
        programmer = std::make_unique<CChipProgrammer>(state, sink, *link, drivers, *set, pane);
        programmer->SetDevice("TQ3307");
    }
    // The programmer holds a reference to the link, so it is destroyed first; the emulator
    // outlives both and ends with the fixture.
    void TearDown() override {
        programmer.reset();
        link.reset();
    }
    // The emulator keeps the chip memory in c.bin in the chip folder; the link has to find it in
    // its scan before any operation can reach the chip.
    void Plug(const QString& productId) {
        emulator = std::make_unique<EmulatorProcess>(
            QStringList{"--pid", productId, "--memory", Chip(), "--chip-id", "3307", "--chip-id-addr", "F0"});
        ASSERT_TRUE(link->Scan());
    }
    QString Chip() const { return chip.filePath("c.bin"); }
    // Empty when the emulator has not written the memory file; left() of an empty array is empty,
    // so comparisons with an image then fail instead of crashing.
    QByteArray ChipBytes() const {
        QFile memory(Chip());
        return memory.open(QIODevice::ReadOnly) ? memory.readAll() : QByteArray();
    }
    // The job to its end, then the finish: the operation's result.
    bool Run(ChipOperation operation) {
        observer.Clear();
        // EXPECT rather than ASSERT, so the finish still runs and the test records a failed start
        // without returning early.
        EXPECT_TRUE(runner.Start(std::move(operation.job), observer));
        runner.Wait();
        // The returned value is the finish's result, which may differ from the job's own success
        // flag passed in.
        return operation.finish(observer.Succeeded());
    }
    QString Text(const char* key, const platform::TextArgs& args = {}) const {
        return state.language.Format(QLatin1String(key), args);
    }

    QTemporaryDir sockets;
    QTemporaryDir chip;
    CDriverCatalogue drivers;
    SilentPane pane;
    RecordingObserver observer;
    std::unique_ptr<EmulatorProcess> emulator;
    std::unique_ptr<CWriterLink> link;
    std::unique_ptr<CChipProgrammer> programmer;
    QStringList monitor;  // the runner's pauses and resumes
    // Each job the runner runs adds one "pause" and one "resume"; the first test runs five jobs
    // and expects five of each.
    CJobRunner runner{{[this] { monitor << "pause"; }, [this] { monitor << "resume"; }}};
};

}  // namespace

TEST_F(ChipProgrammerTest, DownloadBlankCheckProgramVerifyAndReadReportTheirLinesAndResults) {
    Plug("5D43");
    // Entry 1 of control 0 is burnt here; the later read must bring "FSK" back after the page is
    // set to entry 0.
    set->ChooseEntry(0, 1);  // FSK
    ASSERT_TRUE(programmer->BuildDownloadImage());
    const QByteArray image = state.ProgramImage;
    ASSERT_TRUE(Run(programmer->DownloadImage()));
    EXPECT_EQ(observer.Lines(), QStringList({Text("S_MSG19"), Text("S_MSG21")}));
    EXPECT_TRUE(programmer->Downloaded());

    ASSERT_TRUE(Run(programmer->BlankCheck()));
    EXPECT_EQ(observer.Lines().first(), Text("S_MSG1"));
    EXPECT_EQ(observer.Lines().last(), Text("S_MSG4"));
    ASSERT_TRUE(Run(programmer->Program()));
    EXPECT_EQ(observer.Lines(), QStringList({Text("S_MSG8"), Text("S_MSG10")}));
    // The chip may be larger than the image, so only its first image.size() bytes are compared.
    EXPECT_EQ(ChipBytes().left(image.size()), image);
    ASSERT_TRUE(Run(programmer->Verify()));
    EXPECT_EQ(observer.Lines(), QStringList({Text("S_MSG11"), Text("S_MSG14")}));

    // A read loads the chip's values into the parameters on the front's
    // thread, with its lines in the pane, and asks for a new download.
    set->ChooseEntry(0, 0);
    ASSERT_TRUE(Run(programmer->Read()));
    EXPECT_EQ(observer.Lines(), QStringList{Text("S_MSG17")});
    EXPECT_EQ(pane.lines.last(), Text("S_MSG22"));
    EXPECT_EQ(set->ControlAt(0)->GetText(), "FSK");
    EXPECT_FALSE(programmer->Downloaded());
    EXPECT_TRUE(observer.Asked().isEmpty());
    EXPECT_TRUE(sink.Messages().empty());
    // Five jobs ran: download, blank check, program, verify and read, each with one pause and one
    // resume.
    EXPECT_EQ(monitor.count("pause"), 5);
    EXPECT_EQ(monitor.count("resume"), 5);
}

TEST_F(ChipProgrammerTest, AnOperationWorksOnTheConfigurationAsItWasWhenItWasMade) {
    Plug("5D41");
    ASSERT_TRUE(programmer->BuildDownloadImage());
    const QByteArray image = state.ProgramImage;
    ChipOperation program = programmer->Program();
    // The page may change while the job waits or runs.
    state.ProgramImage.fill('\x5A');
    programmer->SetDevice("TQ4620");
    ASSERT_TRUE(Run(std::move(program)));
    EXPECT_EQ(ChipBytes().left(image.size()), image);
}

TEST_F(ChipProgrammerTest, AChipThatIsNotBlankIsBurntOnlyOnYesAndNeverAfterACancel) {
    Plug("5D41");
    ASSERT_TRUE(programmer->BuildDownloadImage());
    // The first program meets a blank chip and asks nothing; it leaves a burnt chip for the
    // questions in the rows.
    ASSERT_TRUE(Run(programmer->Program()));
    const QByteArray burnt = ChipBytes();
    set->ChooseEntry(0, 1);  // another image, so a burn would show
    ASSERT_TRUE(programmer->BuildDownloadImage());
    ASSERT_NE(state.ProgramImage, burnt.left(state.ProgramImage.size()));

    struct Row {
        const char* name;
        MessageAnswer answer;
        bool cancelWhileAsked;
        bool burns;
    };
    // Yes comes last, so the two earlier rows still see the first burn and a burn in them would
    // show as a match with the new image.
    const Row rows[] = {
        {"No keeps the chip", MessageAnswer::No, false, false},
        {"a cancel while the question is open", MessageAnswer::Yes, true, false},
        {"Yes burns", MessageAnswer::Yes, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        observer.Answer(row.answer);
        // In the cancel row the runner is cancelled while Ask is still open, so the queued Yes is
        // returned but must not lead to a burn.
        observer.onAsk = row.cancelWhileAsked ? std::function<void()>([this] { runner.Cancel(); }) : nullptr;
        EXPECT_EQ(Run(programmer->Program()), row.burns);
        // The question is compared with its raw key, unlike the lines, which are compared with
        // formatted text.
        EXPECT_EQ(observer.Asked(), QStringList{"S_MSG6"});
        EXPECT_EQ(ChipBytes().left(state.ProgramImage.size()) == state.ProgramImage, row.burns);
    }
}

TEST_F(ChipProgrammerTest, CompareReadsTheChipAndLeavesTheConfigurationAlone) {
    Plug("5D41");
    set->ChooseEntry(0, 1);  // FSK
    ASSERT_TRUE(programmer->BuildDownloadImage());
    const QByteArray image = state.ProgramImage;
    // The finish handed to ReadChip gets the chip bytes, or nothing when the read failed; a
    // comparison is made only from real bytes, so the lambda returns nullopt when the chip gave
    // none.
    const auto compare = [&]() -> std::optional<ChipComparison> {
        std::optional<ChipComparison> comparison;
        Run(programmer->ReadChip([&](const std::optional<QByteArray>& chip) {
            if (chip)
                comparison = CompareWithChip(*session, *chip, state.ProgramImage);
            return chip.has_value();
        }));
        return comparison;
    };

    // Nothing has been programmed yet, so the first comparison finds a blank chip.
    std::optional<ChipComparison> comparison = compare();
    ASSERT_TRUE(comparison);
    EXPECT_TRUE(comparison->chipBlank);

    ASSERT_TRUE(Run(programmer->Program()));
    set->ChooseEntry(0, 0);  // OOK on the page, FSK on the chip
    // The flag is cleared so the check below shows that comparing did not mark the page as
    // changed.
    set->SetModified(false);
    ASSERT_TRUE(programmer->BuildDownloadImage());
    const QByteArray otherImage = state.ProgramImage;
    comparison = compare();
    ASSERT_TRUE(comparison);
    EXPECT_FALSE(comparison->chipBlank);
    ASSERT_FALSE(comparison->diff.parameters.empty());
    // before is the chip's value and after is the page's value.
    EXPECT_EQ(comparison->diff.parameters[0].before, "FSK");
    EXPECT_EQ(comparison->diff.parameters[0].after, "OOK");
    EXPECT_EQ(set->ControlAt(0)->GetText(), "OOK");
    EXPECT_FALSE(set->IsModified());
    EXPECT_EQ(state.ProgramImage, otherImage);
    EXPECT_NE(otherImage, image);

    // A chip that does not answer: no bytes, and the line that says why.
    emulator.reset();
    comparison = compare();
    EXPECT_FALSE(comparison);
    EXPECT_EQ(observer.Lines(), QStringList({Text("S_MSG17"), Text("S_MSG18", {Text("S_ERR43")})}));
}
