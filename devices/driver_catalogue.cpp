/*
 * Reads each device file's "Driver" section into one CDriver of byte items and answers later
 * queries by a linear search on the name. Items are looked up by their position in the kept list,
 * not by key, so a key skipped for a bad count moves every later item forward by one.
 * BuildDriverBlock fills a caller-sized span, normally sized by GetDriverBlockSize.
 * ReadImageLength bypasses the catalogue and reads key "4" from the file itself.
 */
#include "devices/driver_catalogue.h"

#include "devices/device_file.h"
#include "platform/number_text.h"
#include "platform/profile.h"

#include <QStringList>

#include <algorithm>
#include <climits>

namespace {

const QString kDriverSection = QStringLiteral("Driver");

int HexDigit(QChar c) {
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    return -1;
}

// Hexadecimal digits from the start up to the first other character; the
// value wraps at 32 bits.
struct HexRun {
    std::uint32_t value = 0;
    int digits = 0;
    bool above16Bits = false;
};

HexRun ReadHexRun(QStringView text) {
    HexRun run;
    for (const QChar c : text) {
        const int digit = HexDigit(c);
        if (digit < 0)
            break;
        // The flag is set when the value already exceeds 0x0FFF before the next digit is shifted
        // in: "FFFF" stays unflagged, while "10000" is flagged at its fifth digit.
        run.above16Bits = run.above16Bits || run.value > 0x0FFF;
        run.value = run.value * 16u + std::uint32_t(digit);
        ++run.digits;
    }
    return run;
}

// Letters before the first decimal digit are skipped even when they are hexadecimal; from there
// hex digits are read, so "TQ3307" gives 0x3307 and "AB12C" gives 0x12C. The result is 0 when the
// name has no digit.
std::uint32_t ChipNumber(const QString& name) {
    for (qsizetype i = 0; i < name.size(); ++i)
        if (name[i] >= u'0' && name[i] <= u'9')
            return ReadHexRun(QStringView(name).mid(i)).value;
    return 0;
}

// The byte count at the start of a driver line; nothing when the line does
// not begin with a count we can hold.
std::optional<int> ReadCount(QStringView line) {
    // The trimmed copy only checks that a digit follows an optional sign; the count itself is read
    // from the whole line and refused when negative or above the item cap.
    QStringView rest = line.trimmed();
    if (rest.startsWith(u'-') || rest.startsWith(u'+'))
        rest = rest.mid(1);
    if (rest.isEmpty() || rest.front() < u'0' || rest.front() > u'9')
        return std::nullopt;
    const int count = platform::ReadDecimalPrefix(line);
    if (count < 0 || count > kMaxDriverItemBytes)
        return std::nullopt;
    return count;
}

CDrvItem ParseItem(const QString& line, int count) {
    CDrvItem item;
    // Pre-sized to count zeros: values past the count are ignored and missing ones stay 0, so
    // "3,A5" fills only the first byte and leaves two zeros.
    item.bytes.assign(size_t(count), 0);
    const qsizetype comma = line.indexOf(u',');
    if (comma < 0)
        return item;
    const QStringList pieces = line.mid(comma + 1).split(u',');
    for (qsizetype i = 0; i < pieces.size() && i < count; ++i)
        item.bytes[size_t(i)] = std::uint8_t(platform::ReadHexPrefix(pieces[i]).value_or(0));
    return item;
}

const std::uint8_t* FirstByte(const CDriver& driver, size_t position) {
    if (driver.items.size() <= position || driver.items[position].bytes.empty())
        return nullptr;
    return driver.items[position].bytes.data();
}

}  // namespace

void CDriverCatalogue::LoadDriverSection(const QString& deviceName, const QString& devicePath) {
    // The entry is appended even with no usable keys, so the device is still found and its block
    // size is 4.
    CDriver driver{deviceName, ChipNumber(deviceName), {}};
    // The first key with an empty or absent value ends the section; later keys are never read.
    for (int key = 0;; ++key) {
        const QString line = platform::ReadProfileString(devicePath, kDriverSection, QString::number(key));
        if (line.isEmpty())
            break;
        if (const std::optional<int> count = ReadCount(line))
            driver.items.push_back(ParseItem(line, *count));
    }
    m_drivers.push_back(std::move(driver));
}

const CDriver* CDriverCatalogue::Find(const QString& deviceName, Qt::CaseSensitivity cs) const {
    // The first loaded entry with a matching name wins.
    for (const CDriver& driver : m_drivers)
        if (driver.name.compare(deviceName, cs) == 0)
            return &driver;
    return nullptr;
}

std::optional<std::uint16_t> CDriverCatalogue::GetEvBoardLength(const QString& deviceName) const {
    const CDriver* driver = Find(deviceName, Qt::CaseInsensitive);
    const std::uint8_t* length = driver ? FirstByte(*driver, 4) : nullptr;
    if (!length)
        return std::nullopt;
    return *length;
}

std::optional<DriverIdentity> CDriverCatalogue::GetDriverIdentity(const QString& deviceName) const {
    const CDriver* driver = Find(deviceName, Qt::CaseInsensitive);
    const std::uint8_t* address = driver ? FirstByte(*driver, 2) : nullptr;
    if (!address)
        return std::nullopt;
    return DriverIdentity{std::uint16_t(driver->chipNumber & 0xFFFFu), *address};
}

int CDriverCatalogue::GetDriverBlockSize(const QString& deviceName) const {
    const CDriver* driver = Find(deviceName, Qt::CaseSensitive);
    if (!driver)
        return 0;
    // Counts are capped per item, but a file may hold very many items.
    long long size = 4;
    for (const CDrvItem& item : driver->items)
        size = std::min<long long>(size + item.Count(), INT_MAX);
    return int(size);
}

bool CDriverCatalogue::BuildDriverBlock(const QString& deviceName, std::span<std::uint8_t> block) const {
    const CDriver* driver = Find(deviceName, Qt::CaseSensitive);
    const size_t size = block.size();
    if (!driver || size < 4 || size > 0xFFFF)
        return false;
    // Zeroing first means bytes left unfilled after the items count as zero in the sum.
    std::fill(block.begin(), block.end(), std::uint8_t(0));
    block[0] = std::uint8_t(size & 0xFF);
    block[1] = std::uint8_t(size >> 8);
    size_t offset = 2;
    for (const CDrvItem& item : driver->items) {
        // The last two bytes stay reserved for the sum; copying stops at the first item that does
        // not fit, and smaller items after it are not tried.
        if (offset + item.bytes.size() > size - 2)
            break;
        std::copy(item.bytes.begin(), item.bytes.end(), block.begin() + std::ptrdiff_t(offset));
        offset += item.bytes.size();
    }
    unsigned sum = 0;
    // Example: a 6-byte block holding item 01 02 reads 06 00 01 02, sums to 9 and ends 09 00.
    for (size_t i = 0; i < size - 2; ++i)
        sum += block[i];
    block[size - 2] = std::uint8_t(sum & 0xFF);
    block[size - 1] = std::uint8_t((sum >> 8) & 0xFF);
    return true;
}

int ReadImageLength(const QStringList& deviceFolders, const QString& deviceName) {
    const QString line =
        platform::ReadProfileString(DeviceFilePath(deviceFolders, deviceName), kDriverSection, QStringLiteral("4"));
    const qsizetype comma = line.indexOf(u',');
    if (comma < 0)
        return -1;
    // A length beyond 16 bits cannot be sent to the writer, and wrapped it
    // could look small and plausible.
    const HexRun run = ReadHexRun(QStringView(line).mid(comma + 1));
    // For "2,1F,00" the run stops at the second comma and gives 0x1F, which is 31; "2," with no
    // digit after the comma gives -1.
    if (run.digits == 0 || run.above16Bits)
        return -1;
    return int(run.value);
}
