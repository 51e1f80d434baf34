#ifndef FORMULON_CRC16_H
#define FORMULON_CRC16_H

#include <cstddef>
#include <cstdint>

namespace formulon {

// The chips' 16-bit CRC: polynomial 0x8005, register preset to 0xFFFF, data
// bits fed from the least significant, no final XOR.
uint16_t Crc16(const unsigned char* bytes, std::size_t length);

}  // namespace formulon

#endif
