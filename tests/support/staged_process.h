#pragma once
// A program of the staged program folder (an emulator) run for as long as
// the object lives. It prints where it can be reached on its first line of
// standard output; its messages go to the test's standard error.

#include <QProcess>
#include <QStringList>

class StagedProcess {
public:
    StagedProcess(const QString& program, const QStringList& args);
    ~StagedProcess();
    StagedProcess(const StagedProcess&) = delete;
    StagedProcess& operator=(const StagedProcess&) = delete;

    // The first line it printed; empty when it did not come up.
    const QString& FirstLine() const { return m_firstLine; }
    // SIGTERM, then waits; the exit code.
    int Stop();
    // Gone without a word, as a device pulled out.
    void Kill();
    // Waits for it to end by itself; the exit code, or -1 when it still runs.
    int WaitForExit(int timeoutMs = 5000);

private:
    QProcess m_process;
    QString m_firstLine;
};
