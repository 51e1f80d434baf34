#include "shell/folders.h"

namespace {

QString CutAtLastSeparator(const QString& path) {
    const qsizetype cut = path.lastIndexOf(u'/');
    return cut < 0 ? path : path.left(cut);
}

}  // namespace

Folders ComputeFolders(const QString& programFilePath) {
    Folders folders;
    folders.ProgramFolder = CutAtLastSeparator(programFilePath);
    folders.SettingsFile = folders.ProgramFolder + QStringLiteral("/rfcon.ini");
    const QString parent = CutAtLastSeparator(folders.ProgramFolder);
    folders.DeviceFolder = parent + QStringLiteral("/Body");
    folders.ProjectFolder = parent + QStringLiteral("/Config");
    folders.DocFolder = parent + QStringLiteral("/DOC");
    return folders;
}
