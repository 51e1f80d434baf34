/*
 * Converts between UserDataItem and the bytes of user_data_wire. It builds records in the general
 * or TQ3307 layout, reads their items back with or without the wire's checks, and turns a check's
 * fault into a sentence. It also repacks a TQ3307 record into the writer's 16-byte-item block. A
 * record's layout is judged by its length alone, so any code that reads bytes goes through
 * LayoutOf. SeedMode and wire::Advance are matched by position in kSeedModes, so that array must
 * keep the order of the Advance enum.
 */
#include "userdata/user_data_record.h"

#include "devices/device_file.h"
#include "platform/number_text.h"
#include "platform/profile.h"
#include "userdata/user_data_wire.h"

#include <algorithm>
#include <array>

namespace wire = user_data_wire;

namespace {

// 16 header bytes + one 24-byte item + 2 trailer bytes = 42, the one length LayoutOf reads as
// TQ3307.
constexpr int kTq3307RecordBytes = int(wire::RecordBytes(wire::kTq3307Item, 1));

// The seed modes in the order of the wire's advances.
constexpr std::array<SeedMode, wire::kAdvanceCount> kSeedModes = {SeedMode::PlusOne, SeedMode::MinusOne,
                                                                  SeedMode::PlusK, SeedMode::MinusK};

// The mode's index in kSeedModes is its Advance value: MinusK sits at 3, so it becomes
// Advance::MinusK.
wire::Advance AdvanceOf(SeedMode mode) {
    std::size_t advance = 0;
    while (kSeedModes[advance] != mode)
        ++advance;
    return wire::Advance(advance);
}

std::uint8_t* Bytes(QByteArray& bytes) { return reinterpret_cast<std::uint8_t*>(bytes.data()); }
const std::uint8_t* Bytes(const QByteArray& bytes) { return reinterpret_cast<const std::uint8_t*>(bytes.data()); }

std::uint8_t At(const QByteArray& bytes, int offset) { return std::uint8_t(bytes[offset]); }

// The mode code is the layout's first code plus the advance; a general PlusK item gets 8 + 2 = 10.
// StepByte stores 0 for N+1 and N-1, whatever step the seed holds.
wire::Item WireItem(const wire::ItemLayout& layout, const UserDataItem& item) {
    const wire::Advance advance = AdvanceOf(item.seed.mode);
    return {.modeCode = wire::ModeCode(layout, advance),
            .address = item.addr,
            .bits = item.bits,
            .selector = item.selector,
            .value = item.value,
            .step = wire::StepByte(advance, item.seed.step)};
}

// The buffer is sized by RecordBytes and zero-filled, and PutRecord writes the header, the items
// and the trailer into it. Two general items give 16 + 32 + 2 = 50 bytes.
QByteArray Record(const wire::ItemLayout& layout, const std::vector<UserDataItem>& items) {
    std::vector<wire::Item> wireItems;
    for (const UserDataItem& item : items)
        wireItems.push_back(WireItem(layout, item));
    QByteArray record(qsizetype(wire::RecordBytes(layout, items.size())), '\0');
    wire::PutRecord(Bytes(record), layout, wireItems.data(), wireItems.size());
    return record;
}

// An unknown mode code reads as the default seed; the decoder refuses it.
UserDataItem ReadItem(const QByteArray& record, const wire::ItemLayout& layout, std::size_t index) {
    // For N+1 and N-1 the seed's step is set to 1 rather than the stored step byte, which the wire
    // keeps at 0.
    const wire::Item item = wire::ReadItem(Bytes(record) + wire::ItemAt(layout, index), layout);
    SeedConfig seed;
    if (const std::optional<wire::Advance> advance = wire::AdvanceOf(layout, item.modeCode))
        seed = {kSeedModes[std::size_t(*advance)], wire::StepsByOne(*advance) ? std::uint8_t(1) : item.step};
    return {seed, item.address, item.bits, item.value, item.selector};
}

// Only a 42-byte record is read as TQ3307; every other length, malformed ones included, is read
// with the general layout.
const wire::ItemLayout& LayoutOf(const QByteArray& record) {
    return record.size() == kTq3307RecordBytes ? wire::kTq3307Item : wire::kGeneralItem;
}

QString Hex(int value) { return platform::HexText(value, 2); }

}  // namespace

UserDataModel UserDataModelOf(const QString& device) {
    if (device.compare(QLatin1String("TQ3307"), Qt::CaseInsensitive) == 0)
        return UserDataModel::TQ3307;
    if (device.compare(QLatin1String("TQ8808"), Qt::CaseInsensitive) == 0)
        return UserDataModel::TQ8808;
    return UserDataModel::General;
}

bool IsTq3307(const QString& device) { return UserDataModelOf(device) == UserDataModel::TQ3307; }

// The value field's bytes times 8: 5 bytes give 40 bits in a general item, 4 bytes give 32 in a
// TQ3307 item.
int ItemValueBits(UserDataModel model) {
    return (model == UserDataModel::TQ3307 ? wire::kTq3307Item : wire::kGeneralItem).ValueBits();
}

// A step down is added as its two's complement and the sum is cut to the item's width. For value
// 5, N-3, 8 bits and 2 chips: 5 - 6 wraps, and the mask leaves 0xFF.
std::uint64_t ValueAfter(const UserDataItem& item, std::uint64_t chips) {
    return wire::ValueAfter(item.value, wire::StepPerChip(AdvanceOf(item.seed.mode), item.seed.step), item.bits, chips);
}

QByteArray BuildUserDataRecord(const std::vector<UserDataItem>& items) { return Record(wire::kGeneralItem, items); }

QByteArray BuildTq3307UserDataRecord(const UserDataItem& item) { return Record(wire::kTq3307Item, {item}); }

std::vector<UserDataItem> RecordItems(const QByteArray& record) {
    const wire::ItemLayout& layout = LayoutOf(record);
    // Only whole items that fit are read, up to the layout's maximum. A 50-byte record gives (50 -
    // 18) / 16 = 2 items, a 40-byte one gives 1, and anything under 18 bytes gives none.
    const std::size_t count = std::min(wire::ItemRoom(layout, std::size_t(record.size())), layout.maxItems);
    std::vector<UserDataItem> items;
    for (std::size_t index = 0; index < count; ++index)
        items.push_back(ReadItem(record, layout, index));
    return items;
}

std::optional<std::vector<UserDataItem>> DecodeUserDataRecord(const QByteArray& record, QString* reason) {
    const wire::ItemLayout& layout = LayoutOf(record);
    const std::optional<wire::RecordFault> fault = wire::CheckRecord(Bytes(record), std::size_t(record.size()), layout);
    if (!fault)
        return RecordItems(record);
    // The fault is only turned into text when the caller asked for a reason.
    if (!reason)
        return std::nullopt;
    const int length = int(record.size());
    // Faults count items from 0; the message counts them from 1.
    const int item = int(fault->item) + 1;
    switch (fault->fault) {
    case wire::Fault::Length:
        *reason = QStringLiteral("a record is 18, 34, 42 or 50 bytes long, not %1").arg(length);
        break;
    case wire::Fault::Mark:
        *reason = QStringLiteral("the record starts with %1, not C5").arg(Hex(At(record, 0)));
        break;
    case wire::Fault::LengthByte:
        *reason = QStringLiteral("the header gives a length of %1, the record has %2")
                      .arg(int(At(record, wire::kLengthAt)))
                      .arg(length);
        break;
    case wire::Fault::ItemCount:
        *reason = QStringLiteral("the header counts %1 items, the record holds %2")
                      .arg(int(At(record, wire::kItemCountAt)))
                      .arg(wire::ItemRoom(layout, std::size_t(length)));
        break;
    case wire::Fault::HeaderSum:
        *reason = QStringLiteral("the header checksum does not match");
        break;
    case wire::Fault::ItemSum:
        *reason = QStringLiteral("the checksum of item %1 does not match").arg(item);
        break;
    case wire::Fault::ModeCode:
        *reason = QStringLiteral("item %1 has no mode %2")
                      .arg(item)
                      .arg(int(At(record, int(wire::ItemAt(layout, fault->item) + wire::kModeCodeAt))));
        break;
    case wire::Fault::Trailer:
        *reason = QStringLiteral("the record checksum does not match");
        break;
    }
    return std::nullopt;
}

QByteArray WriterUserDataBlock(const QString& device, const QByteArray& record) {
    if (!IsTq3307(device) || record.size() != kTq3307RecordBytes)
        return record;
    // One writer item makes 16 + 16 + 2 = 34 bytes. The header is written first, the item's bytes
    // are copied with their own sum byte, and the trailer is computed last over both.
    const std::size_t length = wire::RecordBytes(wire::kTq3307WriterItem, 1);
    QByteArray block(qsizetype(length), '\0');
    wire::PutHeader(Bytes(block), 1, length);
    wire::MoveItem(Bytes(record) + wire::ItemAt(wire::kTq3307Item, 0), wire::kTq3307Item,
                   Bytes(block) + wire::ItemAt(wire::kTq3307WriterItem, 0), wire::kTq3307WriterItem);
    wire::PutTrailer(Bytes(block), length);
    return block;
}

QString ReadSpecialDataContent(const QStringList& deviceFolders, const QString& device) {
    return platform::ReadProfileString(DeviceFilePath(deviceFolders, device), QStringLiteral("SpecialData"),
                                       QStringLiteral("Content"));
}

// A device offers user-specified data when "Content" of "SpecialData" is not empty.
bool HasUserSpecifiedData(const QStringList& deviceFolders, const QString& device) {
    return !ReadSpecialDataContent(deviceFolders, device).isEmpty();
}
