/*
 * Reads the INI text of a decoded driver file and builds the byte blocks a download sends. The
 * Body lines carry each device's package mode. The device's BodyPinConfig entry lists
 * configuration numbers, whose PinConfigTable lines hold a package name, two values and pin
 * tokens. LoadPackageData decodes the newest DriverMCU file into a temporary file and fills
 * PackageData from it. BuildPinConfig runs one chosen line through PinTable, which keeps marker
 * state from token to token. The header and settings builders write fixed offsets into zero-filled
 * arrays and add byte sums.
 */
#include "programming/driver_file.h"

#include "devices/container_file.h"
#include "platform/number_text.h"
#include "platform/profile.h"
#include "writer/wire_bytes.h"

#include <QDir>

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Driver file values are read into fixed buffers of this size.
constexpr int kDriverValueBuffer = 1024;
// Widths of the text fields the writer reads.
constexpr int kPinConfigNameBytes = 114;
constexpr int kHeaderProjectBytes = 30;
constexpr int kHeaderVersionBytes = 4;
constexpr int kDriverTagBytes = 12;
constexpr int kHeaderDeviceNameBytes = 12;

const QString kBodySection = QStringLiteral("Body");
const QString kPinConfigSection = QStringLiteral("BodyPinConfig");
const QString kPinTableSection = QStringLiteral("PinConfigTable");

// An absent key reads as an empty string, and an empty value splits into one empty field.
QString ReadDriverValue(const QString& file, const QString& section, const QString& key) {
    return platform::ReadProfileString(file, section, key, {}, kDriverValueBuffer);
}

// Splitting on "," always gives at least one field, so callers may take front() even of an empty
// value.
QStringList Fields(const QString& value) {
    QStringList fields = value.split(u',');
    for (QString& field : fields)
        field = field.trimmed();
    return fields;
}

// The name part of a path written with either separator: project paths may
// come from files saved on Windows.
QString FileNamePart(const QString& path) {
    // lastIndexOf gives -1 for a missing separator, so a bare name comes back whole from mid(0).
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(slash + 1);
}

std::uint8_t* Bytes(QByteArray& block) { return reinterpret_cast<std::uint8_t*>(block.data()); }

// Text fields of the writer's blocks hold one byte per character; what
// Latin-1 cannot show arrives as "?".
void PutText(QByteArray& block, int offset, int width, const QString& text) {
    // left(width) counts characters, and Latin-1 gives one byte per character, so the copy never
    // passes the field. The rest of the field keeps the block's zero fill.
    const QByteArray bytes = text.left(width).toLatin1();
    std::copy(bytes.begin(), bytes.end(), block.begin() + offset);
}

std::vector<std::uint32_t> BodyLineIndexes(const QString& file) {
    // The count only caps which indexes are accepted. The loop walks the keys the file really has.
    const std::uint32_t count = platform::ParseNumberText(ReadDriverValue(file, kBodySection, QStringLiteral("count")));
    std::vector<std::uint32_t> indexes;
    for (const QString& key : platform::ReadProfileKeys(file, kBodySection)) {
        // The prefix check ignores case, so "body3" counts as well as "Body3".
        if (!key.startsWith(kBodySection, Qt::CaseInsensitive))
            continue;
        const QString digits = key.mid(kBodySection.size());
        bool ok = false;
        // The check below rejects "Body07" (QString::number(7) is "7"), "Body0" and any index
        // above count.
        const std::uint32_t index = digits.toUInt(&ok);
        // Only the spelling "Body%d" gives: no sign, blank or leading zero.
        if (ok && index >= 1 && index <= count && digits == QString::number(index))
            indexes.push_back(index);
    }
    // Key order comes from the profile reader. Sorting puts Body10 after Body2.
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

// When several Body lines name the device, the last one in index order gives the mode. A device
// with no such line gives nothing, and PackageData keeps mode 0.
std::optional<std::uint8_t> PackageModeOf(const QString& file, const QString& deviceName) {
    std::optional<std::uint8_t> mode;
    for (const QStringList& fields : BodyLines(file)) {
        // The mode is the fourth field from the end; a shorter line has none.
        if (fields.size() < 4 || fields.front().compare(deviceName, Qt::CaseInsensitive) != 0)
            continue;
        // For the line "X, a, b, 3, c, d, e", six fields from index 0, the mode is fields[2], "b".
        mode = std::uint8_t(platform::ParseNumberText(fields[fields.size() - 4]));
    }
    return mode;
}

void ReadConfigurations(const QString& file, const QString& deviceName, PackageData& package) {
    const QStringList fields = Fields(ReadDriverValue(file, kPinConfigSection, deviceName));
    // The first field is the count of configuration numbers. It is capped by the fields present,
    // so "3, 1, 2" reads only configurations 1 and 2.
    const std::uint32_t count = platform::ParseNumberText(fields.front());
    const qsizetype listed = std::min<qsizetype>(count, fields.size() - 1);
    for (qsizetype i = 1; i <= listed; ++i) {
        const int number = int(platform::ParseNumberText(fields[i]));
        // Each configuration line is "config<number>" in the PinConfigTable section.
        const QString value = ReadDriverValue(file, kPinTableSection, QStringLiteral("config%1").arg(number));
        // A missing configuration is skipped. Names and lines stay paired, but their index is then
        // no longer the position in the BodyPinConfig list.
        if (value.isEmpty())
            continue;
        const qsizetype comma = value.indexOf(u',');
        // The text before the first comma is dropped. A value without a comma gives an empty line,
        // whose name is empty too.
        const QString line = comma < 0 ? QString() : value.mid(comma + 1);
        package.configurationLines.append(line);
        package.names.append(Fields(line).front());
    }
}

// What the pin tokens of a configuration line turn into.
class PinTable {
public:
    static constexpr int kMaxPin = 48;
    static constexpr int kMaxEntries = 49;

    // False when the line cannot be sent (a pin out of range, used twice, or
    // more entries than the block holds).
    bool Read(const QStringList& tokens) {
        for (qsizetype i = 0; i < tokens.size(); ++i) {
            const QString& token = tokens[i];
            const std::uint32_t d = platform::ParseNumberText(token);
            // The first pin after the group marker is the group's own; only
            // the tokens after it count in groups.
            if (m_mode == kGroupStart)
                m_mode = kGroup;
            // Empty tokens are not pins. Inside a group each one moves m_group on by one.
            if (token.isEmpty()) {
                if (m_mode == kGroup)
                    ++m_group;
                continue;
            }
            if (d == kPlainA || d == kPlainB) {
                m_mode = d;
                continue;
            }
            // The group and one-shot markers take the next token as their pin. An empty or missing
            // next token adds no pin. The first pin after a group marker still counts as
            // kGroupStart, and the following token switches the mode to kGroup.
            if (d == kGroup || d == kOneShot) {
                m_mode = d == kGroup ? kGroupStart : kOneShot;
                // Once set, m_oneShot stays on until ModeBits spends it on the next start or
                // one-shot pin.
                m_oneShot = m_oneShot || d == kOneShot;
                if (++i >= tokens.size() || tokens[i].isEmpty())
                    continue;
                if (!AddPin(platform::ParseNumberText(tokens[i])))
                    return false;
                continue;
            }
            if (!AddPin(d))
                return false;
        }
        return true;
    }

    const std::vector<std::uint16_t>& Entries() const { return m_entries; }

private:
    static constexpr std::uint32_t kNone = 0;
    static constexpr std::uint32_t kPlainA = 0xFF00;
    static constexpr std::uint32_t kPlainB = 0xFD00;
    static constexpr std::uint32_t kGroup = 0xFE00;
    static constexpr std::uint32_t kGroupStart = 0xFC00;
    static constexpr std::uint32_t kOneShot = 0xFB00;

    bool AddPin(std::uint32_t pin) {
        // The range check comes before m_used[pin] is read, so the index stays within its 49
        // slots. A set m_oneShot lets a pin be used once more.
        if (pin > kMaxPin || (m_used[pin] && !m_oneShot))
            return false;
        // Pins of a group's first member may come again in later groups.
        if (m_mode != kGroup || m_group != 0)
            m_used[pin] = true;
        // This check runs after the pin is marked used, so a refused line may leave m_used
        // changed. Callers make a new PinTable per line.
        if (m_entries.size() == kMaxEntries)
            return false;
        // The entry is computed before ModeBits, so ModeBits may change m_group and m_oneShot only
        // as a side effect of making this entry.
        m_entries.push_back(std::uint16_t(0x40 + (pin & 0x3F) + ModeBits()));
        return true;
    }

    // Gives the high bits for the current mode. Start and one-shot pins give 0x2400 when m_oneShot
    // is set, clearing it, and 0x3000 otherwise. Grouped pins take kGroupBits[m_group] and move
    // m_group on, and past the table's 14 entries they give 0.
    std::uint16_t ModeBits() {
        static constexpr std::array<std::uint16_t, 14> kGroupBits = {0xC000, 0xC400, 0xC300, 0xC200, 0xC100,
                                                                     0xC500, 0xC600, 0xC700, 0xC800, 0xC900,
                                                                     0xEA00, 0xCB00, 0xCE00, 0xCF00};
        switch (m_mode) {
        case kPlainA:
            return 0x2000;
        case kPlainB:
            return 0x1400;
        case kGroupStart:
        case kOneShot:
            if (m_oneShot) {
                m_oneShot = false;
                return 0x2400;
            }
            return 0x3000;
        case kGroup: {
            const std::uint16_t bits = m_group < kGroupBits.size() ? kGroupBits[m_group] : 0;
            ++m_group;
            return bits;
        }
        default:
            return 0;
        }
    }

    // m_mode starts at kNone, so pins before any marker get mode bits 0.
    std::uint32_t m_mode = kNone;
    // Counts both the empty tokens and the pins of the current group. It is never reset when a new
    // group marker comes.
    std::size_t m_group = 0;
    bool m_oneShot = false;
    std::array<bool, kMaxPin + 1> m_used{};
    std::vector<std::uint16_t> m_entries;
};

// ICP and DICE names both set the ICP byte of the pin block.
bool IsIcpPackage(const QString& name) {
    return name.startsWith(QLatin1String("ICP"), Qt::CaseInsensitive) ||
           name.startsWith(QLatin1String("DICE"), Qt::CaseInsensitive);
}

// Only ICP names offer the 3 V and 5 V choice. DICE packages are listed once.
bool OffersSupplies(const QString& name, int mode) {
    return (mode & 0x0F) != 0 && name.startsWith(QLatin1String("ICP"), Qt::CaseInsensitive);
}

}  // namespace

QString FindDriverFile(const QString& folder) {
    const QDir dir(folder);
    // The names come sorted by name. Because the comparison below is strict, the first of two
    // equal versions is kept.
    const QStringList names = dir.entryList({QStringLiteral("*.DRV")}, QDir::Files, QDir::Name);
    std::uint32_t bestMajor = 0;
    std::uint32_t bestMinor = 0;
    QString best;
    for (const QString& name : names) {
        const qsizetype first = name.indexOf(u'_');
        // The name must start with "DriverMCU_" and have a second "_". The minor part is parsed
        // from the text after it, extension included.
        if (first < 0 || name.left(first).compare(QLatin1String("DriverMCU"), Qt::CaseInsensitive) != 0)
            continue;
        const QString rest = name.mid(first + 1);
        const qsizetype second = rest.indexOf(u'_');
        if (second < 0)
            continue;
        const std::uint32_t major = platform::ParseNumberText(rest.left(second));
        const std::uint32_t minor = platform::ParseNumberText(rest.mid(second + 1));
        // best starts at 0_0, so a file versioned 0_0 never beats it and is never chosen.
        if (major > bestMajor || (major == bestMajor && minor > bestMinor)) {
            bestMajor = major;
            bestMinor = minor;
            best = name;
        }
    }
    return best.isEmpty() ? QString() : dir.filePath(best);
}

QString DriverTag(const QString& driverFile) {
    const QString name = FileNamePart(driverFile);
    const qsizetype first = name.indexOf(u'_');
    if (first < 0)
        return {};
    QString tag = name.mid(first + 1).toLower();
    tag.remove(u'_');
    tag.remove(QLatin1String(".drv"));
    return tag.left(kDriverTagBytes);
}

// Leaves errorKey untouched on success. The temporary file lives as long as the returned object.
std::optional<DecodedTempFile> DecodeDriverFile(const QString& programFolder, QString& errorKey) {
    const QString driverFile = FindDriverFile(programFolder);
    if (driverFile.isEmpty()) {
        errorKey = QStringLiteral("S_Err67");
        return std::nullopt;
    }
    std::optional<DecodedTempFile> decoded = DecodeToTempFile(driverFile, programFolder);
    if (!decoded)
        errorKey = QStringLiteral("S_Err68");
    return decoded;
}

std::vector<QStringList> BodyLines(const QString& decodedFile) {
    std::vector<QStringList> lines;
    for (const std::uint32_t index : BodyLineIndexes(decodedFile))
        lines.push_back(Fields(ReadDriverValue(decodedFile, kBodySection, kBodySection + QString::number(index))));
    return lines;
}

// The package is reset first, so on failure it holds defaults and not a previous device's data.
bool LoadPackageData(const QString& programFolder, const QString& deviceName, PackageData& package, QString& errorKey) {
    package = PackageData();
    const std::optional<DecodedTempFile> decoded = DecodeDriverFile(programFolder, errorKey);
    if (!decoded)
        return false;
    if (const std::optional<std::uint8_t> mode = PackageModeOf(decoded->Path(), deviceName))
        package.mode = *mode;
    ReadConfigurations(decoded->Path(), deviceName, package);
    return true;
}

// Fields are the package name, then a and b, then the pin tokens from the fourth field on. Missing
// a or b count as 0.
std::optional<QByteArray> BuildPinConfig(const QString& configurationLine) {
    const QStringList fields = Fields(configurationLine);
    const QString name = fields.front();
    const std::uint32_t a = fields.size() > 1 ? platform::ParseNumberText(fields[1]) : 0;
    const std::uint32_t b = fields.size() > 2 ? platform::ParseNumberText(fields[2]) : 0;
    PinTable pins;
    // A refused pin table gives nothing, and no block is built.
    if (!pins.Read(fields.mid(3)))
        return std::nullopt;

    QByteArray block(kPinConfigBytes, '\0');
    std::uint8_t* bytes = Bytes(block);
    wire_bytes::PutLE16(bytes, kPinConfigBytes);
    bytes[2] = 0x01;
    wire_bytes::PutLE16(bytes + 3, 0x0010);
    // The ICP byte is 4 for ICP and DICE names and 0 otherwise.
    bytes[16] = IsIcpPackage(name) ? 4 : 0;
    wire_bytes::PutLE16(bytes + 17, a);
    wire_bytes::PutLE32(bytes + 19, b);
    PutText(block, 23, kPinConfigNameBytes, name);
    // Entries start after the 114 name bytes (23 + 114 = 137). The 49 entries of two bytes end at
    // 235, where the fixed values begin.
    int offset = 137;
    for (const std::uint16_t entry : pins.Entries()) {
        wire_bytes::PutLE16(bytes + offset, entry);
        offset += 2;
    }
    // The writer's constants for the pin drivers, sent as they are.
    wire_bytes::PutLE32(bytes + 235, 0x04811E80);
    wire_bytes::PutLE32(bytes + 239, 0x0F83E082);
    wire_bytes::PutLE16(bytes + 243, 0xC090);
    wire_bytes::PutLE16(bytes + 245, 0x238C);
    // The last two bytes hold 0x10000 minus the byte sum of the rest, truncated to 16 bits, so
    // that value plus the sum is 0 in 16 bits. A sum of 0 stores 0.
    const std::uint16_t sum = wire_bytes::ByteSum16(bytes, kPinConfigBytes - 2);
    wire_bytes::PutLE16(bytes + kPinConfigBytes - 2, std::uint16_t(0x10000 - sum));
    return block;
}

QByteArray BuildDriverHeader(const QString& projectPath, std::uint16_t dataChecksum, const QString& appVersion,
                             const QString& driverTag, const QString& deviceName) {
    QByteArray header(kDriverHeaderBytes, '\0');
    std::uint8_t* bytes = Bytes(header);
    // The layout is: project name 0–29, data checksum 30–31, byte sum of 0–31 at 32, mark at 34,
    // version 35–38, tag 39–50, device 51–62, and the byte sum of 34–62 at 63.
    PutText(header, 0, kHeaderProjectBytes, FileNamePart(projectPath));
    wire_bytes::PutLE16(bytes + 30, dataChecksum);
    wire_bytes::PutLE16(bytes + 32, wire_bytes::ByteSum16(bytes, 32));
    bytes[34] = writer_protocol::kDriverHeaderMark;
    // The dots are removed before the 4-byte cut, so "1.2.3" becomes "123".
    PutText(header, 35, kHeaderVersionBytes, QString(appVersion).remove(u'.'));
    PutText(header, 39, kDriverTagBytes, driverTag);
    PutText(header, 51, kHeaderDeviceNameBytes, deviceName);
    wire_bytes::PutLE16(bytes + 63, wire_bytes::ByteSum16(bytes + 34, 63 - 34));
    return header;
}

QByteArray BuildProgramSettings(std::uint8_t flags, int imageLength) {
    QByteArray block(kProgramSettingsBytes, '\0');
    std::uint8_t* bytes = Bytes(block);
    wire_bytes::PutLE16(bytes, kProgramSettingsBytes);
    bytes[2] = flags;
    // Only the low byte is kept: an image of 300 bytes (0x12C) stores 0x2C.
    bytes[3] = std::uint8_t(imageLength);
    // The sum covers the length and the two bytes before it.
    wire_bytes::PutLE16(bytes + 4, wire_bytes::ByteSum16(bytes, 4));
    return block;
}

QStringList PackageEntries(const QStringList& names, int mode) {
    QStringList entries;
    for (const QString& name : names) {
        if (name.isEmpty())
            continue;
        if (OffersSupplies(name, mode))
            entries << name + QStringLiteral(" 3V") << name + QStringLiteral(" 5V");
        else
            entries << name;
    }
    return entries;
}

// When the mode offers supplies, an ICP entry is cut at its first space, so "ICP1 5V" looks up
// "ICP1". With the mode's low bits at 0, the entry is compared whole.
int PackageIndexOf(const QString& entry, const QStringList& names, int mode) {
    QString name = entry;
    if (OffersSupplies(name, mode))
        name = name.section(u' ', 0, 0);
    // A name listed twice stands for its last configuration.
    for (qsizetype i = names.size() - 1; i >= 0; --i)
        if (!names[i].isEmpty() && names[i] == name)
            return int(i);
    // An entry that matches no name falls back to configuration 0, the same as the first package.
    return 0;
}
