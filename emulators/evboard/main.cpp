// paramora-evboard-sim: an evaluation board on a pseudo-terminal for as long
// as it runs. Announces its port in the board folder (port_announcement.h)
// and prints the port's path on one line once a host can open it; SIGTERM,
// SIGINT or SIGHUP stop it, which withdraws the announcement; --help prints
// the usage. Exit codes: 0 stopped (or the usage asked for), 2 bad command
// line or set-up.

#include "emulators/evboard/board_options.h"
#include "emulators/evboard/board_terminal.h"
#include "emulators/program/emulator_program.h"
#include "evboard/port_announcement.h"

#include <cstdio>
#include <string>
#include <vector>

namespace ep = emulator_program;

namespace {

CBoardTerminal* g_terminal = nullptr;

void OnStopSignal(int) {
    if (g_terminal)
        g_terminal->Stop();
}

int Fail(const std::string& reason) { return ep::Fail(ep::kBoardProgram, reason); }

}  // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (ep::AsksForHelp(args)) {
        std::fputs(kBoardOptionsUsage, stdout);
        return 0;
    }
    std::string error;
    std::optional<BoardConfig> config = ParseBoardOptions(args, error);
    if (!config) {
        std::fputs(kBoardOptionsUsage, stderr);
        return Fail(error);
    }
    if (config->name.empty())
        config->name = ep::DefaultName("evboard", config->deviceNumber);
    CEvBoardFirmware firmware(*config);
    CBoardTerminal terminal(firmware);
    if (!terminal.Open(port_announcement::Folder(), config->name, error))
        return Fail(error);

    g_terminal = &terminal;
    ep::OnStopSignals(OnStopSignal);

    std::printf("%s\n", terminal.PortPath().c_str());
    std::fflush(stdout);
    terminal.Run();
    g_terminal = nullptr;
    return 0;
}
