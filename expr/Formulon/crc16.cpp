/*
 * Computes the chips' CRC bit by bit, shifting the register left and XORing the polynomial
 * whenever the incoming data bit differs from the top bit shifted out.
 */
#include "crc16.h"

namespace formulon {

uint16_t Crc16(const unsigned char* bytes, std::size_t length) {
  unsigned r = 0xFFFF;
  for (std::size_t i = 0; i < length; ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      const unsigned d = (bytes[i] >> bit) & 1u;
      const unsigned t = (r >> 15) & 1u;
      r = (r << 1) & 0xFFFFu;
      if (d != t) r ^= 0x8005u;
    }
  }
  return static_cast<uint16_t>(r);
}

}  // namespace formulon
