#pragma once
// The throw-away folder of a fuzz target that writes files on every input.
// The code under test commits through QSaveFile, which syncs each file to
// disk: on a disk that holds a target to about a hundred inputs a second, in
// memory to thousands. So the folder goes to /dev/shm where there is one.

#include <QDir>
#include <QString>
#include <QTemporaryDir>

inline QString FuzzTempTemplate() {
    const QString memory = QStringLiteral("/dev/shm");
    const QString base = QDir(memory).exists() ? memory : QDir::tempPath();
    return base + QStringLiteral("/paramora-fuzz-XXXXXX");
}
