#pragma once
// A program file split into its records and joined again, for tests that
// look inside one or damage it on purpose.

#include "programming/burn_data.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace program_file_records {

inline std::uint16_t LE16(const QByteArray& bytes, int offset) {
    return std::uint16_t(std::uint8_t(bytes[offset]) | std::uint8_t(bytes[offset + 1]) << 8);
}

struct Rec {
    std::uint8_t type;
    QByteArray payload;
    int end;  // offset after the record
    bool Is(std::uint8_t kind) const {
        return type == burn_record::kText && payload.size() >= 2 && payload[1] == char(kind);
    }
};

// The whole records at the start of `file`.
inline std::vector<Rec> Split(const QByteArray& file) {
    std::vector<Rec> records;
    int at = 0;
    while (at + 3 <= file.size()) {
        const int length = LE16(file, at + 1);
        if (length == 0 || at + 3 + length > file.size())
            break;
        records.push_back({std::uint8_t(file[at]), file.mid(at + 3, length - 1), at + 3 + length});
        at += 3 + length;
    }
    return records;
}

// The records written anew, each with a sound length and check byte.
inline QByteArray Join(const std::vector<Rec>& records) {
    QByteArray file;
    for (const Rec& record : records)
        file += burn_record::Record(record.type, record.payload);
    return file;
}

// The first record that `matches`.
template <class Matches>
Rec& FindRecord(std::vector<Rec>& records, Matches matches) {
    for (Rec& record : records) {
        if (matches(record))
            return record;
    }
    ADD_FAILURE() << "no such record";
    return records.front();
}
inline Rec& Find(std::vector<Rec>& records, std::uint8_t kind) {
    return FindRecord(records, [kind](const Rec& record) { return record.Is(kind); });
}
inline Rec& FindImage(std::vector<Rec>& records) {
    return FindRecord(records, [](const Rec& record) { return record.type == burn_record::kImage; });
}

}  // namespace program_file_records
