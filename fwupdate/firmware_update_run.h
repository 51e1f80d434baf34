#pragma once
// CFirmwareUpdateRun: one firmware update, as the update dialog and
// `paramora-cli writer update-firmware` run it.
//
// Start runs the whole update as a job on the runner it is given: the
// window's, which runs the pages' writer jobs too and pauses the connection
// monitor, or the command line's own. Nothing of it talks to the device on
// the caller's thread. On the worker, the checks of ConfirmUpdateStart come
// first, their messages and their question reaching the observer as Ask; a
// refusal ends the job there, the device left as it was. Otherwise the route
// is read from the link and run: the libraries' status messages reach the
// observer as Step and their progress as Progress, and what the route finds
// wrong before they run as Ask. After the route the link's device is closed
// there: it restarted, or may have, and its handle is of no further use.
// Only then does the runner resume the monitor, which finds the device
// afresh; Finished, with the update's result, comes last, once.

#include "fwupdate/firmware_update.h"
#include "fwupdate/update_routes.h"
#include "jobs/job_runner.h"

#include <atomic>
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
    CFirmwareUpdateRun(const AppState& state, CWriterLink& link, CJobRunner& runner, JobObserver& observer);
    ~CFirmwareUpdateRun();
    CFirmwareUpdateRun(const CFirmwareUpdateRun&) = delete;
    CFirmwareUpdateRun& operator=(const CFirmwareUpdateRun&) = delete;

    // Starts the update's job; false, and nothing asked of the device, while
    // the runner runs a job already, this update or another.
    bool Start(const FirmwareUpdateJob& job);
    // True from Start until the observer has heard Finished.
    bool Running() const { return m_updating.load(); }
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
    // What the runner reports to: everything goes on to the front's observer,
    // and the update is over as that hears Finished.
    class Reports : public JobObserver {
    public:
        explicit Reports(CFirmwareUpdateRun& run) : m_run(run) {}
        void Step(const QString& text) override { m_run.m_observer.Step(text); }
        void Progress(int done, int total) override { m_run.m_observer.Progress(done, total); }
        void Line(const QString& text) override { m_run.m_observer.Line(text); }
        MessageAnswer Ask(const Message& message) override { return m_run.m_observer.Ask(message); }
        void Finished(bool ok) override;

    private:
        CFirmwareUpdateRun& m_run;
    };

    bool Update(const FirmwareUpdateJob& job, JobContext& context);

    const AppState& m_state;
    CWriterLink& m_link;
    CJobRunner& m_runner;
    JobObserver& m_observer;
    Reports m_reports{*this};
    std::atomic<bool> m_updating = false;
    mutable std::mutex m_mutex;  // guards the two below: the worker writes them, the front reads them
    UpdateOutcome m_outcome;
    UpdateDisplay m_display;
};
