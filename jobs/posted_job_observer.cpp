/*
 * Forwards a job's reports from the worker to handlers on the receiver's thread as queued calls,
 * and turns each question into a blocking Call that waits on a condition variable until the call
 * has run or Abandon wakes it.
 */
#include "jobs/posted_job_observer.h"

#include <QMetaObject>

#include <memory>

CPostedJobObserver::CPostedJobObserver(QObject& receiver, MessageSink& sink, Handlers handlers)
    : m_receiver(receiver), m_sink(sink), m_handlers(std::move(handlers)) {}

// Calls posted to the receiver are dropped with it, so none outlives the observer.
void CPostedJobObserver::Post(std::function<void()> call) {
    QMetaObject::invokeMethod(&m_receiver, std::move(call), Qt::QueuedConnection);
}

void CPostedJobObserver::Step(const QString& text) {
    if (m_handlers.step)
        Post([this, text] { m_handlers.step(text); });
}

void CPostedJobObserver::Progress(int done, int total) {
    if (m_handlers.progress)
        Post([this, done, total] { m_handlers.progress(done, total); });
}

void CPostedJobObserver::Line(const QString& text) {
    if (m_handlers.line)
        Post([this, text] { m_handlers.line(text); });
}

void CPostedJobObserver::Finished(bool ok) {
    if (m_handlers.finished)
        Post([this, ok] { m_handlers.finished(ok); });
}

MessageAnswer CPostedJobObserver::Ask(const Message& message) {
    auto answer = std::make_shared<MessageAnswer>();
    // The answer is shared, so a call still showing its box after an abandon writes into memory it
    // keeps alive; an abandoned call returns the CautiousAnswer for the message's buttons.
    return Call([this, message, answer] { *answer = m_sink.Show(message); }) ? *answer
                                                                             : CautiousAnswer(message.buttons);
}

bool CPostedJobObserver::Call(std::function<void()> call) {
    {
        std::lock_guard lock(m_mutex);
        if (m_abandoned)
            return false;
        m_done = false;
    }
    Post([this, call = std::move(call)] {
        {
            std::lock_guard lock(m_mutex);
            // If Abandon comes between posting and running, the box is skipped; the worker has
            // already been woken.
            if (m_abandoned)
                return;
        }
        call();
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_called.notify_all();
    });
    std::unique_lock lock(m_mutex);
    m_called.wait(lock, [this] { return m_done || m_abandoned; });
    // False on abandon, unless the call had already finished.
    return m_done;
}

void CPostedJobObserver::Abandon() {
    {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
    }
    m_called.notify_all();
}
