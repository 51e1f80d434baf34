#pragma once
// The parameter commands of the headless front end (paramora-cli). Each takes
// the application state the front end built (folders, language, a sink that
// prints), its arguments after the command name and the output stream, and
// returns the exit code: 0 success, 1 the operation reported a failure (its
// messages already printed), 2 a usage or file error.

#include "shell/app_state.h"

#include <QStringList>
#include <QTextStream>

// devices: one line per listed device, its name and its class bits.
int RunDevicesCommand(AppState& state, const QStringList& args, QTextStream& out);
// params DEVICE: list name, value text and unit of each visible parameter at
// its default, in page order.
int RunParamsCommand(AppState& state, const QStringList& args, QTextStream& out);
// image DEVICE [--set LISTNAME=VALUE]...: the register image of a new project
// with the settings applied as a user would, then its data checksum.
int RunImageCommand(AppState& state, const QStringList& args, QTextStream& out);
// readback DEVICE HEXBYTES: the image loaded back into the parameters, which
// are then listed as params lists them.
int RunReadbackCommand(AppState& state, const QStringList& args, QTextStream& out);
