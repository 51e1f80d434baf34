/*
 * Parses Intel HEX text into one contiguous Image and writes an Image back out as Intel HEX. Read
 * splits the text into trimmed lines and passes each non-empty one to a Reader. The Reader checks
 * each record's framing and checksum, keeps the current 64 KB range base from address records, and
 * stores data pieces in a map keyed by absolute address, refusing overlaps and over-wide spans.
 * Finish then lays the pieces into one 0xFF-filled buffer. Write walks the image in records of up
 * to 16 bytes, emits an address record whenever the 64 KB range changes, and ends with an
 * end-of-file record.
 */
#include "fwlibs/intel_hex.h"

#include "platform/hex_digits.h"

#include <algorithm>
#include <map>
#include <optional>

namespace intel_hex {
namespace {

enum RecordType : std::uint8_t {
    kData = 0x00,
    kEndOfFile = 0x01,
    kSegmentAddress = 0x02,
    kSegmentStart = 0x03,
    kLinearAddress = 0x04,
    kLinearStart = 0x05,
};

// Count, two address bytes, type and checksum.
constexpr std::size_t kFrameBytes = 5;
// Size of the range a record's 16-bit offset can reach; a data record may not cross its end.
constexpr std::uint32_t kRangeBytes = 0x10000;
constexpr std::size_t kBytesPerLine = 16;

std::string Hex2(unsigned value) { return platform::HexDigits(value & 0xFF, 2); }

std::string Hex8(std::uint64_t value) { return platform::HexDigits(value, 8); }

// Value of one hexadecimal digit in either case, or -1 for any other character so callers can
// reject the line.
int Digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The line's bytes after the colon; nothing when a character is no hex digit.
std::optional<std::vector<std::uint8_t>> LineBytes(std::string_view digits) {
    // An odd count of digits cannot form whole bytes, so it fails before any decoding.
    if (digits.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const int high = Digit(digits[i]), low = Digit(digits[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(std::uint8_t(high << 4 | low));
    }
    return bytes;
}

std::string_view Trimmed(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    return line;
}

// What one file holds so far: its data by address, and where the next data goes.
class Reader {
public:
    explicit Reader(std::size_t maxBytes) : m_maxBytes(maxBytes) {}

    bool Line(std::size_t number, std::string_view line, std::string& error) {
        const std::string where = "line " + std::to_string(number) + ": ";
        if (m_ended)
            return Fail(error, where + "text after the end-of-file record");
        // Read skips empty lines, so front() always has a character here.
        if (line.front() != ':')
            return Fail(error, where + "a record starts with ':'");
        const auto bytes = LineBytes(line.substr(1));
        if (!bytes)
            return Fail(error, where + "not an even number of hexadecimal digits");
        // Byte 0 is the data count, so a valid record is exactly count + 5 bytes; the first test
        // keeps the index into byte 0 from running past an empty vector.
        if (bytes->size() < kFrameBytes || bytes->size() != kFrameBytes + (*bytes)[0])
            return Fail(error, where + "the byte count does not match the record's length");
        // Adding every byte, checksum included, must give 0 modulo 256. For example, ":0000000100"
        // sums to 01, and the message asks for 00 - 01 = FF, giving ":00000001FF".
        std::uint8_t sum = 0;
        for (const std::uint8_t byte : *bytes)
            sum = std::uint8_t(sum + byte);
        if (sum != 0)
            return Fail(error, where + "checksum " + Hex2(bytes->back()) + " is wrong, the line needs " +
                                   Hex2(unsigned(bytes->back()) - sum));
        const std::uint8_t count = (*bytes)[0];
        const std::uint16_t offset = std::uint16_t((*bytes)[1] << 8 | (*bytes)[2]);
        const std::uint8_t* data = bytes->data() + 4;
        // Address records carry their 16-bit value big-endian in the first two data bytes; it is
        // read only when there are two bytes, and each case below checks the count itself.
        const std::uint16_t value = count >= 2 ? std::uint16_t(data[0] << 8 | data[1]) : 0;
        switch ((*bytes)[3]) {
        case kData:
            return Data(offset, data, count, where, error);
        case kEndOfFile:
            m_ended = true;
            // The end flag is set even when the count is wrong, but the failure ends the read
            // anyway.
            return count == 0 || Fail(error, where + "an end-of-file record carries no data");
        case kSegmentAddress:
            // A segment value is shifted left by 4, so 0x1000 sets the base 0x10000; a linear
            // value is shifted by 16, so 0x0800 sets 0x08000000.
            m_rangeBase = std::uint32_t(value) << 4;
            return count == 2 || Fail(error, where + "an extended segment address has two bytes");
        case kLinearAddress:
            m_rangeBase = std::uint32_t(value) << 16;
            return count == 2 || Fail(error, where + "an extended linear address has two bytes");
        case kSegmentStart:
        case kLinearStart:
            return count == 4 || Fail(error, where + "a start address has four bytes");
        default:
            return Fail(error, where + "unknown record type " + Hex2((*bytes)[3]));
        }
    }

    // Only valid after the last Line call; with no end record or no data there is no image.
    bool Finish(Image& image, std::string& error) const {
        if (!m_ended)
            return Fail(error, "no end-of-file record");
        if (m_pieces.empty())
            return Fail(error, "no data");
        const std::uint64_t first = m_pieces.begin()->first;
        const auto& [lastAt, lastBytes] = *m_pieces.rbegin();
        image.base = std::uint32_t(first);
        // Pieces never overlap, so the piece with the highest start also has the highest end. Gaps
        // between pieces stay 0xFF.
        image.bytes.assign(std::size_t(lastAt + lastBytes.size() - first), 0xFF);
        for (const auto& [at, bytes] : m_pieces)
            std::copy(bytes.begin(), bytes.end(), image.bytes.begin() + std::ptrdiff_t(at - first));
        return true;
    }

private:
    static bool Fail(std::string& error, std::string text) {
        error = std::move(text);
        return false;
    }

    bool Data(std::uint16_t offset, const std::uint8_t* data, std::uint8_t count, const std::string& where,
              std::string& error) {
        // Addresses wrap inside a 64 KB range on the devices; a file that
        // relies on that is broken, not clever.
        if (std::uint32_t(offset) + count > kRangeBytes)
            return Fail(error, where + "address overflow: the data runs past the end of its 64 KB range");
        if (count == 0)
            return true;
        // Absolute addresses are 64-bit so that base plus offset cannot wrap.
        const std::uint64_t at = std::uint64_t(m_rangeBase) + offset;
        const std::uint64_t end = at + count;
        // The first piece at or after the new start, and the one before it, are the only pieces
        // the new bytes could overlap.
        const auto next = m_pieces.lower_bound(at);
        const bool overlapsNext = next != m_pieces.end() && next->first < end;
        const bool overlapsPrevious =
            next != m_pieces.begin() && std::prev(next)->first + std::prev(next)->second.size() > at;
        if (overlapsNext || overlapsPrevious)
            return Fail(error, where + "data for address " + Hex8(at) + " was given before");
        // Span check: with data at 0x1000..0x1010 and new data at 0x3000..0x3010, the span is
        // 0x2010 bytes and must not exceed m_maxBytes.
        const std::uint64_t first = m_pieces.empty() ? at : std::min(at, m_pieces.begin()->first);
        const std::uint64_t last = m_pieces.empty() ? end : std::max(end, m_lastEnd);
        if (last - first > m_maxBytes)
            return Fail(error, where + "the image would span more than " + std::to_string(m_maxBytes) + " bytes");
        m_lastEnd = last;
        m_pieces.emplace(at, std::vector<std::uint8_t>(data, data + count));
        return true;
    }

    std::size_t m_maxBytes;
    std::uint32_t m_rangeBase = 0;
    bool m_ended = false;
    std::map<std::uint64_t, std::vector<std::uint8_t>> m_pieces;
    // Highest end of any stored piece, kept so the span check needs no second map lookup.
    std::uint64_t m_lastEnd = 0;
};

void PutRecord(std::string& out, std::uint8_t type, std::uint16_t offset, const std::uint8_t* data, std::size_t count) {
    // The offset is added whole; the cast to 8 bits keeps only the sum modulo 256, which equals
    // adding its high and low bytes separately.
    std::uint8_t sum = std::uint8_t(count + (offset >> 8) + offset + type);
    out += ':' + Hex2(unsigned(count)) + Hex2(offset >> 8) + Hex2(offset) + Hex2(type);
    for (std::size_t i = 0; i < count; ++i) {
        out += Hex2(data[i]);
        sum = std::uint8_t(sum + data[i]);
    }
    // The two's complement of the sum makes the whole line's bytes add up to 0 modulo 256.
    out += Hex2(unsigned(-sum)) + '\n';
}

}  // namespace

bool Read(std::string_view text, std::size_t maxBytes, Image& image, std::string& error) {
    Reader reader(maxBytes);
    std::size_t number = 0;
    // Lines end at '\n'; trimming drops a trailing '\r', and the last line needs no newline. Empty
    // lines are skipped but still counted, so error line numbers match the text.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = Trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (!line.empty() && !reader.Line(number, line, error))
            return false;
    }
    return reader.Finish(image, error);
}

std::string Write(const Image& image, Addressing addressing) {
    std::string out;
    std::uint64_t at = image.base;
    const std::uint64_t end = at + image.bytes.size();
    std::optional<std::uint32_t> range;
    while (at < end) {
        // The address rounded down to its 64 KB range: 0x08012345 gives 0x08010000, a linear value
        // of 0x0801.
        const auto rangeStart = std::uint32_t(at & ~std::uint64_t(kRangeBytes - 1));
        // An empty optional differs from every value, so the first record is always an address
        // record.
        if (range != rangeStart) {
            range = rangeStart;
            const auto value = std::uint16_t(addressing == Addressing::Linear ? rangeStart >> 16 : rangeStart >> 4);
            const std::uint8_t bytes[2] = {std::uint8_t(value >> 8), std::uint8_t(value)};
            PutRecord(out, addressing == Addressing::Linear ? kLinearAddress : kSegmentAddress, 0, bytes, 2);
        }
        // Bounded by 16 bytes, the image's end and the range's end; at 0x1FFF8 the range ends
        // after 8 bytes, so a record of 8 is written and the next starts a new range.
        const std::size_t count =
            std::size_t(std::min<std::uint64_t>({kBytesPerLine, end - at, rangeStart + kRangeBytes - at}));
        PutRecord(out, kData, std::uint16_t(at - rangeStart), &image.bytes[std::size_t(at - image.base)], count);
        at += count;
    }
    PutRecord(out, kEndOfFile, 0, nullptr, 0);
    return out;
}

}  // namespace intel_hex
