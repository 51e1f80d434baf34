#pragma once
// The evaluation board commands of paramora-cli, run by the same session as
// the board dialog:
//
//   evboard ports                                        the ports the dialog lists, one a line
//   evboard write DEVICE --port PORT [--project IN.efs]  the device's program image (of the
//                                                        project, or of a new one) to the board
//   evboard read DEVICE --port PORT                      the board's image back into the device's
//                                                        parameters, printed as `params` prints them
//
// PORT is a name as `ports` lists it, or a path. Each exchange first connects
// as choosing the port in the dialog does; every step reports with the
// dialog's texts on standard error, and a failed one ends with exit code 1.

#include "app/cli/cli_front.h"

CliExit RunEvBoardPortsCommand(CliContext& cli, const CommandArguments& args);
CliExit RunEvBoardWriteCommand(CliContext& cli, const CommandArguments& args);
CliExit RunEvBoardReadCommand(CliContext& cli, const CommandArguments& args);
