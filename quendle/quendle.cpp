// The burn-data library. The C interface carries no handle, so the prepared
// device and the block last output live in one process-wide state; a device
// is held as the CRC register after its key, which is all a block needs.

// The header is the agreed interface and carries no export marks of its own.
#pragma GCC visibility push(default)
#include "quendle/quendle.h"
#pragma GCC visibility pop

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

constexpr std::size_t kBlockLength = 8;
constexpr std::size_t kCheckedLength = 4;  // bytes of the block under the check
constexpr unsigned char kFormatVersion = 1;
constexpr unsigned char kUserDataBit = 0x10;

struct State {
    bool prepared = false;
    std::uint32_t keyRegister = 0;
    std::array<unsigned char, kBlockLength> block{};
};

State g_state;

std::uint32_t UpdateCrc(std::uint32_t crc, unsigned char byte) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit)
        crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    return crc;
}

unsigned char FoldCase(unsigned char byte) { return byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte; }

std::uint32_t KeyRegister(const char* deviceName) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char* c = deviceName; *c != '\0' && *c != '_'; ++c)
        crc = UpdateCrc(crc, FoldCase(static_cast<unsigned char>(*c)));
    return crc;
}

std::uint32_t DeviceCheck(const unsigned char* block) {
    std::uint32_t crc = g_state.keyRegister;
    for (std::size_t i = 0; i < kCheckedLength; ++i)
        crc = UpdateCrc(crc, block[i]);
    return ~crc;
}

unsigned LoadLe16(const unsigned char* bytes) { return bytes[0] | unsigned{bytes[1]} << 8; }

std::uint32_t LoadLe32(const unsigned char* bytes) {
    return bytes[0] | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
}

void StoreLe32(unsigned char* bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

extern "C" {

int CreateSmartBurn(const char* deviceName) {
    // A failed call must not leave an earlier device prepared, or a caller
    // that ignores the failure would output a block for the wrong chip.
    g_state = State{};
    if (!deviceName || deviceName[0] == '\0' || deviceName[0] == '_')
        return 0;
    g_state.keyRegister = KeyRegister(deviceName);
    g_state.prepared = true;
    return 1;
}

int OutputSmartBurnData(unsigned char flags, unsigned char** block, int* length) {
    if (!g_state.prepared || !block || !length)
        return 0;
    unsigned char* out = g_state.block.data();
    out[0] = kBlockLength & 0xFF;
    out[1] = kBlockLength >> 8;
    out[2] = flags & ~kUserDataBit;
    out[3] = kFormatVersion;
    StoreLe32(out + kCheckedLength, DeviceCheck(out));
    *block = out;
    *length = static_cast<int>(kBlockLength);
    return 1;
}

int ParseSmartBurnData(unsigned char* flags, const unsigned char* block) {
    if (!g_state.prepared || !flags || !block)
        return 0;
    // The caller knows nothing of the block's size: only a length word of
    // exactly ours makes the rest safe to read.
    if (LoadLe16(block) != kBlockLength)
        return 0;
    if (block[3] != kFormatVersion || (block[2] & kUserDataBit) != 0)
        return 0;
    if (LoadLe32(block + kCheckedLength) != DeviceCheck(block))
        return 0;
    *flags = block[2];
    return 1;
}

void DestroySmartBurn(void) { g_state = State{}; }

}  // extern "C"
