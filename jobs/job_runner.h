#pragma once
// CJobRunner: runs one writer or board job at a time on a worker thread of
// its own, so the window keeps painting while the writer works.
//
// Who calls what, in which thread. A front (a page, a dialog, the command
// line) reads and prepares on its own thread what the job needs, starts the
// job and gets its lines and questions through a JobObserver, called on the
// worker. The window's observers post events to the window, and answer a
// question by a blocking call into the UI thread; the command line prints
// and waits for the job. What a job leaves behind (bytes read, a result) the
// front takes over on its own thread after Finished.
//
// The connection monitor is paused on the worker before the job's first
// exchange and resumed after its last one, however the job ends, and before
// the observer hears Finished. Cancel is a request: a job looks at it
// between chips and steps, never in the middle of a burn.
//
// The runner must outlive its job: destroying it cancels and waits.

#include "jobs/monitor_pause.h"
#include "shell/message_sink.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

// How a front follows a job. Called on the worker thread, in the order the
// job reports; Finished comes last, always, once.
class JobObserver {
public:
    virtual ~JobObserver() = default;
    // What the job is doing now (a status line).
    virtual void Step(const QString& /*text*/) {}
    virtual void Progress(int /*done*/, int /*total*/) {}
    // A line of the job's report, in the user's language (the message pane,
    // standard error).
    virtual void Line(const QString& text) = 0;
    // A message box; the worker waits for the answer.
    virtual MessageAnswer Ask(const Message& message) = 0;
    // The job's own result; false also when it was cancelled.
    virtual void Finished(bool ok) = 0;
};

// What a running job sees of its runner and its observer.
class JobContext {
public:
    void Step(const QString& text) { m_observer.Step(text); }
    void Progress(int done, int total) { m_observer.Progress(done, total); }
    void Line(const QString& text) { m_observer.Line(text); }
    MessageAnswer Ask(const Message& message) { return m_observer.Ask(message); }
    // For model code that reports through a sink: every message becomes a question to the observer.
    MessageSink& Sink() { return m_sink; }
    // Looked at between chips and steps.
    bool CancelRequested() const { return m_cancel.load(); }

private:
    friend class CJobRunner;
    class AskingSink : public MessageSink {
    public:
        explicit AskingSink(JobObserver& observer) : m_observer(observer) {}
        MessageAnswer Show(const Message& message) override { return m_observer.Ask(message); }

    private:
        JobObserver& m_observer;
    };

    JobContext(JobObserver& observer, const std::atomic<bool>& cancel)
        : m_observer(observer), m_sink(observer), m_cancel(cancel) {}

    JobObserver& m_observer;
    AskingSink m_sink;
    const std::atomic<bool>& m_cancel;
};

// A job runs on the worker and answers whether it succeeded.
using Job = std::function<bool(JobContext& context)>;

class CJobRunner {
public:
    explicit CJobRunner(MonitorControl monitor = {});
    // Cancels a running job and waits for it.
    ~CJobRunner();
    CJobRunner(const CJobRunner&) = delete;
    CJobRunner& operator=(const CJobRunner&) = delete;

    // Starts the job; false, and nothing started, while another one runs.
    // The observer must outlive the job. Not from an observer's callback.
    bool Start(Job job, JobObserver& observer);
    // Asks the running job to stop at its next step boundary.
    void Cancel();
    // True from Start until the job's monitor is resumed, just before Finished.
    bool Running() const;
    // Returns once the running job (if any) has told its observer Finished.
    // Not from an observer's callback.
    void Wait();

private:
    void Run(const Job& job, JobObserver& observer);

    MonitorControl m_monitor;
    std::atomic<bool> m_cancel = false;
    std::atomic<bool> m_running = false;
    std::mutex m_threadMutex;  // guards m_thread against concurrent Start and Wait
    std::unique_ptr<QThread> m_thread;
};
