#pragma once
// The commands for engineers who sign off configurations. They reach the
// same review models the pages use.

#include "app/cli/cli_front.h"

// export DEVICE OUT --format c|hex|json [--project IN.efs] [--set LISTNAME=VALUE]...:
// the register image of the project (a new one without --project), with
// the settings applied, as a C header, Intel HEX or JSON.
CliExit RunExportCommand(CliContext& cli, const CommandArguments& args);
// diff A B: A and B each a project (.efs), a program file (.rfp), "--chip"
// (read from the writer) or a hex string of the image, of one device; at
// least one of them a file, which names the device. The parameters that
// differ ("LISTNAME: OLD -> NEW" with units), the image bytes that differ,
// then the checksums; a blank chip has no parameters, only bytes. Exit 0
// when they are equal, 1 when not, 2 when a side cannot be read.
CliExit RunDiffCommand(CliContext& cli, const CommandArguments& args);
// explain DEVICE [--project IN.efs] (--byte N | --param NAME): one line per
// parameter whose field reaches byte N (decimal or 0x hexadecimal), and one
// when a rule of the device writes that byte, or one per byte the named
// parameter's field reaches, then "depends on:" and the parameters its
// formulas read. Values are those of the image built for the configuration.
CliExit RunExplainCommand(CliContext& cli, const CommandArguments& args);
