#pragma once
// CWriterFirmware: the writer firmware's side of the command protocol, as the
// emulator plays it. It knows nothing of sockets: the server hands it each
// command, reply request and data piece the host sends and passes back what
// it answers, so tests can drive it directly as well.
//
// What it models: the direct model (0x5D41, programs from the data sent with
// the program command) and the download model (every other id: keeps the
// downloaded blocks, burns them on the burn packet or a standalone start),
// the chip memory (optionally kept in a file, or a new chip for each
// standalone cycle), the user data a standalone cycle adds to each chip, a
// chip id, the firmware version and identity word, and the faults a real
// writer can show.
//
// The chip id is the chip's answer to a chip-id read (exactly two bytes at
// the chip-id address), not part of its memory: a chip-id address inside the
// memory must not make a blank chip read as programmed, nor a programmed one
// fail its verify.
//
// Block checks (download model). The download model later runs whole cycles
// from its downloaded blocks, so it checks each block's own length word and
// sums when the data phase ends, before it keeps it:
//   driver information 0x50, pin configuration 0x20, driver header 0x08,
//   program settings 0x05 and user data 0x06 (see below; program data
//   carries no check).
// A block that fails is not kept, and whatever was kept under its sub-code
// before is gone too (the writer received it into the same place). The
// writer says so twice, because a host may look at either:
//   - the transfer-result poll answers the block's error code in byte 0
//     instead of 0x41 (bytes 1-2 still the byte sum: the data arrived intact,
//     its content is wrong); the host link reports that as an unexpected
//     answer, naming the code it received;
//   - the status then answers the code, and every burn or standalone cycle
//     ends with it, without touching the chip, until a good block of the
//     same sub-code replaces the bad one (the status is then idle again).
// The codes come from the writer's own families: 0x31-0x3D "the data
// prepared in the writer cannot be used, download again" for the driver
// blocks, 0x50-0x54 "the writer refused the programming settings or the
// user-specified data" for the settings:
//   0x31 driver information, 0x32 driver header, 0x33 pin configuration,
//   0x50 program settings, 0x51 user data.
// When several blocks are bad, cycles end with the code of the lowest
// sub-code. The direct model takes its blocks as they come: it never runs a
// cycle from them.
//
// User data (download model). Sixteen zero bytes, or any block of zeros,
// say "none". Otherwise the block is a user-data record
// (userdata/user_data_wire.h) of general items, or of one TQ3307 item in
// the writer's order, told apart by the first item's mode code; each item
// 1 bit wide up to its value field (40 bits, 32 in the TQ3307 form). A
// record that breaks any of this is refused with 0x51 as above.
// Each standalone cycle that ends well, while the program settings' flags
// (byte 2) have bit 0x10, writes every item's current value into the chip
// after the image: its low bits, little-endian, at its address; a partial
// last byte keeps its other bits from the image, bytes past the memory's end
// are left out. The values then advance by the record's rule. They start
// again from the record whenever a user-data block is kept (a host that sets
// the writer up again restarts the sequence). Burns from the burn packet
// never apply user data; failed cycles do not step.
//
// Loader (writer/loader_protocol.h). The normal firmware restarts into the
// loader when asked for its own loader id: the writer models (0x5D41,
// 0x5D43) have the writer family's loader, every other product id the
// adapter family's. The loader takes an image (begin, blocks, finish), checks
// it, and restarts into it: the info exchange then reports the image's
// version and the normal identity word. A restart ends every connection
// (the server sees it through TakeRestart or a Restarted piece); the writer
// is back at once under the same socket.
//
// Chips (--chips). Without it the socket holds one chip for ever: cycles
// program the same memory. With it every standalone cycle programs a new,
// blank chip of the memory's size and, when it ends well, leaves it in the
// folder as chip-0001.bin, chip-0002.bin, ..., numbered on after the highest
// chip file already there, so a restarted emulator never overwrites one.
// The memory (and its file) then holds the last chip programmed.
//
// Burn time (--cycle-ms). A real chip takes its time to burn: with a burn
// time, a burn or a standalone cycle stays at its writing step until that
// long after it started, however often the host asks for the status, and
// only then goes on to its end, where the chip is programmed. A writer pulled
// out during the burn leaves no chip; a host that stops asking before (the
// burn packet's wait is short) finds the writer still busy.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct WriterFaults {
    bool echoPolls = false;                 // handshake and transfer-result polls never get an answer
    bool badSum = false;                    // every transfer result is off by one
    int busyRounds = 1;                     // busy status answers before the chip is done
    std::optional<std::uint8_t> burnError;  // burns and standalone cycles end with this code
    int burnErrorFrom = 1;                  // ... from this cycle on, counting from 1
    bool exitMidTransfer = false;           // pulled out at the first data piece
    bool rejectImage = false;               // the loader refuses every image at the finish
    bool unplugMidUpdate = false;           // pulled out halfway through an image: back in the loader, erased
};

inline constexpr std::size_t kDefaultMemorySize = 8192;
// A chip is never bigger than this, whatever a memory file holds.
inline constexpr std::size_t kMaxMemorySize = 16u << 20;

struct WriterConfig {
    std::uint16_t productId = 0x5D43;
    std::uint16_t firmwareVersion = 0x0100;  // at the start; an update replaces it
    bool loader = false;                     // starts in its loader: other identity word, takes no block commands
    std::optional<std::uint16_t> chipId;     // what the chip answers at chipIdAddress (big-endian)
    std::uint32_t chipIdAddress = 0;
    // Chip memory bytes, blank (0) when new. None: the memory file's size,
    // or kDefaultMemorySize without a file or for an empty one.
    std::optional<std::size_t> memorySize;
    std::string memoryFile;                 // keeps the chip memory across runs; none: memory only
    std::string blocksFolder;               // each downloaded block also goes to block-XX.bin here
    std::string chipsFolder;                // each standalone cycle programs a new chip, saved here as chip-NNNN.bin
    std::string name;                       // the socket's name; empty: made from the product and process ids
    std::chrono::milliseconds burnTime{0};  // the least time from a cycle's start to its end
    WriterFaults faults;
};

// One item of a user-data record, with the value the next chip gets.
struct UserDataItem {
    std::uint32_t address = 0;
    int bits = 0;
    std::uint64_t value = 0;
    std::uint64_t step = 0;  // a step down is kept as its two's complement: it wraps like the value
};

class CWriterFirmware {
public:
    // Handshake answer to a command this writer does not take.
    static constexpr std::uint8_t kRefused = 0x4E;
    // Writer error codes for a downloaded block that fails its checks.
    static constexpr std::uint8_t kBadDriverInfo = 0x31;
    static constexpr std::uint8_t kBadDriverHeader = 0x32;
    static constexpr std::uint8_t kBadPinConfig = 0x33;
    static constexpr std::uint8_t kBadProgramSettings = 0x50;
    static constexpr std::uint8_t kBadUserData = 0x51;

    // Restarted: the piece made the writer restart (it is not taken).
    enum class DataResult { Taken, Refused, Unplugged, Restarted };

    explicit CWriterFirmware(WriterConfig config);

    // Reads the memory file, or creates it blank. A file longer than an
    // explicit memory size is refused rather than cut on the next save.
    bool LoadMemory(std::string& error);

    // The host's traffic, in the order it arrives.
    void Command(const std::uint8_t* bytes, std::size_t length);
    std::vector<std::uint8_t> Reply() const;
    DataResult Write(const std::uint8_t* data, std::size_t length);
    DataResult Read(std::size_t length, std::vector<std::uint8_t>& data);

    // True once after the writer restarted: the reply just fetched was the
    // last its connections get.
    bool TakeRestart() { return std::exchange(m_restartDue, false); }

    const WriterConfig& Config() const { return m_config; }
    std::uint16_t FirmwareVersion() const { return m_version; }
    bool InLoader() const { return m_inLoader; }
    const std::vector<std::uint8_t>& Memory() const { return m_memory; }
    // The last block kept under each sub-code (downloads and the direct
    // model's driver information).
    const std::map<std::uint8_t, std::vector<std::uint8_t>>& Blocks() const { return m_blocks; }
    // The error code of each sub-code whose last block failed its checks.
    const std::map<std::uint8_t, std::uint8_t>& BadBlocks() const { return m_badBlocks; }

private:
    struct Transfer {
        std::uint8_t command = 0;
        std::uint8_t subCode = 0;
        std::uint32_t address = 0;
        std::size_t length = 0;  // bytes of the data phase
        std::vector<std::uint8_t> data;
        bool complete = false;
        std::optional<std::uint8_t> fault;  // the block failed its checks with this code
    };
    // What happens to the chip when a step is reported.
    enum class Programming { Nothing, Burn, StandaloneChip, NewFirmware };
    struct Step {
        std::uint8_t code = 0;
        std::uint8_t commandId = 0;
        std::uint32_t progress = 0;
        Programming programming = Programming::Nothing;
        std::size_t burnBytes = 0;
        bool afterWriting = false;  // reported only once the burn time has passed
    };
    enum class Pending { Nothing, Poll, Status, Info };
    // The image the loader is taking.
    struct LoaderImage {
        std::uint32_t sum = 0;
        std::vector<std::uint8_t> bytes;
        std::uint32_t received = 0;  // bytes without a gap from the start
    };

    bool ProgramsDirectly() const;
    bool IsChipIdRead(const Transfer& transfer) const;
    bool Accepts(const Transfer& transfer) const;
    void StartBlock(const std::uint8_t* packet);
    bool AcceptsInLoader(const Transfer& transfer) const;
    std::uint16_t LoaderId() const;
    void Restart(bool inLoader);
    void RestartAfterReply(bool inLoader);
    void BeginImage(Transfer& transfer);
    void StartImageCheck();
    std::optional<std::uint8_t> ImageFault() const;
    void StartCycle(bool standalone, std::size_t burnBytes);
    bool StillWriting() const;
    bool BurnErrorDue() const;
    void CompleteWrite();
    void Program(const Step& step);
    void Burn(std::size_t bytes);
    bool UserDataWanted() const;
    void ApplyUserData();
    void SaveChip();
    std::string ChipFilePath(unsigned number) const;
    void KeepBlock(std::uint8_t subCode, const std::vector<std::uint8_t>& data);
    void RefuseBlock(std::uint8_t subCode, std::uint8_t code);
    std::string BlockFilePath(std::uint8_t subCode) const;
    void SaveMemory() const;

    WriterConfig m_config;
    bool m_inLoader;
    std::uint16_t m_version;
    bool m_restartDue = false;
    std::optional<LoaderImage> m_image;
    std::vector<std::uint8_t> m_memory;
    std::map<std::uint8_t, std::vector<std::uint8_t>> m_blocks;
    std::map<std::uint8_t, std::uint8_t> m_badBlocks;
    std::uint32_t m_programAddress = 0;    // where the downloaded program data goes in the chip
    std::vector<UserDataItem> m_userData;  // the kept record's items, with the next chip's values
    std::optional<unsigned> m_lastChip;    // the number of the last chip file; read from the folder at the first chip
    Pending m_pending = Pending::Nothing;
    std::uint8_t m_pollCode = 0;
    bool m_accepted = false;
    std::optional<Transfer> m_transfer;
    std::deque<Step> m_cycle;
    int m_cyclesStarted = 0;                              // burns and standalone cycles, for a burn error due later
    std::chrono::steady_clock::time_point m_writingEnds;  // the running cycle's, with the burn time
    Step m_status;
};
