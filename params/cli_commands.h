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
// image DEVICE [--project IN.efs] [--set LISTNAME=VALUE]...: the register
// image of the project (a new one without --project) with the settings
// applied as a user would, then its data checksum.
int RunImageCommand(AppState& state, const QStringList& args, QTextStream& out);
// readback DEVICE HEXBYTES: the image loaded back into the parameters, which
// are then listed as params lists them.
int RunReadbackCommand(AppState& state, const QStringList& args, QTextStream& out);
// project save DEVICE OUT.efs [--set LISTNAME=VALUE]...: OUT opened as the
// configuration list opens it (with its values, or every default when it
// does not exist yet), the settings applied, and saved.
// project show IN.efs: "IC", a tab and the project's device, then its
// parameters as params lists them, after opening it as the page does.
int RunProjectCommand(AppState& state, const QStringList& args, QTextStream& out);
// export-asm DEVICE OUT.asm [--project IN.efs]: the register image of the
// project (or a new one) as an assembler table.
int RunExportAsmCommand(AppState& state, const QStringList& args, QTextStream& out);
