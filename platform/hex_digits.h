#pragma once
// Upper-case hexadecimal, as our panes, logs, file names and files write
// numbers. Header only and without Qt, so that the peer libraries and the
// emulators write their numbers as the program does.

#include <cstdint>
#include <string>

namespace platform {

// `value` in upper-case hexadecimal digits, zero-padded to `width`; a number
// with more digits is never cut.
inline std::string HexDigits(std::uint64_t value, int width = 0) {
    std::string digits;
    do {
        digits.insert(digits.begin(), "0123456789ABCDEF"[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    if (int(digits.size()) < width)
        digits.insert(0, std::size_t(width) - digits.size(), '0');
    return digits;
}

}  // namespace platform
