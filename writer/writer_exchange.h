#pragma once
// The exchanges the host runs over the writer command protocol
// (writer_protocol.h), in one place for every side that speaks it: the
// program's link runs them with the writer, the firmware updaters with a
// device's loader, and the writer emulator answers them. Header only,
// without Qt: the updaters stay free of it.
//
// A block transfer: the block command packet (below) goes out, the handshake
// poll answers kAccepted, the data moves (a write in pieces of kPieceBytes, a
// read in one), then the transfer result poll answers kTransferComplete with
// the byte sum of the data the writer took or sent, which the host checks
// against its own.
//
// A poll sends {kPoll, code} and fetches the reply until its byte 0 differs
// from the code ("not ready yet"), at most kPollRounds times with the
// caller's wait after each round that was not ready.

#include "writer/wire_bytes.h"
#include "writer/writer_protocol.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace writer_exchange {

// The packet that starts a block transfer: byte 0 the command, 1 what the
// block is, 2-3 the length of the data phase, 4-7 the address (both
// little-endian).
struct BlockCommand {
    std::uint8_t command = 0;
    std::uint8_t subCode = 0;
    std::uint16_t length = 0;
    std::uint32_t address = 0;
};
inline constexpr int kBlockLengthAt = 2;
inline constexpr int kBlockAddressAt = 4;

// Fills all writer_protocol::kPacketBytes of the packet.
constexpr void PutBlockCommand(std::uint8_t* packet, const BlockCommand& block) {
    packet[0] = block.command;
    packet[1] = block.subCode;
    wire_bytes::PutLE16(packet + kBlockLengthAt, block.length);
    wire_bytes::PutLE32(packet + kBlockAddressAt, block.address);
}

constexpr BlockCommand ReadBlockCommand(const std::uint8_t* packet) {
    return {packet[0], packet[1], wire_bytes::ReadLE16(packet + kBlockLengthAt),
            wire_bytes::ReadLE32(packet + kBlockAddressAt)};
}

// The reply to the transfer result poll: byte 0 the answer, 1-2 the byte sum
// (wire_bytes::ByteSum16) of the data phase.
struct TransferResult {
    std::uint8_t answer = 0;
    std::uint16_t sum = 0;
};
inline constexpr int kTransferSumAt = 1;

constexpr void PutTransferResult(std::uint8_t* reply, const TransferResult& result) {
    reply[0] = result.answer;
    wire_bytes::PutLE16(reply + kTransferSumAt, result.sum);
}

constexpr TransferResult ReadTransferResult(const std::uint8_t* reply) {
    return {reply[0], wire_bytes::ReadLE16(reply + kTransferSumAt)};
}

enum class Transfer {
    Taken,
    Refused,   // the answer is not kTransferComplete
    WrongSum,  // complete, but the data that arrived is not the data sent
};

// The host's check of a transfer result against the sum of its own copy of the data.
constexpr Transfer CheckTransfer(const TransferResult& result, std::uint16_t expectedSum) {
    if (result.answer != writer_protocol::kTransferComplete)
        return Transfer::Refused;
    return result.sum == expectedSum ? Transfer::Taken : Transfer::WrongSum;
}

// The data phase of a write: `writePiece(offset, length)` for each piece in
// order, the last one shorter; stops at the first piece it refuses.
template <class WritePiece>
bool WritePieces(std::uint16_t length, WritePiece&& writePiece) {
    for (int offset = 0; offset < length; offset += writer_protocol::kPieceBytes)
        if (!writePiece(offset, std::min(int(length) - offset, writer_protocol::kPieceBytes)))
            return false;
    return true;
}

enum class Poll {
    Answered,
    Failed,    // a send or fetch failed
    NotReady,  // still "not ready yet" after every round; the reply holds the last answer
};

// `exchange(packet, length, reply)` sends the packet and fetches the
// kReplyBytes reply; `wait()` waits between rounds.
template <class Exchange, class Wait>
Poll PollReply(std::uint8_t pollCode, std::uint8_t* reply, Exchange&& exchange, Wait&& wait) {
    const std::uint8_t packet[writer_protocol::kPollBytes] = {writer_protocol::kPoll, pollCode};
    for (int round = 0; round < writer_protocol::kPollRounds; ++round) {
        if (!exchange(packet, writer_protocol::kPollBytes, reply))
            return Poll::Failed;
        if (reply[0] != pollCode)
            return Poll::Answered;
        wait();
    }
    return Poll::NotReady;
}

// The status request: a packet of kPacketBytes whose reply carries the
// status code at byte 0 (writer_protocol.h).
inline constexpr std::uint8_t kStatusRequest[writer_protocol::kPacketBytes] = {writer_protocol::kPoll,
                                                                               writer_protocol::kPollStatus};

}  // namespace writer_exchange
