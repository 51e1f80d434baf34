/*
 * Starts a program from the staged program folder and blocks until it prints its first line or
 * stops talking. Stop, Kill and WaitForExit then end the process or wait for it, and the
 * destructor runs Stop so the process never outlives the object.
 */
#include "tests/support/staged_process.h"

#include "tests/support/temp_tree.h"

StagedProcess::StagedProcess(const QString& program, const QStringList& args) {
    m_process.setProgram(StagedProgramFolder() + u'/' + program);
    m_process.setArguments(args);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted())
        return;
    // Waits in steps of up to 5 seconds until a whole line is buffered. A step with no output at
    // all gives up, which leaves FirstLine empty.
    while (!m_process.canReadLine())
        if (!m_process.waitForReadyRead(5000))
            return;
    m_firstLine = QString::fromLocal8Bit(m_process.readLine()).trimmed();
}

StagedProcess::~StagedProcess() { Stop(); }

int StagedProcess::Stop() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        // SIGTERM gets 5 seconds. After that the process is killed and waited for without a limit,
        // so Stop returns only once it has ended.
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    return m_process.exitCode();
}

void StagedProcess::Kill() {
    m_process.kill();
    m_process.waitForFinished();
}

int StagedProcess::WaitForExit(int timeoutMs) {
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(timeoutMs))
        return -1;
    return m_process.exitCode();
}
