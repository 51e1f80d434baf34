#pragma once
// The writer commands of the command line:
//   writer scan    the writer found: name, product id, family, firmware
//                  version and whether it runs its normal firmware
//   writer status  its status word and progress
// args are what follows "writer". Errors go to the state's message sink.
// Returns the exit code: 0 done, 1 no writer or a failed exchange, 2 usage.

#include <QStringList>

struct AppState;
class QTextStream;

int RunWriterCommand(AppState& state, const QStringList& args, QTextStream& out);
