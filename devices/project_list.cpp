/*
 * Lists a device's projects by decoding each "*.efs" file in the folder through DecodeToTempFile
 * and reading the decoded profile. Files are visited in name order, and every name, whichever
 * device it belongs to, marks its new-project number taken; NewProjectNames then picks names from
 * that set. DeleteProjectFiles matches files by name and a single extension.
 */
#include "devices/project_list.h"

#include "devices/container_file.h"
#include "platform/profile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString kValueKey = QStringLiteral("v");

QString NewNamePrefix(const QString& device) { return device + QStringLiteral("_Noname"); }

// The number right after the prefix (leading digits, 0 without any) when the
// name begins with it; nothing beyond the table.
void MarkTaken(const QString& baseName, const QString& prefix, TakenNumbers& taken) {
    // Case is ignored for the prefix. With prefix "TQ3307_Noname", "tq3307_noname12" marks 12,
    // "TQ3307_Noname5x" marks 5, and the bare prefix marks 0. "TQ3307_Noname600" marks nothing
    // because the loop stops once the number reaches 512.
    if (!baseName.startsWith(prefix, Qt::CaseInsensitive))
        return;
    int number = 0;
    for (const QChar c : QStringView(baseName).mid(prefix.size())) {
        if (c < u'0' || c > u'9')
            break;
        number = number * 10 + (c.unicode() - u'0');
        if (number >= kNewNameNumbers)
            return;
    }
    taken.set(std::size_t(number));
}

QString Cell(const QString& iniPath, const QString& section) {
    const QString value = platform::ReadProfileString(iniPath, section, kValueKey);
    // A unit without a value gives an empty cell; value "5" with unit "ms" gives "5 ms".
    if (value.isEmpty())
        return {};
    const QString unit = platform::ReadProfileString(iniPath, section, QStringLiteral("u"));
    return unit.isEmpty() ? value : value + u' ' + unit;
}

bool NameOrder(const QString& a, const QString& b) {
    // Case-insensitive first, with a case-sensitive tie-break so that "A.efs" and "a.efs" keep a
    // fixed order, the upper-case one first.
    const int folded = a.compare(b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
}

}  // namespace

ProjectListing ListProjects(const QString& projectFolder, const QString& programFolder, const QString& device,
                            const QStringList& columns) {
    ProjectListing listing;
    const QString prefix = NewNamePrefix(device);
    QFileInfoList files = QDir(projectFolder).entryInfoList({QStringLiteral("*.efs")}, QDir::Files);
    std::sort(files.begin(), files.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return NameOrder(a.fileName(), b.fileName()); });
    for (const QFileInfo& file : files) {
        const QString name = file.completeBaseName();
        // Also a file that cannot be read keeps its number: a new project
        // must not be saved over it.
        MarkTaken(name, prefix, listing.taken);
        const std::optional<DecodedTempFile> decoded = DecodeToTempFile(file.filePath(), programFolder);
        if (!decoded) {
            listing.undecodable << file.filePath();
            continue;
        }
        const QString ini = decoded->Path();
        // Projects of other devices are left out only after their numbers were marked.
        if (platform::ReadProfileString(ini, QStringLiteral("IC"), kValueKey).compare(device, Qt::CaseInsensitive) != 0)
            continue;
        ProjectRow row{name, {}};
        for (const QString& column : columns)
            row.cells << Cell(ini, column);
        listing.rows.push_back(std::move(row));
    }
    return listing;
}

NewNames NewProjectNames(const QString& device, const TakenNumbers& taken, const QString& previousSecond) {
    const QString prefix = NewNamePrefix(device);
    std::vector<int> free;
    // Numbers start at 1, and the search stops after two free ones.
    for (int number = 1; number < kNewNameNumbers && free.size() < 2; ++number) {
        if (!taken.test(std::size_t(number)))
            free.push_back(number);
    }
    auto name = [&](int number) { return prefix + QString::number(number); };
    // With 1 and 2 taken the names are 3 and 4; with only 7 free they are 7 and 1, though 1 is in
    // use.
    switch (free.size()) {
    case 0:
        return {name(1), previousSecond};
    case 1:
        return {name(free[0]), name(1)};
    default:
        return {name(free[0]), name(free[1])};
    }
}

void DeleteProjectFiles(const QString& projectFolder, const QString& name) {
    const QDir folder(projectFolder);
    const QString start = name + u'.';
    // Prefix matching is case-sensitive and hidden files are included: for "proj", the files
    // "proj.efs" and "proj.bak" are removed, while "proj.x.efs" stays.
    for (const QString& file : folder.entryList(QDir::Files | QDir::Hidden)) {
        // "name.x.efs" is project "name.x", not a side file of "name".
        if (file.startsWith(start) && !QStringView(file).mid(start.size()).contains(u'.'))
            QFile::remove(folder.filePath(file));
    }
}
