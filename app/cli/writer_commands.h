#pragma once
// The writer commands of paramora-cli, over a link the caller has set up:
//   writer scan    the writer found: name, product id, family, firmware
//                  version and whether it runs its normal firmware
//   writer status  its status word and progress
// `args` are what follows "writer". Failing exchanges end with Failed after
// the link's last-error text.

#include "app/cli/cli_front.h"

class CWriterLink;

CliExit RunWriterCommand(CWriterLink& link, CliContext& cli, const QStringList& args);
