// The connection monitor against real emulator processes: what each tick
// posts when a device appears, stays or goes, the status it forwards to the
// smart dialog, and the pause handshake with a running tick.

#include "writer/machine_thread.h"
#include "shell/custom_events.h"
#include "shell/message_sink.h"
#include "tests/writer/emulator_process.h"
#include "tests/writer/link_fixture.h"
#include "writer/firmware_age_check.h"
#include "writer/writer_presence.h"

#include <QCoreApplication>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// One posted event reduced to the fields the tests compare; fields a type does not use keep their
// defaults, so defaulted equality compares whole events.
struct Posted {
    int type = 0;
    QString text;        // notices and pane lines
    bool flag = false;   // connected
    quint16 status = 0;  // status word

    bool operator==(const Posted&) const = default;
};

// Prints the type as its offset from QEvent::User, so a failed comparison shows readable events.
std::ostream& operator<<(std::ostream& out, const Posted& posted) {
    return out << "{User+" << posted.type - QEvent::User << ", \"" << posted.text.toStdString() << "\", " << posted.flag
               << ", " << posted.status << "}";
}

// Notice, PaneLine and Connection build the expected events; Connection leaves the text empty.
Posted Notice(const QString& text) { return {events::FirmwareNotice, text}; }
Posted PaneLine(const QString& text) { return {events::AppendWriterMessage, text}; }
Posted Connection(bool connected) { return {events::WriterConnection, {}, connected}; }

// Stands in for the main window or the smart dialog.
class EventRecorder : public QObject {
public:
    // What the last connection event carried.
    std::optional<ConnectedWriter> writer;

    // Everything posted so far, delivered now.
    std::vector<Posted> Take() {
        // Delivers the events queued for this object on the calling thread, so Take sees every
        // post made before it without an event loop running; the list is then handed over and
        // emptied.
        QCoreApplication::sendPostedEvents(this);
        return std::exchange(m_events, {});
    }

protected:
    // Records the four event kinds the monitor posts and returns true for them, so they count as
    // handled.
    bool event(QEvent* event) override {
        Posted posted;
        posted.type = int(event->type());
        switch (posted.type) {
        case events::FirmwareNotice: {
            const auto* notice = static_cast<events::TextNoticeEvent*>(event);
            EXPECT_FALSE(notice->isError) << "a notice, captioned as a question";
            posted.text = notice->text;
            break;
        }
        case events::AppendWriterMessage:
            posted.text = static_cast<events::AppendWriterMessageEvent*>(event)->text;
            break;
        case events::WriterConnection:
            posted.flag = static_cast<events::WriterConnectionEvent*>(event)->connected;
            // Overwritten by every connection event, so a disconnect that carries no writer clears
            // it.
            writer = static_cast<events::WriterConnectionEvent*>(event)->writer;
            break;
        case events::WriterStatus:
            posted.status = static_cast<events::WriterStatusEvent*>(event)->statusWord;
            break;
        default:
            // Any other event goes to QObject and is not recorded.
            return QObject::event(event);
        }
        m_events.push_back(posted);
        return true;
    }

private:
    std::vector<Posted> m_events;
};

// A firmware check whose answer and versions each test sets; the monitor receives it as its
// FirmwareAgeCheck.
class ScriptedFirmware : public FirmwareAgeCheck {
public:
    bool IsNewerFirmwareAvailable(quint16& fileVersion, quint16& deviceVersion) override {
        // The hook runs inside the monitor's tick before any output is set, which lets a test slow
        // or hold a tick at a known point.
        if (during)
            during();
        fileVersion = file;
        deviceVersion = device;
        return newer;
    }
    bool newer = false;
    quint16 file = 0;
    quint16 device = 0;
    std::function<void()> during;
};

// Polls every 5 ms for at most 1000 rounds, about five seconds, and reports whether the condition
// came true.
bool WaitUntil(const std::function<bool()>& condition) {
    for (int round = 0; round < 1000; ++round) {
        if (condition())
            return true;
        QThread::msleep(5);
    }
    return false;
}

// Holds a tick inside the firmware check until the test lets it go.
class TickGate {
public:
    // Called from the tick: announces entry, blocks until Open, then marks that the tick has left
    // the gate; one condition variable serves both directions.
    void Hold() {
        std::unique_lock lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
        m_left = true;
    }
    // False only when no tick came within the time a hang is assumed.
    bool WaitUntilHeld() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_entered; });
    }
    void Open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Read after Pause returns, to learn whether the held tick had finished by then.
    bool Left() {
        std::lock_guard lock(m_mutex);
        return m_left;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_open = false;
    bool m_left = false;
};

// Two recorders stand for the window and the smart dialog; the firmware stub is shared by every
// monitor a test builds.
class MachineThreadTest : public LinkFixture {
protected:
    EventRecorder m_mainWindow;
    EventRecorder m_smartDialog;
    ScriptedFirmware m_firmware;
};

}  // namespace

// One appearance scenario: the emulator options, the firmware answer, and the events expected on
// the first tick, built from the loaded texts.
struct AppearCase {
    const char* name;
    QStringList emulatorArgs;
    bool firmwareNewer;
    std::function<std::vector<Posted>(const CLanguageTable&)> expected;
};

TEST_F(MachineThreadTest, DeviceAppearingIsReportedOnce) {
    const AppearCase cases[] = {
        {"D: writer ready",
         {},
         false,
         [](const CLanguageTable& l) {
             return std::vector{PaneLine(l.Lookup(QStringLiteral("S_Err37"))), Connection(true)};
         }},
        {"A: not its normal firmware",
         {"--loader"},
         false,
         [](const CLanguageTable& l) { return std::vector{Notice(l.Lookup(QStringLiteral("S_Err34")))}; }},
        {"B: listed but not a writer",
         {"--pid", "5D50"},
         false,
         [](const CLanguageTable& l) {
             return std::vector{Notice(l.Format(QStringLiteral("S_Err35"), {QStringLiteral("Tanlo Adapter")}))};
         }},
        {"C: firmware file newer",
         {},
         true,
         [](const CLanguageTable& l) {
             // The device version 0x0100 fills the first placeholder and the file version 0x0102
             // the second; each '$' becomes a line break.
             return std::vector{Notice(l.Format(QStringLiteral("S_Err75"), {0x0100, 0x0102}).replace(u'$', u'\n'))};
         }},
        {"A wins over C",
         {"--loader"},
         true,
         [](const CLanguageTable& l) { return std::vector{Notice(l.Lookup(QStringLiteral("S_Err34")))}; }},
    };
    for (const AppearCase& row : cases) {
        SCOPED_TRACE(row.name);
        m_firmware.newer = row.firmwareNewer;
        m_firmware.file = 0x0102;
        m_firmware.device = 0x0100;
        // A new monitor for each row, so its first tick sees the device as just plugged in.
        CMachineThread monitor(*m_link, m_state.language, m_mainWindow, m_firmware);
        EmulatorProcess writer(row.emulatorArgs);
        monitor.OnTick();
        EXPECT_EQ(m_mainWindow.Take(), row.expected(m_state.language));
        monitor.OnTick();
        EXPECT_TRUE(m_mainWindow.Take().empty()) << "a device that stays says nothing more";
        // Stopping the emulator and then scanning leaves the link closed, so the next row starts
        // with no device.
        writer.Stop();
        m_link->Scan();
    }
}

// The window shows a ready writer from what the monitor read on its own
// thread. A firmware update closes the link and restarts the writer, which is
// then found afresh with its new version.
TEST_F(MachineThreadTest, AReadyWriterComesWithItsNameAndFirmwareVersion) {
    CMachineThread monitor(*m_link, m_state.language, m_mainWindow, m_firmware);
    {
        EmulatorProcess writer({"--fw", "0ABC"});
        monitor.OnTick();
        m_mainWindow.Take();
        ASSERT_TRUE(m_mainWindow.writer);
        EXPECT_EQ(m_mainWindow.writer->name, "Paramora Writer DL");
        EXPECT_EQ(m_mainWindow.writer->firmware, 0x0ABC);
        // Closing the link here stands for the update closing it before the writer restarts.
        m_link->Close();
    }
    EmulatorProcess updated({"--fw", "0ABD"});
    monitor.OnTick();
    m_mainWindow.Take();
    ASSERT_TRUE(m_mainWindow.writer);
    EXPECT_EQ(m_mainWindow.writer->firmware, 0x0ABD);

    updated.Stop();
    monitor.OnTick();
    m_mainWindow.Take();
    EXPECT_FALSE(m_mainWindow.writer) << "a writer gone carries nothing";
}

TEST_F(MachineThreadTest, EveryDollarOfTheFirmwareNoticeBreaksTheLine) {
    TempTree texts;
    // Device 0x01AB and then file 0x0200 fill the two %04X fields, giving 01AB and 0200, and both
    // '$' turn into line breaks.
    texts.Write(QStringLiteral("bin/rf.lang"), "[En]\nS_Err75=Writer %04XH$file %04XH$update.\n");
    CLanguageTable language;
    language.LoadLanguage(texts.TreeFolders());
    m_firmware.newer = true;
    m_firmware.file = 0x0200;
    m_firmware.device = 0x01AB;
    CMachineThread monitor(*m_link, language, m_mainWindow, m_firmware);
    EmulatorProcess writer;
    monitor.OnTick();
    EXPECT_EQ(m_mainWindow.Take(), std::vector{Notice(QStringLiteral("Writer 01ABH\nfile 0200H\nupdate."))});
}

TEST_F(MachineThreadTest, UnplugWithSmartDialogOpenTellsBoth) {
    CMachineThread monitor(*m_link, m_state.language, m_mainWindow, m_firmware);
    EmulatorProcess writer;
    monitor.OnTick();
    m_mainWindow.Take();
    // Registered only after the first tick, so the dialog hears just the unplug.
    monitor.SetSmartDialog(&m_smartDialog);
    writer.Stop();
    monitor.OnTick();
    EXPECT_EQ(m_mainWindow.Take(), (std::vector{PaneLine(Text("S_Err36")), Connection(false)}));
    // The dialog gets the disconnect but not the pane line.
    EXPECT_EQ(m_smartDialog.Take(), std::vector{Connection(false)});
    monitor.OnTick();
    EXPECT_TRUE(m_mainWindow.Take().empty());
    EXPECT_TRUE(m_smartDialog.Take().empty());
}

TEST_F(MachineThreadTest, StatusGoesToTheSmartDialogOfADownloadModelOnly) {
    CMachineThread monitor(*m_link, m_state.language, m_mainWindow, m_firmware);
    {
        EmulatorProcess writer({"--fault", "busy=1"});
        monitor.OnTick();
        monitor.OnTick();
        EXPECT_TRUE(m_smartDialog.Take().empty()) << "no dialog registered";
        monitor.SetSmartDialog(&m_smartDialog);
        ASSERT_TRUE(m_link->StartStandalone());
        monitor.OnTick();
        monitor.OnTick();
        // The low byte 0xFF is the busy status and the high byte is the command id, so 0x0EFF is
        // busy during command 14 and 0x14FF is busy during command 20.
        const Posted standalone{events::WriterStatus, {}, false, 0x0EFF};  // busy, command id 14
        const Posted writeIc{events::WriterStatus, {}, false, 0x14FF};     // busy, command id 20
        EXPECT_EQ(m_smartDialog.Take(), (std::vector{standalone, writeIc}));
    }
    // A tick after the emulator stops reports the disconnect, which this Take discards.
    monitor.OnTick();
    m_smartDialog.Take();
    // Product id 5D41 is the direct model, whose ticks must send the dialog nothing.
    EmulatorProcess direct({"--pid", "5D41"});
    monitor.OnTick();
    monitor.OnTick();
    EXPECT_TRUE(m_smartDialog.Take().empty());
}

TEST_F(MachineThreadTest, PauseWaitsForTheRunningTickAndStopsTheTimer) {
    EmulatorProcess writer;
    std::atomic<bool> entered = false;
    std::atomic<bool> finished = false;
    // Each tick's firmware check takes 150 ms, so a Pause issued during it has a tick to wait for.
    m_firmware.during = [&] {
        entered = true;
        QThread::msleep(150);
        finished = true;
    };
    CMachineThread monitor(*m_link, m_state.language, m_mainWindow, m_firmware);
    // Runs ticks on the monitor's own thread with a 10 ms period.
    monitor.Start(10);
    ASSERT_TRUE(WaitUntil([&] { return entered.load(); }));
    monitor.Pause();
    // finished is set only at the end of the 150 ms sleep, so this fails if Pause returned in the
    // middle of a tick.
    EXPECT_TRUE(finished) << "Pause returned while a tick was running";
    EXPECT_EQ(m_mainWindow.Take(), (std::vector{PaneLine(Text("S_Err37")), Connection(true)}));

    // While paused no tick runs: a registered dialog would get the status every tick.
    monitor.SetSmartDialog(&m_smartDialog);
    // 100 ms is ten periods, time enough for several ticks if the timer still ran.
    QThread::msleep(100);
    EXPECT_TRUE(m_smartDialog.Take().empty());

    monitor.Resume(10);
    std::size_t statuses = 0;
    // Each Take drains the recorder, so the count adds up across polls until two statuses have
    // arrived.
    EXPECT_TRUE(WaitUntil([&] { return (statuses += m_smartDialog.Take().size()) >= 2; }));
}

TEST_F(MachineThreadTest, PauseDuringATickReturnsOnceTheTickEndsAndNoTickRunsUntilResume) {
    EmulatorProcess writer;
    TickGate gate;
    // The tick stops inside the firmware check until the gate opens.
    m_firmware.during = [&gate] { gate.Hold(); };
    CMachineThread monitor(*m_link, m_state.language, m_mainWindow, m_firmware);
    monitor.Start(10);
    ASSERT_TRUE(gate.WaitUntilHeld());

    std::atomic<bool> returned = false;
    bool tickLeftBeforeReturn = false;
    // Pause runs on its own thread because it must block while the tick is held.
    std::thread pauser([&] {
        monitor.Pause();
        // Read right after Pause returns: true only if the held tick had already left the gate.
        tickLeftBeforeReturn = gate.Left();
        returned = true;
    });
    EXPECT_FALSE(returned) << "Pause returned while the tick was held";
    gate.Open();
    pauser.join();
    EXPECT_TRUE(tickLeftBeforeReturn);
    EXPECT_EQ(m_mainWindow.Take(), (std::vector{PaneLine(Text("S_Err37")), Connection(true)}))
        << "the held tick ran to its end";

    // A tick that reaches the monitor while it is paused does nothing; a
    // registered dialog would otherwise get the status.
    monitor.SetSmartDialog(&m_smartDialog);
    // Called directly, bypassing the timer, to show that a paused monitor ignores a tick that
    // still arrives.
    monitor.OnTick();
    EXPECT_TRUE(m_smartDialog.Take().empty());

    monitor.Resume(10);
    std::size_t statuses = 0;
    EXPECT_TRUE(WaitUntil([&] { return (statuses += m_smartDialog.Take().size()) >= 2; }));
}

// The monitor's texts are already in the user's language: the window shows
// them as they stand. Looked up or formatted once more, "%%" would collapse
// and a text longer than a lookup buffer would be cut.
TEST_F(MachineThreadTest, NoticesReachTheWindowReadyToShow) {
    TempTree texts;
    // Both texts contain a literal '%%'; only the formatted one, S_Err35, collapses it to '%'.
    texts.Write(QStringLiteral("bin/rf.lang"),
                "[En]\nS_Err35=%s is not a writer (100%% sure).\nS_Err36=Writer gone: 100%% sure.\n");
    CLanguageTable language;
    language.LoadLanguage(texts.TreeFolders());
    // A 2000-character adapter name, longer than a lookup buffer, must reach the window uncut.
    const QString longName(2000, u'N');
    UseSettings("[TA_ID]\n0=5D50, " + longName.toLatin1() + "\n");
    CMachineThread monitor(*m_link, language, m_mainWindow, m_firmware);
    EmulatorProcess adapter({"--pid", "5D50"});
    monitor.OnTick();
    adapter.Stop();
    monitor.OnTick();

    const std::vector<Posted> posted = m_mainWindow.Take();
    // S_Err36 is looked up without formatting, so its '%%' stays as written.
    const std::vector<Posted> expected{Notice(longName + QStringLiteral(" is not a writer (100% sure).")),
                                       PaneLine(QStringLiteral("Writer gone: 100%% sure.")), Connection(false)};
    ASSERT_EQ(posted, expected);
    // Rendering a text marked as already rendered must leave it unchanged, including the long name
    // and the double percent.
    for (const Posted& text : {posted[0], posted[1]})
        EXPECT_EQ(RenderMessage(language, RenderedText(text.text)), text.text);
}

TEST_F(MachineThreadTest, APauseInsideAJobsPauseLeavesTheMonitorPausedUntilTheJobEnds) {
    CMachineThread monitor(*m_link, m_state.language, m_mainWindow, m_firmware);
    CWriterPresence presence(*m_link);
    presence.SetMonitor(&monitor);
    presence.SetSmartDialog(&m_smartDialog);  // ticks every 100 ms
    monitor.Start(CMachineThread::kSmartPeriodMs);
    presence.PauseMonitor();  // a job on its worker
    presence.PauseMonitor();  // a message box while the job runs
    // One resume after two pauses: the monitor stays paused.
    presence.ResumeMonitor();
    EmulatorProcess writer;
    // Four periods pass with a writer plugged in; a running monitor would have posted its
    // appearance.
    QThread::msleep(4 * CMachineThread::kSmartPeriodMs);
    EXPECT_TRUE(m_mainWindow.Take().empty()) << "a tick ran inside the job";

    presence.ResumeMonitor();
    // The tick's two posts may arrive in two takes on a loaded machine.
    const std::vector expected{PaneLine(Text("S_Err37")), Connection(true)};
    std::vector<Posted> posted;
    // Collects for up to 100 rounds of 20 ms, two seconds in all, until both posts have come.
    for (int round = 0; round < 100 && posted.size() < expected.size(); ++round) {
        QThread::msleep(20);
        for (Posted& post : m_mainWindow.Take())
            posted.push_back(std::move(post));
    }
    EXPECT_EQ(posted, expected);
    presence.SetMonitor(nullptr);
}
