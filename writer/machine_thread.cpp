/*
 * Runs the connection monitor on a thread of its own. A QTimer moved onto m_thread calls OnTick,
 * which skips the tick while paused and otherwise marks itself busy under m_tickMutex. That flag
 * is what lets Pause, on the UI thread, stop the timer and then wait until no tick is running.
 * Each Tick rescans the link, hands a newly found device to CheckNewDevice and reports one that
 * has gone, and every result leaves as a posted event.
 */
#include "writer/machine_thread.h"

#include "shell/custom_events.h"
#include "shell/language_table.h"
#include "writer/firmware_age_check.h"
#include "writer/writer_link.h"

#include <QCoreApplication>
#include <QTimer>

CMachineThread::CMachineThread(CWriterLink& link, const CLanguageTable& language, QObject& mainWindow,
                               FirmwareAgeCheck& firmware)
    : m_link(link), m_language(language), m_mainWindow(mainWindow), m_firmware(firmware), m_timer(new QTimer) {
    // Moving the parentless timer puts its timeout, and so OnTick, on the monitor thread once that
    // thread runs its event loop.
    m_timer->moveToThread(&m_thread);
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { OnTick(); });
    // The finished signal fires only for a started thread, which is why the destructor deletes the
    // timer itself when Start was never called.
    QObject::connect(&m_thread, &QThread::finished, m_timer, &QObject::deleteLater);
}

CMachineThread::~CMachineThread() {
    if (!m_started) {
        delete m_timer;
        return;
    }
    Pause();
    m_thread.quit();
    m_thread.wait();
}

void CMachineThread::Start(int periodMs) {
    m_started = true;
    m_thread.start();
    Resume(periodMs);
}

void CMachineThread::Pause() {
    {
        std::lock_guard lock(m_tickMutex);
        m_paused = true;
    }
    // Start and stop are queued to the timer's own thread, where a QTimer must be driven. A
    // timeout already queued can still arrive afterwards, and OnTick's pause check drops it.
    QTimer* timer = m_timer;
    QMetaObject::invokeMethod(
        timer, [timer] { timer->stop(); }, Qt::QueuedConnection);
    std::unique_lock lock(m_tickMutex);
    // m_paused was raised first under the same mutex, so once this wait ends no tick can set
    // m_busy until Resume.
    m_tickEnded.wait(lock, [this] { return !m_busy; });
}

void CMachineThread::Resume(int periodMs) {
    {
        std::lock_guard lock(m_tickMutex);
        m_paused = false;
    }
    QTimer* timer = m_timer;
    QMetaObject::invokeMethod(
        timer, [timer, periodMs] { timer->start(periodMs); }, Qt::QueuedConnection);
}

void CMachineThread::SetSmartDialog(QObject* dialog) { m_smartDialog = dialog; }

void CMachineThread::Post(QObject* receiver, QEvent* event) { QCoreApplication::postEvent(receiver, event); }

void CMachineThread::OnTick() {
    {
        // A tick that was queued before a Pause must not run.
        std::lock_guard lock(m_tickMutex);
        if (m_paused)
            return;
        m_busy = true;
    }
    // The tick runs outside the mutex, so Pause can raise the flag mid-tick and then wait for the
    // notify below.
    Tick();
    {
        std::lock_guard lock(m_tickMutex);
        m_busy = false;
    }
    m_tickEnded.notify_all();
}

void CMachineThread::Tick() {
    // Comparing the state before and after Scan reports transitions only: a writer that stays
    // plugged in posts nothing on later ticks.
    const bool wasOpen = m_link.IsOpen();
    const bool found = m_link.Scan();
    if (!wasOpen && found) {
        CheckNewDevice();
    } else if (wasOpen && !found) {
        Post(&m_mainWindow, new events::AppendWriterMessageEvent(m_language.Lookup(QStringLiteral("S_Err36"))));
        Post(&m_mainWindow, new events::WriterConnectionEvent(std::nullopt));
        if (QObject* dialog = m_smartDialog)
            Post(dialog, new events::WriterConnectionEvent(std::nullopt));
    }
    quint16 status = 0;
    quint32 progress = 0;
    // A failed GetStatus posts nothing, and the dialog keeps its last status.
    if (QObject* dialog = m_smartDialog; dialog && m_link.IsDownloadModel() && m_link.GetStatus(status, progress))
        Post(dialog, new events::WriterStatusEvent(status, progress));
}

// A device that is not ready for use is reported once per plug-in: it stays
// open, so the next tick sees nothing new.
void CMachineThread::CheckNewDevice() {
    const auto notice = [this](const QString& text) {
        Post(&m_mainWindow, new events::TextNoticeEvent(events::FirmwareNotice, false, text));
    };
    quint16 fileVersion = 0;
    quint16 deviceVersion = 0;
    if (m_link.IdentityMismatch()) {
        notice(m_language.Lookup(QStringLiteral("S_Err34")));
    } else if (!m_link.IsWriter()) {
        notice(m_language.Format(QStringLiteral("S_Err35"), {m_link.GetDeviceName()}));
    } else if (m_firmware.IsNewerFirmwareAvailable(fileVersion, deviceVersion)) {
        // "$" marks the line breaks of this text.
        notice(m_language.Format(QStringLiteral("S_Err75"), {deviceVersion, fileVersion}).replace(u'$', u'\n'));
    } else {
        Post(&m_mainWindow, new events::AppendWriterMessageEvent(m_language.Lookup(QStringLiteral("S_Err37"))));
        Post(&m_mainWindow, new events::WriterConnectionEvent(ReadyWriter()));
    }
}

// Read here, once per plug-in, so that the window shows the writer without an
// exchange of its own. A firmware update restarts the writer, which is then
// found afresh.
ConnectedWriter CMachineThread::ReadyWriter() {
    ConnectedWriter writer{m_link.GetDeviceName(), std::nullopt};
    if (quint16 version = 0; m_link.GetFirmwareVersion(version))
        writer.firmware = version;
    return writer;
}
