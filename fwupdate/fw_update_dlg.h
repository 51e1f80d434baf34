#pragma once
// CFWUpdateDlg: the firmware update dialog. It shows the status line and the
// progress of an update, starts the update's run with OK and follows it
// through posted events, so it keeps painting while the update runs on the
// run's worker; the questions of the checks before the update are shown
// through the sink while the worker waits. From OK until the run's end (also
// when the checks refuse the update) both buttons are disabled and nothing
// closes the dialog, so the dialog always outlives the run.

#include "fwupdate/firmware_update_run.h"
#include "jobs/posted_job_observer.h"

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
    // dialog closes by itself when it succeeds. The update runs as a job on
    // `runner`, which must outlive the dialog.
    CFWUpdateDlg(const AppState& state, MessageSink& sink, CWriterLink& link, const FirmwareUpdateJob& job,
                 bool autoStart, CJobRunner& runner, QWidget* parent = nullptr);
    ~CFWUpdateDlg() override;

    UpdateOutcome Outcome() const { return m_run.Outcome(); }
    CFirmwareUpdateRun& Run() { return m_run; }
    QLabel* Status() const { return m_status; }
    QProgressBar* Progress() const { return m_progress; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

public slots:
    void reject() override;  // Cancel, Escape and the close box

private:
    void OnOk();
    void OnFinished(bool succeeded);
    void SetButtonsEnabled(bool enabled);
    void ShowProgress();

    FirmwareUpdateJob m_job;
    bool m_autoStart;
    QLabel* m_status;
    QProgressBar* m_progress;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    CPostedJobObserver m_observer;
    CFirmwareUpdateRun m_run;  // last: it waits for the update before the observer and the widgets go
};

// Runs the dialog modally over `parent` as the main window opens it, the
// update on the window's job runner.
UpdateOutcome RunFirmwareUpdateDialog(const AppState& state, MessageSink& sink, CWriterLink& link,
                                      const FirmwareUpdateJob& job, CJobRunner& runner, QWidget* parent);
