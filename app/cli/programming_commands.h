#pragma once
// The writer operations of paramora-cli, run by the same code as the Chip
// Programming page: the page's message lines go to standard error, boxes to
// the sink, and the exit code says whether the operation succeeded.
//
//   download DEVICE [--project IN.efs] [--package NAME] | download --list-packages DEVICE
//   blank-check DEVICE
//   program DEVICE [--project IN.efs] [--package NAME] [--yes] | program --rfp FILE [--package NAME] [--yes]
//   verify DEVICE [--project IN.efs] [--package NAME] | verify --rfp FILE [--package NAME]
//   read DEVICE [--out FILE]
//
// A chip that is not blank is programmed only with --yes: a production
// script must never burn over data by accident. Each run is its own process
// and knows nothing of an earlier download, so on a writer that takes
// downloads program and verify download their configuration first.

#include "app/cli/cli_front.h"

CliExit RunDownloadCommand(CliContext& cli, const CommandArguments& args);
CliExit RunListPackagesCommand(CliContext& cli, const CommandArguments& args);
CliExit RunBlankCheckCommand(CliContext& cli, const CommandArguments& args);
CliExit RunProgramCommand(CliContext& cli, const CommandArguments& args);
CliExit RunVerifyCommand(CliContext& cli, const CommandArguments& args);
CliExit RunReadCommand(CliContext& cli, const CommandArguments& args);
// rfp show FILE: what a program file holds.
CliExit RunProgramFileShowCommand(CliContext& cli, const CommandArguments& args);
// rfp write DEVICE OUT.rfp [--project IN.efs] [--set LISTNAME=VALUE]...: the
// program file saving that project writes.
CliExit RunProgramFileWriteCommand(CliContext& cli, const CommandArguments& args);
