#pragma once
// Intel HEX, the text form of the firmware files: lines ":LLAAAATT<data>CC",
// every field hexadecimal, CC making the line's bytes sum to 0 modulo 256.
// Read takes data (00), end-of-file (01), extended segment (02) and extended
// linear (04) address records, and start address records (03, 05), which
// say nothing about the image and are skipped. Anything else about a file is
// refused with the line it is on: a firmware image that is even slightly
// wrong must never reach a device.
//
// Pure C++ without Qt: the updater libraries, the sample generator and the
// fuzz target use it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace intel_hex {

// Bytes from `base` on; what the file leaves out between its data is 0xFF,
// as erased flash reads.
struct Image {
    std::uint32_t base = 0;
    std::vector<std::uint8_t> bytes;
};

// False with an English message when the text is not one whole, consistent
// file: a bad character or line checksum, a count that does not match, an
// unknown record, data running past the end of its 64 KB range, two records
// for one address, no data, no end-of-file record, or data after it. An
// image spanning more than `maxBytes` is refused before it is built.
bool Read(std::string_view text, std::size_t maxBytes, Image& image, std::string& error);

enum class Addressing { Linear, Segment };

// The image as a file: 16 data bytes a line, an address record wherever a
// 64 KB range begins. Segment addressing reaches the first megabyte only.
std::string Write(const Image& image, Addressing addressing);

}  // namespace intel_hex
