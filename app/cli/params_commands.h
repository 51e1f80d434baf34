#pragma once
// The parameter commands of paramora-cli. Each opens the device (and the
// project) through the same model operations the pages call, so the command
// line accepts and refuses exactly what the window does.

#include "app/cli/cli_front.h"

// Pairs of hexadecimal digits, blanks anywhere between them; false for
// anything else or nothing.
bool ParseHexBytes(const QString& text, QByteArray& bytes);
// False (after saying so) when `image` is not as long as the device's
// register image.
bool FitsImageLength(CliContext& cli, const QString& device, const QByteArray& image);

// devices: the Device Selection page's columns, a header line first.
CliExit RunDevicesCommand(CliContext& cli, const CommandArguments& args);
// params DEVICE: list name, shown value and unit of each visible parameter
// of a new project, in page order.
CliExit RunParamsCommand(CliContext& cli, const CommandArguments& args);
// image DEVICE [--project IN.efs] [--set LISTNAME=VALUE]...: the register
// image of the project (a new one without --project) with the settings
// applied as a user would, then its data checksum.
CliExit RunImageCommand(CliContext& cli, const CommandArguments& args);
// readback DEVICE HEXBYTES: the image loaded back into the parameters, which
// are then listed as params lists them.
CliExit RunReadbackCommand(CliContext& cli, const CommandArguments& args);
// project save DEVICE OUT.efs [--set LISTNAME=VALUE]...: OUT opened as the
// configuration list opens it, the settings applied, and saved.
CliExit RunProjectSaveCommand(CliContext& cli, const CommandArguments& args);
// project show IN.efs: "IC", a tab and the project's device, then its
// parameters as params lists them.
CliExit RunProjectShowCommand(CliContext& cli, const CommandArguments& args);
// export-asm DEVICE OUT.asm [--project IN.efs]: the register image of the
// project (or a new one) as an assembler table.
CliExit RunExportAsmCommand(CliContext& cli, const CommandArguments& args);
