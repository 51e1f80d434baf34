#pragma once
// The staged command line run as users run it: output on standard output,
// messages on standard error, the exit code.

#include "tests/support/temp_tree.h"

#include <QDir>
#include <QProcess>
#include <QStringList>

struct CliRun {
    int exitCode = -1;
    QStringList lines;
    QString errors;
};

// Runs the staged command line on the staged tree, named relative to the
// working directory when `relativeRoot` is set.
inline CliRun RunCli(const QStringList& arguments, bool relativeRoot = false) {
    QProcess cli;
    const QDir stage(QDir::cleanPath(StagedProgramFolder() + QStringLiteral("/..")));
    QString root = stage.absolutePath();
    if (relativeRoot) {
        cli.setWorkingDirectory(stage.absoluteFilePath(QStringLiteral("..")));
        root = stage.dirName();
    }
    cli.start(StagedProgramFolder() + QStringLiteral("/paramora-cli"), QStringList{"--root", root} + arguments);
    if (!cli.waitForFinished(60000) || cli.exitStatus() != QProcess::NormalExit)
        return {};
    return {cli.exitCode(), QString::fromUtf8(cli.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
            QString::fromUtf8(cli.readAllStandardError())};
}
