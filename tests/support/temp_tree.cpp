#include "tests/support/temp_tree.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

TempTree::TempTree() {
    for (const char* sub : {"bin", "Body", "Config", "DOC"})
        QDir(m_dir.path()).mkpath(QString::fromLatin1(sub));
}

Folders TempTree::TreeFolders() const { return ComputeFolders(m_dir.filePath(QStringLiteral("bin/paramora"))); }

QString TempTree::Write(const QString& relativePath, const QByteArray& content) const {
    const QString path = m_dir.filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    return path;
}

void SetUpTestEnvironment() {
    if (qEnvironmentVariableIsEmpty("PARAMORA_STAGE"))
        qputenv("PARAMORA_STAGE", PARAMORA_TEST_STAGE);
    if (qEnvironmentVariableIsEmpty("PARAMORA_SOURCE"))
        qputenv("PARAMORA_SOURCE", PARAMORA_TEST_SOURCE);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The test and the programs it starts keep their temporary files in a
    // folder that goes with the test, so that nothing outlives the run: not
    // the temporary folder of a program killed at a time-out, nor the runtime
    // folder Qt makes (with a warning) outside a desktop session.
    // Tests that act as an ordinary user must reach their trees through it;
    // the runtime folder inside stays the owner's alone, as Qt wants it.
    static const QTemporaryDir scratch;
    QFile::setPermissions(scratch.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    qputenv("TMPDIR", scratch.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = scratch.filePath(QStringLiteral("runtime"));
        QDir().mkdir(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    }
}

QString StagedProgramFolder() { return qEnvironmentVariable("PARAMORA_STAGE") + QStringLiteral("/bin"); }

QString SourceFolder() { return qEnvironmentVariable("PARAMORA_SOURCE"); }
