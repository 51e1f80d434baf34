#include "emulators/writer/writer_firmware.h"

#include "writer/wire_bytes.h"
#include "writer/writer_protocol.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace wp = writer_protocol;

namespace {

bool IsDownloadBlock(std::uint8_t subCode) {
    return subCode == wp::kProgramSettings || subCode == wp::kUserData || subCode == wp::kDriverHeader ||
           subCode == wp::kPinConfig || subCode == wp::kDriverInfo;
}

// A driver information block holds at least its length word and its sum.
constexpr std::size_t kDriverInfoMinBytes = 4;

std::uint16_t Sum(const std::vector<std::uint8_t>& block, std::size_t from, std::size_t to) {
    return wire_bytes::ByteSum16(block.data() + from, to - from);
}

std::uint16_t WordAt(const std::vector<std::uint8_t>& block, std::size_t at) {
    return wire_bytes::ReadLE16(block.data() + at);
}

// The error code a block fails its own checks with; nothing for a good block
// or one that carries no check.
std::optional<std::uint8_t> BlockFault(std::uint8_t subCode, const std::vector<std::uint8_t>& block) {
    const std::size_t size = block.size();
    bool good = true;
    std::uint8_t code = 0;
    switch (subCode) {
    case wp::kDriverInfo:
        code = CWriterFirmware::kBadDriverInfo;
        good = size >= kDriverInfoMinBytes && WordAt(block, 0) == size &&
               WordAt(block, size - 2) == Sum(block, 0, size - 2);
        break;
    case wp::kDriverHeader:
        code = CWriterFirmware::kBadDriverHeader;
        good = size == wp::kDriverHeaderBytes && WordAt(block, 32) == Sum(block, 0, 32) &&
               block[34] == wp::kDriverHeaderMark && WordAt(block, 63) == Sum(block, 34, 63);
        break;
    case wp::kPinConfig:
        // The sum word is a complement here: the whole block sums to 0.
        code = CWriterFirmware::kBadPinConfig;
        good = size == wp::kPinConfigBytes && WordAt(block, 0) == size &&
               std::uint16_t(Sum(block, 0, 272) + WordAt(block, 272)) == 0;
        break;
    case wp::kProgramSettings:
        code = CWriterFirmware::kBadProgramSettings;
        good = size == wp::kProgramSettingsBytes && WordAt(block, 0) == size && WordAt(block, 4) == Sum(block, 0, 4);
        break;
    default:
        break;
    }
    if (good)
        return std::nullopt;
    return code;
}

}  // namespace

CWriterFirmware::CWriterFirmware(WriterConfig config) : m_config(std::move(config)) {}

bool CWriterFirmware::LoadMemory(std::string& error) {
    m_memory.assign(m_config.memorySize.value_or(kDefaultMemorySize), 0);
    if (m_config.memoryFile.empty())
        return true;
    std::ifstream in(m_config.memoryFile, std::ios::binary);
    if (in) {
        std::vector<char> content;
        // One byte past the limit is enough to know the file is too big.
        for (std::istreambuf_iterator<char> byte(in), end; byte != end && content.size() <= kMaxMemorySize; ++byte)
            content.push_back(*byte);
        if (!m_config.memorySize && !content.empty())
            m_memory.assign(std::min(content.size(), kMaxMemorySize), 0);
        if (content.size() > m_memory.size()) {
            error = "the memory file " + m_config.memoryFile + " holds more than the chip's " +
                    std::to_string(m_memory.size()) + " bytes";
            return false;
        }
        std::copy(content.begin(), content.end(), m_memory.begin());
        return true;
    }
    std::ofstream out(m_config.memoryFile, std::ios::binary);
    out.write(reinterpret_cast<const char*>(m_memory.data()), std::streamsize(m_memory.size()));
    if (!out.flush()) {
        error = "cannot create the memory file " + m_config.memoryFile;
        return false;
    }
    return true;
}

bool CWriterFirmware::ProgramsDirectly() const { return m_config.productId == wp::kDirectModel; }

bool CWriterFirmware::IsChipIdRead(const Transfer& transfer) const {
    return m_config.chipId && transfer.command == wp::kRead && transfer.length == 2 &&
           transfer.address == m_config.chipIdAddress;
}

bool CWriterFirmware::Accepts(const Transfer& transfer) const {
    if (m_config.loader)
        return false;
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
    m_pending = Pending::Nothing;
    if ((length == std::size_t(wp::kPollBytes) || length == std::size_t(wp::kPacketBytes)) && bytes[0] == wp::kPoll) {
        m_pollCode = bytes[1];
        m_pending = m_pollCode == wp::kPollStatus ? Pending::Status : Pending::Poll;
        if (m_pending == Pending::Status && !m_cycle.empty()) {
            m_status = m_cycle.front();
            m_cycle.pop_front();
            if (m_status.burnBytes > 0)
                Burn(m_status.burnBytes);
        }
        return;
    }
    // Anything else starts afresh: a command that is not taken leaves no transfer behind.
    m_transfer.reset();
    m_accepted = false;
    if (length != std::size_t(wp::kPacketBytes))
        return;
    switch (bytes[0]) {
    case wp::kInfo:
        m_pending = Pending::Info;
        break;
    case wp::kDirectWrite:
    case wp::kRead:
    case wp::kDownloadWrite:
        StartBlock(bytes);
        break;
    case wp::kStandaloneStart:
        m_accepted = !m_config.loader && !ProgramsDirectly();
        if (m_accepted) {
            const auto downloaded = m_blocks.find(wp::kProgramData);
            StartCycle(true, downloaded == m_blocks.end() ? 0 : downloaded->second.size());
        }
        break;
    default:
        break;
    }
}

void CWriterFirmware::StartBlock(const std::uint8_t* packet) {
    Transfer transfer;
    transfer.command = packet[0];
    transfer.subCode = packet[1];
    transfer.length = wire_bytes::ReadLE16(packet + 2);
    transfer.address = wire_bytes::ReadLE32(packet + 4);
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
        transfer.data = {std::uint8_t(*m_config.chipId >> 8), std::uint8_t(*m_config.chipId & 0xFF)};
    } else if (transfer.command == wp::kRead) {
        const auto from = m_memory.begin() + std::ptrdiff_t(transfer.address);
        transfer.data.assign(from, from + std::ptrdiff_t(transfer.length));
    }
    m_transfer = std::move(transfer);
    if (m_transfer->command != wp::kRead && m_transfer->length == 0) {
        m_transfer->complete = true;
        CompleteWrite();
    }
}

void CWriterFirmware::StartCycle(bool standalone, std::size_t burnBytes) {
    m_cycle.clear();
    const std::uint32_t busy = std::uint32_t(m_config.faults.busyRounds);
    if (standalone)
        m_cycle.push_back({wp::kStatusBusy, wp::kStepStandalone, 0, 0});
    for (std::uint32_t round = 0; round < busy; ++round)
        m_cycle.push_back({wp::kStatusBusy, wp::kStepWriteIc, std::uint32_t(burnBytes) * round / busy, 0});
    if (standalone) {
        m_cycle.push_back({wp::kStatusBusy, wp::kStepLdoCalibration, std::uint32_t(burnBytes), 0});
        m_cycle.push_back({wp::kStatusBusy, wp::kStepRcCalibration, std::uint32_t(burnBytes), 0});
    }
    // The writer finds its prepared data unusable before it touches the chip.
    if (!m_badBlocks.empty())
        m_cycle.push_back({m_badBlocks.begin()->second, wp::kStepWriteIc, 0, 0});
    else if (m_config.faults.burnError)
        m_cycle.push_back({*m_config.faults.burnError, wp::kStepWriteIc, 0, 0});
    else
        m_cycle.push_back({wp::kStatusIdle, wp::kStepWriteIc, std::uint32_t(burnBytes), burnBytes});
}

void CWriterFirmware::Burn(std::size_t bytes) {
    const auto downloaded = m_blocks.find(wp::kProgramData);
    if (downloaded == m_blocks.end())
        return;
    const std::size_t room = m_memory.size() - std::min<std::size_t>(m_programAddress, m_memory.size());
    const std::size_t count = std::min({bytes, downloaded->second.size(), room});
    std::copy_n(downloaded->second.begin(), count, m_memory.begin() + std::ptrdiff_t(m_programAddress));
    SaveMemory();
}

std::vector<std::uint8_t> CWriterFirmware::Reply() const {
    std::vector<std::uint8_t> reply(wp::kReplyBytes, 0);
    switch (m_pending) {
    case Pending::Nothing:
        break;
    case Pending::Info:
        reply[0] = wp::kInfo;
        wire_bytes::PutLE16(&reply[wp::kInfoVersionAt], m_config.firmwareVersion);
        wire_bytes::PutLE16(&reply[wp::kInfoIdentityAt],
                            m_config.loader ? kLoaderIdentity : wp::kNormalFirmwareIdentity);
        break;
    case Pending::Status:
        reply[0] = m_status.code;
        reply[1] = m_status.commandId;
        wire_bytes::PutLE24(&reply[wp::kStatusProgressAt], m_status.progress);
        break;
    case Pending::Poll:
        if (m_config.faults.echoPolls || (m_pollCode != wp::kPollHandshake && m_pollCode != wp::kPollTransferResult)) {
            reply[0] = m_pollCode;  // not ready
        } else if (m_pollCode == wp::kPollHandshake) {
            reply[0] = m_accepted ? wp::kAccepted : kRefused;
        } else if (!m_transfer) {
            reply[0] = kRefused;
        } else if (!m_transfer->complete) {
            reply[0] = m_pollCode;  // the data phase is still running
        } else {
            reply[0] = m_transfer->fault.value_or(wp::kTransferComplete);
            wire_bytes::PutLE16(&reply[1], wire_bytes::ByteSum16(m_transfer->data.data(), m_transfer->data.size()) +
                                               (m_config.faults.badSum ? 1u : 0u));
        }
        break;
    }
    return reply;
}

CWriterFirmware::DataResult CWriterFirmware::Write(const std::uint8_t* data, std::size_t length) {
    if (!m_transfer || m_transfer->command == wp::kRead || m_transfer->complete || length == 0 ||
        length > std::size_t(wp::kPieceBytes) || m_transfer->data.size() + length > m_transfer->length)
        return DataResult::Refused;
    if (m_config.faults.exitMidTransfer)
        return DataResult::Unplugged;
    m_transfer->data.insert(m_transfer->data.end(), data, data + length);
    if (m_transfer->data.size() == m_transfer->length) {
        m_transfer->complete = true;
        CompleteWrite();
    }
    return DataResult::Taken;
}

CWriterFirmware::DataResult CWriterFirmware::Read(std::size_t length, std::vector<std::uint8_t>& data) {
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
    if (transfer.command == wp::kDirectWrite && transfer.subCode == wp::kProgramData) {
        std::copy(transfer.data.begin(), transfer.data.end(), m_memory.begin() + std::ptrdiff_t(transfer.address));
        SaveMemory();
        return;
    }
    if (!ProgramsDirectly()) {
        transfer.fault = BlockFault(transfer.subCode, transfer.data);
        if (transfer.fault) {
            RefuseBlock(transfer.subCode, *transfer.fault);
            return;
        }
        if (transfer.subCode == wp::kProgramData)
            m_programAddress = transfer.address;
        if (m_badBlocks.erase(transfer.subCode) > 0)
            m_status = m_badBlocks.empty() ? Step{} : Step{m_badBlocks.begin()->second, 0, 0, 0};
    }
    KeepBlock(transfer.subCode, transfer.data);
}

void CWriterFirmware::KeepBlock(std::uint8_t subCode, const std::vector<std::uint8_t>& data) {
    m_blocks[subCode] = data;
    if (m_config.blocksFolder.empty())
        return;
    std::ofstream out(BlockFilePath(subCode), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

void CWriterFirmware::RefuseBlock(std::uint8_t subCode, std::uint8_t code) {
    m_blocks.erase(subCode);
    m_badBlocks[subCode] = code;
    m_status = {code, 0, 0, 0};
    // The folder shows what the writer holds: an earlier good block is gone.
    if (!m_config.blocksFolder.empty())
        std::remove(BlockFilePath(subCode).c_str());
}

std::string CWriterFirmware::BlockFilePath(std::uint8_t subCode) const {
    char name[16];
    std::snprintf(name, sizeof name, "block-%02X.bin", unsigned(subCode));
    return m_config.blocksFolder + "/" + name;
}

void CWriterFirmware::SaveMemory() const {
    if (m_config.memoryFile.empty())
        return;
    // Beside the file and renamed over it, so an emulator stopped mid-save
    // never leaves a half-written chip behind.
    const std::string temporary = m_config.memoryFile + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(m_memory.data()), std::streamsize(m_memory.size()));
        if (!out.flush())
            return;
    }
    std::rename(temporary.c_str(), m_config.memoryFile.c_str());
}
