#pragma once
// The driver file and the blocks a download sends to the writer.
//
// The driver file (bin/DriverMCU_<major>_<minor>.DRV, a scrambled container
// holding INI text) lists for each device its package mode and the
// package configurations with their pin tables. From it and from the
// program image come the pin configuration block, the driver header and the
// program settings block, byte for byte as the writer reads them. Models
// only: no messages here; failures come back as language keys.

#include "devices/container_file.h"
#include "writer/writer_protocol.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// The blocks' sizes are the protocol's (writer_protocol.h), shared with the
// writer emulator that checks them.
using writer_protocol::kDriverHeaderBytes;
using writer_protocol::kPinConfigBytes;
using writer_protocol::kProgramSettingsBytes;
using writer_protocol::kUserDataBytes;

// Operation flags of the program settings block.
namespace program_flags {
inline constexpr std::uint8_t kBlankCheck = 2;
inline constexpr std::uint8_t kProgram = 4;
inline constexpr std::uint8_t kVerify = 8;
inline constexpr std::uint8_t kUserData = 16;
// What the Chip Programming page asks for.
inline constexpr std::uint8_t kPage = kBlankCheck | kProgram | kVerify;
}  // namespace program_flags

// The newest driver file of the folder (greatest major, then minor; 0_0 never
// counts); empty when there is none.
QString FindDriverFile(const QString& folder);
// The driver tag of a driver file's name (a folder in front is ignored): the
// text after the first "_", lower-cased, without "_" and ".drv", at most 12
// characters (DriverMCU_1_5.DRV gives "15").
QString DriverTag(const QString& driverFile);

// The newest driver file of the program folder decoded into a temporary
// file; nothing, with `errorKey` "S_Err67" (there is none) or "S_Err68" (it
// cannot be decoded).
std::optional<DecodedTempFile> DecodeDriverFile(const QString& programFolder, QString& errorKey);
// The "Body%d" lines of a decoded driver file in index order, each split into
// its fields, trimmed. The indexes come from the keys the file has, so a
// damaged "count" of four billion cannot make a reader hang.
std::vector<QStringList> BodyLines(const QString& decodedFile);

// A device's packages in the driver file.
struct PackageData {
    std::uint8_t mode = 0;           // the low 4 bits offer ICP packages at 3 V and 5 V
    QStringList names;               // one per configuration
    QStringList configurationLines;  // the pin table lines, in the same order
};

// Reads the device's package data from the newest driver file of the
// program folder. False with `errorKey` "S_Err67" (no driver file) or
// "S_Err68" (it cannot be decoded).
bool LoadPackageData(const QString& programFolder, const QString& deviceName, PackageData& package, QString& errorKey);

// The pin configuration block of one configuration line; nothing when a pin
// is above 48 or used twice ("S_ERR76"). A line that makes more than the 49
// entries the block holds is refused the same way: a pin table cut short
// would leave pins of the package unconnected on the writer without anyone
// noticing. A package name longer than its 114 bytes is cut.
std::optional<QByteArray> BuildPinConfig(const QString& configurationLine);

// The driver header: the project file's name (after the last "/" or "\"),
// the image's data checksum, the application version, the driver tag and the
// device name, each cut to its field (30, 4, 12 and 12 bytes), with their
// sums. Text fields carry one Latin-1 byte per character ("?" for others).
QByteArray BuildDriverHeader(const QString& projectPath, std::uint16_t dataChecksum, const QString& appVersion,
                             const QString& driverTag, const QString& deviceName);

// The program settings block: the operation flags and the image length's low byte.
QByteArray BuildProgramSettings(std::uint8_t flags, int imageLength);

// The entries of the package selection: names as they are, an ICP package
// twice (" 3V" and " 5V") when `mode` (the low 4 bits) is not 0; empty names
// left out.
QStringList PackageEntries(const QStringList& names, int mode);
// The configuration index an entry stands for: an ICP entry without its
// supply suffix; 0 for an entry that names no package.
int PackageIndexOf(const QString& entry, const QStringList& names, int mode);
