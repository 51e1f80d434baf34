#include "fwupdate/firmware_update_run.h"

#include "fwlibs/fw_updaters.h"
#include "shell/app_state.h"
#include "writer/writer_link.h"

namespace {

bool IsStatusMessage(const LibraryMessage& message) {
    return message.id == FW_MSG_STATUS || message.id == FW_MSG_STATUS_KEY;
}

// The status line a status message sets: a status code without a text empties it.
QString StatusText(const LibraryMessage& message, const CLanguageTable& language) {
    if (message.id == FW_MSG_STATUS_KEY)
        return language.LookupInto(message.key);
    const char* key = FwStatusKey(int(message.lParam));
    return key ? language.Lookup(QString::fromLatin1(key)) : QString();
}

// Applies a progress message to the bar; false for any other message.
bool ApplyProgress(const LibraryMessage& message, UpdateDisplay& display) {
    switch (message.id) {
    case FW_MSG_PROGRESS:
        display.minimum = 0;
        display.maximum = int(quint32(message.lParam));
        display.position = int(message.wParam);
        return true;
    case FW_MSG_RANGE:
        display.minimum = int(message.lParam & 0xFFFF);
        display.maximum = int(message.lParam >> 16 & 0xFFFF);
        return true;
    case FW_MSG_POSITION:
        display.position = int(message.lParam);
        return true;
    default:
        return false;
    }
}

// A route's reports as the job's: the libraries' messages through the run,
// the route's own notices as the job's questions.
class JobReports : public RouteReports {
public:
    JobReports(CFirmwareUpdateRun& run, JobContext& context) : m_run(run), m_context(context) {}
    void Message(const LibraryMessage& message) override { m_run.Follow(message); }
    void Notice(const QString& text) override { m_context.Ask(RenderedText(text)); }

private:
    CFirmwareUpdateRun& m_run;
    JobContext& m_context;
};

}  // namespace

CFirmwareUpdateRun::CFirmwareUpdateRun(const AppState& state, CWriterLink& link, CJobRunner& runner,
                                       JobObserver& observer)
    : m_state(state), m_link(link), m_runner(runner), m_observer(observer) {}

// The runner is shared, so nothing is cancelled; the wait covers an update
// whose worker is still telling the observer Finished. No other front's job
// runs meanwhile: the update's dialog is modal, and the window refuses it
// while a job runs.
CFirmwareUpdateRun::~CFirmwareUpdateRun() { m_runner.Wait(); }

void CFirmwareUpdateRun::Reports::Finished(bool ok) {
    // Over before the front hears it: a Start the front makes in answer
    // belongs to the next update.
    m_run.m_updating = false;
    m_run.m_observer.Finished(ok);
}

bool CFirmwareUpdateRun::Start(const FirmwareUpdateJob& job) {
    // The display and the outcome belong to the running job, if it is this update's.
    if (m_runner.Running())
        return false;
    {
        std::lock_guard lock(m_mutex);
        // A run after an earlier one starts from an empty bar, and nothing started until the checks say so.
        m_display = {};
        m_outcome = {};
    }
    m_updating = true;
    if (m_runner.Start([this, job](JobContext& context) { return Update(job, context); }, m_reports))
        return true;
    m_updating = false;
    return false;
}

bool CFirmwareUpdateRun::Update(const FirmwareUpdateJob& job, JobContext& context) {
    if (!ConfirmUpdateStart(m_link, context.Sink(), job.fileVersion))
        return false;
    const UpdateRoute route = RouteFor(m_state, m_link, job);
    {
        std::lock_guard lock(m_mutex);
        m_outcome = {true, route.writerRoute, false};
    }
    JobReports reports(*this, context);
    const bool success = RunUpdateRoute(route, m_state.language, reports) == 0;
    {
        std::lock_guard lock(m_mutex);
        m_outcome.success = success;
    }
    // The device restarted, or may have: the monitor, resumed after this job, opens it afresh.
    m_link.Close();
    return success;
}

bool CFirmwareUpdateRun::Wait() {
    m_runner.Wait();
    return Outcome().success;
}

UpdateOutcome CFirmwareUpdateRun::Outcome() const {
    std::lock_guard lock(m_mutex);
    return m_outcome;
}

UpdateDisplay CFirmwareUpdateRun::Display() const {
    std::lock_guard lock(m_mutex);
    return m_display;
}

void CFirmwareUpdateRun::Follow(const LibraryMessage& message) {
    // The language file is read outside the lock, which the window's thread takes to show the bar.
    if (IsStatusMessage(message)) {
        const QString status = StatusText(message, m_state.language);
        {
            std::lock_guard lock(m_mutex);
            m_display.status = status;
        }
        m_observer.Step(status);
        return;
    }
    UpdateDisplay display;
    {
        std::lock_guard lock(m_mutex);
        if (!ApplyProgress(message, m_display))
            return;
        display = m_display;
    }
    m_observer.Progress(display.position - display.minimum, display.maximum - display.minimum);
}
