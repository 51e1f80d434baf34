#pragma once
// The staged command line run as users run it: output on standard output,
// messages on standard error, the exit code.

#include "tests/support/temp_tree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <utility>

struct CliRun {
    int exitCode = -1;
    QStringList lines;
    QString errors;
};

// Runs the staged command line on the tree at `root` (its bin/ the program
// folder), from `workingFolder` when one is given.
inline CliRun RunCliOn(const QString& root, const QStringList& arguments, const QString& workingFolder = {}) {
    QProcess cli;
    if (!workingFolder.isEmpty())
        cli.setWorkingDirectory(workingFolder);
    cli.start(StagedProgramFolder() + QStringLiteral("/paramora-cli"), QStringList{"--root", root} + arguments);
    if (!cli.waitForFinished(60000) || cli.exitStatus() != QProcess::NormalExit)
        return {};
    return {cli.exitCode(), QString::fromUtf8(cli.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
            QString::fromUtf8(cli.readAllStandardError())};
}

// Makes `tree` a program tree of the staged programs, for device files of
// the test's own in its Body/.
inline bool LinkStagedPrograms(const TempTree& tree) {
    return QDir(tree.Root()).rmdir(QStringLiteral("bin")) &&
           QFile::link(StagedProgramFolder(), tree.Path(QStringLiteral("bin")));
}

// A shipped device file in the tree's Body/ as `name`, with `replace`d
// lines; its path.
inline QString CopyDevice(const TempTree& tree, const QString& device, const QString& name,
                          const std::pair<QByteArray, QByteArray>& replace = {}) {
    QFile shipped(StagedProgramFolder() + QStringLiteral("/../Body/") + device + QStringLiteral(".rfg"));
    if (!shipped.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = shipped.readAll();
    if (!replace.first.isEmpty())
        text.replace(replace.first, replace.second);
    return tree.Write(QStringLiteral("Body/") + name + QStringLiteral(".rfg"), text);
}

// Runs the staged command line on the staged tree, named relative to the
// working directory when `relativeRoot` is set.
inline CliRun RunCli(const QStringList& arguments, bool relativeRoot = false) {
    const QDir stage(QDir::cleanPath(StagedProgramFolder() + QStringLiteral("/..")));
    if (relativeRoot)
        return RunCliOn(stage.dirName(), arguments, stage.absoluteFilePath(QStringLiteral("..")));
    return RunCliOn(stage.absolutePath(), arguments);
}
