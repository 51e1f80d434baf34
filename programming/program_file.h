#pragma once
// Program files as the rest of the program meets them: written beside every
// saved project; the device session opens them in place of a project.

#include "params/program_file_writer.h"

#include <QString>

struct AppState;
class CParameterSet;
class MessageSink;

// Saving a project writes its program file: the device, its description
// version, this tool, the project's settings flags and the register image.
class CProgramFileWriter : public ProgramFileWriter {
public:
    CProgramFileWriter(AppState& state, MessageSink& sink, CParameterSet& parameters);
    bool WriteProgramFile(const QString& path, std::uint32_t settingsFlags) override {
        return Write(path, settingsFlags);
    }
    // False after a message when the file was not written whole; an image
    // build that reported an error writes no file.
    bool Write(const QString& path, std::uint32_t settingsFlags);

private:
    AppState& m_state;
    MessageSink& m_sink;
    CParameterSet& m_parameters;
};

// What opening a program file came to: it could not be read (nothing
// changed), it was loaded, or its CRC parameter does not match the others
// (told with "S_Err81").
enum class ProgramFileLoad { Unreadable, Loaded, CrcMismatch };
