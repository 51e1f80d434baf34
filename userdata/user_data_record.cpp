#include "userdata/user_data_record.h"

#include "devices/device_file.h"
#include "platform/profile.h"

#include <array>

namespace {

constexpr std::uint8_t kRecordMark = 0xC5;
constexpr std::uint8_t kDataMark = 0x33;
constexpr int kHeaderBytes = 16;
constexpr int kItemBytes = 16;
constexpr int kTq3307ItemBytes = 24;
constexpr int kTrailerBytes = 2;
constexpr int kTq3307RecordBytes = kHeaderBytes + kTq3307ItemBytes + kTrailerBytes;
constexpr int kTq3307WriterBlockBytes = kHeaderBytes + kItemBytes + kTrailerBytes;
// First mode code of each layout; the modes follow as N+1, N-1, N+k, N-k.
constexpr std::uint8_t kFirstGeneralCode = 8;
constexpr std::uint8_t kFirstTq3307Code = 4;

std::uint8_t At(const QByteArray& bytes, int offset) { return std::uint8_t(bytes[offset]); }

// The sum of bytes [from, to).
unsigned SumOf(const QByteArray& bytes, int from, int to) {
    unsigned sum = 0;
    for (int i = from; i < to; ++i)
        sum += At(bytes, i);
    return sum;
}

// Sets bytes[at] so that bytes [from, to) sum to 0 mod 256.
void CloseWithChecksum(QByteArray& bytes, int from, int to, int at) {
    bytes[at] = '\0';
    bytes[at] = char(std::uint8_t(-SumOf(bytes, from, to)));
}

void PutLittleEndian(QByteArray& bytes, int at, std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i)
        bytes[at + i] = char(std::uint8_t(value >> (8 * i)));
}

std::uint64_t GetLittleEndian(const QByteArray& bytes, int at, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value |= std::uint64_t(At(bytes, at + i)) << (8 * i);
    return value;
}

// The modes in the order of their codes.
constexpr std::array<SeedMode, 4> kModesByCode = {SeedMode::PlusOne, SeedMode::MinusOne, SeedMode::PlusK,
                                                  SeedMode::MinusK};

std::uint8_t ModeCode(const SeedConfig& seed, std::uint8_t firstCode) {
    std::uint8_t offset = 0;
    while (kModesByCode[offset] != seed.mode)
        ++offset;
    return std::uint8_t(firstCode + offset);
}

std::optional<SeedConfig> SeedOfCode(std::uint8_t code, std::uint8_t firstCode, std::uint8_t stepByte) {
    if (code < firstCode || code - firstCode >= int(kModesByCode.size()))
        return std::nullopt;
    const SeedMode mode = kModesByCode[code - firstCode];
    const bool byOne = mode == SeedMode::PlusOne || mode == SeedMode::MinusOne;
    return SeedConfig{mode, byOne ? std::uint8_t(1) : stepByte};
}

std::uint8_t StepByte(const SeedConfig& seed) {
    return seed.mode == SeedMode::PlusK || seed.mode == SeedMode::MinusK ? seed.step : 0;
}

QByteArray Header(int totalLength, int itemCount) {
    QByteArray header(kHeaderBytes, '\0');
    header[0] = char(kRecordMark);
    header[1] = char(itemCount);
    header[8] = char(totalLength);
    CloseWithChecksum(header, 0, kHeaderBytes, 15);
    return header;
}

void AppendTrailer(QByteArray& record) {
    const auto sum = std::uint16_t(SumOf(record, 0, int(record.size())));
    QByteArray trailer(kTrailerBytes, '\0');
    PutLittleEndian(trailer, 0, std::uint16_t(-sum), kTrailerBytes);
    record += trailer;
}

QByteArray GeneralItem(const UserDataItem& item) {
    QByteArray bytes(kItemBytes, '\0');
    bytes[0] = char(ModeCode(item.seed, kFirstGeneralCode));
    bytes[1] = 1;
    PutLittleEndian(bytes, 2, item.addr, 3);
    bytes[5] = char(item.bits);
    bytes[6] = char(kDataMark);
    PutLittleEndian(bytes, 7, item.value, 5);
    bytes[12] = char(StepByte(item.seed));
    CloseWithChecksum(bytes, 0, kItemBytes, 15);
    return bytes;
}

QByteArray Tq3307Item(const UserDataItem& item) {
    QByteArray bytes(kTq3307ItemBytes, '\0');
    bytes[0] = char(ModeCode(item.seed, kFirstTq3307Code));
    bytes[1] = 1;
    PutLittleEndian(bytes, 4, item.addr, 3);
    bytes[7] = char(item.bits);
    bytes[8] = char(item.selector);
    bytes[9] = char(kDataMark);
    PutLittleEndian(bytes, 12, item.value, 4);
    bytes[16] = char(StepByte(item.seed));
    CloseWithChecksum(bytes, 0, kTq3307ItemBytes, 20);
    return bytes;
}

// An unknown mode code reads as the default seed; the decoder refuses it.
UserDataItem ReadGeneralItem(const QByteArray& record, int at) {
    UserDataItem item;
    item.seed = SeedOfCode(At(record, at), kFirstGeneralCode, At(record, at + 12)).value_or(SeedConfig());
    item.addr = std::uint32_t(GetLittleEndian(record, at + 2, 3));
    item.bits = At(record, at + 5);
    item.value = GetLittleEndian(record, at + 7, 5);
    return item;
}

UserDataItem ReadTq3307Item(const QByteArray& record, int at) {
    UserDataItem item;
    item.seed = SeedOfCode(At(record, at), kFirstTq3307Code, At(record, at + 16)).value_or(SeedConfig());
    item.addr = std::uint32_t(GetLittleEndian(record, at + 4, 3));
    item.bits = At(record, at + 7);
    item.selector = At(record, at + 8);
    item.value = GetLittleEndian(record, at + 12, 4);
    return item;
}

QString Hex(int value) { return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper(); }

}  // namespace

UserDataModel UserDataModelOf(const QString& device) {
    if (device.compare(QLatin1String("TQ3307"), Qt::CaseInsensitive) == 0)
        return UserDataModel::TQ3307;
    if (device.compare(QLatin1String("TQ8808"), Qt::CaseInsensitive) == 0)
        return UserDataModel::TQ8808;
    return UserDataModel::General;
}

bool IsTq3307(const QString& device) { return UserDataModelOf(device) == UserDataModel::TQ3307; }

int ItemValueBits(UserDataModel model) { return model == UserDataModel::TQ3307 ? 32 : 40; }

QByteArray BuildUserDataRecord(const std::vector<UserDataItem>& items) {
    const int length = kHeaderBytes + kItemBytes * int(items.size()) + kTrailerBytes;
    QByteArray record = Header(length, int(items.size()));
    for (const UserDataItem& item : items)
        record += GeneralItem(item);
    AppendTrailer(record);
    return record;
}

QByteArray BuildTq3307UserDataRecord(const UserDataItem& item) {
    QByteArray record = Header(kTq3307RecordBytes, 1) + Tq3307Item(item);
    AppendTrailer(record);
    return record;
}

std::vector<UserDataItem> RecordItems(const QByteArray& record) {
    if (record.size() == kTq3307RecordBytes)
        return {ReadTq3307Item(record, kHeaderBytes)};
    std::vector<UserDataItem> items;
    for (int at = kHeaderBytes; at + kItemBytes <= record.size() - kTrailerBytes && items.size() < 2; at += kItemBytes)
        items.push_back(ReadGeneralItem(record, at));
    return items;
}

std::optional<std::vector<UserDataItem>> DecodeUserDataRecord(const QByteArray& record, QString* reason) {
    const auto refuse = [&](const QString& why) {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    const int length = int(record.size());
    const bool tq3307 = length == kTq3307RecordBytes;
    const int itemBytes = tq3307 ? kTq3307ItemBytes : kItemBytes;
    const int itemCount = (length - kHeaderBytes - kTrailerBytes) / itemBytes;
    if (length < kHeaderBytes + kTrailerBytes || (length - kHeaderBytes - kTrailerBytes) % itemBytes != 0 ||
        itemCount > 2)
        return refuse(QStringLiteral("a record is 18, 34, 42 or 50 bytes long, not %1").arg(length));
    if (At(record, 0) != kRecordMark)
        return refuse(QStringLiteral("the record starts with %1, not C5").arg(Hex(At(record, 0))));
    if (At(record, 8) != length)
        return refuse(
            QStringLiteral("the header gives a length of %1, the record has %2").arg(int(At(record, 8))).arg(length));
    if (At(record, 1) != itemCount)
        return refuse(
            QStringLiteral("the header counts %1 items, the record holds %2").arg(int(At(record, 1))).arg(itemCount));
    if (SumOf(record, 0, kHeaderBytes) % 256 != 0)
        return refuse(QStringLiteral("the header checksum does not match"));
    for (int i = 0; i < itemCount; ++i) {
        const int at = kHeaderBytes + i * itemBytes;
        if (SumOf(record, at, at + itemBytes) % 256 != 0)
            return refuse(QStringLiteral("the checksum of item %1 does not match").arg(i + 1));
        const std::uint8_t firstCode = tq3307 ? kFirstTq3307Code : kFirstGeneralCode;
        if (!SeedOfCode(At(record, at), firstCode, 0))
            return refuse(QStringLiteral("item %1 has no mode %2").arg(i + 1).arg(int(At(record, at))));
    }
    const auto trailer = std::uint16_t(GetLittleEndian(record, length - kTrailerBytes, kTrailerBytes));
    if (std::uint16_t(SumOf(record, 0, length - kTrailerBytes) + trailer) != 0)
        return refuse(QStringLiteral("the record checksum does not match"));
    return RecordItems(record);
}

QByteArray WriterUserDataBlock(const QString& device, const QByteArray& record) {
    if (!IsTq3307(device) || record.size() != kTq3307RecordBytes)
        return record;
    // The item's bytes in the order of a general item: mode, 1, address,
    // length, selector, data mark, value, step, two zero bytes, checksum.
    const int item = kHeaderBytes;
    QByteArray block = Header(kTq3307WriterBlockBytes, 1);
    block += record.mid(item, 2);
    block += record.mid(item + 4, 6);
    block += record.mid(item + 12, 5);
    block += QByteArray(2, '\0');
    block += record.at(item + 20);
    AppendTrailer(block);
    return block;
}

QString ReadSpecialDataContent(const QStringList& deviceFolders, const QString& device) {
    return platform::ReadProfileString(DeviceFilePath(deviceFolders, device), QStringLiteral("SpecialData"),
                                       QStringLiteral("Content"));
}

bool HasUserSpecifiedData(const QStringList& deviceFolders, const QString& device) {
    return !ReadSpecialDataContent(deviceFolders, device).isEmpty();
}
