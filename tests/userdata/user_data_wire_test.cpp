// The user-data record's wire as both its maker and the writer read it:
// records of every item layout made and read back, and the advance rule
// from chip to chip at the item's width.

#include "userdata/user_data_wire.h"
#include "userdata/user_data_record.h"

#include <gtest/gtest.h>

#include <vector>

namespace wire = user_data_wire;

namespace {

// Every item gets address 0x123456; ModeCode picks the code for the layout and advance, and
// StepByte gives the stored step byte. Fields go mode code, address, bits, selector, value, step.
wire::Item Item(const wire::ItemLayout& layout, wire::Advance advance, std::uint8_t step, std::uint8_t bits,
                std::uint64_t value, std::uint8_t selector = 0) {
    return {wire::ModeCode(layout, advance), 0x123456, bits, selector, value, wire::StepByte(advance, step)};
}

// RecordBytes sizes the buffer for the layout and item count, and PutRecord fills it in place.
std::vector<std::uint8_t> Record(const wire::ItemLayout& layout, const std::vector<wire::Item>& items) {
    std::vector<std::uint8_t> record(wire::RecordBytes(layout, items.size()));
    wire::PutRecord(record.data(), layout, items.data(), items.size());
    return record;
}

}  // namespace

TEST(UserDataWire, RecordsReadBackAsMadeAtTheirValueWidth) {
    using wire::Advance;
    struct Row {
        const char* name;
        const wire::ItemLayout& layout;
        std::vector<wire::Item> items;
        std::size_t length;
        std::vector<std::uint64_t> values;  // as read back
    };
    // The general layout keeps 40-bit values, the TQ3307 layout 32-bit values in a 24-byte item,
    // and the writer's TQ3307 layout the same values in a 16-byte item.
    const auto& general = wire::kGeneralItem;
    const auto& tq3307 = wire::kTq3307Item;
    const auto& tq3307Writer = wire::kTq3307WriterItem;
    const Row rows[] = {
        {"general without items", general, {}, 18, {}},
        {"general, the widest 40-bit values",
         general,
         {Item(general, Advance::PlusOne, 1, 40, 0xFF'FFFF'FFFF), Item(general, Advance::MinusK, 3, 40, 0)},
         50,
         {0xFF'FFFF'FFFF, 0}},
        {"general, a value past 40 bits is cut",
         general,
         {Item(general, Advance::PlusK, 7, 40, 0x1'23'4567'89AB)},
         34,
         {0x23'4567'89AB}},
        {"TQ3307 record, the widest 32-bit value",
         tq3307,
         {Item(tq3307, Advance::MinusOne, 1, 32, 0xFFFF'FFFF, 2)},
         42,
         {0xFFFF'FFFF}},
        {"TQ3307 record, a value past 32 bits is cut",
         tq3307,
         {Item(tq3307, Advance::PlusK, 9, 32, 0x1'DEAD'BEEF, 1)},
         42,
         {0xDEAD'BEEF}},
        {"TQ3307 in the writer's order",
         tq3307Writer,
         {Item(tq3307Writer, Advance::MinusK, 255, 32, 0x8000'0001, 5)},
         34,
         {0x8000'0001}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<std::uint8_t> record = Record(row.layout, row.items);
        ASSERT_EQ(record.size(), row.length);
        // CheckRecord gives no reason for a record made by PutRecord.
        EXPECT_EQ(wire::CheckRecord(record.data(), record.size(), row.layout), std::nullopt);
        // ItemRoom recovers the item count from the length and layout alone, so 18 bytes give 0
        // and 50 bytes give 2 general items.
        ASSERT_EQ(wire::ItemRoom(row.layout, record.size()), row.items.size());
        for (std::size_t i = 0; i < row.items.size(); ++i) {
            wire::Item expected = row.items[i];
            expected.value = row.values[i];
            // ItemAt gives item i's byte offset and ReadItem decodes it there, with the value cut
            // to the layout's width.
            EXPECT_EQ(wire::ReadItem(&record[wire::ItemAt(row.layout, i)], row.layout), expected) << i;
        }
    }
}

TEST(UserDataWire, ValuesAdvanceAndWrapAtTheItemsWidth) {
    using wire::Advance;
    struct Row {
        const char* name;
        Advance advance;
        std::uint8_t k;
        std::uint8_t bits;
        std::uint64_t first;
        std::uint64_t chips;
        std::uint64_t expected;
    };
    // Values wrap at 2 to the power of bits: 0xFFFFFFFFFE + 3 = 0x10000000001, whose low 40 bits
    // are 0x01; at 16 bits 0x0001 minus 2 for each of 3 chips is 0xFFFB.
    const Row rows[] = {
        {"N+k runs over 40 bits", Advance::PlusK, 3, 40, 0xFF'FFFF'FFFE, 1, 0x01},
        {"N-k runs under 0 at 40 bits", Advance::MinusK, 3, 40, 0x01, 1, 0xFF'FFFF'FFFE},
        {"N+k runs over 32 bits", Advance::PlusK, 0x10, 32, 0xFFFF'FFF0, 1, 0},
        {"N-k runs under 0 at 32 bits", Advance::MinusK, 5, 32, 0x02, 1, 0xFFFF'FFFD},
        {"N+k at a narrower item's width", Advance::PlusK, 2, 12, 0xFFF, 1, 0x001},
        {"N-k over several chips", Advance::MinusK, 2, 16, 0x0001, 3, 0xFFFB},
        {"N+k with k 0 stays", Advance::PlusK, 0, 16, 0x1234, 5, 0x1234},
        {"N+1 runs over 8 bits", Advance::PlusOne, 1, 8, 0xFF, 1, 0x00},
        {"N-1 runs under 0 at 40 bits", Advance::MinusOne, 1, 40, 0, 1, 0xFF'FFFF'FFFF},
        {"the first chip gets the value itself", Advance::MinusK, 7, 32, 0x50, 0, 0x50},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Through the wire, as the writer meets the item.
        const wire::ItemLayout& layout = row.bits > 32 ? wire::kGeneralItem : wire::kTq3307WriterItem;
        const std::vector<std::uint8_t> record =
            Record(layout, {Item(layout, row.advance, row.k, row.bits, row.first)});
        const wire::Item item = wire::ReadItem(&record[wire::ItemAt(layout, 0)], layout);
        // The advance comes back from the mode code alone, so within a layout each code maps to
        // one advance.
        const std::optional<Advance> advance = wire::AdvanceOf(layout, item.modeCode);
        ASSERT_EQ(advance, row.advance);
        // StepPerChip turns the advance and stored step into the step applied per chip, and
        // ValueAfter applies it once per chip, so zero chips leave the first value.
        EXPECT_EQ(wire::ValueAfter(item.value, wire::StepPerChip(*advance, item.step), item.bits, row.chips),
                  row.expected);

        // And as the program tells which chip gets what.
        const bool byOne = wire::StepsByOne(row.advance);
        const bool up = row.advance == Advance::PlusOne || row.advance == Advance::PlusK;
        const QString expression = QLatin1String(up ? "N+" : "N-") + QString::number(byOne ? 1 : row.k);
        const UserDataItem userItem{ReadSeedConfig(expression), 0, row.bits, row.first, 0};
        // The program's ValueAfter on a UserDataItem has to agree with what the writer computes
        // from the wire.
        EXPECT_EQ(ValueAfter(userItem, row.chips), row.expected);
    }
}
