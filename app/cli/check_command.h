#pragma once
// check DEVICE | check --all: the device-file checker for authors of device
// description files. One line per finding, "SECTION KEY: text", a warning
// marked as such; with --all each line starts with the device. Messages the
// program gives while loading and probing the device go to standard error,
// each once, and count as findings.

#include "app/cli/cli_front.h"

CliExit RunCheckCommand(CliContext& cli, const CommandArguments& args);
CliExit RunCheckAllCommand(CliContext& cli, const CommandArguments& args);
