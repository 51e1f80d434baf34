#pragma once
// The user-specified data record: what the writer adds to each chip in mass
// production, a value that advances from chip to chip at a register address
// of the image (a packet address, a device ID). The application holds it as
// AppState::UserSpecifiedData, projects store it, Set Writer sends the
// writer's block made from it.
//
// The record's bytes and the advance rule are the wire the writer reads
// (user_data_wire.h): a 16-byte header, the items, a 16-bit trailer; items
// of 16 bytes (general devices and the TQ8808, up to two) or one 24-byte item
// (TQ3307). Total length 18, 34, 42 or 50 bytes.

#include "userdata/seed_config.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// Two device models lay out or fill their record their own way; every other
// device is "general". Device names are compared without regard to case.
enum class UserDataModel { General, TQ3307, TQ8808 };
UserDataModel UserDataModelOf(const QString& device);
bool IsTq3307(const QString& device);

// Bits of the value an item holds: 32 in a TQ3307 item, 40 in the others.
int ItemValueBits(UserDataModel model);

// One advancing value.
struct UserDataItem {
    SeedConfig seed;
    std::uint32_t addr = 0;     // register address, 24 bits used
    std::uint8_t bits = 0;      // data length in bits
    std::uint64_t value = 0;    // the first chip's value: 40 bits used, 32 in a TQ3307 item
    std::uint8_t selector = 0;  // TQ3307: the entry of the list that chose the item's section
    bool operator==(const UserDataItem&) const = default;
};

// The value the item gives a chip after `chips` chips got one before it.
std::uint64_t ValueAfter(const UserDataItem& item, std::uint64_t chips);

// A record of general items (none, one or two; the packet address first).
QByteArray BuildUserDataRecord(const std::vector<UserDataItem>& items);
// A record of one TQ3307 item.
QByteArray BuildTq3307UserDataRecord(const UserDataItem& item);

// The items as the record holds them, without checking a mark or a sum: a
// 42-byte record holds one TQ3307 item, others a general item at 16 when
// they are long enough for it and another at 32 likewise. An unknown mode
// code reads as N-1.
std::vector<UserDataItem> RecordItems(const QByteArray& record);

// The items of a well-formed record; nothing, and the reason in `reason`,
// for a record with a wrong mark, length, item count, checksum or mode code.
std::optional<std::vector<UserDataItem>> DecodeUserDataRecord(const QByteArray& record, QString* reason = nullptr);

// What Set Writer sends for the record: the record itself, except for the
// TQ3307, whose writer takes its item in the 16-byte order of the others, in
// a 34-byte block. A TQ3307 record of another length than 42 is sent as it is.
QByteArray WriterUserDataBlock(const QString& device, const QByteArray& record);

// "Content" of "SpecialData" in the device's description file: the name of
// the packet-address section (or, for a TQ3307, the number of the parameter
// whose list chooses it). Empty when the device has none.
QString ReadSpecialDataContent(const QStringList& deviceFolders, const QString& device);
// Whether the device offers user-specified data at all.
bool HasUserSpecifiedData(const QStringList& deviceFolders, const QString& device);
