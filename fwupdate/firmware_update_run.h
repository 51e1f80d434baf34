#pragma once
// CFirmwareUpdateRun: one firmware update, as the update dialog and
// `paramora-cli writer update-firmware` run it.
//
// Start makes the checks before an update and reads the route on the
// caller's thread (the main window keeps the connection monitor paused
// around the whole dialog), then runs the route as a job on the run's own
// job runner. On the worker, the libraries' status messages reach the
// observer as Step and their progress as Progress, and what the route finds
// wrong before they run as Ask. After the route the link's device is closed
// there: it restarted, or may have, and its handle is of no further use.
// Only then does the runner resume the monitor, which finds the device
// afresh; Finished, with the route's result, comes last, once.

#include "fwupdate/firmware_update.h"
#include "fwupdate/update_routes.h"
#include "jobs/job_runner.h"

#include <mutex>

// What the update's messages show: the progress bar and the status line.
struct UpdateDisplay {
    int minimum = 0;
    int maximum = 100;
    int position = 0;
    QString status;
};

class CFirmwareUpdateRun {
public:
    // All must outlive the run; its destructor waits for a running update.
    CFirmwareUpdateRun(const AppState& state, CWriterLink& link, JobObserver& observer, MonitorControl monitor = {});
    CFirmwareUpdateRun(const CFirmwareUpdateRun&) = delete;
    CFirmwareUpdateRun& operator=(const CFirmwareUpdateRun&) = delete;

    // The checks of ConfirmUpdateStart (its questions to `questions`), then
    // the update on the worker. False when it did not start: the checks
    // refused it (the user has been told why) or an update runs already.
    bool Start(const FirmwareUpdateJob& job, MessageSink& questions);
    bool Running() const { return m_runner.Running(); }
    // Returns once the update has told its observer Finished; its success.
    // For the command line: the window never waits, its thread shows the
    // update's questions.
    bool Wait();

    UpdateOutcome Outcome() const;
    // The progress bar as the libraries set it: their range need not start at 0.
    UpdateDisplay Display() const;

    // One of the libraries' messages, on the thread that runs the route: the
    // display follows it, and the observer hears the new status line (Step)
    // or the new progress.
    void Follow(const LibraryMessage& message);

private:
    bool Update(const UpdateRoute& route, JobContext& context);

    const AppState& m_state;
    CWriterLink& m_link;
    JobObserver& m_observer;
    mutable std::mutex m_mutex;  // guards the two below: the worker writes them, the front reads them
    UpdateOutcome m_outcome;
    UpdateDisplay m_display;
    CJobRunner m_runner;  // last: it waits for the update before the rest goes
};
