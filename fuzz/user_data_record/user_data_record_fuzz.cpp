// Any bytes as a user-data record, as a project or the dialog hands one over.
// Decoding never crashes; a refusal says why; what it accepts holds values
// that fit their fields, and building a record from them decodes to the very
// same items. The readers that take a record undecoded stay inside it.

#include "fuzz/fuzz_checks.h"
#include "userdata/user_data_record.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The size of a record of one TQ3307 item.
constexpr qsizetype kTq3307RecordBytes = 42;

// Sound records of every layout for the seed corpus.
void WriteSeeds(const QString& folder) {
    const UserDataItem packetAddress{{SeedMode::PlusOne, 1}, 0x000010, 16, 0x1234, 0};
    const UserDataItem deviceId{{SeedMode::MinusK, 3}, 0x000012, 40, 0xFF00000050, 0};
    const UserDataItem tq3307Item{{SeedMode::PlusK, 2}, 0x000020, 32, 0x89ABCDEF, 1};
    const std::pair<const char*, QByteArray> seeds[] = {
        {"none.bin", BuildUserDataRecord({})},
        {"one.bin", BuildUserDataRecord({packetAddress})},
        {"two.bin", BuildUserDataRecord({packetAddress, deviceId})},
        {"tq3307.bin", BuildTq3307UserDataRecord(tq3307Item)},
    };
    for (const auto& [name, record] : seeds) {
        QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
        Check(file.open(QIODevice::WriteOnly) && file.write(record) == record.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WriteSeedsWhenAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray record(reinterpret_cast<const char*>(data), qsizetype(size));
    Check(RecordItems(record).size() <= 2);
    for (const char* device : {"TQ3307", "TQ8808"})
        Check(WriterUserDataBlock(QString::fromLatin1(device), record).size() <= qMax(record.size(), qsizetype(34)));

    QString reason;
    const auto items = DecodeUserDataRecord(record, &reason);
    if (!items) {
        Check(!reason.isEmpty());
        return 0;
    }
    const bool tq3307 = record.size() == kTq3307RecordBytes;
    Check(tq3307 ? items->size() == 1 : items->size() <= 2);
    for (const UserDataItem& item : *items) {
        Check(item.addr < (1u << 24));
        Check(item.value >> ItemValueBits(tq3307 ? UserDataModel::TQ3307 : UserDataModel::General) == 0);
    }
    const QByteArray rebuilt = tq3307 ? BuildTq3307UserDataRecord(items->front()) : BuildUserDataRecord(*items);
    Check(rebuilt.size() == record.size());
    const auto again = DecodeUserDataRecord(rebuilt);
    Check(again && *again == *items);
    return 0;
}
