#pragma once
// Mass production from the command line, run by the same code as the Smart
// Programming and User Specified Data dialogs:
//
//   smart show IN.efs|IN.rfp
//   smart set IN.efs|IN.rfp --steps blank,program,verify,userdata
//   userdata set IN.efs|IN.rfp [--packet-address LENGTH:EXPR:SEED] [--device-id LENGTH:EXPR:SEED]
//   produce DEVICE --project IN.efs [--package NAME] --count N [--ledger FILE] [--keep-going] [--serials STORE]
//           [--pool NAME] [--values FILE] [--no-skip] [--reuse-failed] [--writers all|PATH,PATH...]
//   produce --rfp FILE --count N [the same options]
//
// `smart set` changes the steps as a user moving them would (a step taken
// away empties the user-specified data) and saves them as Save Config does,
// with its refusals. `userdata set` chooses the User data step, fills the
// User Specified Data dialog (LENGTH an entry of its length list, EXPR as
// the seed dialog gives it, N+1 or N-3, SEED hexadecimal), presses OK and
// saves. `produce` is a production run: it downloads, sends the file's steps
// to the writer and makes N chips, each with the values the serial store
// (STORE, else the station's) issued to it alone, one line per chip on
// standard output and one ledger row, the counters kept as the dialog keeps
// them; it stops at the first failed chip unless --keep-going, and when the
// counters or the ledger cannot be written. User data that does not decode,
// a store or value list that cannot serve, options that choose values for a
// configuration without user data, a ledger that is no regular file and a
// writer that takes no downloads (the page offers Smart Programming on no
// other) are refused before anything goes to the writer.
//
// With --writers, `produce` drives those writers at once (a gang; "all" takes
// those that take downloads), each downloading, with the package chosen
// once beforehand, and making chips on its own, all drawing from the one store:
// N counts good chips over all of them, and no more are made. A writer whose
// chip fails or that is pulled out stops alone; the others stop after their
// chip in progress, or with --keep-going make up the count. Every chip line
// ends with the writer that made it, every line on standard error starts
// with it, and the ledger has a writer column (so a ledger of one writer is
// not continued by a gang, nor the other way round).

#include "app/cli/cli_front.h"

CliExit RunSmartShowCommand(CliContext& cli, const CommandArguments& args);
CliExit RunSmartSetCommand(CliContext& cli, const CommandArguments& args);
CliExit RunUserDataCommand(CliContext& cli, const CommandArguments& args);
CliExit RunProduceCommand(CliContext& cli, const CommandArguments& args);
