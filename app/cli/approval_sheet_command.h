#pragma once
// approval-sheet DEVICE [--project IN.efs] --pdf OUT.pdf: the option approval
// sheet of the project, as the Print button takes it, written as a one-page
// PDF. Without --project the sheet shows the device's defaults and names no
// file. A project with unsaved settings cannot exist here, so there is no
// --set: the sheet is always of what a file holds.

#include "app/cli/cli_front.h"

CliExit RunApprovalSheetCommand(CliContext& cli, const CommandArguments& args);

// The sheet is drawn with fonts, which only a GUI application has: true when
// the command line (without the program name) runs this command.
bool RunsApprovalSheet(const QStringList& args);
