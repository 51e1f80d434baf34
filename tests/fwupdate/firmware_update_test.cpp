// The firmware update's model against real emulators and the staged
// firmware files: the newer-firmware check and the monitor's notice built on
// it, the checks before an update, the main window's firmware check, the
// routes' own failures, and the run both fronts start.

#include "fwupdate/firmware_update.h"
#include "fwlibs/fw_updaters.h"
#include "fwupdate/firmware_update_run.h"
#include "fwupdate/update_routes.h"
#include "shell/custom_events.h"
#include "tests/writer/emulator_process.h"
#include "tests/writer/link_fixture.h"
#include "writer/machine_thread.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <latch>

namespace {

// Starts with '/' because it is appended directly to StagedProgramFolder(), unlike the relative
// names in the libraries' test.
const QString kWriterFile = QStringLiteral("/WriterFW/ParamoraWriter_0012.hex");

// Stands in for the main window: the texts posted to it.
class Receiver : public QObject {
public:
    // Delivers the events already posted to this object before reading. Texts sent with postEvent
    // would otherwise still be queued when the test checks.
    std::vector<QString> Texts() {
        QCoreApplication::sendPostedEvents(this);
        return m_texts;
    }

protected:
    // Both event types carry a TextNoticeEvent and are kept in arrival order. Any other event goes
    // to QObject::event so Qt's own handling continues.
    bool event(QEvent* event) override {
        switch (int(event->type())) {
        case events::ShowMessage:
        case events::FirmwareNotice:
            m_texts.push_back(static_cast<events::TextNoticeEvent*>(event)->text);
            return true;
        default:
            return QObject::event(event);
        }
    }

private:
    std::vector<QString> m_texts;
};

// What a route told: its notices and the status keys of its library.
class RecordingRoute : public RouteReports {
public:
    // Library messages other than status keys are dropped. Keys and notices share one list, so
    // their relative order is checked too.
    void Message(const LibraryMessage& message) override {
        if (message.id == FW_MSG_STATUS_KEY)
            texts.push_back(message.key);
    }
    void Notice(const QString& text) override { texts.push_back(text); }

    std::vector<QString> texts;
};

class FirmwareUpdateTest : public LinkFixture {
protected:
    // Built from the LinkFixture base's state, sink and link, which are constructed before this
    // member and outlive it.
    CFirmwareUpdate m_update{m_state, m_sink, *m_link};
};

}  // namespace

// The family's newest file is 0x0012 in every row, and `version` echoes the device. A writer on
// 0010 and an adapter on 0011 get an offer. 0x0012 and 0x0100 do not, because equal and higher
// versions are not newer.
TEST_F(FirmwareUpdateTest, NewerFirmwareIsTheFamilysNewestFileAboveTheDevice) {
    struct Row {
        QStringList emulator;
        bool newer;
        quint16 device;
    };
    const Row rows[] = {
        {{"--pid", "5D43", "--fw", "0010"}, true, 0x0010},
        {{"--pid", "5D41", "--fw", "0012"}, false, 0x0012},
        {{"--pid", "5D50", "--fw", "0011"}, true, 0x0011},
        {{"--pid", "5D43", "--fw", "0100"}, false, 0x0100},
    };
    for (const Row& row : rows) {
        EmulatorProcess device(row.emulator);
        ASSERT_TRUE(m_link->Scan());
        quint16 file = 0, version = 0;
        EXPECT_EQ(m_update.IsNewerFirmwareAvailable(file, version), row.newer) << row.emulator.join(' ').toStdString();
        EXPECT_EQ(file, 0x0012);
        EXPECT_EQ(version, row.device);
    }
    // The last emulator was destroyed with its loop iteration, so this scan finds nothing and its
    // result is ignored.
    m_link->Scan();
    quint16 file = 0, version = 0;
    EXPECT_FALSE(m_update.IsNewerFirmwareAvailable(file, version)) << "no device";
}

TEST_F(FirmwareUpdateTest, MonitorOffersTheUpdateOfAnOlderWriter) {
    // No --pid is given. The later firmware check offers this default product the writer's
    // application id, 0x5D43.
    EmulatorProcess writer({"--fw", "0010"});
    Receiver mainWindow;
    CMachineThread monitor(*m_link, m_state.language, mainWindow, m_update);
    // One tick is enough. The expected notice is S_Err75 formatted with the device's and the
    // file's versions, with each '$' turned into a line break.
    monitor.OnTick();
    const QString expected = m_state.language.Format(QStringLiteral("S_Err75"), {0x0010, 0x0012}).replace(u'$', u'\n');
    EXPECT_EQ(mainWindow.Texts(), std::vector<QString>{expected});
}

TEST_F(FirmwareUpdateTest, ConfirmUpdateStartAsksOnlyAboutAWriterThatIsNotOlder) {
    struct Row {
        const char* name;
        QStringList emulator;
        std::vector<MessageAnswer> answers;
        bool start;
        std::vector<QString> messages;
    };
    // Only a writer at or above the file's version is asked, with IDS_FW_OLDVER, and the answer
    // decides. An adapter on the same version is not asked, and neither is a loader on 0x0100,
    // which is above 0x0012.
    const Row rows[] = {
        {"no device", {}, {}, false, {"S_Err27"}},
        {"older writer", {"--fw", "0011"}, {}, true, {}},
        {"same version, No", {"--fw", "0012"}, {MessageAnswer::No}, false, {"IDS_FW_OLDVER"}},
        {"newer writer, Yes", {"--pid", "5D41", "--fw", "0013"}, {MessageAnswer::Yes}, true, {"IDS_FW_OLDVER"}},
        {"adapter is never asked", {"--pid", "5D50", "--fw", "0012"}, {}, true, {}},
        {"loader is never asked", {"--loader", "--fw", "0100"}, {}, true, {}},
    };
    for (const Row& row : rows) {
        // Created per row and destroyed at the end of the iteration, so each row sees only its own
        // device, or none.
        std::unique_ptr<EmulatorProcess> device;
        if (!row.emulator.isEmpty())
            device = std::make_unique<EmulatorProcess>(row.emulator);
        // Clearing first keeps the previous row's texts and answers out of this row's check.
        m_sink.Clear();
        for (const MessageAnswer answer : row.answers)
            m_sink.Answer(answer);
        EXPECT_EQ(ConfirmUpdateStart(*m_link, m_sink, 0x0012), row.start) << row.name;
        EXPECT_EQ(m_sink.Texts(), row.messages) << row.name;
    }
}

TEST_F(FirmwareUpdateTest, CheckFirmwareOffersTheNewestFileAndClosesTheDeviceAfterAnUpdate) {
    EmulatorProcess writer({"--fw", "0010"});
    ASSERT_TRUE(m_link->Scan());
    std::vector<FirmwareUpdateJob> offered;
    int writerRoutesDone = 0;
    UpdateOutcome outcome;
    m_update.SetDialogRunner([&](const FirmwareUpdateJob& job) {
        offered.push_back(job);
        return outcome;
    });
    m_update.SetWriterRouteDone([&] { ++writerRoutesDone; });

    // With `false` only the file is looked for, so the dialog runner is not called.
    EXPECT_TRUE(m_update.CheckFirmware(false));
    EXPECT_TRUE(offered.empty()) << "without asking, only the file is looked for";
    // The default outcome counts as cancelled. The job is still offered once, and nothing closes
    // the link or runs the writer-route callback.
    EXPECT_FALSE(m_update.CheckFirmware(true)) << "cancelled";
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].filePath, StagedProgramFolder() + kWriterFile);
    EXPECT_EQ(offered[0].fileVersion, 0x0012);
    // These are the ids the job carries for a writer on this file.
    EXPECT_EQ(offered[0].bootloaderId, 0x5D29);
    EXPECT_EQ(offered[0].applicationId, 0x5D43);
    EXPECT_TRUE(m_link->IsOpen()) << "nothing ran";
    EXPECT_EQ(writerRoutesDone, 0);

    // An outcome the test treats as a failed update. CheckFirmware returns false, yet it closes
    // the link and calls the writer-route callback once. The link must then be rescanned before
    // the next check.
    outcome = {true, true, false};
    EXPECT_FALSE(m_update.CheckFirmware(true));
    EXPECT_FALSE(m_link->IsOpen()) << "a failed update may have left the writer in its loader";
    EXPECT_EQ(writerRoutesDone, 1);
    ASSERT_TRUE(m_link->Scan());
    outcome = {true, true, true};
    EXPECT_TRUE(m_update.CheckFirmware(true));
    EXPECT_FALSE(m_link->IsOpen());
    // None of these branches showed a message box.
    EXPECT_TRUE(m_sink.Messages().empty());
}

TEST_F(FirmwareUpdateTest, CheckFirmwareWithoutAFileNamesTheFolder) {
    EmulatorProcess adapter({"--pid", "5D50"});
    ASSERT_TRUE(m_link->Scan());
    AppState elsewhere;
    // Points the program folder at the temp tree's empty bin, where no firmware file exists.
    elsewhere.folders.ProgramFolder = m_tree.Path(QStringLiteral("bin"));
    CFirmwareUpdate update(elsewhere, m_sink, *m_link);
    bool offered = false;
    update.SetDialogRunner([&](const FirmwareUpdateJob&) {
        offered = true;
        return UpdateOutcome{};
    });
    EXPECT_FALSE(update.CheckFirmware(true));
    EXPECT_FALSE(offered);
    ASSERT_EQ(m_sink.Messages().size(), 1u);
    EXPECT_EQ(m_sink.Messages()[0].text, QStringLiteral("S_ERR39"));
    // The folder named is bin/TanloFW, chosen from the family of the adapter that is connected.
    EXPECT_EQ(m_sink.Messages()[0].args, platform::TextArgs{m_tree.Path(QStringLiteral("bin/TanloFW"))});
    m_link->Close();
    // With the link closed, CheckFirmware returns false and adds no second message.
    EXPECT_FALSE(update.CheckFirmware(true)) << "no device: nothing to say";
    EXPECT_EQ(m_sink.Messages().size(), 1u);
}

// The routes' own failures, before any library talks to a device.
TEST_F(FirmwareUpdateTest, MissingLibrariesAndCallsAreTheRoutesFailure) {
    EmulatorProcess writer({"--fw", "0010"});
    ASSERT_TRUE(m_link->Scan());
    const QString staged = StagedProgramFolder();
    // A program folder whose "Tessolan" is Marrowby: a library without its calls.
    ASSERT_TRUE(QFile::copy(staged + "/libMarrowby.so", m_tree.Path("bin/libMarrowby.so")));
    ASSERT_TRUE(QFile::copy(staged + "/libMarrowby.so", m_tree.Path("bin/libTessolan.so")));
    const FirmwareUpdateJob job{staged + kWriterFile, 0x0012, 0x5D29, 0x5D43};
    struct Row {
        bool writerRoute;
        QString expected;
    };
    const Row rows[] = {
        {false, m_state.language.LookupInto(QStringLiteral("S_Err38"))},
        {true, m_state.language.Format(QStringLiteral("S_Err12"), {QStringLiteral("TSL_SetMessageHandle")})},
    };
    for (const Row& row : rows) {
        RecordingRoute reports;
        // RouteFor builds the route from the job. The folder and the route kind are then
        // overridden so each row reaches its own failure.
        UpdateRoute route = RouteFor(m_state, *m_link, job);
        route.programFolder = m_tree.Path(QStringLiteral("bin"));
        route.writerRoute = row.writerRoute;
        // Each failing route returns nonzero and reports exactly one notice.
        EXPECT_NE(RunUpdateRoute(route, m_state.language, reports), 0);
        EXPECT_EQ(reports.texts, std::vector<QString>{row.expected});
    }
}

TEST_F(FirmwareUpdateTest, WriterRouteTellsAboutADamagedFileAndAWriterNotFound) {
    EmulatorProcess writer({"--fw", "0010"});
    ASSERT_TRUE(m_link->Scan());
    const QString damaged = m_tree.Write(QStringLiteral("FW_0012.hex"), ":0100000011EF\n:00000001FF\n");
    struct Row {
        QString file;
        QString devicePath;
        QString key;
    };
    // The first row uses the right device path with a damaged file, and fails with OPENFILE. The
    // second uses a good file with a path no writer has, and fails with CONNECT. Neither reaches
    // the writer.
    const Row rows[] = {
        {damaged, m_link->GetDevicePath(), QStringLiteral("FWMSG_ERR_OPENFILE")},
        {StagedProgramFolder() + kWriterFile, QStringLiteral("/elsewhere.sock"), QStringLiteral("FWMSG_ERR_CONNECT")},
    };
    for (const Row& row : rows) {
        RecordingRoute reports;
        UpdateRoute route = RouteFor(m_state, *m_link, {row.file, 0x0012, 0x5D29, 0x5D43});
        route.devicePath = row.devicePath;
        EXPECT_NE(RunUpdateRoute(route, m_state.language, reports), 0);
        EXPECT_EQ(reports.texts.back(), row.key);
    }
    quint16 version = 0;
    ASSERT_TRUE(m_link->Scan());
    EXPECT_TRUE(m_link->GetFirmwareVersion(version));
    EXPECT_EQ(version, 0x0010) << "the writer never left its firmware";
}

namespace {

// Stands in for the dialog or the command line: what a run reported, in
// order. Every question gets `answer`.
class RecordingObserver : public JobObserver {
public:
    void Step(const QString& text) override { steps.push_back(text); }
    // Only the last pair is kept. {-1, -1} shows that no progress was ever reported.
    void Progress(int done, int total) override { progress = {done, total}; }
    void Line(const QString& text) override { reports << "line: " + text; }
    MessageAnswer Ask(const Message& message) override {
        reports << "ask: " + message.text;
        // Recorded so a test can tell which thread asked the question.
        askedOn = QThread::currentThread();
        return answer;
    }
    void Finished(bool ok) override { reports << (ok ? "finished: ok" : "finished: failed"); }

    MessageAnswer answer = MessageAnswer::Ok;
    std::vector<QString> steps;
    std::pair<int, int> progress{-1, -1};
    QStringList reports;
    QThread* askedOn = nullptr;  // of the last question
};

class FirmwareUpdateRunTest : public FirmwareUpdateTest {
protected:
    // The update of the newest file, as both fronts start it.
    FirmwareUpdateJob NewestJob() {
        EXPECT_TRUE(m_link->Scan());
        // Falls back to a default job when no newest file is found.
        return m_update.NewestFirmwareJob().value_or(FirmwareUpdateJob{});
    }
    quint16 FirmwareNow() {
        quint16 version = 0;
        EXPECT_TRUE(m_link->Scan());
        EXPECT_TRUE(m_link->GetFirmwareVersion(version));
        return version;
    }

    // One runner shared by the runs of a test. A job it is running makes Start refuse another, as
    // the held-job test shows.
    CJobRunner m_jobs;
    RecordingObserver m_observer;
};

}  // namespace

TEST_F(FirmwareUpdateRunTest, UpdatesBothRoutesAndFinishesLastWithTheDeviceClosed) {
    struct Row {
        QString productId;
        bool writerRoute;
    };
    // One row per route, a writer first and then an adapter, each starting on 0010 and each with
    // its own observer.
    for (const Row& row : {Row{"5D43", true}, Row{"5D50", false}}) {
        EmulatorProcess device({"--pid", row.productId, "--fw", "0010"});
        RecordingObserver observer;
        CFirmwareUpdateRun run(m_state, *m_link, m_jobs, observer);
        ASSERT_TRUE(run.Start(NewestJob())) << row.productId.toStdString();
        EXPECT_TRUE(run.Running());
        // Wait returns the run's success once the job has finished.
        EXPECT_TRUE(run.Wait()) << row.productId.toStdString();
        EXPECT_FALSE(run.Running());
        EXPECT_EQ(observer.reports, QStringList{"finished: ok"}) << row.productId.toStdString();
        ASSERT_FALSE(observer.steps.empty());
        EXPECT_EQ(observer.steps.back(), Text("FWMSG_SUCCESS"));
        EXPECT_EQ(observer.progress.first, observer.progress.second) << "the bar ends full";
        EXPECT_GT(observer.progress.second, 0);
        const UpdateOutcome outcome = run.Outcome();
        EXPECT_TRUE(outcome.started && outcome.success);
        EXPECT_EQ(outcome.writerRoute, row.writerRoute);
        EXPECT_FALSE(m_link->IsOpen()) << "the device restarted under the handle";
        EXPECT_EQ(FirmwareNow(), 0x0012);
    }
    EXPECT_TRUE(m_sink.Messages().empty());
}

// The checks before the update run in its job: a refusal is told through the
// observer, then the job finishes failed, with no route run, nothing started
// and the device left as it was.
TEST_F(FirmwareUpdateRunTest, RefusalByTheChecksIsToldThenFinishesWithoutARoute) {
    struct Row {
        const char* name;
        QStringList emulator;
        QString told;
        bool deviceOpen;
    };
    // Without a device the checks tell S_Err27 and the link stays closed. A writer on the file's
    // version is asked IDS_FW_OLDVER. The default answer, Ok, is not Yes, so the run is refused
    // with the link still open.
    const Row rows[] = {
        {"no device", {}, "S_Err27", false},
        {"writer not older, not answered Yes", {"--fw", "0012"}, "IDS_FW_OLDVER", true},
    };
    const FirmwareUpdateJob job{StagedProgramFolder() + kWriterFile, 0x0012, 0x5D29, 0x5D43};
    for (const Row& row : rows) {
        std::unique_ptr<EmulatorProcess> device;
        if (!row.emulator.isEmpty())
            device = std::make_unique<EmulatorProcess>(row.emulator);
        // The result is ignored because the first row has no device to find.
        m_link->Scan();
        RecordingObserver observer;
        CFirmwareUpdateRun run(m_state, *m_link, m_jobs, observer);
        ASSERT_TRUE(run.Start(job)) << row.name;
        EXPECT_FALSE(run.Wait()) << row.name;
        EXPECT_EQ(observer.reports, QStringList({"ask: " + row.told, "finished: failed"})) << row.name;
        EXPECT_TRUE(observer.steps.empty()) << row.name << ": no route ran";
        EXPECT_FALSE(run.Outcome().started) << row.name;
        EXPECT_EQ(m_link->IsOpen(), row.deviceOpen) << row.name;
    }
    EXPECT_TRUE(m_sink.Messages().empty());
}

TEST_F(FirmwareUpdateRunTest, OneUpdateRunsAtATime) {
    EmulatorProcess writer({"--fw", "0010"});
    CFirmwareUpdateRun run(m_state, *m_link, m_jobs, m_observer);
    const FirmwareUpdateJob job = NewestJob();
    ASSERT_TRUE(run.Start(job));
    // Refused while the first run is still going, and no report is added, so exactly one
    // "finished" appears.
    EXPECT_FALSE(run.Start(job));
    EXPECT_TRUE(run.Wait());
    EXPECT_EQ(m_observer.reports, QStringList{"finished: ok"});
    EXPECT_TRUE(run.Outcome().success);
}

// The checks talk to the device on the worker, not on the caller's thread
// (the window's, for the dialog): their question comes from there, and a Yes
// lets the update go on.
TEST_F(FirmwareUpdateRunTest, ChecksAskFromTheWorker) {
    // The writer is on the file's own version so that the question is asked. Answering Yes lets
    // the update go on.
    EmulatorProcess writer({"--fw", "0012"});
    CFirmwareUpdateRun run(m_state, *m_link, m_jobs, m_observer);
    m_observer.answer = MessageAnswer::Yes;
    ASSERT_TRUE(run.Start(NewestJob()));
    EXPECT_TRUE(run.Wait());
    EXPECT_EQ(m_observer.reports, QStringList({"ask: IDS_FW_OLDVER", "finished: ok"}));
    ASSERT_NE(m_observer.askedOn, nullptr);
    // The question came from a thread other than the test's, the one that called Start.
    EXPECT_NE(m_observer.askedOn, QThread::currentThread());
    EXPECT_TRUE(run.Outcome().started && run.Outcome().success);
}

TEST_F(FirmwareUpdateRunTest, FailedUpdateFinishesWithTheLibrarysLastStatus) {
    // The emulator drops out during the download, so the run ends with the library's ERR_DOWNLOAD
    // as its last step.
    EmulatorProcess writer({"--fw", "0010", "--fault", "unplug-mid-update"});
    CFirmwareUpdateRun run(m_state, *m_link, m_jobs, m_observer);
    ASSERT_TRUE(run.Start(NewestJob()));
    EXPECT_FALSE(run.Wait());
    EXPECT_EQ(m_observer.reports, QStringList{"finished: failed"});
    ASSERT_FALSE(m_observer.steps.empty());
    EXPECT_EQ(m_observer.steps.back(), Text("FWMSG_ERR_DOWNLOAD"));
    EXPECT_TRUE(run.Outcome().started && !run.Outcome().success);
    EXPECT_FALSE(m_link->IsOpen());
}

// The libraries' own failures reach the observer as message boxes, before the end.
TEST_F(FirmwareUpdateRunTest, MissingLibrariesAreAMessageBoxBeforeTheEnd) {
    EmulatorProcess writer({"--fw", "0010"});
    AppState elsewhere;
    // An empty bin holds no libraries. The message text itself is checked in the monitor test
    // below.
    elsewhere.folders.ProgramFolder = m_tree.Path(QStringLiteral("bin"));
    CFirmwareUpdateRun run(elsewhere, *m_link, m_jobs, m_observer);
    ASSERT_TRUE(m_link->Scan());
    ASSERT_TRUE(run.Start({StagedProgramFolder() + kWriterFile, 0x0012, 0x5D29, 0x5D43}));
    EXPECT_FALSE(run.Wait());
    ASSERT_EQ(m_observer.reports.size(), 2);
    EXPECT_TRUE(m_observer.reports[0].startsWith("ask: ")) << m_observer.reports[0].toStdString();
    EXPECT_EQ(m_observer.reports[1], "finished: failed");
}

// The monitor as the runner pauses it, however the update ends: once for the
// whole update, the device still open, and resumed once after it, the
// device closed by then, before the end; the route's notice, and the checks'
// when they refuse the update, come while it is paused.
TEST_F(FirmwareUpdateRunTest, MonitorIsPausedForTheUpdateAndResumedOnceTheDeviceIsClosed) {
    // Every row expects one pause and one resume, in that order, before "finished". On pause the
    // link is open when a device exists. On resume it is always closed. A refusal's question and a
    // missing library's message fall between the two.
    AppState elsewhere;
    elsewhere.folders.ProgramFolder = m_tree.Path(QStringLiteral("bin"));
    struct Row {
        const char* name;
        QStringList emulator;
        const AppState& state;
        QStringList reports;
    };
    const QString paused = QStringLiteral("pause, device open");
    const QString resumed = QStringLiteral("resume, device closed");
    const Row rows[] = {
        {"success", {"--fw", "0010"}, m_state, {paused, resumed, "finished: ok"}},
        {"failed in the library",
         {"--fw", "0010", "--fault", "unplug-mid-update"},
         m_state,
         {paused, resumed, "finished: failed"}},
        {"no library",
         {"--fw", "0010"},
         elsewhere,
         {paused, "ask: " + elsewhere.language.LookupInto(QStringLiteral("S_Err38")), resumed, "finished: failed"}},
        {"refused: no device",
         {},
         m_state,
         {"pause, device closed", "ask: S_Err27", "resume, device closed", "finished: failed"}},
    };
    const FirmwareUpdateJob job{StagedProgramFolder() + kWriterFile, 0x0012, 0x5D29, 0x5D43};
    for (const Row& row : rows) {
        std::unique_ptr<EmulatorProcess> writer;
        if (!row.emulator.isEmpty())
            writer = std::make_unique<EmulatorProcess>(row.emulator);
        RecordingObserver observer;
        // Reads the link at the moment pause or resume is called, so each report records the state
        // at that point.
        const auto linkState = [this] { return m_link->IsOpen() ? "device open" : "device closed"; };
        const MonitorControl monitor{[&] { observer.reports << QStringLiteral("pause, ") + linkState(); },
                                     [&] { observer.reports << QStringLiteral("resume, ") + linkState(); }};
        // A runner per row, built with the recording monitor. The fixture's shared runner has
        // none.
        CJobRunner jobs(monitor);
        CFirmwareUpdateRun run(row.state, *m_link, jobs, observer);
        m_link->Scan();
        EXPECT_TRUE(run.Start(job)) << row.name;
        // The result is not checked here, because the row's reports already end with the outcome.
        run.Wait();
        EXPECT_EQ(observer.reports, row.reports) << row.name;
    }
}

namespace {

// A job of the window's that holds the writer until the test lets it go.
class HeldJob {
public:
    HeldJob(CJobRunner& jobs, JobObserver& observer) : m_jobs(jobs) {
        // The job blocks on the latch until Release and then returns true. Its observer is
        // therefore told it finished successfully.
        EXPECT_TRUE(m_jobs.Start(
            [this](JobContext&) {
                m_release.wait();
                return true;
            },
            observer));
    }
    ~HeldJob() { Release(); }
    HeldJob(const HeldJob&) = delete;
    HeldJob& operator=(const HeldJob&) = delete;

    // The flag keeps count_down from running twice, because std::latch requires that the count
    // never drop below zero. Waiting afterwards makes sure the job has ended before the latch it
    // waits on is destroyed, which the destructor relies on.
    void Release() {
        if (!m_released) {
            m_released = true;
            m_release.count_down();
        }
        m_jobs.Wait();
    }

private:
    CJobRunner& m_jobs;
    std::latch m_release{1};
    bool m_released = false;
};

}  // namespace

// A page's job is not modal: while it holds the writer, the Help menu's
// update opens no dialog and a run asks nothing of the device (a writer on
// the file's version would be asked about); once the job ends, the update
// is offered as before.
TEST_F(FirmwareUpdateRunTest, NothingOfTheUpdateTalksToTheWriterWhileAnotherJobRuns) {
    EmulatorProcess writer({"--fw", "0012"});
    ASSERT_TRUE(m_link->Scan());
    // Given the shared runner, so it can see that a job is running.
    CFirmwareUpdate update(m_state, m_sink, *m_link, &m_jobs);
    int dialogs = 0;
    update.SetDialogRunner([&](const FirmwareUpdateJob&) {
        ++dialogs;
        return UpdateOutcome{};
    });
    CFirmwareUpdateRun run(m_state, *m_link, m_jobs, m_observer);
    RecordingObserver pageObserver;
    HeldJob pageJob(m_jobs, pageObserver);

    // While the page's job runs, an update from the menu returns false with S_WriterBusy and opens
    // no dialog.
    EXPECT_FALSE(update.CheckFirmware(true));
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(m_sink.Texts(), std::vector<QString>{"S_WriterBusy"});
    EXPECT_TRUE(update.CheckFirmware(false)) << "the monitor's notice only looks for a file";
    m_sink.Clear();
    // The run is refused before its checks, so no question reaches the observer and nothing
    // finishes.
    EXPECT_FALSE(run.Start({StagedProgramFolder() + kWriterFile, 0x0012, 0x5D29, 0x5D43}));
    EXPECT_FALSE(run.Running());
    EXPECT_TRUE(m_observer.reports.isEmpty()) << "no question: the checks never ran";

    // Release waits for the page's job to end. The next check then reaches the dialog, whose
    // default outcome counts as cancelled.
    pageJob.Release();
    EXPECT_FALSE(update.CheckFirmware(true)) << "the dialog was cancelled";
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(m_sink.Messages().empty());
    EXPECT_EQ(pageObserver.reports, QStringList{"finished: ok"});
    EXPECT_TRUE(m_observer.reports.isEmpty()) << "the refused run never finished";
}
