#pragma once
// CFirmwareUpdateRun: one firmware update, as the update dialog and
// `paramora-cli writer update-firmware` run it. Start makes the checks
// before an update, reads the route on the caller's thread and hands it to
// the update worker; the worker's events come back to this object, on the
// caller's thread, which turns them into the observer's status line,
// progress and message boxes, and last, always, Finished with the route's
// result. After an update that ran, the link's device is closed: it
// restarted, or may have, and its handle is of no further use.
//
// The update keeps a worker of its own instead of running on the job
// runner: its opener pauses the connection monitor for the whole dialog and
// has the device closed before the monitor looks again, while the runner
// would resume the monitor at the end of the job, on a handle the restart
// has made stale. The observer is therefore called on the caller's thread,
// never on a worker.

#include "fwupdate/firmware_update.h"
#include "fwupdate/update_worker.h"
#include "jobs/job_runner.h"

#include <QObject>

// What the update's messages show: the progress bar and the status line.
struct UpdateDisplay {
    int minimum = 0;
    int maximum = 100;
    int position = 0;
    QString status;
};

class CFirmwareUpdateRun : public QObject {
public:
    // All must outlive the run; its destructor waits for a running update.
    CFirmwareUpdateRun(const AppState& state, CWriterLink& link, JobObserver& observer);

    // The checks of ConfirmUpdateStart (its questions to `questions`), then
    // the update on the worker. False when it did not start: the checks
    // refused it (the user has been told why) or an update runs already.
    bool Start(const FirmwareUpdateJob& job, MessageSink& questions);
    bool Running() const { return m_running; }
    // Runs the caller's event loop until the update has ended; its success.
    // For the command line: the window never waits.
    bool Wait();

    const UpdateOutcome& Outcome() const { return m_outcome; }
    // The progress bar as the libraries set it: their range need not start at 0.
    const UpdateDisplay& Display() const { return m_display; }

protected:
    bool event(QEvent* event) override;

private:
    void Finish(bool success);

    const AppState& m_state;
    CWriterLink& m_link;
    JobObserver& m_observer;
    UpdateOutcome m_outcome;
    UpdateDisplay m_display;
    bool m_running = false;
    CUpdateWorker m_worker;  // last: it waits for the update before the rest goes
};
