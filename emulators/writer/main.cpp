// paramora-writer-sim: a writer plugged in for as long as it runs. Prints the
// path of its socket on one line once it listens; SIGTERM, SIGINT or SIGHUP
// pull it out; --help prints the usage. Exit codes: 0 stopped (or the usage
// asked for), 2 bad command line or set-up, 3 pulled out in the middle of a
// transfer (--fault exit-mid-transfer).

#include "emulators/program/emulator_program.h"
#include "emulators/writer/writer_options.h"
#include "emulators/writer/writer_server.h"
#include "tapwire/wire.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace ep = emulator_program;

namespace {

CWriterServer* g_server = nullptr;

void OnStopSignal(int) {
    if (g_server)
        g_server->Stop();
}

int Fail(const std::string& reason) { return ep::Fail(ep::kWriterProgram, reason); }

}  // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (ep::AsksForHelp(args)) {
        std::fputs(kWriterOptionsUsage, stdout);
        return 0;
    }
    std::string error;
    std::optional<WriterConfig> config = ParseWriterOptions(args, error);
    if (!config) {
        std::fputs(kWriterOptionsUsage, stderr);
        return Fail(error);
    }
    if (config->name.empty())
        config->name = ep::DefaultName("writer", config->productId);
    const std::string folder = tapwire::wire::SocketFolder();
    if (!tapwire::wire::MakePrivateFolder(folder, error))
        return Fail(error);

    if (!config->blocksFolder.empty() && !ep::UsableFolder(config->blocksFolder))
        return Fail("cannot use the blocks folder " + config->blocksFolder);
    if (!config->chipsFolder.empty() && !ep::UsableFolder(config->chipsFolder))
        return Fail("cannot use the chips folder " + config->chipsFolder);

    CWriterFirmware firmware(*config);
    if (!firmware.LoadMemory(error))
        return Fail(error);
    CWriterServer server(firmware, folder + "/" + config->name + ".sock");
    if (!server.Listen(error))
        return Fail(error);

    g_server = &server;
    ep::OnStopSignals(OnStopSignal);
    std::signal(SIGPIPE, SIG_IGN);

    std::printf("%s\n", server.SocketPath().c_str());
    std::fflush(stdout);
    const bool stopped = server.Run();
    g_server = nullptr;
    return stopped ? 0 : 3;
}
