#pragma once
// The driver catalogue: the "Driver" section of every device description file,
// read once while the device list is built and then queried by device name
// for the writer download, the chip identity check and the evaluation board.
// Owned by the program's composition root and reached through the application
// state; UI thread only.
//
// A "Driver" section holds keys "0", "1", … up to the first missing one; each
// value is a decimal byte count followed by that many hexadecimal bytes, all
// comma-separated ("2,A5,5A"). Key "2" gives the address of the chip's identity
// word, key "4" the length of its register image.

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// One key of a "Driver" section: exactly count bytes, zero where the line
// gives fewer values.
struct CDrvItem {
    std::vector<std::uint8_t> bytes;
    int Count() const { return int(bytes.size()); }
};

// One device description file.
struct CDriver {
    QString name;                  // the device name, the file's base name
    std::uint32_t chipNumber = 0;  // the name read as hexadecimal from its first decimal digit on
    std::vector<CDrvItem> items;   // one per usable key, in key order
};

struct DriverIdentity {
    std::uint16_t chipId = 0;    // what the chip's identity word must read
    std::uint8_t idAddress = 0;  // where the chip keeps that word
};

// The driver block travels with a 16-bit length, so no item may be longer.
inline constexpr int kMaxDriverItemBytes = 0xFFFF - 4;

class CDriverCatalogue {
public:
    // Appends the driver entry of one device file (also of files the device
    // list leaves out). Keys that do not begin with a usable count are skipped
    // and take no position.
    void LoadDriverSection(const QString& deviceName, const QString& devicePath);

    // Byte 0 of the item at position 4; name compared without case. Nothing
    // when the device is unknown or the item is missing or empty.
    std::optional<std::uint16_t> GetEvBoardLength(const QString& deviceName) const;
    // The chip number's low 16 bits and byte 0 of the item at position 2; name
    // compared without case.
    std::optional<DriverIdentity> GetDriverIdentity(const QString& deviceName) const;

    // 4 + the byte counts of all items; 0 for an unknown device. The name must
    // match exactly, case included.
    int GetDriverBlockSize(const QString& deviceName) const;
    // Fills the block: 16-bit length, the items' bytes in order (as many as fit
    // before the sum), 16-bit sum of everything before it, little-endian. False
    // for an unknown device or a block size outside 4..0xFFFF.
    bool BuildDriverBlock(const QString& deviceName, std::span<std::uint8_t> block) const;

    const std::vector<CDriver>& Drivers() const { return m_drivers; }

private:
    const CDriver* Find(const QString& deviceName, Qt::CaseSensitivity cs) const;

    std::vector<CDriver> m_drivers;
};

// The register image length of a device: the hexadecimal number right after
// the first comma of "Driver"/"4" in its file (read directly, so gaps in the
// keys before it do not matter). -1 when there is none or it exceeds 0xFFFF.
int ReadImageLength(const QStringList& deviceFolders, const QString& deviceName);
