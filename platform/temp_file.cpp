#include "platform/temp_file.h"

#include <QDir>
#include <QTemporaryFile>

namespace platform {

QString CreateUniqueTempFile(const QString& folder) {
    if (!QDir(folder).exists())
        return {};
    QTemporaryFile file(QDir(folder).filePath(QStringLiteral("prm_XXXXXX.tmp")));
    file.setAutoRemove(false);
    if (!file.open())
        return {};
    return file.fileName();
}

QString TempFolderOr(const QString& fallback) {
    // An unusable TMPDIR gives an empty path, which QDir takes for the
    // working folder.
    const QString temp = QDir::tempPath();
    return !temp.isEmpty() && QDir(temp).exists() ? temp : fallback;
}

}  // namespace platform
