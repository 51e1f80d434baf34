#pragma once
// The serial store from the command line:
//
//   serials show [--serials STORE] [--pool NAME]
//   serials export [--serials STORE] OUT.csv
//
// STORE is a store file or a PostgreSQL server address, as produce takes
// it; without it the station's store. `show` prints a header line, then one
// tab-separated line per pool: its name, the values issued, programmed,
// failed and unknown (issued to a chip whose outcome never came), and the
// value its rule gives next ("-" for a list's pool or a full one); --pool
// NAME shows the pool NAME and those under NAME/. `export` writes every
// issued value with its chip's record as CSV, never over the store's own
// files. Both only read the store: a store file that does not exist, or an
// empty one, is refused rather than made a store, and a write-protected one
// is read.

#include "app/cli/cli_front.h"

CliExit RunSerialsShowCommand(CliContext& cli, const CommandArguments& args);
CliExit RunSerialsExportCommand(CliContext& cli, const CommandArguments& args);
