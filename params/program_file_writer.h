#pragma once
// What saving a project asks of the program files: every successful save
// also writes a program file beside the project. The writer shows its own
// messages; its outcome does not change the save's.

#include <QString>

#include <cstdint>

class ProgramFileWriter {
public:
    virtual ~ProgramFileWriter() = default;
    // `settingsFlags` are the programming settings flags the project keeps.
    virtual void WriteProgramFile(const QString& path, std::uint32_t settingsFlags) = 0;
};
