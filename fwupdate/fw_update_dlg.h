#pragma once
// CFWUpdateDlg: the firmware update dialog. It shows the status line and the
// progress of an update, starts it with OK (after the checks of
// ConfirmUpdateStart) on a worker, and follows the worker's events. While an
// update runs both buttons are disabled and nothing closes the dialog; the
// worker's last event enables them again, so the dialog always outlives it.

#include "fwupdate/firmware_update.h"
#include "fwupdate/update_worker.h"

#include <QDialog>

struct AppState;
class CWriterLink;
class MessageSink;
class QLabel;
class QProgressBar;
class QPushButton;

class CFWUpdateDlg : public QDialog {
    Q_OBJECT
public:
    // With `autoStart` the update starts as soon as the dialog shows, and the
    // dialog closes by itself when it succeeds.
    CFWUpdateDlg(const AppState& state, MessageSink& sink, CWriterLink& link, const FirmwareUpdateJob& job,
                 bool autoStart, QWidget* parent = nullptr);

    UpdateOutcome Outcome() const { return m_outcome; }
    QLabel* Status() const { return m_status; }
    QProgressBar* Progress() const { return m_progress; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

public slots:
    void reject() override;  // Cancel, Escape and the close box

protected:
    bool event(QEvent* event) override;

private:
    void OnOk();
    void SetButtonsEnabled(bool enabled);
    void ShowProgress();

    const AppState& m_state;
    MessageSink& m_sink;
    CWriterLink& m_link;
    FirmwareUpdateJob m_job;
    bool m_autoStart;
    UpdateOutcome m_outcome;
    UpdateDisplay m_display;
    QLabel* m_status;
    QProgressBar* m_progress;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    CUpdateWorker m_worker;  // last: it waits for the update before the widgets go
};

// Runs the dialog modally over `parent` as the main window opens it.
UpdateOutcome RunFirmwareUpdateDialog(const AppState& state, MessageSink& sink, CWriterLink& link,
                                      const FirmwareUpdateJob& job, QWidget* parent);
