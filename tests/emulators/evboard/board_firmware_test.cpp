// The board emulator's model on its own: its command line, the board's
// answers, what it does with traffic a correct host never sends, and the
// faults it plays on demand; last the program's answer to --help.

#include "emulators/evboard/board_firmware.h"
#include "emulators/evboard/board_options.h"
#include "tests/emulators/program_usage.h"

#include <gtest/gtest.h>

#include <functional>

using Bytes = std::vector<std::uint8_t>;

namespace {

// Each row is one command line, run through ParseBoardOptions by the parameterised test below.
struct OptionsRow {
    const char* name;
    std::vector<std::string> args;
    // Nothing: the command line is refused.
    std::function<void(const BoardConfig&)> check;
};

class BoardOptions : public ::testing::TestWithParam<OptionsRow> {};

// The device is given either as a name, read by the host's rule, or as a 0x number of at most 16
// bits. The CJK name shows that characters are counted, not UTF-8 bytes. The version is one hex
// byte, so "fe" passes and "100" does not, and a length of 4097 is refused.
const OptionsRow kOptionsRows[] = {
    {"Defaults",
     {},
     [](const BoardConfig& c) {
         EXPECT_EQ(c.deviceNumber, 0x3307);
         EXPECT_EQ(c.frameLength, 32);
         EXPECT_EQ(c.version, 0x10);
         EXPECT_TRUE(c.name.empty());
     }},
    {"DeviceByNameFollowsTheHostsRule", {"--device", "AB12C34"}, [](auto& c) { EXPECT_EQ(c.deviceNumber, 0x34); }},
    {"DeviceByNameCountsCharactersNotBytes",
     {"--device", "射频芯片评估板测试样品型号12"},
     [](auto& c) { EXPECT_EQ(c.deviceNumber, 0x12); }},
    {"DeviceByNumber", {"--device", "0x4620"}, [](auto& c) { EXPECT_EQ(c.deviceNumber, 0x4620); }},
    {"ANameWithoutNumberHasNoBoard", {"--device", "TQ3307A"}, nullptr},
    {"NumberBeyond16Bits", {"--device", "0x10000"}, nullptr},
    {"LengthAndVersion",
     {"--length", "0", "--version", "fe"},
     [](auto& c) {
         EXPECT_EQ(c.frameLength, 0);
         EXPECT_EQ(c.version, 0xFE);
     }},
    {"LengthTooLong", {"--length", "4097"}, nullptr},
    {"VersionWiderThanAByte", {"--version", "100"}, nullptr},
    {"Faults",
     {"--fault", "other-device", "--fault", "bad-check=3", "--fault", "silent", "--fault", "cut-short"},
     [](const BoardConfig& c) {
         EXPECT_TRUE(c.faults.otherDevice && c.faults.silent && c.faults.cutShort);
         EXPECT_EQ(c.faults.badCheckEvery, 3);
     }},
    {"BadCheckNeedsAPositiveCount", {"--fault", "bad-check=0"}, nullptr},
    {"UnknownFault", {"--fault", "noise"}, nullptr},
    {"MissingValue", {"--name"}, nullptr},
    {"NameThatLeavesTheFolder", {"--name", "../x"}, nullptr},
    {"UnknownOption", {"--speed", "9600"}, nullptr},
};

TEST_P(BoardOptions, Parse) {
    const OptionsRow& row = GetParam();
    std::string error;
    const std::optional<BoardConfig> config = ParseBoardOptions(row.args, error);
    // Streams the parse error into the message, so a refusal that should have passed shows why.
    ASSERT_EQ(config.has_value(), row.check != nullptr) << error;
    if (config) {
        row.check(*config);
    } else {
        EXPECT_FALSE(error.empty());
    }
}

// Names each instance after its row's name, so a failure points at the row.
INSTANTIATE_TEST_SUITE_P(Table, BoardOptions, ::testing::ValuesIn(kOptionsRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Four-byte frames keep the wire examples short. Version 0x21 differs from the default 0x10, so
// replies show the configured value.
BoardConfig FourByteBoard(BoardFaults faults = {}) {
    BoardConfig config;
    config.frameLength = 4;
    config.version = 0x21;
    config.faults = faults;
    return config;
}

Bytes Send(CEvBoardFirmware& board, const Bytes& bytes) { return board.Receive(bytes); }

// A request starts with 0x55 and the default device number 0x3307 as two bytes, then the command,
// 0x02 for the version or 0x05 for a read; replies start with 0xAA.
const Bytes kVersionQuery = {0x55, 0x33, 0x07, 0x02};
const Bytes kReadRequest = {0x55, 0x33, 0x07, 0x05};

}  // namespace

TEST(BoardFirmware, KeepsWhatIsWrittenAndSendsItBack) {
    CEvBoardFirmware board(FourByteBoard());
    EXPECT_EQ(Send(board, kVersionQuery), (Bytes{0xAA, 0x33, 0x07, 0x21}));
    // Nothing written yet: L zero bytes.
    EXPECT_EQ(Send(board, kReadRequest), (Bytes{0xAA, 0x33, 0x07, 0x05, 0, 0, 0, 0, 0}));
    // A write is command 0x03, then L data bytes and a check byte, the low byte of the data sum:
    // 0x01 + 0x02 + 0xF0 + 0x20 = 0x113, so 0x13. A read reply carries the same check, which is 0
    // for four zero bytes.
    EXPECT_EQ(Send(board, {0x55, 0x33, 0x07, 0x03, 0x01, 0x02, 0xF0, 0x20, 0x13}), (Bytes{0xAA, 0x33, 0x07, 0x03}));
    EXPECT_EQ(Send(board, kReadRequest), (Bytes{0xAA, 0x33, 0x07, 0x05, 0x01, 0x02, 0xF0, 0x20, 0x13}));
}

TEST(BoardFirmware, IgnoresWhatIsNotForItAndWaitsForWholeFrames) {
    CEvBoardFirmware board(FourByteBoard());
    EXPECT_TRUE(Send(board, {0x55, 0x33, 0x08, 0x02}).empty()) << "another device's request";
    EXPECT_TRUE(Send(board, {0x55, 0x33, 0x07, 0x07}).empty()) << "an unknown command";
    // A write garbled on the line: not taken, not acknowledged.
    EXPECT_TRUE(Send(board, {0x55, 0x33, 0x07, 0x03, 9, 9, 9, 9, 0x00}).empty());
    // Check byte 0 does not match the data sum 0x24, so the stored data stay zero.
    EXPECT_EQ(board.StoredData(), (Bytes{0, 0, 0, 0}));

    // Noise before a request, a request in two pieces, two requests at once.
    EXPECT_TRUE(Send(board, {0x00, 0xFF, 0x55, 0x33}).empty());
    // 0x00 and 0xFF are skipped; 0x55 0x33 is kept as the start of a frame.
    EXPECT_TRUE(board.HasPartialFrame());
    EXPECT_EQ(Send(board, {0x07, 0x02, 0x55, 0x33, 0x07, 0x02}),
              (Bytes{0xAA, 0x33, 0x07, 0x21, 0xAA, 0x33, 0x07, 0x21}));
    EXPECT_FALSE(board.HasPartialFrame());

    // A frame the host gave up on is dropped, so the next request is read whole.
    Send(board, {0x55, 0x33, 0x07, 0x03, 0x01});
    board.DropPartialFrame();
    EXPECT_EQ(Send(board, kVersionQuery), (Bytes{0xAA, 0x33, 0x07, 0x21}));
}

TEST(BoardFirmware, Faults) {
    // Each call builds a new board, so the bad-check counter starts afresh.
    const auto replies = [](BoardFaults faults, const Bytes& request, int times) {
        CEvBoardFirmware board(FourByteBoard(faults));
        std::vector<Bytes> all;
        for (int i = 0; i < times; ++i)
            all.push_back(board.Receive(request));
        return all;
    };
    // other-device answers with 0x08 where the device byte 0x07 belongs, cut-short drops the last
    // reply byte, and silent answers nothing.
    EXPECT_EQ(replies({.otherDevice = true}, kVersionQuery, 1)[0], (Bytes{0xAA, 0x33, 0x08, 0x21}));
    EXPECT_EQ(replies({.cutShort = true}, kVersionQuery, 1)[0], (Bytes{0xAA, 0x33, 0x07}));
    EXPECT_TRUE(replies({.silent = true}, kReadRequest, 1)[0].empty());
    // Every second read reply: the check byte is off by one.
    const std::vector<Bytes> reads = replies({.badCheckEvery = 2}, kReadRequest, 3);
    EXPECT_EQ(reads[0].back(), 0);
    EXPECT_EQ(reads[1].back(), 1);
    EXPECT_EQ(reads[2].back(), 0);
}

// Runs the staged program through the shared --help and wrong-option checks.
TEST(BoardProgram, AnswersHelpWithItsUsage) { ExpectUsageAnswers(QStringLiteral("paramora-evboard-sim")); }
