// The board session, as the dialog and the command line run it, against the
// real board emulator on its pseudo-terminal: the exchanges, the texts the
// user reads, every fault ending in its text within the time-outs, and the
// exchanges on the workers of jobs.

#include "evboard/ev_board_session.h"
#include "jobs/job_runner.h"
#include "tests/evboard/board_emulator.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_tree.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Five read time-outs are 2.5 s; anything near this bound is a hang.
constexpr qint64 kNoHangMs = 10000;

class BoardSessionTest : public ::testing::Test {
protected:
    BoardSessionTest() { qputenv("PARAMORA_EVBOARD_DIR", announcements.path().toLocal8Bit()); }

    CEvBoardSession Session(std::uint16_t frameLength = 8) {
        return CEvBoardSession(tree.Path("bin/rfcon.ini"), "TQ3307", frameLength, sink);
    }
    std::vector<QString> Texts() const { return sink.Texts(); }

    QTemporaryDir announcements;
    TempTree tree;
    RecordingSink sink;
};

}  // namespace

TEST_F(BoardSessionTest, WritesTheImageAndReadsItBack) {
    BoardEmulator emulator({"--device", "TQ3307", "--length", "8", "--version", "2A"});
    CEvBoardSession session = Session();
    ASSERT_TRUE(session.PortNames().contains(emulator.PortName()));
    ASSERT_TRUE(session.Connect(emulator.PortName()));
    EXPECT_EQ(session.BoardVersion(), 0x2A);

    // Six bytes of image for a frame of eight: zeros go out beyond them, and
    // the image's bytes beyond the frame stay as they were.
    EXPECT_TRUE(session.Write(QByteArray("\x01\x02\x03\x04\x05\x06", 6)));
    QByteArray image(10, '\x7F');
    EXPECT_TRUE(session.Read(image));
    EXPECT_EQ(image, QByteArray("\x01\x02\x03\x04\x05\x06\0\0\x7F\x7F", 10));
    EXPECT_TRUE(session.ReadDone());
    EXPECT_EQ(Texts(), (std::vector<QString>{"Write to EV Board Sucess", "Read From  EV Board Sucess"}));
    EXPECT_EQ(sink.Messages().front().captionKey, "S_App_Title");
}

namespace {

struct FaultRow {
    const char* name;
    QStringList emulator;
    const char* text;  // what the user is told
};

const FaultRow kFaults[] = {
    {"RepliesForAnotherDevice", {"--fault", "other-device"}, "Connect Fail"},
    {"ASilentBoard", {"--fault", "silent"}, "Connect Fail"},
    {"RepliesCutShort", {"--fault", "cut-short"}, "Connect Fail"},
    {"ABoardOfAnotherDevice", {"--device", "TQ4620"}, "Connect Fail"},
    {"WrongCheckBytes", {"--fault", "bad-check=1"}, "Read From  EV Board Fail"},
};

class BoardFaults : public BoardSessionTest, public ::testing::WithParamInterface<FaultRow> {};

TEST_P(BoardFaults, EndInTheirTextWithinTheTimeOuts) {
    const FaultRow& row = GetParam();
    BoardEmulator emulator(QStringList{"--length", "8"} + row.emulator);
    CEvBoardSession session = Session();
    const QByteArray before(8, '\x5A');
    QByteArray image = before;
    QElapsedTimer clock;
    clock.start();
    if (session.Connect(emulator.PortName())) {
        EXPECT_FALSE(session.Read(image));
    }
    EXPECT_LT(clock.elapsed(), kNoHangMs);
    EXPECT_EQ(Texts().back(), row.text);
    EXPECT_EQ(image, before);
    EXPECT_FALSE(session.ReadDone());
}

INSTANTIATE_TEST_SUITE_P(Table, BoardFaults, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

TEST_F(BoardSessionTest, AFailedReadAfterOneThatWorkedStillReportsReadData) {
    BoardEmulator emulator({"--length", "8", "--fault", "bad-check=2"});
    CEvBoardSession session = Session();
    ASSERT_TRUE(session.Connect(emulator.PortName()));
    QByteArray image(8, '\x11');
    ASSERT_TRUE(session.Read(image));
    const QByteArray read = image;
    EXPECT_FALSE(session.Read(image));
    EXPECT_EQ(image, read);
    EXPECT_TRUE(session.ReadDone());
}

TEST_F(BoardSessionTest, ABoardThatVanishesEndsEachExchangeInItsText) {
    auto emulator = std::make_unique<BoardEmulator>(QStringList{"--length", "8"});
    CEvBoardSession session = Session();
    const QString name = emulator->PortName();
    ASSERT_TRUE(session.Connect(name));
    emulator->Kill();
    QByteArray image(8, '\x22');
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(session.Write(image));
    EXPECT_FALSE(session.Read(image));
    EXPECT_LT(clock.elapsed(), 2 * kNoHangMs);
    EXPECT_EQ(image, QByteArray(8, '\x22'));
    EXPECT_FALSE(session.Connect(name));
    EXPECT_EQ(Texts(), (std::vector<QString>{"Write to EV Board Fail", "Read From  EV Board Fail", "Connect Fail"}));
}

TEST_F(BoardSessionTest, APortInUseDoesNotConnect) {
    BoardEmulator emulator;
    CEvBoardSession first = Session();
    CEvBoardSession second = Session();
    ASSERT_TRUE(first.Connect(emulator.PortName()));
    EXPECT_FALSE(second.Connect(emulator.PortName()));
    EXPECT_EQ(Texts(), std::vector<QString>{"Connect Fail"});
}

namespace {

// What a board job reports, as the command line follows it.
class FinishedObserver : public JobObserver {
public:
    void Line(const QString&) override {}
    MessageAnswer Ask(const Message&) override { return MessageAnswer::Ok; }
    void Finished(bool ok) override { succeeded = ok; }
    bool succeeded = false;
};

QStringList threadWarnings;

void RecordThreadWarnings(QtMsgType, const QMessageLogContext&, const QString& text) {
    if (text.contains(QLatin1String("thread")))
        threadWarnings << text;
}

}  // namespace

// The dialog and the command line run each exchange on a job's worker, a
// new thread each time: the port goes along with every exchange.
TEST_F(BoardSessionTest, ExchangesRunOnTheWorkersOfSuccessiveJobs) {
    BoardEmulator emulator({"--device", "TQ3307", "--length", "8"});
    threadWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(RecordThreadWarnings);
    {
        CEvBoardSession session = Session();
        CJobRunner runner;
        const auto onWorker = [&runner](std::function<bool()> exchange) {
            FinishedObserver observer;
            EXPECT_TRUE(runner.Start([&exchange](JobContext&) { return exchange(); }, observer));
            runner.Wait();
            return observer.succeeded;
        };
        QByteArray image(8, '\x44');
        EXPECT_TRUE(onWorker([&] { return session.Connect(emulator.PortName()); }));
        EXPECT_TRUE(onWorker([&] { return session.Write(QByteArray("\x0A\x0B", 2)); }));
        EXPECT_TRUE(onWorker([&] { return session.Read(image); }));
        EXPECT_EQ(image, QByteArray("\x0A\x0B\0\0\0\0\0\0", 8));
        // And back on this thread, as the sessions of the other tests run.
        EXPECT_TRUE(session.Read(image));
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(threadWarnings.isEmpty()) << threadWarnings.join(u'\n').toStdString();
    EXPECT_EQ(Texts(), (std::vector<QString>{"Write to EV Board Sucess", "Read From  EV Board Sucess",
                                             "Read From  EV Board Sucess"}));
}
