// Mass production's model: the step list rules, what the writer's status
// shows, and Save Config, Set Writer and Auto against a real writer
// emulator.

#include "programming/smart_program.h"

#include "devices/container_file.h"
#include "devices/device_file.h"
#include "devices/driver_catalogue.h"
#include "params/project_file.h"
#include "platform/profile.h"
#include "programming/burn_data.h"
#include "programming/driver_file.h"
#include "programming/program_file.h"
#include "tests/gui/staged_engine_test.h"
#include "tests/programming/smart_programmer_fixture.h"
#include "tests/writer/emulator_process.h"
#include "writer/writer_link.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

namespace pf = program_flags;

// Each row starts from its chosen steps, adds one and checks the order: Program or User data
// brings Blank Check in before it, Program goes before Verify, Verify alone brings nothing, and a
// step already chosen changes nothing.
TEST(SmartStepList, KeepsItsOrderAndBlankBeforeWhatBurns) {
    struct Row {
        const char* name;
        std::vector<int> chosenBefore;
        int add;
        std::vector<int> chosenAfter;
    };
    const Row rows[] = {
        {"program into an empty list", {}, pf::kProgram, {pf::kBlankCheck, pf::kProgram}},
        {"user data into an empty list", {}, pf::kUserData, {pf::kBlankCheck, pf::kUserData}},
        {"verify alone", {}, pf::kVerify, {pf::kVerify}},
        {"program before verify", {pf::kVerify}, pf::kProgram, {pf::kBlankCheck, pf::kProgram, pf::kVerify}},
        {"a step chosen already", {pf::kBlankCheck, pf::kProgram}, pf::kProgram, {pf::kBlankCheck, pf::kProgram}},
    };
    for (const Row& row : rows) {
        CSmartStepList steps(true);
        int flags = 0;
        // The chosen steps are one bit set, so the row's steps are joined by OR before SetFlags.
        for (int step : row.chosenBefore)
            flags |= step;
        steps.SetFlags(flags);
        steps.Add(row.add);
        EXPECT_EQ(steps.Chosen(), row.chosenAfter) << row.name;
    }
}

// Blank Check cannot leave while Program is chosen; once Program is gone it can, and Clear reports
// whether anything was left to clear.
TEST(SmartStepList, BlankStaysWhileSomethingBurns) {
    CSmartStepList steps(false);
    EXPECT_EQ(steps.Available(), std::vector<int>({pf::kBlankCheck, pf::kProgram, pf::kVerify}));
    steps.SetFlags(pf::kBlankCheck | pf::kProgram | pf::kVerify);
    EXPECT_EQ(steps.Flags(), 14);
    EXPECT_EQ(steps.Remove(pf::kBlankCheck), CSmartStepList::Removal::Refused);
    // Removing a step that is not chosen is told apart from a refusal.
    EXPECT_EQ(steps.Remove(pf::kUserData), CSmartStepList::Removal::NotChosen);
    EXPECT_EQ(steps.Remove(pf::kProgram), CSmartStepList::Removal::Removed);
    EXPECT_EQ(steps.Remove(pf::kBlankCheck), CSmartStepList::Removal::Removed);
    EXPECT_EQ(steps.Chosen(), std::vector<int>({pf::kVerify}));
    EXPECT_TRUE(steps.Clear());
    EXPECT_FALSE(steps.Clear());
}

// Each row feeds a status word, a progress count and the last code; the word's low byte is the
// code, and an expected nullopt means the show sets nothing for that part.
TEST(WriterStatus, ShowsTheStepTheProgressAndTheEnd) {
    AppState state;
    state.folders = ComputeFolders(StagedProgramFolder() + "/paramora");
    state.language.LoadLanguage(state.folders);
    state.language.SetLanguage("En");
    const auto text = [&](const char* key) { return state.language.Lookup(QLatin1String(key)); };
    // Stands in for the writer's error texts with the code in hex, so the error row expects "error
    // 21" for 0x21.
    const auto describe = [](std::uint8_t code) { return QStringLiteral("error %1").arg(code, 0, 16); };
    struct Row {
        const char* name;
        std::uint16_t word;
        std::uint32_t progress;
        std::uint8_t last;
        std::optional<QString> line;
        std::optional<bool> buttons;
        std::optional<int> bar;
        std::uint8_t lastAfter;
    };
    // 0xFF in the low byte means busy and is kept as the last code; 0x00 after 0xFF reports
    // success with the buttons back and the bar at 0, 0x00 after an error code only brings the
    // buttons back, 0x00 after 0 changes nothing, and any other code is shown through describe and
    // kept.
    const Row rows[] = {
        {"programming the chip", 0x14FF, 10, 0, text("S_SP_CMDID_WRITE_IC"), false, 12, 0xFF},
        {"the cycle starting", 0x0EFF, 0, 0, text("S_SP_CMDID_e"), false, std::nullopt, 0xFF},
        {"a step without a text", 0x30FF, 0, 0xFF, QString(), false, std::nullopt, 0xFF},
        {"busy without a step", 0x00FF, 3, 0xFF, std::nullopt, false, 5, 0xFF},
        {"done after busy", 0x1400, 40, 0xFF, text("S_SP_WRITER_OK"), true, 0, 0},
        {"idle after an error", 0x0000, 0, 0x21, std::nullopt, true, 0, 0},
        {"idle again", 0x0000, 0, 0, std::nullopt, std::nullopt, std::nullopt, 0},
        {"a writer error", 0x1421, 5, 0xFF, QStringLiteral("error 21"), true, 0, 0x21},
    };
    for (const Row& row : rows) {
        const WriterStatusShow show = ShowWriterStatus(row.word, row.progress, row.last, state.language, describe);
        EXPECT_EQ(show.code, row.word & 0xFF) << row.name;
        EXPECT_EQ(show.statusLine, row.line) << row.name;
        EXPECT_EQ(show.buttonsEnabled, row.buttons) << row.name;
        EXPECT_EQ(show.progress, row.bar) << row.name;
        EXPECT_EQ(show.lastStatus, row.lastAfter) << row.name;
    }
}

// Program and Verify bring Blank Check with them, so the project stores 0xE; a User data record of
// 20 bytes is refused by the project and leaves 0xE stored, and a loaded program file then takes
// it.
TEST_F(SmartProgrammerTest, SaveConfigStoresTheStepsWhereTheyCameFrom) {
    smart->Open("TQ8808", true);
    smart->AddStep(pf::kProgram);
    smart->AddStep(pf::kVerify);
    EXPECT_TRUE(smart->Unsaved());
    ASSERT_TRUE(smart->SaveConfig());
    EXPECT_FALSE(smart->Unsaved());
    EXPECT_EQ(StoredFlags(), "0xE");
    EXPECT_EQ(sink.Messages().back().text, "Save_Succeed");

    // A record too short for a project is refused there; a program file takes it.
    smart->AddStep(pf::kUserData);
    const QByteArray twenty(20, '\x01');
    state.UserSpecifiedData = twenty;
    EXPECT_FALSE(smart->SaveConfig());
    EXPECT_EQ(sink.Messages().back().text, "No config special data");
    EXPECT_EQ(StoredFlags(), "0xE");

    state.ProgramFileLoaded = true;
    // The path becomes this project's program file path, so Save Config writes to the file the
    // settings now come from.
    state.CurrentProjectPath = ProgramFilePath(state.CurrentProjectPath);
    EXPECT_TRUE(smart->SaveConfig()) << sink.Messages().back().text.toStdString();
    // Opening again reads the steps and the record back from that file.
    smart->Open("TQ8808", true);
    EXPECT_EQ(smart->Steps().Flags(), pf::kBlankCheck | pf::kProgram | pf::kVerify | pf::kUserData);
    EXPECT_EQ(state.UserSpecifiedData, twenty);
}

// Every other byte of the project stays: its parameters are not the
// dialog's to touch.
TEST_F(SmartProgrammerTest, SaveConfigRewritesOnlyItsOwnSections) {
    // The saved project ends with its Smart Program section at 0x0; that section is the only part
    // each later save may change.
    const QByteArray saved = PlainProject();
    const QByteArray flagsLine = "[Smart Program]\r\nv=0x0\r\n";
    ASSERT_TRUE(saved.endsWith("\r\n\r\n" + flagsLine));
    smart->Open("TQ8808", true);
    smart->AddStep(pf::kUserData);
    state.UserSpecifiedData = QByteArray(32, '\x07');
    // Adding User data to no steps brings Blank Check, giving 0x12, and the 32 bytes of 7 are
    // written as a Special Data section of 32 values.
    ASSERT_TRUE(smart->SaveConfig());
    QByteArray sections = "[Smart Program]\r\nv=0x12\r\n[Special Data]\r\nv=7";
    // Starts from 1, as the first 7 is already in the string.
    for (int i = 1; i < 32; ++i)
        sections += ",7";
    EXPECT_EQ(PlainProject(), QByteArray(saved).replace(flagsLine, sections + "\r\n"));

    // Without the record its section goes again.
    smart->RemoveStep(pf::kUserData);
    ASSERT_TRUE(smart->SaveConfig());
    // Blank Check stays chosen after User data goes, so the flags come back as 0x2, not 0x0.
    EXPECT_EQ(PlainProject(), QByteArray(saved).replace(flagsLine, "[Smart Program]\r\nv=0x2\r\n"));
}

// With no steps Set Writer fails with S_Err60 and no block reaches the emulator's folder, so Auto
// stays off.
TEST_F(SmartProgrammerTest, SetWriterWithoutStepsSendsNothing) {
    EmulatorProcess writer(Writer());
    Plug();
    smart->Open("TQ8808", true);
    EXPECT_FALSE(SetWriter());
    EXPECT_EQ(smart->StatusLine(), Text("S_Err60"));
    EXPECT_TRUE(QDir(blocks.path()).isEmpty());
    EXPECT_FALSE(smart->AutoEnabled());

    // The User data step without a record is refused before anything goes out.
    smart->AddStep(pf::kUserData);
    EXPECT_FALSE(SetWriter());
    EXPECT_EQ(sink.Messages().back().text, "No config special data");
    EXPECT_TRUE(QDir(blocks.path()).isEmpty());
}

// Set Writer sends the settings block as block-05.bin, then one Auto cycle counts as a success,
// and the saved counters read back as 1, 0, 1.
TEST_F(SmartProgrammerTest, SetWriterThenAutoCountsTheChip) {
    EmulatorProcess writer(Writer());
    Plug();
    smart->Open("TQ8808", true);
    smart->ResetCounters();
    smart->AddStep(pf::kProgram);
    ASSERT_TRUE(SetWriter()) << smart->StatusLine().toStdString();
    EXPECT_EQ(smart->StatusLine(), Text("S_SP_WRITER_OK"));
    EXPECT_TRUE(smart->AutoEnabled());
    QFile settings(QDir(blocks.path()).filePath("block-05.bin"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    // Blank check and program, for the 128 bytes of the image.
    EXPECT_EQ(settings.readAll().toHex(), "060006808c00");

    ASSERT_TRUE(smart->Auto()) << smart->StatusLine().toStdString();
    EXPECT_EQ(smart->StatusLine(), Text("S_SP_WRITER_OK"));
    EXPECT_FALSE(smart->OperationTime().isEmpty());
    EXPECT_EQ(smart->Counters().success, 1);
    EXPECT_EQ(smart->Counters().total, 1);
    ASSERT_TRUE(smart->SaveCounters());
    const SmartCounters kept = ReadSmartCounters(state.folders.SettingsFile);
    EXPECT_EQ(std::tuple(kept.success, kept.fail, kept.total), std::tuple(1, 0, 1));
}

// Each row starts an emulator with a fault and runs one Auto cycle that must fail, leave no
// operation time, keep a nonzero last code and count one failure out of one.
TEST_F(SmartProgrammerTest, AutoFailuresCountAsFailures) {
    struct Row {
        const char* name;
        QStringList fault;
        bool pulledOut;  // while the writer runs the chip
        std::function<QString()> status;
    };
    // The statuses are lambdas, so their texts are looked up when each row is checked.
    const Row rows[] = {
        {"the writer never finishes", {"--fault", "busy=6000"}, false, [&] { return Text("S_SP_ERROR4"); }},
        {"the writer reports an error",
         {"--fault", "burn-error=21"},
         false,
         [&] { return link.DescribeWriterError(0x21); }},
        // The wait ends at the first status that does not come, not after all its rounds.
        {"the writer pulled out", {"--fault", "busy=6000"}, true, [&] { return Text("S_Err36"); }},
    };
    for (const Row& row : rows) {
        EmulatorProcess writer(Writer(row.fault));
        Plug();
        smart->Open("TQ8808", true);
        smart->ResetCounters();
        smart->AddStep(pf::kProgram);
        ASSERT_TRUE(SetWriter()) << row.name;
        // A busy writer disables Auto: the cycle has started.
        bool pulled = false;
        smart->SetChangeObserver([&] {
            // Kills the writer once, at the first change after Auto goes off, and only in the row
            // that pulls it out.
            if (row.pulledOut && !pulled && !smart->AutoEnabled()) {
                writer.Kill();
                pulled = true;
            }
        });
        EXPECT_FALSE(smart->Auto()) << row.name;
        // The observer captures this round's writer and flag, so it is replaced before they go out
        // of scope.
        smart->SetChangeObserver([] {});
        EXPECT_EQ(pulled, row.pulledOut) << row.name;
        EXPECT_EQ(smart->StatusLine(), row.status()) << row.name;
        EXPECT_TRUE(smart->OperationTime().isEmpty()) << row.name;
        EXPECT_NE(smart->LastCycleCode(), 0) << row.name;
        EXPECT_EQ(std::tuple(smart->Counters().success, smart->Counters().fail, smart->Counters().total),
                  std::tuple(0, 1, 1))
            << row.name;
        // Closed so that the next round's Plug starts the link over a new emulator.
        link.Close();
    }
}

TEST_F(SmartProgrammerTest, CountersAddUpAndAFailedWriteIsReported) {
    const QString& settings = state.folders.SettingsFile;
    // The stored counters are 5 successes, 2 failures and a total of 10; Open reads the total as 5
    // + 2 = 7, and saving writes that 7.
    ASSERT_TRUE(platform::WriteProfileString(settings, "smart_counter", "success", "5"));
    ASSERT_TRUE(platform::WriteProfileString(settings, "smart_counter", "fail", "2"));
    ASSERT_TRUE(platform::WriteProfileString(settings, "smart_counter", "total", "10"));
    smart->Open("TQ8808", true);
    EXPECT_EQ(std::tuple(smart->Counters().success, smart->Counters().fail, smart->Counters().total),
              std::tuple(5, 2, 7));
    ASSERT_TRUE(smart->SaveCounters());
    const auto stored = [&](const char* key) { return platform::ReadProfileString(settings, "smart_counter", key); };
    EXPECT_EQ(QStringList({stored("success"), stored("fail"), stored("total")}), QStringList({"5", "2", "7"}));

    sink.Clear();
    // A settings file in a missing folder makes the save fail, with one message naming that path.
    state.folders.SettingsFile = tree.Path("gone/rfcon.ini");
    EXPECT_FALSE(smart->SaveCounters());
    ASSERT_EQ(sink.Messages().size(), 1u);
    EXPECT_EQ(sink.Messages()[0].text, "S_SP_CounterWriteFailed");
    EXPECT_EQ(sink.Messages()[0].args, platform::TextArgs{state.folders.SettingsFile});
}

// Set Writer as a job: its steps show from the worker, a cancel stops it
// between its blocks, and its finish on the front's thread enables Auto.
TEST_F(SmartProgrammerTest, SetWriterRunsOnTheWorkerAndStopsBetweenItsBlocksWhenCancelled) {
    EmulatorProcess writer(Writer());
    Plug();
    smart->Open("TQ8808", true);
    smart->AddStep(pf::kProgram);
    const QString settingsBlock = QDir(blocks.path()).filePath("block-05.bin");
    JobJournal journal;
    // The runner's pause and resume callbacks go into the same journal as the job's finish.
    CJobRunner runner({[&] { journal.Add("pause"); }, [&] { journal.Add("resume"); }});
    QThread* const front = QThread::currentThread();
    bool cancelOnceTheDriverIsThere = true;
    QStringList shownByTheWorker;
    smart->SetChangeObserver([&] {
        const QString line = smart->StatusLine();
        // Only lines seen off the front's thread count, and a repeated line is kept once, so the
        // list shows what the worker showed.
        if (QThread::currentThread() != front && (shownByTheWorker.isEmpty() || shownByTheWorker.last() != line))
            shownByTheWorker << line;
        // Cancelling once the settings step shows lets the driver block out and stops before the
        // settings block.
        if (cancelOnceTheDriverIsThere && line == Text("S_SP_Set_Writer"))
            runner.Cancel();
    });

    EXPECT_FALSE(RunToItsEnd(smart->SetWriter(), runner, journal));
    EXPECT_FALSE(QDir(blocks.path()).isEmpty()) << "the driver block went out";
    EXPECT_FALSE(QFile::exists(settingsBlock));
    // The monitor is paused and resumed around the job even when it is cancelled.
    EXPECT_EQ(journal.Entries(), QStringList({"pause", "resume", "finished: failed"}));
    EXPECT_FALSE(smart->AutoEnabled());
    EXPECT_TRUE(smart->OperationTime().isEmpty());

    cancelOnceTheDriverIsThere = false;
    shownByTheWorker.clear();
    // Without the cancel the run goes through both steps on the worker.
    EXPECT_TRUE(RunToItsEnd(smart->SetWriter(), runner, journal)) << smart->StatusLine().toStdString();
    smart->SetChangeObserver([] {});
    EXPECT_EQ(shownByTheWorker, QStringList({Text("S_SP_DOWNLOADDRV"), Text("S_SP_Set_Writer")}));
    // mid(3) skips the three entries from the first run.
    EXPECT_EQ(journal.Entries().mid(3), QStringList({"pause", "resume", "finished: ok"}));
    EXPECT_EQ(smart->StatusLine(), Text("S_SP_WRITER_OK"));
    EXPECT_TRUE(smart->AutoEnabled());
    EXPECT_FALSE(smart->OperationTime().isEmpty());
    EXPECT_TRUE(QFile::exists(settingsBlock));
}
