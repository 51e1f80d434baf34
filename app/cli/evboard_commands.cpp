#include "app/cli/evboard_commands.h"

#include "app/cli/programming_run.h"
#include "evboard/ev_board_session.h"
#include "shell/app_state.h"

namespace {

// A board exchange as a job on the run's runner, which the command waits
// for: the worker may use what this thread leaves alone meanwhile.
bool RunBoardJob(ProgrammingRun& run, std::function<bool()> exchange) {
    return run.Run({[exchange = std::move(exchange)](JobContext&) { return exchange(); }});
}

// The device with its project and its program image, the board connected
// on the port, then the exchange.
template <class Exchange>
CliExit RunExchange(CliContext& cli, const CommandArguments& args, Exchange&& exchange) {
    ProgrammingRun run(cli, false);
    if (const CliExit exit = run.Open(args.Operand(0), ProgrammingOptionsOf(args)); exit != CliExit::Ok)
        return exit;
    if (!run.Set().BuildProgramImage())
        return CliExit::Failed;
    const QString& name = run.Device();
    CEvBoardSession board(cli.state.folders.SettingsFile, name, run.Drivers().GetEvBoardLength(name).value_or(0),
                          cli.sink);
    if (!RunBoardJob(run, [&] { return board.Connect(args.Value(u"--port")); }))
        return CliExit::Failed;
    return exchange(run, board) ? CliExit::Ok : CliExit::Failed;
}

}  // namespace

CliExit RunEvBoardPortsCommand(CliContext& cli, const CommandArguments&) {
    const CEvBoardPort ports(cli.state.folders.SettingsFile);
    for (const QString& name : ports.PortNames())
        cli.out << name << '\n';
    return CliExit::Ok;
}

CliExit RunEvBoardWriteCommand(CliContext& cli, const CommandArguments& args) {
    return RunExchange(cli, args, [&cli](ProgrammingRun& run, CEvBoardSession& board) {
        return RunBoardJob(run, [&] { return board.Write(cli.state.ProgramImage); });
    });
}

CliExit RunEvBoardReadCommand(CliContext& cli, const CommandArguments& args) {
    return RunExchange(cli, args, [&cli](ProgrammingRun& run, CEvBoardSession& board) {
        if (!RunBoardJob(run, [&] { return board.Read(cli.state.ProgramImage); }))
            return false;
        run.Model().OpenImage(run.Device(), cli.state.ProgramImage);
        PrintParameters(cli, run.Set());
        return true;
    });
}
