#pragma once
// The project file: plain INI text inside the scrambled container. It holds
// the device file's version, the device, the value text ("v") and unit ("u")
// of every visible parameter under its list name, the programming settings
// flags of mass production and the user-specified data. Hidden parameters
// are never stored. The parameter set saves and opens projects; these are
// the pieces that need no parameters, among them every read and write of
// mass production's two sections.

#include <QByteArray>
#include "shell/message_sink.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

struct ProjectValue {
    QString listName;
    QString value;
    QString unit;
};

struct ProjectContent {
    QString version;  // the device file's "major.minor"
    QString device;
    std::vector<ProjectValue> values;  // in page order
    std::uint32_t smartProgram = 0;    // programming settings flags
    QByteArray specialData;            // the user-specified data record; empty: none
};

// Mass production's part of a project: the programming settings flags
// ("Smart Program") and the user-specified data record ("Special Data").
struct SmartProgramSections {
    std::uint32_t flags = 0;
    QByteArray specialData;  // empty: none
};

// The INI text, UTF-8 with CR LF line ends. Sections are matched without
// case, as readers match them: parameters that share a list name share one
// section, and the later one's values win.
QByteArray ProjectText(const ProjectContent& content);

// Writes the container at `path`; the previous file stays untouched unless
// the whole new one is on disk.
bool WriteProjectFile(const QString& path, const ProjectContent& content);

// The programming settings flags stored in the project at `path`; 0 when
// there is no such file, it cannot be decoded or holds no flags.
std::uint32_t ReadSmartProgramFlags(const QString& path, const QString& programFolder);

// Mass production's sections of the project at `path`; nothing, with the
// message to show ("S_Err53"), when it cannot be decoded.
std::optional<SmartProgramSections> ReadSmartProgramSections(const QString& path, const QString& programFolder,
                                                             Message& failure);
// Replaces them in the project at `path`, every other byte of its text kept;
// the previous file stays untouched unless the whole new one is on disk.
// False, with the message to show, when the project cannot be decoded
// ("S_Err53") or written ("S_Err54").
bool WriteSmartProgramSections(const QString& path, const QString& programFolder, const SmartProgramSections& sections,
                               Message& failure);

// The device a project is for ("IC"); nothing, with the message to show,
// when the project cannot be decoded ("S_Err53") or names no device ("S_Err58").
std::optional<QString> ReadProjectDevice(const QString& path, const QString& programFolder, Message& failure);

// The program file saved beside a project: its name with the last extension
// replaced by "rfp" (added when there is none).
QString ProgramFilePath(const QString& projectPath);
