#include "devices/device_file.h"

#include "devices/device_rules.h"
#include "platform/number_text.h"
#include "platform/profile.h"

#include <QDir>

#include <algorithm>

QString DeviceFilePath(const QString& deviceFolder, const QString& deviceName) {
    return deviceFolder + u'/' + deviceName + QStringLiteral(".rfg");
}

QStringList ListDeviceFiles(const QString& deviceFolder) {
    const QDir folder(deviceFolder);
    if (!folder.exists())
        return {};
    // Name filters match without case here, as the file systems our users
    // come from do, so "X.RFG" is a device file too.
    QStringList names = folder.entryList({QStringLiteral("*.rfg")}, QDir::Files, QDir::NoSort);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    for (QString& name : names)
        name = folder.filePath(name);
    return names;
}

std::uint16_t ParseDeviceVersion(QStringView text) {
    const qsizetype point = text.indexOf(u'.');
    const QStringView majorText = point < 0 ? QStringView() : text.left(point);
    const QStringView minorText = point < 0 ? text : text.mid(point + 1);
    // Unsigned arithmetic: a huge major number wraps instead of overflowing.
    const auto major = static_cast<std::uint32_t>(platform::ReadDecimalPrefix(majorText));
    const auto minor = static_cast<std::uint32_t>(platform::ReadDecimalPrefix(minorText));
    return static_cast<std::uint16_t>(major * 256u + (minor & 0xFFu));
}

std::uint16_t ReadDeviceVersion(const QString& devicePath) {
    return ParseDeviceVersion(platform::ReadProfileString(devicePath, QStringLiteral("version"), QStringLiteral("v")));
}

int ReadDeviceClass(const QString& devicePath) {
    return platform::ReadDecimalPrefix(
        platform::ReadProfileString(devicePath, QStringLiteral("filter"), QStringLiteral("v")));
}

bool IsHiddenModel(const QString& deviceName, std::uint16_t version) {
    return device_rules::IsFirstEdition(deviceName, version);
}
