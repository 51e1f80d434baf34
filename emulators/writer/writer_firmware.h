#pragma once
// CWriterFirmware: the writer firmware's side of the command protocol, as the
// emulator plays it. It knows nothing of sockets: the server hands it each
// command, reply request and data piece the host sends and passes back what
// it answers, so tests can drive it directly as well.
//
// What it models: the direct model (0x5D41, programs from the data sent with
// the program command) and the download model (every other id: keeps the
// downloaded blocks, burns them on the burn packet or a standalone start),
// the chip memory (optionally kept in a file), a chip id, the firmware
// version and identity word, and the faults a real writer can show.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct WriterFaults {
    bool echoPolls = false;                 // handshake and transfer-result polls never get an answer
    bool badSum = false;                    // every transfer result is off by one
    int busyRounds = 1;                     // busy status answers before the chip is done
    std::optional<std::uint8_t> burnError;  // burns and standalone cycles end with this code
    bool exitMidTransfer = false;           // pulled out at the first data piece
};

struct WriterConfig {
    std::uint16_t productId = 0x5D43;
    std::uint16_t firmwareVersion = 0x0100;
    bool loader = false;                  // runs a loader: other identity word, takes no block commands
    std::optional<std::uint16_t> chipId;  // what the chip answers at chipIdAddress (big-endian)
    std::uint32_t chipIdAddress = 0;
    std::size_t memorySize = 8192;  // chip memory bytes, blank (0) when new
    std::string memoryFile;         // keeps the chip memory across runs; none: memory only
    std::string blocksFolder;       // each downloaded block also goes to block-XX.bin here
    std::string name;               // the socket's name; empty: made from the product and process ids
    WriterFaults faults;
};

class CWriterFirmware {
public:
    static constexpr std::uint16_t kLoaderIdentity = 0xB007;
    // Handshake answer to a command this writer does not take.
    static constexpr std::uint8_t kRefused = 0x4E;

    enum class DataResult { Taken, Refused, Unplugged };

    explicit CWriterFirmware(WriterConfig config);

    // Reads the memory file, or creates it blank.
    bool LoadMemory(std::string& error);

    // The host's traffic, in the order it arrives.
    void Command(const std::uint8_t* bytes, std::size_t length);
    std::vector<std::uint8_t> Reply() const;
    DataResult Write(const std::uint8_t* data, std::size_t length);
    DataResult Read(std::size_t length, std::vector<std::uint8_t>& data);

    const WriterConfig& Config() const { return m_config; }
    const std::vector<std::uint8_t>& Memory() const { return m_memory; }
    // The last block received under each sub-code (downloads and the direct
    // model's driver information).
    const std::map<std::uint8_t, std::vector<std::uint8_t>>& Blocks() const { return m_blocks; }

private:
    struct Transfer {
        std::uint8_t command = 0;
        std::uint8_t subCode = 0;
        std::uint32_t address = 0;
        std::size_t length = 0;  // bytes of the data phase
        std::vector<std::uint8_t> data;
        bool complete = false;
    };
    struct Step {
        std::uint8_t code = 0;
        std::uint8_t commandId = 0;
        std::uint32_t progress = 0;
        std::size_t burnBytes = 0;  // the chip is programmed when this step is reported
    };
    enum class Pending { Nothing, Poll, Status, Info };

    bool ProgramsDirectly() const;
    std::optional<std::uint8_t> ByteAt(std::uint64_t address) const;
    bool Accepts(const Transfer& transfer) const;
    void StartBlock(const std::uint8_t* packet);
    void StartCycle(bool standalone, std::size_t burnBytes);
    void CompleteWrite();
    void Burn(std::size_t bytes);
    void KeepBlock(std::uint8_t subCode, const std::vector<std::uint8_t>& data);
    void SaveMemory() const;

    WriterConfig m_config;
    std::vector<std::uint8_t> m_memory;
    std::map<std::uint8_t, std::vector<std::uint8_t>> m_blocks;
    Pending m_pending = Pending::Nothing;
    std::uint8_t m_pollCode = 0;
    bool m_accepted = false;
    std::optional<Transfer> m_transfer;
    std::deque<Step> m_cycle;
    Step m_status;
};
