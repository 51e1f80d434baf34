#include "fwupdate/firmware_files.h"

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
    quint32 version = 0;
    for (const QChar c : baseName.mid(baseName.lastIndexOf(u'_') + 1)) {
        const int digit = QStringLiteral("0123456789ABCDEF").indexOf(c.toUpper());
        if (digit < 0)
            break;
        version = version << 4 | quint32(digit);
    }
    return quint16(version);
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
