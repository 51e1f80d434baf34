#pragma once
// One device loaded on the engine for a command, the way the window holds
// it: the device, then a project (or a new one), settings applied as a user
// would, and the parameters listed as the pages show them.

#include "app/cli/cli_front.h"
#include "session/device_session.h"

#include <QTemporaryDir>

class Session {
public:
    explicit Session(CliContext& cli);

    // Loads the engine and the device; false (after saying why) for a usage
    // or file error.
    bool Open(const QString& deviceName);
    // A project that does not exist yet, as the configuration list's
    // new-project row opens it: every parameter at its default. False (after
    // "S_Err81") when the defaults fail the CRC check.
    bool OpenNewProject();
    // A project opened as the configuration list opens it (a path without a
    // file yet gives every default): Ok; FileError, after saying so, when the
    // project is another device's, which the list never shows; Failed, after
    // a message, when it cannot be read or its CRC does not match.
    CliExit OpenProject(const QString& path);
    CDeviceSession& Model() { return m_session; }
    CParameterSet& Set() { return m_session.Parameters(); }
    // The device as the device folder spells it.
    const QString& Device() const { return m_session.Device(); }

private:
    CliContext& m_cli;
    CDeviceSession m_session;
    QTemporaryDir m_projectFolder;
};

// The settings to apply and the project to start from, where a command
// takes them.
struct Options {
    QStringList settings;
    QString project;
};
// The settings of "--set" and the project of "--project".
Options SessionOptions(const CommandArguments& args);

// True, after telling the user, when `output` is the project the options
// read: writing a result over its own input would lose the project.
bool WritesOverProject(CliContext& cli, const QString& output, const Options& options);

// The refusal of the parameters page when an entry is invalid and the user
// leaves it, which every step that uses a configuration follows.
inline const QString kLeavingWithInvalidEntries = QStringLiteral("S_Err24");

// The device, then the project the options name or a new one, then the
// options' settings, under the rules the parameters page keeps before a
// configuration is used: every entry valid (else each entry's error and
// `refusalKey`, the page's refusal of the step the command stands for), and
// its image built without an error. Ok, or how the command ends after the
// messages.
CliExit StartSession(CliContext& cli, const QString& device, const Options& options, Session& session,
                     const QString& refusalKey = kLeavingWithInvalidEntries);
CliExit ApplySettings(CliContext& cli, CParameterSet& set, const QStringList& settings);
// Every entry checked as opening a project checks it, since a setting may
// have enabled one: Ok, or Failed after each invalid entry's error and
// `refusalKey`.
CliExit RefuseInvalidEntries(CliContext& cli, CParameterSet& set, const QString& refusalKey);
// List name, shown value and unit of each visible parameter, in page order.
void PrintParameters(CliContext& cli, CParameterSet& set);
// False (after saying so) when there is no such file.
bool MissingFile(CliContext& cli, const QString& path);
// The device a project names: Ok, or how the command ends after saying why
// (no such file, no project, no device named).
CliExit ReadDeviceOfProject(CliContext& cli, const QString& path, QString& device);
