#pragma once
// A writer emulator process from the staged program folder, for as long as
// the object lives: plugged in when constructed, pulled out by Stop or the
// destructor. It uses the socket folder of the test's environment.

#include "tests/support/staged_process.h"

class EmulatorProcess : public StagedProcess {
public:
    explicit EmulatorProcess(const QStringList& args = {})
        : StagedProcess(QStringLiteral("paramora-writer-sim"), args) {}

    // The socket path it printed; empty when it did not come up.
    const QString& SocketPath() const { return FirstLine(); }
};
