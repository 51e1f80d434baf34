/*
 * Shared helpers of the emulator programs: a name check that keeps names inside their folder,
 * default names built from a device number and the process id, output folder set-up, help
 * detection, failure reports and routing of the stop signals.
 */
#include "emulators/program/emulator_program.h"

#include "platform/hex_digits.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace emulator_program {

bool IsSafeName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameLength || name.front() == '.')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
}

std::string DefaultName(std::string_view kind, unsigned number) {
    return std::string(kind) + '-' + platform::HexDigits(number, 4) + '-' + std::to_string(::getpid());
}

// An existing path passes only if stat then finds a directory, so a plain file of that name gives
// false.
bool UsableFolder(const std::string& path) {
    struct stat info {};
    return (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) && ::stat(path.c_str(), &info) == 0 &&
           S_ISDIR(info.st_mode);
}

bool AsksForHelp(const std::vector<std::string>& args) {
    return args.size() == 1 && (args[0] == "--help" || args[0] == "-h");
}

int Fail(const char* program, const std::string& reason) {
    std::fprintf(stderr, "%s: %s\n", program, reason.c_str());
    return kSetUpFailed;
}

void OnStopSignals(void (*stop)(int)) {
    struct sigaction action {};
    // The flags stay zero, so there is no SA_RESTART: a blocking call that a stop signal
    // interrupts returns EINTR.
    action.sa_handler = stop;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

}  // namespace emulator_program
