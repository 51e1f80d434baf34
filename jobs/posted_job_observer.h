#pragma once
// CPostedJobObserver: follows a job for an object of the UI thread (a page, a
// dialog). Every report is posted to that object and handled there in the
// order the job made it, so the window keeps painting while the job runs; a
// question is shown there through the window's message sink while the
// worker waits for the answer.
//
// A window that closes during a job calls Abandon before it waits for the
// job: the UI thread no longer answers, so a waiting question (and every
// later one) takes the answer that changes nothing.

#include "jobs/job_runner.h"

#include <QObject>

#include <condition_variable>
#include <functional>
#include <mutex>

class CPostedJobObserver : public JobObserver {
public:
    // Run on the receiver's thread; any of them may be left empty.
    struct Handlers {
        std::function<void(const QString& text)> step = {};
        std::function<void(int done, int total)> progress = {};
        std::function<void(const QString& text)> line = {};
        std::function<void(bool ok)> finished = {};
    };

    // The sink shows the questions on the receiver's thread. The observer
    // must live as long as the receiver (it is usually the receiver's member).
    CPostedJobObserver(QObject& receiver, MessageSink& sink, Handlers handlers);

    void Step(const QString& text) override;
    void Progress(int done, int total) override;
    void Line(const QString& text) override;
    MessageAnswer Ask(const Message& message) override;
    void Finished(bool ok) override;

    // Worker: runs `call` on the receiver's thread and waits for it (a
    // dialog the job needs answered); false once abandoned. A call that
    // was already showing its dialog then still ends after the wait, so it
    // must own what it writes.
    bool Call(std::function<void()> call);
    // Receiver's thread, before waiting for the job: questions are no longer shown.
    void Abandon();

private:
    void Post(std::function<void()> call);

    QObject& m_receiver;
    MessageSink& m_sink;
    Handlers m_handlers;

    // A job waits for one call at a time.
    std::mutex m_mutex;  // guards the two below, shared by the worker and the receiver's thread
    std::condition_variable m_called;
    bool m_abandoned = false;
    bool m_done = false;
};
