#pragma once
// A writer emulator process from the staged program folder, for as long as
// the object lives: plugged in when constructed, pulled out by Stop or the
// destructor. It uses the socket folder of the test's environment.

#include <QProcess>
#include <QStringList>

class EmulatorProcess {
public:
    explicit EmulatorProcess(const QStringList& args = {});
    ~EmulatorProcess();
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    // The socket path it printed; empty when it did not come up.
    QString SocketPath() const { return m_socketPath; }
    // SIGTERM, then waits; the exit code.
    int Stop();
    // Waits for it to end by itself; the exit code, or -1 when it still runs.
    int WaitForExit(int timeoutMs = 5000);

private:
    QProcess m_process;
    QString m_socketPath;
};
