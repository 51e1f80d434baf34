#pragma once
// CEvBoardFirmware: the evaluation board's side of the protocol
// (evboard/evboard_protocol.h) without any terminal: bytes from the host go
// in, the board's replies come out. The board answers only requests for its
// own device number, keeps the data of the last write that arrived whole
// (L zero bytes before the first) and sends it back on a read. Faults on
// demand make it misbehave the ways a real board or line can.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct BoardFaults {
    bool otherDevice = false;  // replies carry the next device number
    int badCheckEvery = 0;     // every n-th read reply has a wrong check byte; 0 never
    bool silent = false;       // no reply at all
    bool cutShort = false;     // every reply lacks its last byte
};

struct BoardConfig {
    std::uint16_t deviceNumber = 0x3307;
    std::uint16_t frameLength = 0x20;  // L, as the device's driver entry gives it
    std::uint8_t version = 0x10;
    std::string name;  // the announced port's name; empty for the default
    BoardFaults faults;
};

class CEvBoardFirmware {
public:
    explicit CEvBoardFirmware(BoardConfig config);

    // What the host sent; the bytes the board sends back, if any.
    std::vector<std::uint8_t> Receive(std::span<const std::uint8_t> bytes);
    // A frame begun and not finished: the host fell silent in its middle,
    // and the board's receive time-out drops what came of it.
    bool HasPartialFrame() const { return !m_input.empty(); }
    void DropPartialFrame() { m_input.clear(); }

    const std::vector<std::uint8_t>& StoredData() const { return m_stored; }
    const BoardConfig& Config() const { return m_config; }

private:
    // Takes one whole frame off the input, or nothing while it is incomplete.
    bool TakeFrame(std::vector<std::uint8_t>& frame);
    std::vector<std::uint8_t> Answer(const std::vector<std::uint8_t>& frame);
    void ApplyFaults(std::vector<std::uint8_t>& reply, bool isReadReply);

    BoardConfig m_config;
    std::vector<std::uint8_t> m_input;
    std::vector<std::uint8_t> m_stored;
    int m_readReplies = 0;
};
