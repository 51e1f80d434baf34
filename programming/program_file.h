#pragma once
// Program files as the rest of the program meets them: written beside every
// saved project, and loaded on the Chip Programming page (or by the command
// line) in place of a project.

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

enum class ProgramFileLoad { Unreadable, Loaded, CrcMismatch };

// Loads a program file as Load File does: the device it names becomes the
// current one, the file the current "project", its image the program image,
// and the parameters are read from that image, not marked modified. A file
// that cannot be read leaves everything as it was (after a box with the
// reason); a CRC mismatch is told with "S_Err81".
ProgramFileLoad LoadProgramFile(AppState& state, MessageSink& sink, CParameterSet& parameters, const QString& path);
