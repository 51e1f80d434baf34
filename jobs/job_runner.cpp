/*
 * Runs each job on a new QThread, one at a time, with the monitor paused around it; m_threadMutex
 * orders Start and Wait on the thread, and the destructor cancels before it waits.
 */
#include "jobs/job_runner.h"

#include <QThread>

CJobRunner::CJobRunner(MonitorControl monitor) : m_monitor(std::move(monitor)) {}

CJobRunner::~CJobRunner() {
    Cancel();
    Wait();
}

bool CJobRunner::Start(Job job, JobObserver& observer) {
    std::lock_guard lock(m_threadMutex);
    if (m_running)
        return false;
    // The previous worker has resumed the monitor; it may still be telling its observer Finished.
    if (m_thread)
        m_thread->wait();
    m_cancel = false;
    m_running = true;
    m_thread.reset(QThread::create([this, job = std::move(job), &observer] { Run(job, observer); }));
    m_thread->start();
    return true;
}

void CJobRunner::Run(const Job& job, JobObserver& observer) {
    bool ok = false;
    {
        MonitorPause pause(m_monitor);
        JobContext context(observer, m_cancel);
        ok = job(context);
    }
    // Cleared after the monitor resumes and before Finished; a Start from then on waits for this
    // thread to return.
    m_running = false;
    observer.Finished(ok);
}

void CJobRunner::Cancel() { m_cancel = true; }

bool CJobRunner::Running() const { return m_running; }

void CJobRunner::Wait() {
    std::lock_guard lock(m_threadMutex);
    if (m_thread)
        m_thread->wait();
}
