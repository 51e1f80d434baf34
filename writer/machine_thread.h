#pragma once
// CMachineThread: the connection monitor. A thread of its own whose timer
// ticks every 1500 ms (100 ms while the Smart Programming dialog is
// registered); each tick rescans the writer link, checks a writer that has
// just appeared (identity, model, firmware age) and reads what the window
// shows of a ready one (name, firmware version), reports a writer that has
// gone, and while the smart dialog is registered forwards the download
// model's status to it. It reports only by events posted to the main window
// and the dialog; it never waits for the UI thread.
//
// Threads and the pause contract. The link's lock serializes single
// exchanges between this thread and the UI thread; it cannot keep a tick out
// of the middle of a sequence of operations (download, then burn, then read
// back), and a tick's Scan would replace the device handle under it. So the
// UI thread pauses the monitor around every such sequence and resumes it
// afterwards. Pause returns only once no tick is running, and no tick starts
// again before Resume: a tick checks the pause flag and marks itself busy
// under one mutex, and Pause raises the flag under that mutex before it waits
// on the condition each tick signals when it ends. Pause must not be called
// from a tick (it would wait for itself); a tick never waits for the UI
// thread, it only posts events.
//
// Owned by the main window (or a test); destroying it ends the thread after
// the running tick.

#include "shell/window_contracts.h"

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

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

    CMachineThread(CWriterLink& link, const CLanguageTable& language, QObject& mainWindow, FirmwareAgeCheck& firmware);
    ~CMachineThread();
    CMachineThread(const CMachineThread&) = delete;
    CMachineThread& operator=(const CMachineThread&) = delete;

    // Starts the thread with its timer running.
    void Start(int periodMs = kNormalPeriodMs);
    // UI thread: stop the timer, drop queued ticks, wait for a running tick to end.
    void Pause();
    // Ticks run again from here on.
    void Resume(int periodMs);
    // The open Smart Programming dialog, or null; set while the monitor is paused.
    void SetSmartDialog(QObject* dialog);

    // One tick; the timer calls it on the monitor thread. Does nothing while paused.
    void OnTick();

private:
    void Tick();
    void CheckNewDevice();
    ConnectedWriter ReadyWriter();
    void Post(QObject* receiver, QEvent* event);

    CWriterLink& m_link;
    const CLanguageTable& m_language;
    QObject& m_mainWindow;
    FirmwareAgeCheck& m_firmware;

    QThread m_thread;
    QTimer* m_timer;  // lives on m_thread
    bool m_started = false;
    std::mutex m_tickMutex;  // guards the two flags below
    std::condition_variable m_tickEnded;
    bool m_busy = false;
    bool m_paused = false;
    std::atomic<QObject*> m_smartDialog = nullptr;
};
