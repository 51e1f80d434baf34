/*
 * Finds each device family's firmware folder in the program folder and reads a file's version from
 * its name. FamilyFirmware maps the family number to a folder, a loader id and a route;
 * FindNewestFirmware scans that folder and takes each file's version from FirmwareVersionOfName.
 */
#include "fwupdate/firmware_files.h"

#include "platform/number_text.h"
#include "writer/loader_protocol.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr int kAdapterFamily = 0;
constexpr int kWriterFamily = 1;

}  // namespace

quint16 FirmwareVersionOfName(const QString& path) {
    const QString baseName = QFileInfo(path).completeBaseName();
    if (!baseName.contains(u'_'))
        return 0;
    // The digits right after the last "_": nothing is skipped first, so
    // "0x13" is the digit 0 and " 12" has no digit at all.
    const QStringView digits = QStringView(baseName).mid(baseName.lastIndexOf(u'_') + 1);
    // No leading hexadecimal digit gives 0, and the value is cut to 16 bits: "FW_0012.hex" has the
    // base name "FW_0012" and gives 0x12.
    return quint16(platform::ReadHexDigits(digits).value_or(0));
}

std::optional<FirmwareFile> FindNewestFirmware(const QString& folder) {
    std::optional<FirmwareFile> newest;
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.hex")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& file : files) {
        const quint16 version = FirmwareVersionOfName(file.fileName());
        if (version > (newest ? newest->version : 0))
            newest = FirmwareFile{file.absoluteFilePath(), version};
    }
    return newest;
}

std::optional<FirmwareFamily> FamilyFirmware(int family, const QString& programFolder) {
    switch (family) {
    case kAdapterFamily:
        return FirmwareFamily{programFolder + QStringLiteral("/TanloFW"), loader_protocol::kAdapterLoaderId, false};
    case kWriterFamily:
        return FirmwareFamily{programFolder + QStringLiteral("/WriterFW"), loader_protocol::kWriterLoaderId, true};
    default:
        return std::nullopt;
    }
}
