/*
 * Derives every path the program uses from the running file's path and, when the program folder is
 * shared, moves settings, projects, device files and the serial store to the user's XDG folders.
 * ComputeFolders fills each field from the program folder and its parent. PlaceUserData then
 * overrides some of them, but only after every user folder exists and the settings copy is in
 * place, so a failure leaves the struct as ComputeFolders left it.
 */
#include "shell/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Only '/' is looked for, and a path without one comes back whole: "/opt/p/bin/paramora" gives
// "/opt/p/bin", whose parent is "/opt/p".
QString CutAtLastSeparator(const QString& path) {
    const qsizetype cut = path.lastIndexOf(u'/');
    return cut < 0 ? path : path.left(cut);
}

// The program's settings as the user's first copy; the copy appears whole
// or not at all.
bool CopySettings(const QString& from, const QString& to) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return !source.exists();  // no settings to start from: the defaults hold
    // QSaveFile writes to a temporary file and replaces the target only on commit; a short write
    // never reaches commit, so no partial copy appears.
    QSaveFile target(to);
    return target.open(QIODevice::WriteOnly) && target.write(source.readAll()) == source.size() && target.commit();
}

}  // namespace

Folders ComputeFolders(const QString& programFilePath) {
    Folders folders;
    folders.ProgramFolder = CutAtLastSeparator(programFilePath);
    folders.SettingsFile = folders.ProgramFolder + QStringLiteral("/rfcon.ini");
    const QString parent = CutAtLastSeparator(folders.ProgramFolder);
    // Only the sibling "Body" here; PlaceUserData puts the user's folder in front of it.
    folders.DeviceFolders = QStringList{parent + QStringLiteral("/Body")};
    folders.ProjectFolder = parent + QStringLiteral("/Config");
    folders.DocFolder = parent + QStringLiteral("/DOC");
    folders.SerialStoreFile = parent + QStringLiteral("/serials.sqlite");
    return folders;
}

// Either the mark file or a folder the user cannot write to is enough.
bool IsSharedProgramFolder(const QString& programFolder) {
    return QFileInfo::exists(programFolder + u'/' + QLatin1String(kSharedFolderMark)) ||
           !QFileInfo(programFolder).isWritable();
}

bool PlaceUserData(Folders& folders, QString& failure) {
    if (!IsSharedProgramFolder(folders.ProgramFolder))
        return true;
    const QString config =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/paramora");
    const QString data =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/paramora");
    const QString settings = config + QStringLiteral("/rfcon.ini");
    const QString projects = data + QStringLiteral("/Config");
    const QString devices = data + QStringLiteral("/Body");
    // Made in this order; the first that fails stops the rest and is named, while folders already
    // made stay on disk.
    for (const QString& folder : {config, projects, devices}) {
        if (!QDir().mkpath(folder)) {
            failure = folder;
            return false;
        }
    }
    // An existing user copy is never overwritten, so only the first start copies and later edits
    // survive.
    if (!QFileInfo::exists(settings) && !CopySettings(folders.SettingsFile, settings)) {
        failure = settings;
        return false;
    }
    // Assigned only after every step succeeded; ProgramFolder and DocFolder stay beside the
    // program.
    folders.SettingsFile = settings;
    folders.ProjectFolder = projects;
    folders.DeviceFolders.prepend(devices);
    folders.SerialStoreFile = data + QStringLiteral("/serials.sqlite");
    return true;
}
