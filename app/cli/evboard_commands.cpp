#include "app/cli/evboard_commands.h"

#include "app/cli/programming_run.h"
#include "evboard/ev_board_session.h"
#include "shell/app_state.h"

namespace {

// Takes "--port PORT" out of the arguments; false unless it is there once.
bool TakePort(QStringList& args, QString& port) {
    const qsizetype at = args.indexOf(QStringLiteral("--port"));
    if (at < 0 || at + 1 >= args.size())
        return false;
    port = args[at + 1];
    args.remove(at, 2);
    return !args.contains(QStringLiteral("--port"));
}

CliExit ListPorts(CliContext& cli) {
    const CEvBoardPort ports(cli.state.folders.SettingsFile);
    for (const QString& name : ports.PortNames())
        cli.out << name << '\n';
    return CliExit::Ok;
}

// The device with its project and its program image, the board connected
// on the port, then the exchange.
template <class Exchange>
CliExit RunExchange(CliContext& cli, QStringList args, const QStringList& allowed, Exchange&& exchange) {
    QString port;
    QString device;
    ProgrammingOptions options;
    if (!TakePort(args, port) || !ParseProgrammingOptions(args, allowed, options, device))
        return CliExit::BadUsage;
    ProgrammingRun run(cli, false);
    if (const CliExit exit = run.Open(device, options); exit != CliExit::Ok)
        return exit;
    if (!run.Set().BuildProgramImage())
        return CliExit::Failed;
    const QString& name = run.Device();
    CEvBoardSession board(cli.state.folders.SettingsFile, name, run.Drivers().GetEvBoardLength(name).value_or(0),
                          cli.sink);
    if (!board.Connect(port))
        return CliExit::Failed;
    return exchange(run, board) ? CliExit::Ok : CliExit::Failed;
}

}  // namespace

CliExit RunEvBoardCommand(CliContext& cli, const QStringList& args) {
    const QString action = args.value(0);
    if (args == QStringList{QStringLiteral("ports")})
        return ListPorts(cli);
    if (action == QLatin1String("write")) {
        return RunExchange(
            cli, args.mid(1), {QStringLiteral("--project")},
            [&cli](ProgrammingRun&, CEvBoardSession& board) { return board.Write(cli.state.ProgramImage); });
    }
    if (action == QLatin1String("read")) {
        return RunExchange(cli, args.mid(1), {}, [&cli](ProgrammingRun& run, CEvBoardSession& board) {
            if (!board.Read(cli.state.ProgramImage))
                return false;
            TakeOverBoardImage(cli.state, run.Set(), run.Device());
            PrintParameters(cli, run.Set());
            return true;
        });
    }
    return CliExit::BadUsage;
}
