#pragma once
// CMachineThread: the connection monitor. A thread of its own whose timer
// ticks every 1500 ms (100 ms while the Smart Programming dialog is
// registered); each tick rescans the writer link, checks a writer that has
// just appeared (identity, model, firmware age), reports a writer that has
// gone, and while the smart dialog is registered forwards the download
// model's status to it. It reports only by events posted to the main window
// and the dialog; it never waits for the UI thread.
//
// The UI thread pauses it around every operation that talks to the writer
// (a tick's Scan would replace the device handle under the operation) and
// resumes it afterwards. Pause returns only once no tick is running, and no
// tick starts again before Resume: a tick marks itself busy before it looks
// at the pause flag, Pause raises the flag before it waits for busy to clear.
//
// Owned by the main window (or a test); destroying it ends the thread after
// the running tick.

#include <QThread>

#include <atomic>

class CLanguageTable;
class CWriterLink;
class FirmwareAgeCheck;
class QObject;
class QEvent;
class QTimer;

class CMachineThread {
public:
    static constexpr int kNormalPeriodMs = 1500;
    static constexpr int kSmartPeriodMs = 100;
    static constexpr int kPausePollMs = 20;

    CMachineThread(CWriterLink& link, const CLanguageTable& language, QObject& mainWindow,
                   FirmwareAgeCheck& firmware);
    ~CMachineThread();
    CMachineThread(const CMachineThread&) = delete;
    CMachineThread& operator=(const CMachineThread&) = delete;

    // Starts the thread with its timer running.
    void Start(int periodMs = kNormalPeriodMs);
    // UI thread: stop the timer, drop queued ticks, wait for a running tick to end.
    void Pause();
    void Resume(int periodMs);
    // The open Smart Programming dialog, or null; set while the monitor is paused.
    void SetSmartDialog(QObject* dialog);

    // One tick; the timer calls it on the monitor thread.
    void OnTick();

private:
    void CheckNewDevice();
    void Post(QObject* receiver, QEvent* event);

    CWriterLink& m_link;
    const CLanguageTable& m_language;
    QObject& m_mainWindow;
    FirmwareAgeCheck& m_firmware;

    QThread m_thread;
    QTimer* m_timer;  // lives on m_thread
    bool m_started = false;
    std::atomic<int> m_busy = 0;
    std::atomic<bool> m_paused = false;
    std::atomic<QObject*> m_smartDialog = nullptr;
};
