#pragma once
// The writer as the main window sees it: the Help menu, the About box, and
// the monitor paused around message boxes and jobs.

#include "shell/window_contracts.h"
#include "writer/machine_thread.h"
#include "writer/writer_link.h"

#include <atomic>
#include <mutex>

// Pauses nest: a job on the job runner's worker keeps the monitor paused
// while the window pauses and resumes it around a message box.
class CWriterPresence : public WriterPresence {
public:
    explicit CWriterPresence(CWriterLink& link) : m_link(link) {}
    // The monitor runs while the main window does; null before and after.
    // Once this returns, no pause or resume of another thread reaches the old one.
    void SetMonitor(CMachineThread* monitor) {
        std::lock_guard lock(m_pauseMutex);
        m_monitor = monitor;
    }

    bool IsOpen() override { return m_link.IsOpen(); }
    std::optional<quint16> FirmwareVersion() override { return m_link.LastFirmwareVersion(); }
    void PauseMonitor() override {
        std::lock_guard lock(m_pauseMutex);
        if (++m_pauses == 1 && m_monitor)
            m_monitor->Pause();
    }
    void ResumeMonitor() override {
        std::lock_guard lock(m_pauseMutex);
        if (--m_pauses == 0 && m_monitor)
            m_monitor->Resume(m_smartDialogOpen ? CMachineThread::kSmartPeriodMs : CMachineThread::kNormalPeriodMs);
    }
    void SetSmartDialog(QObject* dialog) override {
        PauseMonitor();
        m_smartDialogOpen = dialog != nullptr;
        if (m_monitor)
            m_monitor->SetSmartDialog(dialog);
        ResumeMonitor();
    }

private:
    CWriterLink& m_link;
    // Held across a pause, which waits for a running tick to end: ticks never come here.
    std::mutex m_pauseMutex;
    CMachineThread* m_monitor = nullptr;  // guarded by m_pauseMutex
    int m_pauses = 0;                     // guarded by m_pauseMutex
    std::atomic<bool> m_smartDialogOpen = false;
};
