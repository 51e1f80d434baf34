#pragma once
// The user-specified data record's bytes and its advance rule, in one place
// for the program that makes the record and the writer emulator that takes
// it and gives its values to the chips. Header only, without Qt.
//
// A record: a 16-byte header, its items, a 2-byte trailer.
//   Header: byte 0 the mark C5, byte 1 the item count, byte 8 the record's
//   length, byte 15 makes the header's 16 bytes sum to 0 modulo 256; the
//   other bytes 0.
//   Trailer: little-endian, makes the byte sum of everything before it plus
//   the trailer read as one number 0 modulo 65536.
// Items come in three layouts (ItemLayout): the general item (16 bytes, up
// to two, a 40-bit value), the TQ3307 item of a stored record (24 bytes, one,
// a 32-bit value and a selector byte), and the same TQ3307 item in the order
// of a general one, as its writer takes it (16 bytes). In all of them byte 0
// is the mode code, byte 1 is 1, and the item's bytes sum to 0 modulo 256.
//
// Modes and the advance rule: the first chip receives the item's value, each
// further chip the previous value plus 1 (N+1), minus 1 (N-1), plus k (N+k)
// or minus k (N-k), cut to the item's width in bits, so a count runs round
// at the width's end in both directions. A layout's mode codes follow its
// first code in that order; k is the step byte, which is 0 in the modes by
// one.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace user_data_wire {

inline constexpr std::uint8_t kRecordMark = 0xC5;
inline constexpr std::uint8_t kDataMark = 0x33;

inline constexpr std::size_t kHeaderBytes = 16;
inline constexpr std::size_t kItemCountAt = 1;
inline constexpr std::size_t kLengthAt = 8;
inline constexpr std::size_t kHeaderSumAt = 15;
inline constexpr std::size_t kTrailerBytes = 2;

// Bytes every item layout holds at the same place.
inline constexpr std::size_t kModeCodeAt = 0;
inline constexpr std::size_t kOneAt = 1;
inline constexpr std::size_t kAddressBytes = 3;

// In the order of the mode codes.
enum class Advance : std::uint8_t { PlusOne, MinusOne, PlusK, MinusK };
inline constexpr unsigned kAdvanceCount = 4;

struct ItemLayout {
    std::size_t bytes;
    std::size_t maxItems;  // in one record
    std::uint8_t firstModeCode;
    std::size_t addressAt;
    std::size_t bitsAt;
    std::optional<std::size_t> selectorAt;
    std::size_t dataMarkAt;
    std::size_t valueAt;
    std::size_t valueBytes;
    std::size_t stepAt;
    std::size_t sumAt;

    constexpr int ValueBits() const { return int(valueBytes * 8); }
};

inline constexpr ItemLayout kGeneralItem{16, 2, 8, 2, 5, std::nullopt, 6, 7, 5, 12, 15};
inline constexpr ItemLayout kTq3307Item{24, 1, 4, 4, 7, 8, 9, 12, 4, 16, 20};
inline constexpr ItemLayout kTq3307WriterItem{16, 1, 4, 2, 5, 6, 7, 8, 4, 12, 15};

// One item's fields. A value wider than the layout's is cut to it.
struct Item {
    std::uint8_t modeCode = 0;
    std::uint32_t address = 0;  // 24 bits
    std::uint8_t bits = 0;      // the value's width
    std::uint8_t selector = 0;  // where the layout has one
    std::uint64_t value = 0;    // the first chip's
    std::uint8_t step = 0;      // k of N+k and N-k, else 0
    bool operator==(const Item&) const = default;
};

constexpr std::uint8_t ModeCode(const ItemLayout& layout, Advance advance) {
    return std::uint8_t(layout.firstModeCode + unsigned(advance));
}

// Nothing for a code outside the layout's four.
constexpr std::optional<Advance> AdvanceOf(const ItemLayout& layout, std::uint8_t modeCode) {
    const unsigned offset = std::uint8_t(modeCode - layout.firstModeCode);
    if (offset >= kAdvanceCount)
        return std::nullopt;
    return Advance(offset);
}

constexpr bool StepsByOne(Advance advance) { return advance == Advance::PlusOne || advance == Advance::MinusOne; }

constexpr std::uint8_t StepByte(Advance advance, std::uint8_t k) { return StepsByOne(advance) ? 0 : k; }

// What one chip adds to the value modulo 2^64: a step down is its two's
// complement, so adding it and cutting to the width steps down as well.
constexpr std::uint64_t StepPerChip(Advance advance, std::uint8_t stepByte) {
    const std::uint64_t k = StepsByOne(advance) ? 1 : stepByte;
    return advance == Advance::MinusOne || advance == Advance::MinusK ? 0 - k : k;
}

constexpr std::uint64_t WidthMask(int bits) { return bits >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << bits) - 1; }

// The value the chip gets after `chips` chips that got one before it.
constexpr std::uint64_t ValueAfter(std::uint64_t first, std::uint64_t stepPerChip, int bits, std::uint64_t chips = 1) {
    return (first + chips * stepPerChip) & WidthMask(bits);
}

// Whether the item's width is one its layout can hold: 1 bit up to the value field's.
constexpr bool HoldsWidth(const ItemLayout& layout, const Item& item) {
    return item.bits >= 1 && item.bits <= layout.ValueBits();
}

constexpr unsigned SumOf(const std::uint8_t* bytes, std::size_t count) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += bytes[i];
    return sum;
}

constexpr bool SumsToZero(const std::uint8_t* bytes, std::size_t count) { return SumOf(bytes, count) % 256 == 0; }

// Sets bytes[sumAt] so that the `count` bytes sum to 0 modulo 256.
constexpr void CloseSum(std::uint8_t* bytes, std::size_t count, std::size_t sumAt) {
    bytes[sumAt] = 0;
    bytes[sumAt] = std::uint8_t(0 - SumOf(bytes, count));
}

constexpr void PutLittleEndian(std::uint8_t* bytes, std::uint64_t value, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = std::uint8_t(value >> (8 * i));
}

constexpr std::uint64_t ReadLittleEndian(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = count; i-- > 0;)
        value = value << 8 | bytes[i];
    return value;
}

constexpr std::size_t RecordBytes(const ItemLayout& layout, std::size_t itemCount) {
    return kHeaderBytes + layout.bytes * itemCount + kTrailerBytes;
}

constexpr std::size_t ItemAt(const ItemLayout& layout, std::size_t index) {
    return kHeaderBytes + layout.bytes * index;
}

// The items a record of `length` bytes has room for, whole or not.
constexpr std::size_t ItemRoom(const ItemLayout& layout, std::size_t length) {
    return length < kHeaderBytes + kTrailerBytes ? 0 : (length - kHeaderBytes - kTrailerBytes) / layout.bytes;
}

// The header of a record of `length` bytes into its first 16 bytes.
constexpr void PutHeader(std::uint8_t* record, std::size_t itemCount, std::size_t length) {
    for (std::size_t i = 0; i < kHeaderBytes; ++i)
        record[i] = 0;
    record[0] = kRecordMark;
    record[kItemCountAt] = std::uint8_t(itemCount);
    record[kLengthAt] = std::uint8_t(length);
    CloseSum(record, kHeaderBytes, kHeaderSumAt);
}

// The trailer into the last two bytes, once everything before it is in place.
constexpr void PutTrailer(std::uint8_t* record, std::size_t length) {
    const std::size_t at = length - kTrailerBytes;
    PutLittleEndian(record + at, std::uint16_t(0 - SumOf(record, at)), kTrailerBytes);
}

constexpr bool TrailerCloses(const std::uint8_t* record, std::size_t length) {
    const std::size_t at = length - kTrailerBytes;
    return std::uint16_t(SumOf(record, at) + ReadLittleEndian(record + at, kTrailerBytes)) == 0;
}

// The item into `layout.bytes` bytes, zeros where it holds nothing, its sum closed.
constexpr void PutItem(std::uint8_t* bytes, const ItemLayout& layout, const Item& item) {
    for (std::size_t i = 0; i < layout.bytes; ++i)
        bytes[i] = 0;
    bytes[kModeCodeAt] = item.modeCode;
    bytes[kOneAt] = 1;
    PutLittleEndian(bytes + layout.addressAt, item.address, kAddressBytes);
    bytes[layout.bitsAt] = item.bits;
    if (layout.selectorAt)
        bytes[*layout.selectorAt] = item.selector;
    bytes[layout.dataMarkAt] = kDataMark;
    PutLittleEndian(bytes + layout.valueAt, item.value, layout.valueBytes);
    bytes[layout.stepAt] = item.step;
    CloseSum(bytes, layout.bytes, layout.sumAt);
}

// The item's fields as they stand, checked or not.
constexpr Item ReadItem(const std::uint8_t* bytes, const ItemLayout& layout) {
    Item item;
    item.modeCode = bytes[kModeCodeAt];
    item.address = std::uint32_t(ReadLittleEndian(bytes + layout.addressAt, kAddressBytes));
    item.bits = bytes[layout.bitsAt];
    item.selector = layout.selectorAt ? bytes[*layout.selectorAt] : 0;
    item.value = ReadLittleEndian(bytes + layout.valueAt, layout.valueBytes);
    item.step = bytes[layout.stepAt];
    return item;
}

// An item's bytes from one layout into another as they are, sum byte
// included: an item that was broken stays broken.
constexpr void MoveItem(const std::uint8_t* from, const ItemLayout& fromLayout, std::uint8_t* to,
                        const ItemLayout& toLayout) {
    const auto copy = [&](std::size_t fromAt, std::size_t toAt, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            to[toAt + i] = from[fromAt + i];
    };
    for (std::size_t i = 0; i < toLayout.bytes; ++i)
        to[i] = 0;
    copy(kModeCodeAt, kModeCodeAt, 1);
    copy(kOneAt, kOneAt, 1);
    copy(fromLayout.addressAt, toLayout.addressAt, kAddressBytes);
    copy(fromLayout.bitsAt, toLayout.bitsAt, 1);
    if (fromLayout.selectorAt && toLayout.selectorAt)
        copy(*fromLayout.selectorAt, *toLayout.selectorAt, 1);
    copy(fromLayout.dataMarkAt, toLayout.dataMarkAt, 1);
    copy(fromLayout.valueAt, toLayout.valueAt, std::min(fromLayout.valueBytes, toLayout.valueBytes));
    copy(fromLayout.stepAt, toLayout.stepAt, 1);
    copy(fromLayout.sumAt, toLayout.sumAt, 1);
}

// A whole record of `itemCount` items into RecordBytes(layout, itemCount) bytes.
constexpr void PutRecord(std::uint8_t* record, const ItemLayout& layout, const Item* items, std::size_t itemCount) {
    const std::size_t length = RecordBytes(layout, itemCount);
    PutHeader(record, itemCount, length);
    for (std::size_t i = 0; i < itemCount; ++i)
        PutItem(record + ItemAt(layout, i), layout, items[i]);
    PutTrailer(record, length);
}

// The first rule a record breaks, in the order a reader meets them.
enum class Fault {
    Length,      // no whole number of items, or more than the layout allows
    Mark,        // byte 0 is not C5
    LengthByte,  // the header gives another length
    ItemCount,   // the header counts another number of items
    HeaderSum,
    ItemSum,
    ModeCode,  // not one of the layout's four
    Trailer,
};

struct RecordFault {
    Fault fault;
    std::size_t item = 0;  // of ItemSum and ModeCode, counted from 0
};

constexpr std::optional<RecordFault> CheckRecord(const std::uint8_t* record, std::size_t length,
                                                 const ItemLayout& layout) {
    const std::size_t itemCount = ItemRoom(layout, length);
    if (length < kHeaderBytes + kTrailerBytes || RecordBytes(layout, itemCount) != length ||
        itemCount > layout.maxItems)
        return RecordFault{Fault::Length};
    if (record[0] != kRecordMark)
        return RecordFault{Fault::Mark};
    if (record[kLengthAt] != length)
        return RecordFault{Fault::LengthByte};
    if (record[kItemCountAt] != itemCount)
        return RecordFault{Fault::ItemCount};
    if (!SumsToZero(record, kHeaderBytes))
        return RecordFault{Fault::HeaderSum};
    for (std::size_t i = 0; i < itemCount; ++i) {
        const std::uint8_t* item = record + ItemAt(layout, i);
        if (!SumsToZero(item, layout.bytes))
            return RecordFault{Fault::ItemSum, i};
        if (!AdvanceOf(layout, item[kModeCodeAt]))
            return RecordFault{Fault::ModeCode, i};
    }
    if (!TrailerCloses(record, length))
        return RecordFault{Fault::Trailer};
    return std::nullopt;
}

}  // namespace user_data_wire
