/*
 * Finds device description files across an ordered list of folders and reads their identity values
 * through the profile reader. A file name in an earlier folder hides the same name, in any case,
 * in later folders. The version text becomes a 16-bit number, and the hidden-model test is left to
 * device_rules.
 */
#include "devices/device_file.h"

#include "devices/device_rules.h"
#include "platform/number_text.h"
#include "platform/profile.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

// With folders {U, P} and the file only in P, the result is P/name.rfg; when neither folder holds
// it, P/name.rfg too; with no folders, the bare file name.
QString DeviceFilePath(const QStringList& deviceFolders, const QString& deviceName) {
    const QString fileName = deviceName + QStringLiteral(".rfg");
    for (const QString& folder : deviceFolders) {
        const QString path = folder + u'/' + fileName;
        if (QFileInfo(path).isFile())
            return path;
    }
    return deviceFolders.isEmpty() ? fileName : deviceFolders.back() + u'/' + fileName;
}

QStringList ListDeviceFiles(const QStringList& deviceFolders) {
    QList<QFileInfo> files;
    QSet<QString> seen;
    for (const QString& path : deviceFolders) {
        const QDir folder(path);
        // Name filters match without case here, as the file systems our users
        // come from do, so "X.RFG" is a device file too.
        // A name an earlier folder holds, in any case, is hidden: the user's
        // "tq3307.rfg" stands for the program's "TQ3307.rfg".
        QSet<QString> here;
        // NoSort is enough, because the collected files are sorted once at the end.
        for (const QString& name : folder.entryList({QStringLiteral("*.rfg")}, QDir::Files, QDir::NoSort)) {
            const QString folded = name.toCaseFolded();
            if (!seen.contains(folded))
                files << QFileInfo(folder, name);
            // A folder's names join seen only after the whole folder, so "a.rfg" and "A.rfg" in
            // one folder are both kept.
            here.insert(folded);
        }
        seen.unite(here);
    }
    std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const int folded = a.fileName().compare(b.fileName(), Qt::CaseInsensitive);
        // Case-insensitive order first; names equal when folded are ordered case-sensitively, so
        // the order is fully determined.
        return folded != 0 ? folded < 0 : a.fileName() < b.fileName();
    });
    QStringList paths;
    for (const QFileInfo& file : files)
        paths << file.filePath();
    return paths;
}

// "1.5" gives 1 * 256 + 5 = 261; "7" gives 7; "2.300" gives 512 + (300 & 0xFF) = 556.
std::uint16_t ParseDeviceVersion(QStringView text) {
    const qsizetype point = text.indexOf(u'.');
    const QStringView majorText = point < 0 ? QStringView() : text.left(point);
    const QStringView minorText = point < 0 ? text : text.mid(point + 1);
    // Unsigned arithmetic: a huge major number wraps instead of overflowing.
    const auto major = static_cast<std::uint32_t>(platform::ReadDecimalPrefix(majorText));
    const auto minor = static_cast<std::uint32_t>(platform::ReadDecimalPrefix(minorText));
    // The cast keeps 16 bits, so a major number above 255 loses its high bits.
    return static_cast<std::uint16_t>(major * 256u + (minor & 0xFFu));
}

std::uint16_t ReadDeviceVersion(const QString& devicePath) {
    return ParseDeviceVersion(platform::ReadProfileString(devicePath, QStringLiteral("version"), QStringLiteral("v")));
}

int ReadDeviceClass(const QString& devicePath) {
    // Only the leading decimal digits of "filter"/"v" count.
    return platform::ReadDecimalPrefix(
        platform::ReadProfileString(devicePath, QStringLiteral("filter"), QStringLiteral("v")));
}

bool IsHiddenModel(const QString& deviceName, std::uint16_t version) {
    return device_rules::IsFirstEdition(deviceName, version);
}
