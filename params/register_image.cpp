/*
 * Turns the controls' state into a register image and reads a device file's "Table" section.
 * BuildRegisterImage has each enabled control write its field while it notes the row and column
 * selections, then writes the chosen table entry after all fields. CDeviceTable reads a row from
 * the profile again on every lookup and parses it as comma-separated hexadecimal.
 */
#include "params/register_image.h"

#include "devices/device_rules.h"
#include "platform/number_text.h"
#include "platform/profile.h"

#include <QStringList>

namespace {

// A "Table" row is read with the fixed buffer the files were written for.
constexpr int kTableRowBuffer = 260;

// Each piece is read as hexadecimal, with or without 0x, and cut to 16 bits; an unreadable piece
// counts as 0, so "1A, 0x20, zz" gives 0x1A, 0x20, 0.
std::vector<std::uint16_t> RowValues(const QString& row) {
    std::vector<std::uint16_t> values;
    for (const QString& piece : row.split(u','))
        values.push_back(std::uint16_t(platform::ReadHexPrefix(piece.trimmed()).value_or(0)));
    return values;
}

}  // namespace

bool BuildRegisterImage(std::span<const std::unique_ptr<CPSCtrl>> controls, const QString& deviceName,
                        const QString& deviceFile, ImageBytes image) {
    namespace rules = device_rules;
    const bool table = rules::HasTableValue(deviceName);
    bool complete = true;
    int row = 0;
    int column = 0;
    bool tableValue = false;
    for (const auto& control : controls) {
        if (table) {
            const int number = control->GetIndex();
            // Row and column are the two selection controls' current selections, -1 when nothing
            // is selected, which Value reads as 0. The trigger parameter only has to be present,
            // enabled or not.
            if (number == rules::kTableRowParam)
                row = control->GetCurSel();
            else if (number == rules::kTableColumnParam)
                column = control->GetCurSel();
            else if (number == rules::kTableTriggerParam)
                tableValue = true;
        }
        if (!control->IsDisabled() && !control->WriteToImage(image))
            complete = false;
    }
    // Written after all fields, low byte first; it replaces, rather than ORs, whatever the fields
    // put in those two bytes.
    if (tableValue && image.size() >= rules::kTableValueOffset + 2) {
        const std::uint16_t value = CDeviceTable(deviceFile).Value(row, column);
        image[rules::kTableValueOffset] = std::uint8_t(value);
        image[rules::kTableValueOffset + 1] = std::uint8_t(value >> 8);
    }
    return complete;
}

std::uint16_t ImageChecksum(const QByteArray& image) {
    std::uint16_t sum = 0;
    // Each byte counts as unsigned and the sum wraps at 65536, so bytes 0xFF and 0x02 give 0x0101.
    for (char byte : image)
        sum = std::uint16_t(sum + std::uint8_t(byte));
    return sum;
}

QString CDeviceTable::Row(int row) const {
    return platform::ReadProfileString(m_deviceFile, QStringLiteral("Table"), QString::number(row), {},
                                       kTableRowBuffer);
}

std::uint16_t CDeviceTable::Value(int row, int column) const {
    if (row < 0 || column < 0)
        return 0;
    const QString text = Row(row);
    if (text.isEmpty())
        return 0;
    const std::vector<std::uint16_t> values = RowValues(text);
    // Non-empty text always splits into at least one value, so the last index exists; row
    // "10,20,30" at column 5 gives 0x30.
    return values[qMin(std::size_t(column), values.size() - 1)];
}

bool CDeviceTable::Search(std::uint16_t value, int& row, int& column) const {
    const int start = row < 0 ? 0 : row;
    // 1 found, 0 not in this row, -1 no such row: the search ends there.
    auto search = [&](int candidate) {
        const QString text = Row(candidate);
        if (text.isEmpty())
            return -1;
        const std::vector<std::uint16_t> values = RowValues(text);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (values[i] == value) {
                row = candidate;
                column = int(i);
                return 1;
            }
        }
        return 0;
    };
    int found = search(start);
    // Rows are then tried from 0 upward, skipping the one already searched, until a match or the
    // first row number with no entry; rows after such a gap are never read.
    for (int candidate = 0; found == 0; ++candidate) {
        if (candidate != start)
            found = search(candidate);
    }
    return found == 1;
}
