/*
 * Drives CJobRunner through a fixture whose runner logs "pause" and "resume" from its two
 * callbacks, and whose JournalObserver logs every line, question and finish into the same Journal,
 * so each test can assert the exact order of events. Jobs are lambdas that block on a
 * shared_future until the test sets its promise. This lets the test call Cancel, Start or destroy
 * the runner while a job is known to be unfinished. The second fixture pairs the runner with
 * CPostedJobObserver and pumps the Qt event loop until the finished handler has run.
 */
#include "jobs/job_runner.h"
#include "jobs/posted_job_observer.h"
#include "tests/support/journal.h"
#include "tests/support/recording_sink.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <future>

namespace {

// Turns each report into a journal entry; questions are logged with an "ask " prefix and always
// answered Yes, so a job under test never stops on one.
class JournalObserver : public JobObserver {
public:
    explicit JournalObserver(Journal& journal) : m_journal(journal) {}
    void Line(const QString& text) override { m_journal.Add(text); }
    MessageAnswer Ask(const Message& message) override {
        m_journal.Add(QStringLiteral("ask ") + message.text);
        return MessageAnswer::Yes;
    }
    void Finished(bool ok) override {
        m_journal.Add(ok ? QStringLiteral("finished ok") : QStringLiteral("finished failed"));
    }

private:
    Journal& m_journal;
};

class JobRunnerTest : public ::testing::Test {
protected:
    // Declared first because observer and runner capture it, and members are constructed in
    // declaration order.
    Journal journal;
    JournalObserver observer{journal};
    CJobRunner runner{
        {[this] { journal.Add(QStringLiteral("pause")); }, [this] { journal.Add(QStringLiteral("resume")); }}};
};

TEST_F(JobRunnerTest, MonitorIsPausedForTheWholeJobAndFinishedComesLast) {
    struct Case {
        const char* name;
        bool result;
        bool cancel;
        QString finished;
    };
    const Case cases[] = {
        {"success", true, false, QStringLiteral("finished ok")},
        {"failure", false, false, QStringLiteral("finished failed")},
        {"cancelled", false, true, QStringLiteral("finished failed")},
    };
    // Each row builds its own journal, observer and runner, so entries of one case cannot leak
    // into the next.
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Journal rowJournal;
        JournalObserver rowObserver(rowJournal);
        CJobRunner rowRunner({[&rowJournal] { rowJournal.Add(QStringLiteral("pause")); },
                              [&rowJournal] { rowJournal.Add(QStringLiteral("resume")); }});
        // Cancel is always issued before go is set, and the job reads CancelRequested only after
        // the wait, so the cancelled row is sure to see the request.
        std::promise<void> go;
        std::shared_future<void> released = go.get_future().share();
        ASSERT_TRUE(rowRunner.Start(
            [&row, released](JobContext& job) {
                job.Line(QStringLiteral("step"));
                released.wait();
                return row.result && !job.CancelRequested();
            },
            rowObserver));
        if (row.cancel)
            rowRunner.Cancel();
        go.set_value();
        rowRunner.Wait();
        EXPECT_FALSE(rowRunner.Running());
        // Pause precedes the job's own line, resume follows the job's return, and the finished
        // report comes last, whatever the outcome.
        EXPECT_EQ(rowJournal.Entries(), (QStringList{QStringLiteral("pause"), QStringLiteral("step"),
                                                     QStringLiteral("resume"), row.finished}));
    }
}

TEST_F(JobRunnerTest, ASecondJobIsRefusedWhileOneRuns) {
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    ASSERT_TRUE(runner.Start(
        [released](JobContext&) {
            released.wait();
            return true;
        },
        observer));
    EXPECT_TRUE(runner.Running());
    bool secondRan = false;
    // Refused while the first job blocks: Start returns false and the second function never runs.
    EXPECT_FALSE(runner.Start(
        [&secondRan](JobContext&) {
            secondRan = true;
            return true;
        },
        observer));
    go.set_value();
    runner.Wait();
    EXPECT_FALSE(secondRan);
    // A single "pause" shows the refused Start did not pause the monitor again.
    EXPECT_EQ(journal.Entries().count(QStringLiteral("pause")), 1);
    EXPECT_EQ(journal.Entries().count(QStringLiteral("finished ok")), 1);

    // Once the first has ended, the next one starts, with its cancel request cleared.
    runner.Cancel();
    ASSERT_TRUE(runner.Start([](JobContext& job) { return !job.CancelRequested(); }, observer));
    runner.Wait();
    EXPECT_EQ(journal.Entries().count(QStringLiteral("finished ok")), 2);
}

TEST_F(JobRunnerTest, CancelIsSeenAtTheNextStepAndTheStepsBeforeItComplete) {
    std::promise<void> firstStepDone;
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    ASSERT_TRUE(runner.Start(
        [&firstStepDone, released](JobContext& job) {
            // The job checks for cancel before each chip, signals after writing chip 1 and then
            // blocks, so Cancel lands between chip 1 and the check for chip 2; chips 2 and 3 never
            // appear.
            for (int chip = 1; chip <= 3; ++chip) {
                if (job.CancelRequested())
                    return false;
                job.Line(QStringLiteral("chip %1").arg(chip));
                if (chip == 1) {
                    firstStepDone.set_value();
                    released.wait();
                }
            }
            return true;
        },
        observer));
    // Waiting here guarantees chip 1 is written before Cancel is requested.
    firstStepDone.get_future().wait();
    runner.Cancel();
    go.set_value();
    runner.Wait();
    EXPECT_EQ(journal.Entries(), (QStringList{QStringLiteral("pause"), QStringLiteral("chip 1"),
                                              QStringLiteral("resume"), QStringLiteral("finished failed")}));
}

TEST_F(JobRunnerTest, MessagesOfModelCodeBecomeQuestionsToTheObserver) {
    // Starts as Cancel so that Yes can only come from the observer's answer.
    MessageAnswer answer = MessageAnswer::Cancel;
    ASSERT_TRUE(runner.Start(
        [&answer](JobContext& job) {
            // A message shown through the job's sink is routed to the observer's Ask, which logs
            // "ask S_MSG6" and answers Yes.
            answer = job.Sink().Show({QStringLiteral("S_MSG6"), {}, kQuestionCaption, MessageButtons::YesNo});
            return true;
        },
        observer));
    runner.Wait();
    EXPECT_EQ(answer, MessageAnswer::Yes);
    EXPECT_TRUE(journal.Entries().contains(QStringLiteral("ask S_MSG6")));
}

TEST_F(JobRunnerTest, DestroyingTheRunnerCancelsAndWaitsForTheJob) {
    std::promise<void> started;
    {
        // Default-constructed, with no pause or resume callbacks, so the journal holds only the
        // finished report.
        CJobRunner local;
        ASSERT_TRUE(local.Start(
            [&started](JobContext& job) {
                started.set_value();
                // This loop ends only once CancelRequested is true, so "finished failed" in the
                // journal after the scope shows that leaving it requested cancel and let the job
                // finish.
                while (!job.CancelRequested())
                    QThread::msleep(1);
                return false;
            },
            observer));
        // Ensures the job is running before local leaves scope.
        started.get_future().wait();
    }
    EXPECT_EQ(journal.Entries(), QStringList{QStringLiteral("finished failed")});
}

// The window's side: reports arrive as posted calls, in order, on the receiver's thread.
class PostedObserverTest : public ::testing::Test {
protected:
    // Posted reports and questions are handled on the thread of this object, here the test's own
    // thread.
    QObject receiver;
    RecordingSink sink;
    QStringList handled;
    bool finished = false;
    CPostedJobObserver observer{
        receiver,
        sink,
        {[this](const QString& text) { handled << QStringLiteral("step ") + text; },
         [this](int done, int total) { handled << QStringLiteral("%1/%2").arg(done).arg(total); },
         [this](const QString& text) { handled << text; },
         [this](bool ok) {
             handled << (ok ? QStringLiteral("ok") : QStringLiteral("failed"));
             finished = true;
         }}};
    CJobRunner runner;

    // Handles events in slices of up to 50 ms until the finished handler sets finished; the posted
    // calls run only while this thread processes events.
    void ProcessUntilFinished() {
        while (!finished)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
};

TEST_F(PostedObserverTest, ReportsAndQuestionsAreHandledOnTheReceiversThreadInOrder) {
    // The job returns true only if Ask yields No, so "ok" proves the sink's answer travelled back
    // to the job.
    sink.Answer(MessageAnswer::No);
    ASSERT_TRUE(runner.Start(
        [](JobContext& job) {
            job.Step(QStringLiteral("reading"));
            job.Progress(1, 2);
            job.Line(QStringLiteral("line"));
            return job.Ask({QStringLiteral("S_MSG6"), {}, kQuestionCaption, MessageButtons::YesNo}) ==
                   MessageAnswer::No;
        },
        observer));
    // Events are handled before Wait because the question is answered by the sink on this thread,
    // and the job needs that answer before it can return.
    ProcessUntilFinished();
    runner.Wait();
    EXPECT_EQ(handled, (QStringList{QStringLiteral("step reading"), QStringLiteral("1/2"), QStringLiteral("line"),
                                    QStringLiteral("ok")}));
    // The sink saw exactly one question, with its text unchanged.
    EXPECT_EQ(sink.Texts(), std::vector<QString>{QStringLiteral("S_MSG6")});
}

TEST_F(PostedObserverTest, AnAbandonedQuestionTakesTheAnswerThatChangesNothing) {
    std::promise<void> asking;
    ASSERT_TRUE(runner.Start(
        [&asking](JobContext& job) {
            asking.set_value();
            const MessageAnswer first =
                job.Ask({QStringLiteral("S_MSG6"), {}, kQuestionCaption, MessageButtons::YesNo});
            const MessageAnswer later =
                job.Ask({QStringLiteral("S_MSG6"), {}, kQuestionCaption, MessageButtons::YesNo});
            return first == MessageAnswer::No && later == MessageAnswer::No;
        },
        observer));
    // The window closes without handling the question it was posted.
    asking.get_future().wait();
    // Both questions, one possibly already posted and one asked afterwards, get No without
    // reaching the sink.
    observer.Abandon();
    // Wait comes before event handling here, because abandoned questions no longer need this
    // thread; the finished report is still posted and handled afterwards.
    runner.Wait();
    ProcessUntilFinished();
    EXPECT_EQ(handled, QStringList{QStringLiteral("ok")});
    EXPECT_TRUE(sink.Texts().empty());
}

}  // namespace
