// The update dialog offscreen through whole updates with the real libraries
// and emulators, its handling of the libraries' messages, and the main
// window's firmware check around it.

#include "fwupdate/fw_update_dlg.h"
#include "fwlibs/fw_updaters.h"
#include "shell/custom_events.h"
#include "tests/gui/shell_fixture.h"
#include "tests/writer/emulator_process.h"
#include "tests/writer/link_fixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Job prefixes both paths with the staged program folder; every successful update here is expected
// to leave the device reporting 0x0012, the version these images carry.
const QString kWriterFile = QStringLiteral("/WriterFW/ParamoraWriter_0012.hex");
const QString kAdapterFile = QStringLiteral("/TanloFW/TanloAdapter_0012.hex");

// Each dialog is built on the link, state and message sink the base fixture provides, plus the job
// runner below.
class UpdateDialogTest : public LinkFixture {
protected:
    // The fields are the image path, the value 0x0012 that FirmwareNow is later compared with, and
    // the two ids the caller passes. The writer tests pass 0x5D29 and 0x5D43; the adapter test
    // passes 0x5D2E and 0x5D50, where the second matches the emulator's --pid.
    FirmwareUpdateJob Job(const QString& file, quint16 bootloaderId, quint16 applicationId) const {
        return {StagedProgramFolder() + file, 0x0012, bootloaderId, applicationId};
    }

    // Lets the update's posted reports in until the buttons come back; false when they never do.
    static bool WaitForButtons(CFWUpdateDlg& dialog) {
        // The Cancel button serves as the signal because it stays disabled for the whole run.
        // Events are processed in 50 ms slices, up to 30 seconds in all.
        const QDeadlineTimer deadline(30000);
        while (!dialog.CancelButton()->isEnabled() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // The result comes from the button itself, not from the deadline, so a button enabled in
        // the last slice still counts as success.
        return dialog.CancelButton()->isEnabled();
    }

    // EXPECT rather than ASSERT: if the scan or the read fails, the version stays 0, so the
    // caller's comparison with 0x0012 fails as well.
    quint16 FirmwareNow() {
        quint16 version = 0;
        EXPECT_TRUE(m_link->Scan());
        EXPECT_TRUE(m_link->GetFirmwareVersion(version));
        return version;
    }

    // The runner that each dialog's update and its preliminary checks run in.
    CJobRunner m_jobs;
};

}  // namespace

TEST_F(UpdateDialogTest, WriterUpdateRunsWithTheButtonsDisabledAndCannotBeClosed) {
    // The emulated writer starts at 0010, older than the image, so no question is asked before the
    // update.
    EmulatorProcess writer({"--fw", "0010"});
    // false leaves the start to the OK click; the tests that pass true see the update start once
    // the dialog is shown or executed.
    CFWUpdateDlg dialog(m_state, m_sink, *m_link, Job(kWriterFile, 0x5D29, 0x5D43), false, m_jobs);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), Text("S_UPFW_Title"));
    EXPECT_EQ(dialog.Status()->text(), Text("S_DLG_MSG"));
    EXPECT_EQ(dialog.OkButton()->text(), Text("S_DLG_OK"));
    EXPECT_EQ(dialog.CancelButton()->text(), Text("S_DLG_CANCEL"));

    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    EXPECT_FALSE(dialog.CancelButton()->isEnabled());
    // Both Escape and close() are tried while the buttons are disabled; neither may hide the
    // dialog.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    dialog.close();
    EXPECT_TRUE(dialog.isVisible()) << "no way out while the update runs";

    ASSERT_TRUE(WaitForButtons(dialog));
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    EXPECT_EQ(dialog.Status()->text(), Text("FWMSG_SUCCESS"));
    // The writer route ends at 100 of 100, unlike the adapter route below, whose maximum is the
    // byte count.
    EXPECT_EQ(dialog.Progress()->maximum(), 100);
    EXPECT_EQ(dialog.Progress()->value(), 100);
    const UpdateOutcome outcome = dialog.Outcome();
    EXPECT_TRUE(outcome.started && outcome.writerRoute && outcome.success);
    // A successful update puts up no message box; the status line alone reports it.
    EXPECT_TRUE(m_sink.Messages().empty());
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(FirmwareNow(), 0x0012);
}

TEST_F(UpdateDialogTest, AutoStartedAdapterUpdateClosesTheDialogWhenItSucceeds) {
    EmulatorProcess adapter({"--pid", "5D50", "--fw", "0010"});
    CFWUpdateDlg dialog(m_state, m_sink, *m_link, Job(kAdapterFile, 0x5D2E, 0x5D50), true, m_jobs);
    // This is a safety net only. done(-1) would make exec return -1, so a result of Rejected (0)
    // shows that the dialog closed itself after the update.
    QTimer::singleShot(30000, &dialog, [&] { dialog.done(-1); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    const UpdateOutcome outcome = dialog.Outcome();
    EXPECT_TRUE(outcome.started && !outcome.writerRoute && outcome.success);
    EXPECT_EQ(dialog.Status()->text(), Text("FWMSG_SUCCESS"));
    // With byte counting, the bar's range is 0 to 3100 rather than 0 to 100.
    EXPECT_EQ(dialog.Progress()->maximum(), 3100) << "TanloIap counts bytes";
    EXPECT_EQ(FirmwareNow(), 0x0012);
}

TEST_F(UpdateDialogTest, FailedUpdateShowsTheLibrarysStatusAndLeavesTheDialogOpen) {
    // The emulator drops off partway through the update, so the library's download error should
    // reach the status line.
    EmulatorProcess writer({"--fw", "0010", "--fault", "unplug-mid-update"});
    CFWUpdateDlg dialog(m_state, m_sink, *m_link, Job(kWriterFile, 0x5D29, 0x5D43), true, m_jobs);
    dialog.show();
    // With auto-start, one pass of the event loop after show() lets the update begin before the
    // wait.
    QCoreApplication::processEvents();
    ASSERT_TRUE(WaitForButtons(dialog));
    ASSERT_TRUE(dialog.Outcome().started);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.Status()->text(), Text("FWMSG_ERR_DOWNLOAD"));
    EXPECT_FALSE(dialog.Outcome().success);
    // After the failure, the device still answers a scan but under another identity, the one of
    // its loader.
    EXPECT_TRUE(m_link->Scan() && m_link->IdentityMismatch()) << "it answers, in its loader";
}

TEST_F(UpdateDialogTest, WriterThatIsNotOlderIsUpdatedOnlyWhenTheUserSaysYes) {
    // The writer already reports 0012, equal to the job's version, so the dialog must ask before
    // updating; the sink answers No.
    EmulatorProcess writer({"--fw", "0012"});
    CFWUpdateDlg dialog(m_state, m_sink, *m_link, Job(kWriterFile, 0x5D29, 0x5D43), false, m_jobs);
    dialog.show();
    m_sink.Answer(MessageAnswer::No);
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    // The buttons go off right after the click, before the question is even asked, because the
    // version check runs inside the job.
    EXPECT_FALSE(dialog.CancelButton()->isEnabled()) << "the checks run in the update's job";
    ASSERT_TRUE(WaitForButtons(dialog));
    // The question is the only message, and it carries the question caption; after No, nothing
    // starts.
    EXPECT_EQ(m_sink.Texts(), std::vector<QString>{"IDS_FW_OLDVER"});
    EXPECT_EQ(m_sink.Messages()[0].captionKey, kQuestionCaption);
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    EXPECT_FALSE(dialog.Outcome().started);

    // With the emulator stopped, a second click gets the message keyed S_Err27 instead of the
    // question, and the update still does not start.
    writer.Stop();
    m_sink.Clear();
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitForButtons(dialog));
    EXPECT_EQ(m_sink.Texts(), std::vector<QString>{"S_Err27"});
    EXPECT_FALSE(dialog.Outcome().started);
}

// The libraries' messages, as they reach the dialog through its run.
TEST_F(UpdateDialogTest, LibraryMessagesSetTheStatusLineAndTheProgressBar) {
    // Every row is fed to the same dialog, so each expectation includes what earlier rows left
    // behind. For example, the empty status from code 13 carries through the range and position
    // rows.
    struct Row {
        const char* name;
        unsigned id;
        quintptr wParam;
        qint64 lParam;
        QString key;
        QString status;  // of the status line afterwards
        int minimum, maximum, position;
    };
    // FW_MSG_RANGE packs the maximum in the high 16 bits of lParam and the minimum in the low 16.
    // For example, 200<<16|10 gives a minimum of 10 and a maximum of 200, and position 40 survives
    // that change. FW_MSG_PROGRESS sets the range to 0..lParam and the position to wParam, here
    // 0..3100 at 1024.
    const Row rows[] = {
        {"status code 7", FW_MSG_STATUS, 0, 7, {}, Text("FWMSG_DOWNLOAD"), 0, 100, 0},
        {"status code 13 empties the line", FW_MSG_STATUS, 0, 13, {}, {}, 0, 100, 0},
        {"status code 0 too", FW_MSG_STATUS, 0, 0, {}, {}, 0, 100, 0},
        {"range 0 to 100", FW_MSG_RANGE, 0, 100 << 16, {}, {}, 0, 100, 0},
        {"position", FW_MSG_POSITION, 0, 40, {}, {}, 0, 100, 40},
        {"range 10 to 200", FW_MSG_RANGE, 0, 200 << 16 | 10, {}, {}, 10, 200, 40},
        {"bytes: range, then position", FW_MSG_PROGRESS, 1024, 3100, {}, {}, 0, 3100, 1024},
        {"key", FW_MSG_STATUS_KEY, 0, 0, "FWMSG_ERASING", Text("FWMSG_ERASING"), 0, 3100, 1024},
    };
    // The dialog is never shown or started; messages go straight into its run.
    CFWUpdateDlg dialog(m_state, m_sink, *m_link, Job(kWriterFile, 0x5D29, 0x5D43), false, m_jobs);
    for (const Row& row : rows) {
        dialog.Run().Follow({row.id, row.wParam, row.lParam, row.key});
        // Follow's effects arrive as posted events. Delivering them to the dialog at once lets
        // each row be checked before the next one is fed.
        QCoreApplication::sendPostedEvents(&dialog);
        EXPECT_EQ(dialog.Status()->text(), row.status) << row.name;
        EXPECT_EQ(dialog.Progress()->minimum(), row.minimum) << row.name;
        EXPECT_EQ(dialog.Progress()->maximum(), row.maximum) << row.name;
        EXPECT_EQ(dialog.Progress()->value(), row.position) << row.name;
    }
}

namespace {

// Records each check in the writer's event list, marking whether the user was to be asked, and
// always reports success.
class FakeChecker : public FirmwareChecker {
public:
    explicit FakeChecker(QStringList& events) : m_events(events) {}
    bool CheckFirmware(bool ask) override {
        m_events << (ask ? "check, asking" : "check");
        return true;
    }

private:
    // This is a reference to FakeWriter's own list, so the pause, check and resume entries land in
    // one list in the order they happened.
    QStringList& m_events;
};

class MainWindowFirmwareTest : public ::testing::Test {
protected:
    MainWindowFirmwareTest() {
        pages = PrepareMainWindow(tree, state);
        // Only the four counted pages and the checker are supplied. The two null slots stay empty,
        // and the fake writer is passed as the main window's writer.
        dlg = std::make_unique<CParamoraDlg>(
            state, sink, SheetPages{{pages[0], pages[1], pages[2], pages[3]}, nullptr, nullptr, &checker}, &writer);
    }

    TempTree tree;
    AppState state;
    RecordingSink sink;
    FakeWriter writer;
    // Declared after writer because it binds to writer.events, and members are constructed in
    // declaration order.
    FakeChecker checker{writer.events};
    std::array<CountingPage*, 4> pages{};
    std::unique_ptr<CParamoraDlg> dlg;
};

}  // namespace

TEST_F(MainWindowFirmwareTest, FirmwareNoticeChecksForAFileWithTheMonitorPaused) {
    // A firmware notice with false shows its text as a message and runs a check without asking.
    // Both happen between pausing and resuming the monitor.
    QCoreApplication::postEvent(dlg.get(), new events::TextNoticeEvent(events::FirmwareNotice, false, "older"));
    QCoreApplication::sendPostedEvents(dlg.get());
    EXPECT_EQ(sink.Texts(), std::vector<QString>{"older"});
    EXPECT_EQ(writer.events, QStringList({"pause", "check", "resume"}));
}

TEST_F(MainWindowFirmwareTest, UpdateFirmwareOffersTheUpdateWithTheMonitorPaused) {
    writer.open = true;
    QAction* update = nullptr;
    // The update entry is found by its looked-up text in the Help menu of the main window's sheet.
    for (QAction* action : dlg->Sheet().HelpMenu()->actions())
        if (action->text() == state.language.Lookup("S_HelpMenu1"))
            update = action;
    ASSERT_NE(update, nullptr);
    update->trigger();
    // Triggering the entry runs the check in its asking form, again with the monitor paused around
    // it.
    EXPECT_EQ(writer.events, QStringList({"pause", "check, asking", "resume"}));
}
