#pragma once
// An emulator program of the staged folder run as a script runs it: --help
// (or -h) prints the usage on standard output and ends with 0; a wrong
// command line gets the usage on standard error and ends with 2.

#include "tests/support/temp_tree.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

inline void ExpectUsageAnswers(const QString& program) {
    struct Case {
        QStringList args;
        int exitCode;
        bool usageOnStandardOutput;
    };
    const Case cases[] = {
        {{"--help"}, 0, true},
        {{"-h"}, 0, true},
        {{"--verbose"}, 2, false},
    };
    const QString usage = QStringLiteral("usage: ") + program;
    for (const Case& c : cases) {
        const std::string label = c.args.join(u' ').toStdString();
        QProcess process;
        process.start(StagedProgramFolder() + u'/' + program, c.args);
        ASSERT_TRUE(process.waitForFinished(5000)) << label;
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << label;
        EXPECT_EQ(process.exitCode(), c.exitCode) << label;
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const QString err = QString::fromUtf8(process.readAllStandardError());
        EXPECT_TRUE((c.usageOnStandardOutput ? out : err).startsWith(usage)) << label;
        EXPECT_EQ(c.usageOnStandardOutput ? err : out, QString()) << label;
    }
}
