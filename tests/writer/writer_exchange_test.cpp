// The exchange the link, the updaters and the emulator share, without a
// device: where the block command's fields sit, how a transfer result is
// judged, how a poll counts its rounds and waits, and how a write is cut into
// pieces.

#include "writer/writer_exchange.h"
#include "writer/loader_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace wp = writer_protocol;
namespace wx = writer_exchange;

using Packet = std::array<std::uint8_t, wp::kPacketBytes>;

// One block command together with the exact eight bytes it must become.
struct BlockCommandCase {
    const char* name;
    wx::BlockCommand block;
    Packet bytes;
};

// Layout for each row: the command, the sub-code, the length low byte first, then the address as
// four bytes low byte first; for example, length 1024 with address 0x89ABCDEF gives 00 04 EF CD AB
// 89.
const BlockCommandCase kBlockCommands[] = {
    {"DownloadOfTheImage", {wp::kDownloadWrite, wp::kProgramData, 0x1234, 0}, {0x03, 0x60, 0x34, 0x12, 0, 0, 0, 0}},
    {"ChipIdReadAtAnAddress", {wp::kRead, wp::kProgramData, 2, 0x00FE}, {0x02, 0x60, 0x02, 0x00, 0xFE, 0, 0, 0}},
    {"LoaderBlockWithAWideOffset",
     {loader_protocol::kImageBlock, 0, 1024, 0x89ABCDEF},
     {0x57, 0x00, 0x00, 0x04, 0xEF, 0xCD, 0xAB, 0x89}},
    {"BurnWithoutData", {wp::kDirectWrite, wp::kProgramData, 0xFFFF, 0}, {0x01, 0x60, 0xFF, 0xFF, 0, 0, 0, 0}},
};

// Each row becomes its own named test from its name field.
class BlockCommandLayout : public ::testing::TestWithParam<BlockCommandCase> {};

TEST_P(BlockCommandLayout, FillsThePacketAndReadsBackTheSameFields) {
    const BlockCommandCase& row = GetParam();
    Packet packet;
    packet.fill(0xAA);  // every byte is written, none left from before
    wx::PutBlockCommand(packet.data(), row.block);
    EXPECT_EQ(packet, row.bytes);
    // Reading the expected bytes back must restore every field, so writing and reading agree on
    // the layout.
    const wx::BlockCommand read = wx::ReadBlockCommand(row.bytes.data());
    EXPECT_EQ(read.command, row.block.command);
    EXPECT_EQ(read.subCode, row.block.subCode);
    EXPECT_EQ(read.length, row.block.length);
    EXPECT_EQ(read.address, row.block.address);
}

INSTANTIATE_TEST_SUITE_P(Table, BlockCommandLayout, ::testing::ValuesIn(kBlockCommands),
                         [](const auto& info) { return std::string(info.param.name); });

// A reply, the data it answers, and the verdict expected.
struct TransferCase {
    const char* name;
    Packet reply;
    std::vector<std::uint8_t> data;
    wx::Transfer verdict;
};

const std::vector<std::uint8_t> kData = {0x10, 0x20, 0xF0};  // sums to 0x0120

// A reply is an answer byte followed by the sum, low byte first: 0x10 + 0x20 + 0xF0 = 0x0120
// travels as 20 01. With any first byte other than 0x41 the verdict is Refused, whatever the sum.
const TransferCase kTransfers[] = {
    {"CompleteWithTheSameSumIsTaken", {0x41, 0x20, 0x01}, kData, wx::Transfer::Taken},
    {"NoDataSumsToZero", {0x41, 0x00, 0x00}, {}, wx::Transfer::Taken},
    // 300 bytes of 0xFF sum to 76500, of which the wire carries 0x2AD4.
    {"SumWrapsAtSixteenBits", {0x41, 0xD4, 0x2A}, std::vector<std::uint8_t>(300, 0xFF), wx::Transfer::Taken},
    {"SumOffByOneIsRefused", {0x41, 0x21, 0x01}, kData, wx::Transfer::WrongSum},
    {"SumBytesSwappedIsRefused", {0x41, 0x01, 0x20}, kData, wx::Transfer::WrongSum},
    {"AnotherAnswerIsRefusedWhateverTheSum", {0x4E, 0x20, 0x01}, kData, wx::Transfer::Refused},
    {"NotReadyIsNoCompleteTransfer", {wp::kPollTransferResult, 0x20, 0x01}, kData, wx::Transfer::Refused},
};

class TransferResultCheck : public ::testing::TestWithParam<TransferCase> {};

TEST_P(TransferResultCheck, JudgesTheReplyAgainstTheDataSent) {
    const TransferCase& row = GetParam();
    const wx::TransferResult result = wx::ReadTransferResult(row.reply.data());
    // The sum passed in is the 16-bit wire sum of the data actually sent.
    EXPECT_EQ(wx::CheckTransfer(result, wire_bytes::ByteSum16(row.data.data(), row.data.size())), row.verdict);
    // The answering side writes the same reply from the same fields.
    Packet written{};
    // Writing the read fields into a zeroed packet reproduces the reply byte for byte, so the
    // reply holds nothing beyond the answer and the sum.
    wx::PutTransferResult(written.data(), result);
    EXPECT_EQ(written, row.reply);
}

INSTANTIATE_TEST_SUITE_P(Table, TransferResultCheck, ::testing::ValuesIn(kTransfers),
                         [](const auto& info) { return std::string(info.param.name); });

using Script = std::vector<std::optional<std::uint8_t>>;

// A device that answers each poll from a script: a reply byte 0, or nothing
// for an exchange that fails. Past the script it keeps saying "not ready".
struct ScriptedDevice {
    Script script;
    std::vector<std::vector<std::uint8_t>> sent;
    int waits = 0;

    // Round n answers from script[n]; rounds past the script answer with the poll code itself,
    // which PollReply treats as not ready.
    wx::Poll Poll(std::uint8_t pollCode, std::uint8_t* reply) {
        const auto exchange = [&](const std::uint8_t* packet, int length, std::uint8_t* answer) {
            // Every packet sent is kept, so the test can count rounds and check each packet's
            // bytes.
            sent.emplace_back(packet, packet + length);
            const std::size_t round = sent.size() - 1;
            const std::optional<std::uint8_t> next = round < script.size() ? script[round] : pollCode;
            if (!next)
                return false;
            std::fill_n(answer, wp::kReplyBytes, 0);
            answer[0] = *next;
            return true;
        };
        // The wait callback only counts, so the test sees how often PollReply waits without any
        // sleeping.
        return wx::PollReply(pollCode, reply, exchange, [&] { ++waits; });
    }
};

struct PollCase {
    const char* name;
    Script script;
    wx::Poll outcome;
    int rounds;
    int waits;
};

constexpr std::uint8_t kCode = wp::kPollHandshake;

// kCode for the first rounds, then the answer: NotReadyThen(2, kAccepted) is {kCode, kCode,
// kAccepted}.
Script NotReadyThen(int rounds, std::uint8_t answer) {
    Script script(std::size_t(rounds), kCode);
    script.push_back(answer);
    return script;
}

// rounds counts the packets sent and waits the pauses between them: two not-ready replies and then
// an answer make 3 rounds and 2 waits, while a timeout waits after every round, the last one
// included.
const PollCase kPolls[] = {
    {"AnsweredAtOnce", {wp::kAccepted}, wx::Poll::Answered, 1, 0},
    {"AnsweredAfterTwoNotReady", {kCode, kCode, wp::kAccepted}, wx::Poll::Answered, 3, 2},
    {"AnyOtherByteIsAnAnswer", {kCode, 0x4E}, wx::Poll::Answered, 2, 1},
    {"TimesOutAfterItsRounds", {}, wx::Poll::NotReady, wp::kPollRounds, wp::kPollRounds},
    {"AnsweredInTheLastRound", NotReadyThen(wp::kPollRounds - 1, wp::kAccepted), wx::Poll::Answered, wp::kPollRounds,
     wp::kPollRounds - 1},
    {"FailedExchangeEndsAtOnce", {kCode, std::nullopt, wp::kAccepted}, wx::Poll::Failed, 2, 1},
};

class PollLoop : public ::testing::TestWithParam<PollCase> {};

TEST_P(PollLoop, CountsItsRoundsAndWaitsBetweenThem) {
    const PollCase& row = GetParam();
    ScriptedDevice device;
    device.script = row.script;
    std::uint8_t reply[wp::kReplyBytes] = {};
    EXPECT_EQ(device.Poll(kCode, reply), row.outcome);
    EXPECT_EQ(int(device.sent.size()), row.rounds);
    EXPECT_EQ(device.waits, row.waits);
    for (const auto& packet : device.sent)
        EXPECT_EQ(packet, (std::vector<std::uint8_t>{wp::kPoll, kCode})) << "a 2-byte poll packet";
    if (row.outcome == wx::Poll::NotReady) {
        EXPECT_EQ(reply[0], kCode) << "the reply still says not ready, for the failure's text";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PollLoop, ::testing::ValuesIn(kPolls),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WritePieces, CutsTheDataIntoPiecesAndStopsAtARefusal) {
    using Pieces = std::vector<std::pair<int, int>>;
    // Runs WritePieces and records each (offset, size) it asks for; the piece with index refuseAt
    // is refused, and the default SIZE_MAX never is.
    const auto pieces = [](std::uint16_t length, std::size_t refuseAt = SIZE_MAX) {
        Pieces written;
        const bool sent = wx::WritePieces(length, [&](int offset, int piece) {
            written.emplace_back(offset, piece);
            return written.size() - 1 != refuseAt;
        });
        return std::make_pair(sent, written);
    };
    // A zero length writes no piece yet succeeds.
    EXPECT_EQ(pieces(0), std::make_pair(true, Pieces{}));
    EXPECT_EQ(pieces(64), std::make_pair(true, Pieces{{0, 64}}));
    // 130 bytes go as two full 64-byte pieces, then the 2 left over at offset 128.
    EXPECT_EQ(pieces(130), std::make_pair(true, Pieces{{0, 64}, {64, 64}, {128, 2}}));
    // Refusing piece 1 ends the write there with false; the rest of the 274 bytes is never
    // offered.
    EXPECT_EQ(pieces(274, 1), std::make_pair(false, Pieces{{0, 64}, {64, 64}}));
}

}  // namespace
