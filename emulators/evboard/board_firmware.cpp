/*
 * Receive appends the host's bytes to a buffer and answers every whole frame now in it, returning
 * the replies joined in order; an incomplete frame waits for the next call. Answer checks the
 * device number and builds the reply from the command byte and the stored data, which outlives
 * each call. ApplyFaults alters that reply last.
 */
#include "emulators/evboard/board_firmware.h"

#include "evboard/evboard_protocol.h"

#include <algorithm>

namespace protocol = evboard_protocol;

CEvBoardFirmware::CEvBoardFirmware(BoardConfig config)
    : m_config(std::move(config)), m_stored(m_config.frameLength, 0) {}

std::vector<std::uint8_t> CEvBoardFirmware::Receive(std::span<const std::uint8_t> bytes) {
    m_input.insert(m_input.end(), bytes.begin(), bytes.end());
    std::vector<std::uint8_t> replies;
    std::vector<std::uint8_t> frame;
    while (TakeFrame(frame)) {
        const std::vector<std::uint8_t> reply = Answer(frame);
        replies.insert(replies.end(), reply.begin(), reply.end());
    }
    return replies;
}

bool CEvBoardFirmware::TakeFrame(std::vector<std::uint8_t>& frame) {
    // Whatever comes before a request mark is noise on the line.
    m_input.erase(m_input.begin(), std::find(m_input.begin(), m_input.end(), protocol::kRequestMark));
    if (m_input.size() < protocol::kHeaderBytes)
        return false;
    // Byte 3 is the command: only a write frame is longer than the header, by L data bytes plus
    // the frame overhead.
    const std::size_t size =
        m_input[3] == protocol::kWriteData ? m_config.frameLength + protocol::kFrameOverhead : protocol::kHeaderBytes;
    if (m_input.size() < size)
        return false;
    frame.assign(m_input.begin(), m_input.begin() + std::ptrdiff_t(size));
    m_input.erase(m_input.begin(), m_input.begin() + std::ptrdiff_t(size));
    return true;
}

std::vector<std::uint8_t> CEvBoardFirmware::Answer(const std::vector<std::uint8_t>& frame) {
    // Big-endian from bytes 1 and 2: 33 07 gives 0x3307. A frame for another device is consumed
    // without a reply.
    const std::uint16_t number = std::uint16_t(frame[1] << 8 | frame[2]);
    if (number != m_config.deviceNumber)
        return {};
    const auto header = [number](std::uint8_t last) {
        const protocol::Header bytes = protocol::MakeHeader(protocol::kReplyMark, number, last);
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    };
    std::vector<std::uint8_t> reply;
    switch (frame[3]) {
    case protocol::kVersionQuery:
        reply = header(m_config.version);
        break;
    case protocol::kWriteData: {
        // The data starts right after the header; the frame's last byte is its check byte.
        const auto data = std::span(frame).subspan(protocol::kHeaderBytes, m_config.frameLength);
        // A write garbled on the line is not taken, and not acknowledged.
        if (frame.back() != protocol::CheckByte(data))
            return {};
        m_stored.assign(data.begin(), data.end());
        reply = header(protocol::kWriteData);
        break;
    }
    case protocol::kReadData:
        reply = protocol::MakeDataFrame(protocol::MakeHeader(protocol::kReplyMark, number, protocol::kReadData),
                                        m_stored, m_config.frameLength);
        break;
    default:
        // Unknown commands are consumed and get no reply.
        return {};
    }
    // Requests dropped above return before this point, so faults touch only replies that would
    // have been sent.
    ApplyFaults(reply, frame[3] == protocol::kReadData);
    return reply;
}

void CEvBoardFirmware::ApplyFaults(std::vector<std::uint8_t>& reply, bool isReadReply) {
    const BoardFaults& faults = m_config.faults;
    if (faults.otherDevice) {
        const std::uint16_t other = std::uint16_t(m_config.deviceNumber + 1);
        reply[1] = std::uint8_t(other >> 8);
        reply[2] = std::uint8_t(other & 0xFF);
    }
    // The counter advances only for read replies, and only while the fault is set. With a value of
    // 3, the 3rd, 6th and later multiples get their check byte raised by one, with FF wrapping to
    // 00.
    if (isReadReply && faults.badCheckEvery > 0 && ++m_readReplies % faults.badCheckEvery == 0)
        reply.back() = std::uint8_t(reply.back() + 1);
    if (faults.cutShort)
        reply.pop_back();
    // Silent comes last and empties the reply whatever the other faults did.
    if (faults.silent)
        reply.clear();
}
