#include "programming/burn_data.h"

#include "platform/number_text.h"
#include "programming/driver_file.h"
#include "shell/language_table.h"
#include "writer/wire_bytes.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace burn_record {

std::uint8_t CheckByte(std::uint8_t type, const QByteArray& payload) {
    const unsigned length = unsigned(payload.size()) + 1;
    unsigned sum = type + (length & 0xFF) + (length >> 8 & 0xFF);
    for (const char byte : payload)
        sum += std::uint8_t(byte);
    return std::uint8_t(0x100 - (sum & 0xFF));
}

QByteArray Record(std::uint8_t type, const QByteArray& payload) {
    const unsigned length = unsigned(payload.size()) + 1;
    QByteArray record;
    record.reserve(payload.size() + 4);
    record.append(char(type));
    record.append(char(length & 0xFF));
    record.append(char(length >> 8 & 0xFF));
    record.append(payload);
    record.append(char(CheckByte(type, payload)));
    return record;
}

}  // namespace burn_record

namespace {

using namespace burn_record;

// The device name record counts its bytes in one byte.
constexpr int kMaxNameBytes = 255;
constexpr std::uint8_t kUserDataBit = 0x10;
// A settings block holds at least its length word and the flags byte.
constexpr int kMinSettingsBlock = 3;
// Configuration record: word 1, the entry count marker, then five entries.
constexpr int kConfigurationEntries = 5;
constexpr std::uint16_t kConfigurationMask = 0x3FFF;
// The last description of the TQ3307 whose images have to be rebuilt.
constexpr int kLastRebuildDescription = 0x0100;

const QString kLibraryBaseName = QStringLiteral("Quendle");

std::uint8_t At(const QByteArray& bytes, qsizetype offset) { return std::uint8_t(bytes[offset]); }
std::uint16_t LE16(const QByteArray& bytes, qsizetype offset) {
    return wire_bytes::ReadLE16(reinterpret_cast<const std::uint8_t*>(bytes.constData() + offset));
}
std::uint32_t LE32(const QByteArray& bytes, qsizetype offset) {
    return wire_bytes::ReadLE32(reinterpret_cast<const std::uint8_t*>(bytes.constData() + offset));
}
void AppendLE16(QByteArray& bytes, std::uint32_t value) {
    bytes.append(char(value & 0xFF));
    bytes.append(char(value >> 8 & 0xFF));
}
void AppendLE32(QByteArray& bytes, std::uint32_t value) {
    AppendLE16(bytes, value & 0xFFFF);
    AppendLE16(bytes, value >> 16);
}

QByteArray TextPayload(std::uint8_t kind) { return QByteArray{"\0", 1} + char(kind); }

bool IsText(std::uint8_t type, const QByteArray& payload, std::uint8_t kind) {
    return type == kText && payload.size() >= 2 && At(payload, 0) == 0 && At(payload, 1) == kind;
}

// UTF-8 cut to whole characters within `maxBytes`.
QByteArray Utf8Within(const QString& text, qsizetype maxBytes) {
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= maxBytes)
        return bytes;
    qsizetype cut = maxBytes;
    while (cut > 0 && (At(bytes, cut) & 0xC0) == 0x80)
        --cut;
    bytes.truncate(cut);
    return bytes;
}

// "1.65.2" gives 1 and 65; a text without a point has minor 0.
std::pair<std::uint8_t, std::uint8_t> VersionOf(const QString& text) {
    const qsizetype dot = text.indexOf(u'.');
    const int major = platform::ReadDecimalPrefix(dot < 0 ? QStringView(text) : QStringView(text).left(dot));
    const int minor = dot < 0 ? 0 : platform::ReadDecimalPrefix(QStringView(text).mid(dot + 1));
    return {std::uint8_t(major), std::uint8_t(minor)};
}

// One record of a program file as it stands in the file.
struct FileRecord {
    std::uint8_t type = 0;
    QByteArray payload;
};

// The records every program file holds; what is left of a file without one
// of them would read as another configuration (the device's defaults).
enum RequiredRecord : unsigned { kNamesDevice = 1, kHoldsSettings = 2, kHoldsImage = 4, kEveryRequired = 7 };

unsigned RequiredKind(const FileRecord& record) {
    const QByteArray& payload = record.payload;
    if (IsText(record.type, payload, kDeviceName))
        return payload.size() > 3 && At(payload, 2) != 0 ? kNamesDevice : 0;
    if (IsText(record.type, payload, kSettings))
        return kHoldsSettings;
    return record.type == kImage && payload.size() >= 4 ? kHoldsImage : 0;
}

enum class NextRecord { Read, End, Damaged };

// The file ends only between records. A record cut anywhere, whose sum is
// wrong, or that is too short to hold its check byte is damaged.
NextRecord ReadRecord(QIODevice& file, FileRecord& record) {
    const QByteArray header = file.read(3);
    if (header.isEmpty())
        return NextRecord::End;
    if (header.size() < 3)
        return NextRecord::Damaged;
    const std::uint16_t length = LE16(header, 1);
    if (length == 0)
        return NextRecord::Damaged;
    QByteArray body = file.read(length);
    if (body.size() < length)
        return NextRecord::Damaged;
    const std::uint8_t check = At(body, length - 1);
    body.chop(1);
    record = {At(header, 0), std::move(body)};
    return CheckByte(record.type, record.payload) == check ? NextRecord::Read : NextRecord::Damaged;
}

// Every record of the file at `path`, or the key of why there are none: the
// file cannot be opened ("S_Err64"), or it is damaged ("S_Err53") because a
// record is not whole and sound or one the file needs is missing.
QString ReadWholeRecords(const QString& path, std::vector<FileRecord>& records) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("S_Err64");
    unsigned found = 0;
    FileRecord record;
    for (;;) {
        switch (ReadRecord(file, record)) {
        case NextRecord::End:
            return found == kEveryRequired ? QString() : QStringLiteral("S_Err53");
        case NextRecord::Damaged:
            return QStringLiteral("S_Err53");
        case NextRecord::Read:
            found |= RequiredKind(record);
            records.push_back(std::move(record));
            break;
        }
    }
}

std::uint32_t HexField(const QStringList& fields, int number) {
    return platform::ReadHexPrefix(fields[number - 1]).value_or(0);
}

}  // namespace

struct CBurnData::DriverValues {
    std::uint16_t configurationWord1 = 0;
    std::uint16_t configurationWord2 = 0;
    std::uint32_t configurationStart = 0;
    std::uint32_t startAddress = 0;
    std::uint32_t imageLength = 0;
};

// What a read finds beside the fields of the file.
struct CBurnData::ReadState {
    Fields file;
    QByteArray userData;
    bool userDataAnnounced = false;
};

CBurnData::CBurnData(QString programFolder, const CLanguageTable& language, QByteArray& userSpecifiedData)
    : m_programFolder(std::move(programFolder)), m_language(language), m_userData(userSpecifiedData) {}

CBurnData::~CBurnData() {
    if (m_destroy)
        m_destroy();
}

bool CBurnData::Fail(const QString& key) {
    m_errorText = m_language.Lookup(key);
    return false;
}

bool CBurnData::Fail(const QString& key, const QString& argument) {
    m_errorText = m_language.Format(key, {argument});
    return false;
}

void CBurnData::SetToolVersion(const QString& text) { std::tie(m_file.toolMajor, m_file.toolMinor) = VersionOf(text); }

void CBurnData::SetDescriptionVersion(const QString& text) {
    std::tie(m_file.descriptionMajor, m_file.descriptionMinor) = VersionOf(text);
}

bool CBurnData::LoadBurnLibrary() {
    if (m_destroy)
        return true;
    const QString fileName = platform::PlatformLibraryName(kLibraryBaseName);
    if (!m_library.Load(QDir(m_programFolder).absoluteFilePath(fileName)))
        return Fail(QStringLiteral("S_Err71"), fileName);
    const auto create = reinterpret_cast<CreateFn>(m_library.Resolve("CreateSmartBurn"));
    const auto output = reinterpret_cast<OutputFn>(m_library.Resolve("OutputSmartBurnData"));
    const auto parse = reinterpret_cast<ParseFn>(m_library.Resolve("ParseSmartBurnData"));
    const auto destroy = reinterpret_cast<DestroyFn>(m_library.Resolve("DestroySmartBurn"));
    const char* missing = !create    ? "CreateSmartBurn"
                          : !output  ? "OutputSmartBurnData"
                          : !parse   ? "ParseSmartBurnData"
                          : !destroy ? "DestroySmartBurn"
                                     : nullptr;
    if (missing) {
        m_library.Unload();
        return Fail(QStringLiteral("S_Err12"), QString::fromLatin1(missing));
    }
    m_create = create;
    m_output = output;
    m_parse = parse;
    m_destroy = destroy;
    return true;
}

bool CBurnData::ReadDriverValues(const QString& deviceName, DriverValues& values) {
    QString errorKey;
    const std::optional<DecodedTempFile> decoded = DecodeDriverFile(m_programFolder, errorKey);
    if (!decoded)
        return Fail(errorKey);
    // Variants of a chip ("TQ3307_B") share the line of their base device.
    const QString wanted = deviceName.section(u'_', 0, 0);
    for (const QStringList& fields : BodyLines(decoded->Path())) {
        // Without a comma after field 10 the expected length would read as 0
        // and every save would end in a misleading length message.
        if (fields.front().compare(wanted, Qt::CaseInsensitive) != 0 || fields.size() < 11)
            continue;
        values.configurationWord1 = std::uint16_t(HexField(fields, 3));
        values.configurationWord2 = std::uint16_t(HexField(fields, 4));
        values.configurationStart = HexField(fields, 7);
        values.startAddress = HexField(fields, 9);
        values.imageLength = HexField(fields, 10);
        return true;
    }
    return Fail(QStringLiteral("S_Err69"));
}

bool CBurnData::HasDriverLength(const QByteArray& image, const DriverValues& driver) {
    if (std::uint32_t(image.size()) == driver.imageLength)
        return true;
    m_errorText =
        m_language.Format(QStringLiteral("S_Err66"), {qlonglong(image.size()), qlonglong(driver.imageLength)});
    return false;
}

bool CBurnData::OutputSettings(QByteArray& block) {
    const QByteArray name = m_file.deviceName.section(u'_', 0, 0).toUtf8();
    unsigned char* data = nullptr;
    int length = 0;
    if (!m_create(name.constData()) || !m_output(std::uint8_t(m_file.flags & ~kUserDataBit), &data, &length))
        return Fail(QStringLiteral("S_Err72"));
    // Readers find the user data behind the block by its length word, so a
    // block that disagrees with it would make a file no one can read back.
    if (!data || length < kMinSettingsBlock || length > kMaxPayload - 2 ||
        wire_bytes::ReadLE16(data) != std::uint32_t(length))
        return Fail(QStringLiteral("S_Err72"));
    block = QByteArray(reinterpret_cast<const char*>(data), length);
    return true;
}

bool CBurnData::ParseSettings(const QString& deviceName, const QByteArray& block, std::uint8_t& flags) {
    const QByteArray name = deviceName.toUtf8();
    unsigned char decoded = 0;
    if (!m_create(name.constData()) || !m_parse(&decoded, reinterpret_cast<const unsigned char*>(block.constData())))
        return Fail(QStringLiteral("S_Err73"));
    flags = decoded;
    return true;
}

bool CBurnData::WriteProgramFile(const QString& path) {
    if (!LoadBurnLibrary())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Fail(QStringLiteral("S_Err62"), path);
    DriverValues driver;
    if (!ReadDriverValues(m_file.deviceName, driver))
        return false;

    QByteArray configuration;
    AppendLE16(configuration, driver.configurationWord1);
    AppendLE16(configuration, 1);
    const std::uint16_t words[kConfigurationEntries] = {driver.configurationWord1, driver.configurationWord2, 0, 0, 0};
    for (int k = 0; k < kConfigurationEntries; ++k) {
        AppendLE32(configuration, driver.configurationStart + 16 + std::uint32_t(k));
        AppendLE16(configuration, kConfigurationMask);
        AppendLE16(configuration, words[k]);
    }
    m_file.configuration = configuration;
    m_file.startAddress = driver.startAddress;

    QByteArray bytes = Record(kConfiguration, configuration);
    const QByteArray name = Utf8Within(m_file.deviceName, kMaxNameBytes);
    bytes += Record(kText, TextPayload(kDeviceName) + char(name.size()) + name);
    QByteArray tool = TextPayload(kTool);
    tool += char(m_file.toolMajor);
    tool += char(m_file.toolMinor);
    tool += char(m_file.format);
    bytes += Record(kText, tool + m_file.toolName.toUtf8());
    QByteArray versions = TextPayload(kVersions);
    versions += char(m_file.descriptionMajor);
    versions += char(m_file.descriptionMinor);
    bytes += Record(kText, versions);

    QByteArray block;
    if (!OutputSettings(block))
        return false;
    bytes += Record(kText, TextPayload(kSettings) + block);

    if (!HasDriverLength(m_file.image, driver))
        return false;
    QByteArray image;
    AppendLE32(image, m_file.startAddress);
    image += m_file.image;
    // An image beyond what one record can count cannot be stored.
    if (image.size() > kMaxPayload)
        return Fail(QStringLiteral("S_Err62"), path);
    bytes += Record(kImage, image);

    if (file.write(bytes) != bytes.size() || !file.commit())
        return Fail(QStringLiteral("S_Err62"), path);
    return true;
}

bool CBurnData::TakeRecord(std::uint8_t type, const QByteArray& payload, const QString& path, ReadState& read) {
    const qsizetype size = payload.size();
    if (type == kConfiguration) {
        read.file.configuration = payload;
    } else if (IsText(type, payload, kDeviceName) && size >= 3) {
        // A count beyond the record keeps what the record holds.
        const QByteArray name = payload.mid(3, At(payload, 2));
        read.file.deviceName = QString::fromUtf8(name).left(kMaxDeviceNameChars);
    } else if (IsText(type, payload, kTool)) {
        if (size < 5 || At(payload, 4) != kFormat)
            return Fail(QStringLiteral("S_Err70"), path);
        read.file.toolMajor = At(payload, 2);
        read.file.toolMinor = At(payload, 3);
        read.file.format = At(payload, 4);
        read.file.toolName = QString::fromUtf8(payload.mid(5)).left(kMaxToolNameChars);
    } else if (IsText(type, payload, kVersions) && size >= 4) {
        read.file.descriptionMajor = At(payload, 2);
        read.file.descriptionMinor = At(payload, 3);
    } else if (IsText(type, payload, kSettings)) {
        // The library trusts the block's length word: it has to lie
        // within the record, or a damaged file would make it read past.
        const int blockLength = size >= 4 ? LE16(payload, 2) : 0;
        if (blockLength < kMinSettingsBlock || 2 + blockLength > size)
            return Fail(QStringLiteral("S_Err73"));
        QByteArray block = payload.mid(2, blockLength);
        const bool userData = (At(block, 2) & kUserDataBit) != 0;
        block[2] = char(At(block, 2) & ~kUserDataBit);
        std::uint8_t flags = 0;
        if (!ParseSettings(read.file.deviceName, block, flags))
            return false;
        // The last settings record decides, so the flags and the user
        // data never disagree.
        read.file.flags = userData ? flags | kUserDataBit : flags;
        read.userData = userData ? payload.mid(2 + blockLength) : QByteArray();
        read.userDataAnnounced = userData;
    } else if (type == kImage && size >= 4) {
        read.file.startAddress = LE32(payload, 0);
        read.file.image = payload.mid(4);
    }
    return true;
}

bool CBurnData::ReadProgramFile(const QString& path) {
    if (!LoadBurnLibrary())
        return false;
    std::vector<FileRecord> records;
    if (const QString failure = ReadWholeRecords(path, records); !failure.isEmpty())
        return Fail(failure, path);
    ReadState read;
    read.file = m_file;
    for (const FileRecord& record : records) {
        if (!TakeRecord(record.type, record.payload, path, read))
            return false;
    }
    // An image the device's writer would not take is refused as on writing:
    // burnt, it would be another chip than the file describes.
    DriverValues driver;
    if (!ReadDriverValues(read.file.deviceName, driver) || !HasDriverLength(read.file.image, driver))
        return false;
    m_file = std::move(read.file);
    m_userData = read.userDataAnnounced ? read.userData : QByteArray();
    const int description = m_file.descriptionMajor * 256 + m_file.descriptionMinor;
    m_imageRebuild = description <= kLastRebuildDescription &&
                     m_file.deviceName.compare(QStringLiteral("TQ3307"), Qt::CaseInsensitive) == 0;
    return true;
}

bool CBurnData::UpdateSettings(const QString& deviceName, int flags, const QString& path) {
    if (!LoadBurnLibrary())
        return false;
    SetDeviceName(deviceName);
    m_file.flags = std::uint8_t(flags);
    // A damaged file is never rewritten as a sound one of less.
    std::vector<FileRecord> records;
    if (const QString failure = ReadWholeRecords(path, records); !failure.isEmpty())
        return Fail(failure, path);
    QSaveFile target(path);
    if (!target.open(QIODevice::WriteOnly))
        return Fail(QStringLiteral("S_Err62"), path);

    QByteArray bytes;
    for (FileRecord& record : records) {
        if (IsText(record.type, record.payload, kSettings)) {
            QByteArray block;
            if (!OutputSettings(block))
                return false;
            QByteArray& payload = record.payload;
            payload = TextPayload(kSettings) + block;
            if (m_file.flags & kUserDataBit) {
                payload[4] = char(At(payload, 4) | kUserDataBit);
                payload += m_userData;
            }
            if (payload.size() > kMaxPayload)
                return Fail(QStringLiteral("S_Err62"), path);
        }
        bytes += Record(record.type, record.payload);
    }
    if (target.write(bytes) != bytes.size() || !target.commit())
        return Fail(QStringLiteral("S_Err62"), path);
    return true;
}
