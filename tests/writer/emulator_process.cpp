/*
 * Starts the staged writer emulator with the given arguments and keeps the first line it prints,
 * trimmed, as its socket path; Stop and WaitForExit end the process or wait for it, then return
 * its exit code.
 */
#include "tests/writer/emulator_process.h"

#include "tests/support/temp_tree.h"

EmulatorProcess::EmulatorProcess(const QStringList& args) {
    m_process.setProgram(StagedProgramFolder() + QStringLiteral("/paramora-writer-sim"));
    m_process.setArguments(args);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted())
        return;
    // Waits for a whole line, allowing 5 s per read; a failed start or a timeout leaves the socket
    // path empty.
    while (!m_process.canReadLine())
        if (!m_process.waitForReadyRead(5000))
            return;
    m_socketPath = QString::fromLocal8Bit(m_process.readLine()).trimmed();
}

EmulatorProcess::~EmulatorProcess() { Stop(); }

int EmulatorProcess::Stop() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        // Asks the process to terminate first and kills it only after 5 s without an exit.
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    return m_process.exitCode();
}

int EmulatorProcess::WaitForExit(int timeoutMs) {
    // Returns -1 when the process is still running at the timeout.
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(timeoutMs))
        return -1;
    return m_process.exitCode();
}
