#pragma once
// The writer commands of paramora-cli, over a link the caller has set up:
//   writer list              one line per writer present: path, product id,
//                            name and firmware version ("-" when it did not
//                            answer), separated by tabs; none present: no
//                            line, "no writer" on standard error, exit 0
//   writer scan              the writer found: name, product id, family,
//                            firmware version and whether it runs its normal
//                            firmware
//   writer status            its status word and progress
//   writer firmware          its firmware version, the newest firmware file of
//                            its family with that file's version, and whether
//                            the file is newer
//   writer update-firmware [FILE] [--yes]
//                            updates its firmware with FILE (default: the
//                            newest file of its family) as the update dialog
//                            does, printing a line for each status and each
//                            tenth of the progress; a writer that is not
//                            older than the file is updated only with --yes
// Failing exchanges end with Failed after the link's last-error text; a
// failed update after the updater's status text.

#include "app/cli/cli_front.h"

class CWriterLink;

CliExit RunWriterListCommand(CWriterLink& link, CliContext& cli, const CommandArguments& args);
CliExit RunWriterScanCommand(CWriterLink& link, CliContext& cli, const CommandArguments& args);
CliExit RunWriterStatusCommand(CWriterLink& link, CliContext& cli, const CommandArguments& args);
CliExit RunWriterFirmwareCommand(CWriterLink& link, CliContext& cli, const CommandArguments& args);
CliExit RunUpdateFirmwareCommand(CWriterLink& link, CliContext& cli, const CommandArguments& args);
