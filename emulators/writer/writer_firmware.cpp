/*
 * Emulates a writer's firmware, driven one packet at a time. Command records what the next Reply
 * says. Block commands open a Transfer whose data moves through Write or Read. Finished writes are
 * checked, kept by sub code in m_blocks and optionally mirrored to a blocks folder. Burn,
 * standalone and loader commands queue a cycle of status steps in m_cycle, and status polls take
 * these one at a time; the last step runs Program, which burns the download into m_memory and
 * saves it, or installs a new firmware image. In the loader only image transfers are taken.
 */
#include "emulators/writer/writer_firmware.h"

#include "platform/hex_digits.h"
#include "userdata/user_data_wire.h"
#include "writer/loader_protocol.h"
#include "writer/wire_bytes.h"
#include "writer/writer_exchange.h"
#include "writer/writer_protocol.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace lp = loader_protocol;
namespace udw = user_data_wire;
namespace wp = writer_protocol;
namespace wx = writer_exchange;

namespace {

// The sub codes a download write may carry besides program data.
bool IsDownloadBlock(std::uint8_t subCode) {
    return subCode == wp::kProgramSettings || subCode == wp::kUserData || subCode == wp::kDriverHeader ||
           subCode == wp::kPinConfig || subCode == wp::kDriverInfo;
}

// A driver information block holds at least its length word and its sum.
constexpr std::size_t kDriverInfoMinBytes = 4;

// The ByteSum16 of the half-open range [from, to); callers keep to within the block's size.
std::uint16_t Sum(const std::vector<std::uint8_t>& block, std::size_t from, std::size_t to) {
    return wire_bytes::ByteSum16(block.data() + from, to - from);
}

// Needs at + 2 <= size; BlockFault's size tests come first and short-circuit, so no word is read
// past the block.
std::uint16_t WordAt(const std::vector<std::uint8_t>& block, std::size_t at) {
    return wire_bytes::ReadLE16(block.data() + at);
}

// The program settings' flags byte, and its bit that asks for the user data.
constexpr std::size_t kSettingsFlagsAt = 2;
constexpr std::uint8_t kUserDataFlag = 0x10;

// The items of a user-data block: none for a block of zeros, nothing at all
// for a block that breaks the record's rules.
std::optional<std::vector<UserDataItem>> ReadUserData(const std::vector<std::uint8_t>& block) {
    // An empty block counts as all zeros too, so it yields an empty item list rather than a
    // refusal.
    std::vector<UserDataItem> items;
    if (std::all_of(block.begin(), block.end(), [](std::uint8_t byte) { return byte == 0; }))
        return items;
    // The first item's mode code tells the form: the TQ3307's lie below the general ones.
    const std::uint8_t firstMode = block.size() > udw::kHeaderBytes ? block[udw::kHeaderBytes] : 0;
    const udw::ItemLayout& layout =
        firstMode < udw::kGeneralItem.firstModeCode ? udw::kTq3307WriterItem : udw::kGeneralItem;
    // A nonzero result from CheckRecord refuses the whole block.
    if (udw::CheckRecord(block.data(), block.size(), layout))
        return std::nullopt;
    // One value wider than its item's bit count refuses the whole block, not only that item.
    for (std::size_t index = 0; index < udw::ItemRoom(layout, block.size()); ++index) {
        const udw::Item item = udw::ReadItem(&block[udw::ItemAt(layout, index)], layout);
        if (!udw::HoldsWidth(layout, item))
            return std::nullopt;
        const udw::Advance advance = *udw::AdvanceOf(layout, item.modeCode);
        // The step is stored already converted by StepPerChip, so ApplyUserData can add it once
        // per chip.
        items.push_back({item.address, item.bits, item.value, udw::StepPerChip(advance, item.step)});
    }
    return items;
}

// The item's value over its bytes in the chip; a partial last byte keeps
// its other bits, bytes past the memory's end are left out.
void PutValue(const UserDataItem& item, std::vector<std::uint8_t>& memory) {
    // Eight bits per round, low byte first. For bits 12 at address 0x10, byte 0x10 takes all eight
    // low value bits; byte 0x11 takes bits 8 to 11 under WidthMask(4) and keeps its own other
    // bits.
    for (int bit = 0; bit < item.bits; bit += 8) {
        const std::size_t at = std::size_t(item.address) + std::size_t(bit / 8);
        // Later rounds only reach higher addresses, so the first byte past the end ends the item.
        if (at >= memory.size())
            return;
        const auto ours = std::uint8_t(udw::WidthMask(std::min(8, item.bits - bit)));
        memory[at] = std::uint8_t((memory[at] & ~ours) | (item.value >> bit & ours));
    }
}

// The number of a chip-NNNN.bin name; nothing for any other name.
std::optional<unsigned> ChipNumber(const std::string& name) {
    // "chip-0012.bin" and "chip-12.bin" both give 12. "chip-.bin" fails the size test, and
    // "chip-7.bin.new" fails the suffix test.
    const std::string prefix = "chip-", suffix = ".bin";
    if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() <= prefix.size() + suffix.size())
        return std::nullopt;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // Nine digits at most keep stoul's result below 1,000,000,000, inside a 32-bit unsigned.
    if (digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    return unsigned(std::stoul(digits));
}

unsigned HighestChipNumber(const std::string& folder) {
    unsigned highest = 0;
    // With an error code, a missing or unreadable folder yields no entries, so the highest number
    // is 0. Names that are not chip files count as 0.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        highest = std::max(highest, ChipNumber(entry.path().filename().string()).value_or(0));
    return highest;
}

// Beside the file and renamed over it, so an emulator stopped mid-save
// never leaves a half-written chip behind.
void SaveThroughTemporary(const std::string& path, const std::vector<std::uint8_t>& content) {
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
        // On a failed write the rename is skipped and the old file stays as it was.
        if (!out.flush())
            return;
    }
    std::rename(temporary.c_str(), path.c_str());
}

// The error code a block fails its own checks with; nothing for a good block
// or one that carries no check.
std::optional<std::uint8_t> BlockFault(std::uint8_t subCode, const std::vector<std::uint8_t>& block) {
    // Each check keeps its size tests ahead of its word reads, so no word lies outside the block.
    const std::size_t size = block.size();
    bool good = true;
    std::uint8_t code = 0;
    switch (subCode) {
    case wp::kDriverInfo:
        code = CWriterFirmware::kBadDriverInfo;
        // The first word is the block's own length, and the last word sums every byte before it. A
        // 6-byte block needs word 0 equal to 6 and the word at 4 equal to the sum of bytes 0 to 3.
        good = size >= kDriverInfoMinBytes && WordAt(block, 0) == size &&
               WordAt(block, size - 2) == Sum(block, 0, size - 2);
        break;
    case wp::kDriverHeader:
        code = CWriterFirmware::kBadDriverHeader;
        // Two sums: the word at 32 covers bytes 0 to 31, and the word at 63 covers the marked part
        // from byte 34 to byte 62.
        good = size == wp::kDriverHeaderBytes && WordAt(block, 32) == Sum(block, 0, 32) &&
               block[34] == wp::kDriverHeaderMark && WordAt(block, 63) == Sum(block, 34, 63);
        break;
    case wp::kPinConfig:
        // The sum word is a complement here: the whole block sums to 0.
        code = CWriterFirmware::kBadPinConfig;
        // The result is taken mod 65536. A byte sum of 0x1234 over bytes 0 to 271 needs the word
        // 0xEDCC at 272, since 0x1234 + 0xEDCC = 0x10000.
        good = size == wp::kPinConfigBytes && WordAt(block, 0) == size &&
               std::uint16_t(Sum(block, 0, 272) + WordAt(block, 272)) == 0;
        break;
    case wp::kProgramSettings:
        code = CWriterFirmware::kBadProgramSettings;
        good = size == wp::kProgramSettingsBytes && WordAt(block, 0) == size && WordAt(block, 4) == Sum(block, 0, 4);
        break;
    case wp::kUserData:
        code = CWriterFirmware::kBadUserData;
        // User data carries no sum of its own; it is bad exactly when ReadUserData refuses it.
        good = ReadUserData(block).has_value();
        break;
    default:
        // Program data and any other sub code carry no check and count as good.
        break;
    }
    if (good)
        return std::nullopt;
    return code;
}

}  // namespace

// Status answers while the loader erases and while it checks an image.
constexpr int kLoaderBusyRounds = 2;

CWriterFirmware::CWriterFirmware(WriterConfig config)
    : m_config(std::move(config)), m_inLoader(m_config.loader), m_version(m_config.firmwareVersion) {}

bool CWriterFirmware::LoadMemory(std::string& error) {
    // The memory starts as zeros of the configured size, or of kDefaultMemorySize when none is
    // set.
    m_memory.assign(m_config.memorySize.value_or(kDefaultMemorySize), 0);
    if (m_config.memoryFile.empty())
        return true;
    std::ifstream in(m_config.memoryFile, std::ios::binary);
    if (in) {
        std::vector<char> content;
        // One byte past the limit is enough to know the file is too big.
        for (std::istreambuf_iterator<char> byte(in), end; byte != end && content.size() <= kMaxMemorySize; ++byte)
            content.push_back(*byte);
        // Without a configured size, the file sets it: a 3000-byte file gives a 3000-byte memory.
        // An empty file leaves the default size.
        if (!m_config.memorySize && !content.empty())
            m_memory.assign(std::min(content.size(), kMaxMemorySize), 0);
        // A configured size smaller than the file fails here. So does any file longer than
        // kMaxMemorySize, since up to kMaxMemorySize + 1 bytes were read.
        if (content.size() > m_memory.size()) {
            error = "the memory file " + m_config.memoryFile + " holds more than the chip's " +
                    std::to_string(m_memory.size()) + " bytes";
            return false;
        }
        std::copy(content.begin(), content.end(), m_memory.begin());
        return true;
    }
    // A file that cannot be opened for reading is created, holding the zeroed memory.
    std::ofstream out(m_config.memoryFile, std::ios::binary);
    out.write(reinterpret_cast<const char*>(m_memory.data()), std::streamsize(m_memory.size()));
    if (!out.flush()) {
        error = "cannot create the memory file " + m_config.memoryFile;
        return false;
    }
    return true;
}

// The direct model writes program data straight into its memory. Every other model downloads it
// first and burns it on a later command.
bool CWriterFirmware::ProgramsDirectly() const { return m_config.productId == wp::kDirectModel; }

bool CWriterFirmware::IsChipIdRead(const Transfer& transfer) const {
    // Only with a configured chip id. Accepts takes this read even where the chip-id address lies
    // past the memory's end.
    return m_config.chipId && transfer.command == wp::kRead && transfer.length == 2 &&
           transfer.address == m_config.chipIdAddress;
}

bool CWriterFirmware::Accepts(const Transfer& transfer) const {
    if (m_inLoader)
        return AcceptsInLoader(transfer);
    // Computed in 64 bits, so a large address plus length cannot wrap back inside the memory.
    const std::uint64_t end = std::uint64_t(transfer.address) + transfer.length;
    switch (transfer.command) {
    case wp::kRead:
        return transfer.subCode == wp::kProgramData && (IsChipIdRead(transfer) || end <= m_memory.size());
    case wp::kDirectWrite:
        if (transfer.subCode == wp::kProgramData)
            return !ProgramsDirectly() || end <= m_memory.size();
        return transfer.subCode == wp::kDriverInfo;
    case wp::kDownloadWrite:
        if (transfer.subCode == wp::kProgramData)
            return !ProgramsDirectly() && end <= m_memory.size();
        return IsDownloadBlock(transfer.subCode);
    default:
        return false;
    }
}

void CWriterFirmware::Command(const std::uint8_t* bytes, std::size_t length) {
    // Cleared on every packet, so a reply only ever answers the latest command.
    m_pending = Pending::Nothing;
    if ((length == std::size_t(wp::kPollBytes) || length == std::size_t(wp::kPacketBytes)) && bytes[0] == wp::kPoll) {
        m_pollCode = bytes[1];
        m_pending = m_pollCode == wp::kPollStatus ? Pending::Status : Pending::Poll;
        // Each status poll moves one step. A step marked afterWriting stays put until the burn
        // time has passed, and the previous status repeats meanwhile. Program does nothing for
        // steps without a programming action.
        if (m_pending == Pending::Status && !m_cycle.empty() && !StillWriting()) {
            m_status = m_cycle.front();
            m_cycle.pop_front();
            Program(m_status);
        }
        return;
    }
    // Anything else starts afresh: a command that is not taken leaves no transfer behind.
    m_transfer.reset();
    m_accepted = false;
    // A wrong-length packet leaves m_pending at Nothing, so its reply is all zeros.
    if (length != std::size_t(wp::kPacketBytes))
        return;
    switch (bytes[0]) {
    case wp::kInfo:
        m_pending = Pending::Info;
        break;
    case wp::kDirectWrite:
    case wp::kRead:
    case wp::kDownloadWrite:
    case lp::kBeginImage:
    case lp::kImageBlock:
        StartBlock(bytes);
        break;
    case lp::kEnterLoader:
        // The loader id must match the product's LoaderId. m_accepted survives the restart, so the
        // handshake poll still answers accepted.
        m_accepted = !m_inLoader && wire_bytes::ReadLE16(bytes + lp::kEnterLoaderIdAt) == LoaderId();
        if (m_accepted)
            RestartAfterReply(true);
        break;
    case lp::kFinishImage:
        m_accepted = m_inLoader && m_image.has_value();
        if (m_accepted)
            StartImageCheck();
        break;
    case wp::kStandaloneStart:
        m_accepted = !m_inLoader && !ProgramsDirectly();
        if (m_accepted) {
            const auto downloaded = m_blocks.find(wp::kProgramData);
            // The burn count is the whole program-data download, or 0 when none was kept.
            StartCycle(true, downloaded == m_blocks.end() ? 0 : downloaded->second.size());
        }
        break;
    default:
        break;
    }
}

void CWriterFirmware::StartBlock(const std::uint8_t* packet) {
    const wx::BlockCommand block = wx::ReadBlockCommand(packet);
    Transfer transfer;
    transfer.command = block.command;
    transfer.subCode = block.subCode;
    transfer.length = block.length;
    transfer.address = block.address;
    m_accepted = Accepts(transfer);
    if (!m_accepted)
        return;
    if (transfer.command == wp::kDirectWrite && transfer.subCode == wp::kProgramData && !ProgramsDirectly()) {
        // The burn packet: no data phase, the length says how much of the download to burn.
        StartCycle(false, transfer.length);
        transfer.length = 0;
        transfer.complete = true;
        m_transfer = std::move(transfer);
        return;
    }
    if (IsChipIdRead(transfer)) {
        // High byte first: a chip id of 0x1234 is sent as 0x12, 0x34.
        transfer.data = {std::uint8_t(*m_config.chipId >> 8), std::uint8_t(*m_config.chipId & 0xFF)};
    } else if (transfer.command == wp::kRead) {
        // The memory is copied when the command arrives, so a later write in the same exchange
        // does not change what is read. Accepts has already bounded the range.
        const auto from = m_memory.begin() + std::ptrdiff_t(transfer.address);
        transfer.data.assign(from, from + std::ptrdiff_t(transfer.length));
    }
    m_transfer = std::move(transfer);
    // A zero-length write has no data phase, so it is checked and kept here as an empty block.
    // Loader image blocks never reach this, since zero length is refused for them.
    if (m_transfer->command != wp::kRead && m_transfer->length == 0) {
        m_transfer->complete = true;
        CompleteWrite();
    }
}

bool CWriterFirmware::BurnErrorDue() const {
    // StartCycle counts the new cycle before asking, so the fault begins with the cycle whose
    // count reaches burnErrorFrom.
    return m_config.faults.burnError && m_cyclesStarted >= m_config.faults.burnErrorFrom;
}

void CWriterFirmware::StartCycle(bool standalone, std::size_t burnBytes) {
    m_cycle.clear();
    ++m_cyclesStarted;
    m_writingEnds = std::chrono::steady_clock::now() + m_config.burnTime;
    // Write progress rises in equal parts. For 1000 bytes and 4 busy rounds the steps show 0, 250,
    // 500 and 750. With 0 rounds the loop is skipped and nothing is divided.
    const std::uint32_t busy = std::uint32_t(m_config.faults.busyRounds);
    const auto progress = std::uint32_t(burnBytes);
    if (standalone)
        m_cycle.push_back({wp::kStatusBusy, wp::kStepStandalone});
    for (std::uint32_t round = 0; round < busy; ++round)
        m_cycle.push_back({wp::kStatusBusy, wp::kStepWriteIc, progress * round / busy});
    // The index of the first step after the write rounds. StillWriting holds that step back until
    // m_writingEnds.
    const std::size_t afterWriting = m_cycle.size();
    if (standalone) {
        m_cycle.push_back({wp::kStatusBusy, wp::kStepLdoCalibration, progress});
        m_cycle.push_back({wp::kStatusBusy, wp::kStepRcCalibration, progress});
    }
    // The writer finds its prepared data unusable before it touches the chip.
    if (!m_badBlocks.empty())
        m_cycle.push_back({m_badBlocks.begin()->second, wp::kStepWriteIc});
    else if (BurnErrorDue())
        m_cycle.push_back({*m_config.faults.burnError, wp::kStepWriteIc});
    else
        m_cycle.push_back({wp::kStatusIdle, wp::kStepWriteIc, progress,
                           standalone ? Programming::StandaloneChip : Programming::Burn, burnBytes});
    // When there are neither write rounds nor calibration steps, this marks the final step itself.
    m_cycle[afterWriting].afterWriting = true;
}

bool CWriterFirmware::StillWriting() const {
    // Only called with a non-empty cycle: Command checks that first.
    return m_cycle.front().afterWriting && std::chrono::steady_clock::now() < m_writingEnds;
}

void CWriterFirmware::Program(const Step& step) {
    if (step.programming == Programming::Nothing)
        return;
    if (step.programming == Programming::NewFirmware) {
        // The new version is read from the image, and the restart back into normal firmware waits
        // until after this reply.
        m_version = wire_bytes::ReadLE16(&m_image->bytes[lp::kImageVersionAt]);
        RestartAfterReply(false);
        return;
    }
    const bool standalone = step.programming == Programming::StandaloneChip;
    // With a chips folder, each standalone run programs a fresh, zeroed chip and saves it as the
    // next chip file. Without one, the same memory is programmed over.
    const bool newChip = standalone && !m_config.chipsFolder.empty();
    if (newChip)
        std::fill(m_memory.begin(), m_memory.end(), 0);
    Burn(step.burnBytes);
    if (standalone && UserDataWanted())
        ApplyUserData();
    // The memory file is saved after every programming step, standalone or not.
    SaveMemory();
    if (newChip)
        SaveChip();
}

void CWriterFirmware::Burn(std::size_t bytes) {
    const auto downloaded = m_blocks.find(wp::kProgramData);
    if (downloaded == m_blocks.end())
        return;
    // The room is counted from the download address and is 0 when that address lies past the end.
    // For a 4096-byte memory, address 4000 and 200 bytes downloaded, 96 bytes are burned.
    const std::size_t room = m_memory.size() - std::min<std::size_t>(m_programAddress, m_memory.size());
    const std::size_t count = std::min({bytes, downloaded->second.size(), room});
    std::copy_n(downloaded->second.begin(), count, m_memory.begin() + std::ptrdiff_t(m_programAddress));
}

bool CWriterFirmware::UserDataWanted() const {
    const auto settings = m_blocks.find(wp::kProgramSettings);
    // The settings block passed its size check before it was kept, so its flags byte exists.
    return !m_userData.empty() && settings != m_blocks.end() &&
           (settings->second[kSettingsFlagsAt] & kUserDataFlag) != 0;
}

void CWriterFirmware::ApplyUserData() {
    for (UserDataItem& item : m_userData) {
        PutValue(item, m_memory);
        // Each item steps on after it is written, so the next chip gets the next value. The values
        // persist until new user data arrives or a restart clears them.
        item.value = udw::ValueAfter(item.value, item.step, item.bits);
    }
}

std::vector<std::uint8_t> CWriterFirmware::Reply() const {
    // Replies have a fixed length, and unused bytes stay zero.
    std::vector<std::uint8_t> reply(wp::kReplyBytes, 0);
    switch (m_pending) {
    case Pending::Nothing:
        break;
    case Pending::Info:
        reply[0] = wp::kInfo;
        wire_bytes::PutLE16(&reply[wp::kInfoVersionAt], m_version);
        wire_bytes::PutLE16(&reply[wp::kInfoIdentityAt],
                            m_inLoader ? lp::kLoaderIdentity : wp::kNormalFirmwareIdentity);
        break;
    case Pending::Status:
        reply[0] = m_status.code;
        reply[1] = m_status.commandId;
        wire_bytes::PutLE24(&reply[wp::kStatusProgressAt], m_status.progress);
        break;
    case Pending::Poll:
        // An echoed poll code means not ready. With echoPolls set, even handshake and result polls
        // answer this way.
        if (m_config.faults.echoPolls || (m_pollCode != wp::kPollHandshake && m_pollCode != wp::kPollTransferResult)) {
            reply[0] = m_pollCode;  // not ready
        } else if (m_pollCode == wp::kPollHandshake) {
            reply[0] = m_accepted ? wp::kAccepted : kRefused;
        } else if (!m_transfer) {
            reply[0] = kRefused;
        } else if (!m_transfer->complete) {
            reply[0] = m_pollCode;  // the data phase is still running
        } else {
            const std::uint16_t sum = wire_bytes::ByteSum16(m_transfer->data.data(), m_transfer->data.size());
            // The sum covers the transfer's data: what was received for a write, or what was sent
            // for a read. The badSum fault adds one to it.
            wx::PutTransferResult(reply.data(), {m_transfer->fault.value_or(wp::kTransferComplete),
                                                 std::uint16_t(sum + (m_config.faults.badSum ? 1u : 0u))});
        }
        break;
    }
    return reply;
}

CWriterFirmware::DataResult CWriterFirmware::Write(const std::uint8_t* data, std::size_t length) {
    // Pieces are at most kPieceBytes and never run past the declared length. A write that is
    // already complete refuses further data.
    if (!m_transfer || m_transfer->command == wp::kRead || m_transfer->complete || length == 0 ||
        length > std::size_t(wp::kPieceBytes) || m_transfer->data.size() + length > m_transfer->length)
        return DataResult::Refused;
    if (m_config.faults.exitMidTransfer)
        return DataResult::Unplugged;
    // An image block is present whenever an image transfer was accepted. The unplug comes once a
    // piece reaches half the image: for a 1000-byte image, a 32-byte piece at address 480 gives
    // (480 + 32) * 2 = 1024 >= 1000.
    if (m_config.faults.unplugMidUpdate && m_transfer->command == lp::kImageBlock &&
        (m_transfer->address + m_transfer->data.size() + length) * 2 >= m_image->bytes.size()) {
        // Back from the unplug in the loader, with nothing of the image kept.
        Restart(true);
        return DataResult::Restarted;
    }
    m_transfer->data.insert(m_transfer->data.end(), data, data + length);
    if (m_transfer->data.size() == m_transfer->length) {
        m_transfer->complete = true;
        CompleteWrite();
    }
    return DataResult::Taken;
}

CWriterFirmware::DataResult CWriterFirmware::Read(std::size_t length, std::vector<std::uint8_t>& data) {
    // A read hands over the whole transfer in one piece, and only once.
    if (!m_transfer || m_transfer->command != wp::kRead || m_transfer->complete || length != m_transfer->length)
        return DataResult::Refused;
    if (m_config.faults.exitMidTransfer)
        return DataResult::Unplugged;
    m_transfer->complete = true;
    data = m_transfer->data;
    return DataResult::Taken;
}

void CWriterFirmware::CompleteWrite() {
    Transfer& transfer = *m_transfer;
    if (transfer.command == lp::kBeginImage) {
        BeginImage(transfer);
        return;
    }
    if (transfer.command == lp::kImageBlock) {
        // AcceptsInLoader has kept address + length within the image.
        std::copy(transfer.data.begin(), transfer.data.end(),
                  m_image->bytes.begin() + std::ptrdiff_t(transfer.address));
        // Blocks may not start past received, so received is the length of the image prefix filled
        // without gaps.
        m_image->received = std::max(m_image->received, transfer.address + std::uint32_t(transfer.length));
        return;
    }
    if (transfer.command == wp::kDirectWrite && transfer.subCode == wp::kProgramData) {
        // Reached only on the direct model: the burn packet of the other models returns in
        // StartBlock before any data phase.
        std::copy(transfer.data.begin(), transfer.data.end(), m_memory.begin() + std::ptrdiff_t(transfer.address));
        SaveMemory();
        return;
    }
    // Only downloading models check their blocks; the direct model keeps them as sent.
    if (!ProgramsDirectly()) {
        transfer.fault = BlockFault(transfer.subCode, transfer.data);
        if (transfer.fault) {
            RefuseBlock(transfer.subCode, *transfer.fault);
            return;
        }
        if (transfer.subCode == wp::kProgramData)
            m_programAddress = transfer.address;
        if (transfer.subCode == wp::kUserData)
            m_userData = *ReadUserData(transfer.data);
        // A good block clears its sub code's earlier fault. The status then shows the next
        // remaining fault, or a default Step when none is left.
        if (m_badBlocks.erase(transfer.subCode) > 0)
            m_status = m_badBlocks.empty() ? Step{} : Step{m_badBlocks.begin()->second};
    }
    KeepBlock(transfer.subCode, transfer.data);
}

void CWriterFirmware::KeepBlock(std::uint8_t subCode, const std::vector<std::uint8_t>& data) {
    // A new block replaces the one kept earlier under the same sub code, in memory and in the
    // folder.
    m_blocks[subCode] = data;
    if (m_config.blocksFolder.empty())
        return;
    std::ofstream out(BlockFilePath(subCode), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

void CWriterFirmware::RefuseBlock(std::uint8_t subCode, std::uint8_t code) {
    m_blocks.erase(subCode);
    m_badBlocks[subCode] = code;
    // The status poll shows the fault at once, and the next burn cycle ends with it unless a good
    // block replaces this one.
    m_status = {code};
    // The folder shows what the writer holds: an earlier good block is gone.
    if (!m_config.blocksFolder.empty())
        std::remove(BlockFilePath(subCode).c_str());
}

std::string CWriterFirmware::BlockFilePath(std::uint8_t subCode) const {
    return m_config.blocksFolder + "/block-" + platform::HexDigits(subCode, 2) + ".bin";
}

std::string CWriterFirmware::ChipFilePath(unsigned number) const {
    char name[24];
    // At least four digits: 7 gives chip-0007.bin and 12345 gives chip-12345.bin, which ChipNumber
    // still reads back.
    std::snprintf(name, sizeof name, "chip-%04u.bin", number);
    return m_config.chipsFolder + "/" + name;
}

void CWriterFirmware::SaveMemory() const {
    if (!m_config.memoryFile.empty())
        SaveThroughTemporary(m_config.memoryFile, m_memory);
}

void CWriterFirmware::SaveChip() {
    // The folder is scanned only once; after that the number counts up in memory. A folder holding
    // chip-0003.bin gets chip-0004.bin next.
    if (!m_lastChip)
        m_lastChip = HighestChipNumber(m_config.chipsFolder);
    ++*m_lastChip;
    SaveThroughTemporary(ChipFilePath(*m_lastChip), m_memory);
}

// --- The loader ---

std::uint16_t CWriterFirmware::LoaderId() const {
    const bool writerModel = m_config.productId == wp::kDirectModel || m_config.productId == wp::kDownloadModel;
    return writerModel ? lp::kWriterLoaderId : lp::kAdapterLoaderId;
}

// Whatever was under way ends with the connections, and what was
// downloaded is gone with the writer's memory; the chip stays as it is.
void CWriterFirmware::Restart(bool inLoader) {
    // The memory, version, cycle count, last chip number and program address are kept. Burn stays
    // idle anyway until program data is downloaded again.
    m_inLoader = inLoader;
    m_transfer.reset();
    m_image.reset();
    m_cycle.clear();
    m_status = {};
    m_blocks.clear();
    m_badBlocks.clear();
    m_userData.clear();
}

bool CWriterFirmware::AcceptsInLoader(const Transfer& transfer) const {
    switch (transfer.command) {
    case lp::kBeginImage:
        // An image block must follow a begun image, hold 1 to kImageBlockBytes, start at or before
        // received so no gap is left, and end inside the image.
        return transfer.length == lp::kDescriptorBytes;
    case lp::kImageBlock:
        return m_image && transfer.length > 0 && transfer.length <= std::size_t(lp::kImageBlockBytes) &&
               transfer.address <= m_image->received &&
               std::uint64_t(transfer.address) + transfer.length <= m_image->bytes.size();
    default:
        return false;
    }
}

// The host gets the answer to what it asked, then the connections end.
void CWriterFirmware::RestartAfterReply(bool inLoader) {
    Restart(inLoader);
    // The reset happens now; m_restartDue asks for the connections to end after this packet's
    // reply.
    m_restartDue = true;
}

void CWriterFirmware::BeginImage(Transfer& transfer) {
    const std::uint8_t* descriptor = transfer.data.data();
    const std::uint32_t length = wire_bytes::ReadLE32(descriptor + lp::kDescriptorLengthAt);
    // The descriptor must name the application base and a length from 1 to kMaxImageBytes.
    // Otherwise the transfer result carries kBadDescriptor and no image is begun.
    if (wire_bytes::ReadLE32(descriptor + lp::kDescriptorBaseAt) != lp::kApplicationBase || length == 0 ||
        length > lp::kMaxImageBytes) {
        transfer.fault = lp::kBadDescriptor;
        return;
    }
    m_image =
        LoaderImage{wire_bytes::ReadLE32(descriptor + lp::kDescriptorSumAt), std::vector<std::uint8_t>(length, 0xFF)};
    m_version = 0;
    // kLoaderBusyRounds busy answers, then idle.
    m_cycle.assign(kLoaderBusyRounds, Step{wp::kStatusBusy});
    m_cycle.push_back(Step{wp::kStatusIdle});
}

void CWriterFirmware::StartImageCheck() {
    // The outcome is decided now but shown only after the busy rounds. A good image installs when
    // its idle step is polled.
    m_cycle.assign(kLoaderBusyRounds, Step{wp::kStatusBusy});
    if (const auto fault = ImageFault())
        m_cycle.push_back(Step{*fault});
    else
        m_cycle.push_back(Step{wp::kStatusIdle, 0, 0, Programming::NewFirmware});
}

std::optional<std::uint8_t> CWriterFirmware::ImageFault() const {
    const std::vector<std::uint8_t>& bytes = m_image->bytes;
    // The checks run in order: completeness, then the sum or the rejectImage fault, then the
    // header's size, magic and loader id. The first failure decides the code.
    if (m_image->received < bytes.size())
        return lp::kIncompleteImage;
    if (m_config.faults.rejectImage || lp::ImageSum(bytes.data(), std::uint32_t(bytes.size())) != m_image->sum)
        return lp::kBadImageSum;
    if (bytes.size() < std::size_t(lp::kImageHeaderBytes) ||
        !std::equal(std::begin(lp::kImageMagic), std::end(lp::kImageMagic), bytes.begin()) ||
        wire_bytes::ReadLE16(&bytes[lp::kImageLoaderIdAt]) != LoaderId())
        return lp::kForeignImage;
    return std::nullopt;
}
