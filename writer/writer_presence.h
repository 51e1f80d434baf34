#pragma once
// The writer as the main window sees it: the Help menu, the About box, the
// programming page's labels, and the monitor paused around message boxes.

#include "shell/window_contracts.h"
#include "writer/machine_thread.h"
#include "writer/writer_link.h"

class CWriterPresence : public WriterPresence {
public:
    explicit CWriterPresence(CWriterLink& link) : m_link(link) {}
    // The monitor runs while the main window does; null before and after.
    void SetMonitor(CMachineThread* monitor) { m_monitor = monitor; }

    bool IsOpen() override { return m_link.IsOpen(); }
    std::optional<quint16> FirmwareVersion() override {
        quint16 version = 0;
        if (m_link.GetFirmwareVersion(version))
            return version;
        return std::nullopt;
    }
    QString DeviceName() override { return m_link.GetDeviceName(); }
    void PauseMonitor() override {
        if (m_monitor)
            m_monitor->Pause();
    }
    void ResumeMonitor() override {
        if (m_monitor)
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
    CMachineThread* m_monitor = nullptr;
    bool m_smartDialogOpen = false;
};
