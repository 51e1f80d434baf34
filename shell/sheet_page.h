#pragma once
// A page of the main window's sheet. Pages show their models and forward the
// user's actions; the sheet tells them when they are shown, left and
// relabelled, and they ask the main window for its title through a signal.

#include <QWidget>

#include <optional>

class CSheetPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Re-read every text after a language switch.
    virtual void Relabel() {}
    // The page has become the one shown.
    virtual void OnSetActive() { RenewTitle(); }
    // The user or a page wants another page; false keeps this one shown.
    virtual bool OnKillActive() { return true; }
    // Set the main window's title for this page's state.
    virtual void RenewTitle() { emit MainTitleRequested({}, false); }

signals:
    void MainTitleRequested(const QString& name, bool modified);
    // The page wants to be the one shown; the sheet asks the shown page to
    // leave first.
    void ActivationRequested();
};

// What the main window asks of the parameters page when it closes and when
// the print view draws.
class ProjectGuard {
public:
    virtual ~ProjectGuard() = default;
    virtual bool AllEntriesValid() const = 0;
    virtual bool HasUnsavedChanges() const = 0;
    // The page shows its own messages; the answer only says whether it saved.
    virtual bool SaveProject(const QString& path) = 0;
};

// What the main window tells the programming page about the writer.
class WriterPane {
public:
    virtual ~WriterPane() = default;
    virtual void AppendMessage(const QString& text) = 0;
    virtual void SetWriterConnected(bool connected) = 0;
};

// What the main window asks of the writer link and its connection monitor.
class WriterPresence {
public:
    virtual ~WriterPresence() = default;
    virtual bool IsOpen() = 0;
    // Nothing when the version cannot be read.
    virtual std::optional<quint16> FirmwareVersion() = 0;
    // The display name of the open writer.
    virtual QString DeviceName() = 0;
    // No monitor tick talks to the writer between these two.
    virtual void PauseMonitor() = 0;
    virtual void ResumeMonitor() = 0;
};
