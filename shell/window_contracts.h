#pragma once
// What the main window asks of the models behind its pages and of the writer.
// No widget here: the models implement these without depending on the window.

#include <QString>
#include <QtGlobal>

#include <optional>

class QObject;
class QPainter;
class QRect;

// What came of asking "save the changes first?" before the configuration
// is left: nothing to save, the user said No, or Yes and the save went
// through or failed (the failure told).
enum class SaveFirst { NothingToSave, Declined, Saved, Failed };

// What the main window asks of the parameters page when it closes and when
// the print view draws.
class ProjectGuard {
public:
    virtual ~ProjectGuard() = default;
    virtual bool AllEntriesValid() const = 0;
    // The question asked when there is something to save.
    virtual SaveFirst AskToSaveChanges() = 0;
    // The option approval sheet of the last print, on `page` in the
    // painter's device pixels.
    virtual void DrawApprovalSheet(QPainter& painter, const QRect& page) = 0;
};

// A writer found ready for use, as the connection monitor read it on its own
// thread: what the window shows of it without asking the writer again.
struct ConnectedWriter {
    QString name;                     // its display name
    std::optional<quint16> firmware;  // nothing when the version could not be read
};

// What the main window tells the programming page about the writer.
class WriterPane {
public:
    virtual ~WriterPane() = default;
    virtual void AppendMessage(const QString& text) = 0;
    // The writer found ready, or nothing once it has gone.
    virtual void SetWriterConnected(const std::optional<ConnectedWriter>& writer) = 0;
};

// What the main window asks of the writer link and its connection monitor.
class WriterPresence {
public:
    virtual ~WriterPresence() = default;
    virtual bool IsOpen() = 0;
    // As the open writer reported it last, read on the monitor's thread;
    // nothing when it was not read. Never an exchange.
    virtual std::optional<quint16> FirmwareVersion() = 0;
    // No monitor tick talks to the writer between these two.
    virtual void PauseMonitor() = 0;
    // At the pace the monitor keeps: faster while a Smart Programming dialog watches.
    virtual void ResumeMonitor() = 0;
    // The open Smart Programming dialog, which then receives the writer's
    // status and its going away; null when it closes.
    virtual void SetSmartDialog(QObject* dialog) = 0;
};

// What the main window asks of the firmware update; the caller pauses the
// connection monitor around it.
class FirmwareChecker {
public:
    virtual ~FirmwareChecker() = default;
    // Whether a firmware file for the open device's family is there (the user
    // is told when not); with `ask`, the update dialog is offered, and the
    // answer is whether the update succeeded.
    virtual bool CheckFirmware(bool ask) = 0;
};
