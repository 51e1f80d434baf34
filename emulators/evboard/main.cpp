// paramora-evboard-sim: an evaluation board on a pseudo-terminal for as long
// as it runs. Announces its port in the board folder (port_announcement.h)
// and prints the port's path on one line once a host can open it; SIGTERM,
// SIGINT or SIGHUP stop it, which withdraws the announcement; --help prints
// the usage. Exit codes: 0 stopped (or the usage asked for), 2 bad command
// line or set-up.

#include "emulators/evboard/board_options.h"
#include "emulators/evboard/board_terminal.h"
#include "evboard/port_announcement.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

CBoardTerminal* g_terminal = nullptr;

void OnStopSignal(int) {
    if (g_terminal)
        g_terminal->Stop();
}

int Fail(const std::string& reason) {
    std::fprintf(stderr, "paramora-evboard-sim: %s\n", reason.c_str());
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kBoardOptionsUsage, stdout);
        return 0;
    }
    std::string error;
    std::optional<BoardConfig> config = ParseBoardOptions(args, error);
    if (!config) {
        std::fputs(kBoardOptionsUsage, stderr);
        return Fail(error);
    }
    if (config->name.empty()) {
        char name[40];
        std::snprintf(name, sizeof name, "evboard-%04X-%d", unsigned(config->deviceNumber), int(::getpid()));
        config->name = name;
    }
    CEvBoardFirmware firmware(*config);
    CBoardTerminal terminal(firmware);
    if (!terminal.Open(port_announcement::Folder(), config->name, error))
        return Fail(error);

    g_terminal = &terminal;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);

    std::printf("%s\n", terminal.PortPath().c_str());
    std::fflush(stdout);
    terminal.Run();
    g_terminal = nullptr;
    return 0;
}
