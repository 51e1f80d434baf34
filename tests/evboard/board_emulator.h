#pragma once
// A board emulator process from the staged program folder, for as long as
// the object lives: on the line when constructed, gone with Stop, Kill or
// the destructor. It announces its port in the board folder of the test's
// environment.

#include "tests/support/staged_process.h"

#include <QFileInfo>

class BoardEmulator : public StagedProcess {
public:
    explicit BoardEmulator(const QStringList& args = {})
        : StagedProcess(QStringLiteral("paramora-evboard-sim"), args) {}

    // The announced port it printed; empty when it did not come up.
    const QString& PortPath() const { return FirstLine(); }
    // The name the port lists it by.
    QString PortName() const { return QFileInfo(PortPath()).fileName(); }
};
