#include "fwupdate/firmware_files.h"

#include "writer/loader_protocol.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr int kAdapterFamily = 0;
constexpr int kWriterFamily = 1;

// The hexadecimal digits that open `text`, low 16 bits kept. Nothing is
// skipped first: "0x13" is the digit 0, and " 12" has no digit at all.
quint16 LeadingHexDigits(QStringView text) {
    quint16 value = 0;
    for (const QChar c : text) {
        const qsizetype digit = QStringView(u"0123456789abcdef").indexOf(c.toLower());
        if (digit < 0)
            break;
        value = quint16(value << 4 | digit);
    }
    return value;
}

}  // namespace

quint16 FirmwareVersionOfName(const QString& path) {
    const QString baseName = QFileInfo(path).completeBaseName();
    if (!baseName.contains(u'_'))
        return 0;
    return LeadingHexDigits(QStringView(baseName).mid(baseName.lastIndexOf(u'_') + 1));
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
