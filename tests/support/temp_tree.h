#pragma once
// A throw-away program tree for one test: bin/, Body/, Config/ and DOC/ in a
// temporary folder that goes away with the object.

#include "shell/folders.h"
#include "tests/support/qt_print.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class TempTree {
public:
    TempTree();
    QString Root() const { return m_dir.path(); }
    // Where a program at bin/paramora would find its files.
    Folders TreeFolders() const;
    // Writes a file below the root (folders created), returns its path.
    QString Write(const QString& relativePath, const QByteArray& content) const;
    QString Path(const QString& relativePath) const { return m_dir.filePath(relativePath); }

private:
    QTemporaryDir m_dir;
};

// The staged program folder of the build (bin/ with rf.lang and the libraries).
QString StagedProgramFolder();
// The source tree, for fixtures under tests/data.
QString SourceFolder();
