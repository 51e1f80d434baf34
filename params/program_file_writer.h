#pragma once
// What saving a project asks of the program files: every successful save
// also writes a program file beside the project. The writer shows its own
// messages; its outcome does not change the save's, which only says that the
// project stands without it.

#include <QString>

#include <cstdint>

class ProgramFileWriter {
public:
    virtual ~ProgramFileWriter() = default;
    // `settingsFlags` are the programming settings flags the project keeps.
    // True when the file was written.
    virtual bool WriteProgramFile(const QString& path, std::uint32_t settingsFlags) = 0;
};
