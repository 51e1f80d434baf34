// The board's port object against a board the test plays byte by byte on a
// pseudo-terminal: the frames on the line, the five attempts, the device
// number, which ports it lists and which paths it refuses to open.

#include "evboard/ev_board_port.h"
#include "evboard/evboard_protocol.h"
#include "evboard/port_announcement.h"
#include "tests/evboard/scripted_board.h"
#include "tests/support/temp_tree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Announcements go to a folder of the test's own.
class PortTest : public ::testing::Test {
protected:
    PortTest() { qputenv("PARAMORA_EVBOARD_DIR", announcements.path().toLocal8Bit()); }

    QTemporaryDir announcements;
    TempTree tree;
    ScriptedBoard board;
};

enum class Operation { Version, Write, Read };

struct ExchangeRow {
    const char* name;
    const char* device;
    Operation operation;
    std::uint16_t frameLength;
    Bytes data;  // the source of a write; the destination of a read before it
    Bytes replies;
    Bytes request;  // what must reach the board
    bool succeeds;
    Bytes after;  // the destination of a read after it; the version after a query
};

const Bytes kOtherDevice = {0xAA, 0x33, 0x08, 0x12};
const Bytes kReadReply = {0xAA, 0x33, 0x07, 0x05, 0x0A, 0x0B, 0x0C, 0x0D, 0x2E};
const Bytes kReadReplyBadCheck = {0xAA, 0x33, 0x07, 0x05, 0x0A, 0x0B, 0x0C, 0x0D, 0x2F};

Bytes Repeat(const Bytes& bytes, int times) {
    Bytes all;
    for (int i = 0; i < times; ++i)
        all.insert(all.end(), bytes.begin(), bytes.end());
    return all;
}

Bytes Join(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

const ExchangeRow kExchanges[] = {
    {"VersionQuery",
     "TQ3307",
     Operation::Version,
     0,
     {},
     {0xAA, 0x33, 0x07, 0x12},
     {0x55, 0x33, 0x07, 0x02},
     true,
     {0x12}},
    {"TheNumberIsTheLastRunOfDigits",
     "AB12C34",
     Operation::Version,
     0,
     {},
     {0xAA, 0x00, 0x34, 0x01},
     {0x55, 0x00, 0x34, 0x02},
     true,
     {0x01}},
    // The board emulator takes the number from the same 15 characters.
    {"ANumberFromFifteenCharactersNotBytes",
     "射频芯片评估板测试样品型号12",
     Operation::Version,
     0,
     {},
     {0xAA, 0x00, 0x12, 0x01},
     {0x55, 0x00, 0x12, 0x02},
     true,
     {0x01}},
    {"RepliesForAnotherDeviceAreIgnored",
     "TQ3307",
     Operation::Version,
     0,
     {},
     Join(Repeat(kOtherDevice, 4), {0xAA, 0x33, 0x07, 0x34}),
     {0x55, 0x33, 0x07, 0x02},
     true,
     {0x34}},
    {"FiveRepliesForAnotherDeviceFail",
     "TQ3307",
     Operation::Version,
     0,
     {},
     Repeat(kOtherDevice, 5),
     {0x55, 0x33, 0x07, 0x02},
     false,
     {0x00}},
    // Three bytes carry no version: taking a fourth from nowhere would
    // report a board that never answered in full.
    {"AVersionReplyCutShortFails",
     "TQ3307",
     Operation::Version,
     0,
     {},
     {0xAA, 0x33, 0x07},
     {0x55, 0x33, 0x07, 0x02},
     false,
     {0x00}},
    {"WriteFillsTheFrameWithZeros",
     "TQ3307",
     Operation::Write,
     4,
     {0x01, 0x02},
     {0xAA, 0x33, 0x07, 0x03},
     {0x55, 0x33, 0x07, 0x03, 0x01, 0x02, 0x00, 0x00, 0x03},
     true,
     {}},
    {"WriteSendsNoMoreThanTheFrame",
     "TQ3307",
     Operation::Write,
     2,
     {0x80, 0x90, 0xA0},
     {0xAA, 0x33, 0x07, 0x03},
     {0x55, 0x33, 0x07, 0x03, 0x80, 0x90, 0x10},
     true,
     {}},
    {"WriteNeedsItsOwnAcknowledgement",
     "TQ3307",
     Operation::Write,
     0,
     {},
     {0xAA, 0x33, 0x07, 0x05},
     {0x55, 0x33, 0x07, 0x03, 0x00},
     false,
     {}},
    {"ReadTakesWhatTheDestinationHolds",
     "TQ3307",
     Operation::Read,
     4,
     {0xEE, 0xEE},
     kReadReply,
     {0x55, 0x33, 0x07, 0x05},
     true,
     {0x0A, 0x0B}},
    {"ReadLeavesTheDestinationBeyondTheFrame",
     "TQ3307",
     Operation::Read,
     4,
     {1, 2, 3, 4, 5, 6},
     kReadReply,
     {0x55, 0x33, 0x07, 0x05},
     true,
     {0x0A, 0x0B, 0x0C, 0x0D, 5, 6}},
    {"AWrongCheckByteFailsOnlyThatAttempt",
     "TQ3307",
     Operation::Read,
     4,
     {0, 0, 0, 0},
     Join(kReadReplyBadCheck, kReadReply),
     {0x55, 0x33, 0x07, 0x05},
     true,
     {0x0A, 0x0B, 0x0C, 0x0D}},
    {"AFailedReadLeavesTheDestination",
     "TQ3307",
     Operation::Read,
     4,
     {1, 2, 3, 4},
     kReadReplyBadCheck,
     {0x55, 0x33, 0x07, 0x05},
     false,
     {1, 2, 3, 4}},
};

class Exchanges : public PortTest, public ::testing::WithParamInterface<ExchangeRow> {};

TEST_P(Exchanges, OnTheLine) {
    const ExchangeRow& row = GetParam();
    CEvBoardPort port(tree.Path("bin/rfcon.ini"));
    port.SetDeviceName(row.device);
    ASSERT_TRUE(port.OpenPort(board.PortPath()));
    board.Answer(row.request.size(), row.replies);
    Bytes data = row.data;
    bool succeeded = false;
    switch (row.operation) {
    case Operation::Version:
        succeeded = port.QueryBoardVersion();
        data = {port.BoardVersion()};
        break;
    case Operation::Write:
        succeeded = port.WriteBoardData(data, row.frameLength);
        break;
    case Operation::Read:
        succeeded = port.ReadBoardData(data, row.frameLength);
        break;
    }
    EXPECT_EQ(board.Request(), row.request);
    EXPECT_EQ(succeeded, row.succeeds);
    if (row.operation != Operation::Write) {
        EXPECT_EQ(data, row.after);
    }
    EXPECT_TRUE(board.Unasked().empty()) << "a request was sent more than once";
}

INSTANTIATE_TEST_SUITE_P(Table, Exchanges, ::testing::ValuesIn(kExchanges),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

TEST(DeviceNumber, IsTheLastRunOfDigitsReadAsHexadecimal) {
    const std::pair<const char*, std::uint16_t> rows[] = {
        {"TQ3307", 0x3307},
        {"AB12C34", 0x0034},
        {"TQ3307A", 0},
        {"TQ", 0},
        {"", 0},
        {"X123456", 0x3456},
        {"9150", 0x9150},
        // Only the first 15 characters count, on the host and the board alike.
        {"ABCDEFGHIJKLMNO12", 0},
        {"ABCDEFGHIJKLM12X", 0x12},
        // Characters, not bytes: thirteen Chinese ones take 39 bytes.
        {"射频芯片评估板测试样品型号12", 0x12},
        {"射频芯片评估板测试样品型号甲12", 0x1},
    };
    for (const auto& [name, number] : rows)
        EXPECT_EQ(evboard_protocol::DeviceNumber(name), number) << name;
}

TEST_F(PortTest, ADeviceWithoutNumberIsNeverAskedFor) {
    CEvBoardPort port(tree.Path("bin/rfcon.ini"));
    // Only the first 15 characters count: the digits beyond are cut off.
    port.SetDeviceName("ABCDEFGHIJKLMNO12");
    EXPECT_EQ(port.DeviceNumber(), 0);
    ASSERT_TRUE(port.OpenPort(board.PortPath()));
    EXPECT_FALSE(port.QueryBoardVersion());
    EXPECT_TRUE(board.Unasked().empty());
}

TEST_F(PortTest, OpensNothingButATerminal) {
    const QString file = tree.Write("notes.txt", "keep me");
    const QString fifo = tree.Path("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    CEvBoardPort port(tree.Path("bin/rfcon.ini"));
    port.SetDeviceName("TQ3307");
    for (const QString& path : {file, fifo, tree.Root(), tree.Path("missing"), QStringLiteral("/dev/null")}) {
        EXPECT_FALSE(port.OpenPort(path)) << path.toStdString();
        EXPECT_FALSE(port.IsOpen());
        EXPECT_FALSE(port.QueryBoardVersion());
    }
    QFile notes(file);
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    EXPECT_EQ(notes.readAll(), "keep me");
}

TEST_F(PortTest, APortInUseIsRefusedUntilItIsClosed) {
    CEvBoardPort first(tree.Path("bin/rfcon.ini"));
    CEvBoardPort second(tree.Path("bin/rfcon.ini"));
    ASSERT_TRUE(first.OpenPort(board.PortPath()));
    EXPECT_FALSE(second.OpenPort(board.PortPath()));
    first.ClosePort();
    EXPECT_TRUE(second.OpenPort(board.PortPath()));
}

TEST_F(PortTest, ListsTheSettingsPathsAndTheRunningEmulators) {
    const QString settings =
        tree.Write("bin/rfcon.ini", "[EvBoardPorts]\n0=/dev/ttyEXTRA0\n1=./board\n3=/dev/ttyGAP\n");
    const std::string folder = announcements.path().toStdString();
    port_announcement::CPortAnnouncement running;
    std::string error;
    ASSERT_TRUE(running.Announce(folder, "bench-board", board.PortPath().toStdString(), error)) << error;
    // What a killed emulator leaves behind: a link without a held lock.
    ASSERT_EQ(::symlink(board.PortPath().toLocal8Bit().constData(), (folder + "/gone").c_str()), 0);
    QFile(QString::fromStdString(folder + "/gone.lock")).open(QIODevice::WriteOnly);

    CEvBoardPort port(settings);
    const QStringList names = port.PortNames();
    EXPECT_TRUE(names.contains("/dev/ttyEXTRA0"));
    EXPECT_TRUE(names.contains("./board"));
    EXPECT_FALSE(names.contains("/dev/ttyGAP")) << "keys end at the first missing one";
    EXPECT_TRUE(names.contains("bench-board"));
    EXPECT_FALSE(names.contains("gone"));

    // The emulator's port opens by the name listed.
    port.SetDeviceName("TQ3307");
    ASSERT_TRUE(port.OpenPort("bench-board"));
    board.Answer(4, {0xAA, 0x33, 0x07, 0x07});
    EXPECT_TRUE(port.QueryBoardVersion());

    // Announcements in a folder others may write to are not believed.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    EXPECT_FALSE(CEvBoardPort(settings).PortNames().contains("bench-board"));
    running.Withdraw();
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    EXPECT_FALSE(CEvBoardPort(settings).PortNames().contains("bench-board"));
}
