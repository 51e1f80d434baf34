#pragma once
// What the emulator programs share around their device models: their file
// names, the names and folders they accept or make up, and the way they
// answer --help, give up and stop. A tool that starts an emulator names it
// from here. No Qt.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace emulator_program {

// The programs in the program folder's bin/.
inline constexpr char kWriterProgram[] = "paramora-writer-sim";
inline constexpr char kBoardProgram[] = "paramora-evboard-sim";

// Exit code of a bad command line or set-up.
inline constexpr int kSetUpFailed = 2;

// Names become part of a path: letters, digits, '.', '_' and '-', at most
// this long, not starting with '.', so nothing can leave its folder.
inline constexpr std::size_t kMaxNameLength = 64;
bool IsSafeName(std::string_view name);

// "<kind>-<number as four hex digits>-<process id>": the name of an emulator
// told none, unique among the emulators running.
std::string DefaultName(std::string_view kind, unsigned number);

// An output folder, made for this user only when missing; false when it
// cannot be made or is not a folder.
bool UsableFolder(const std::string& path);

// "--help" or "-h" and nothing else.
bool AsksForHelp(const std::vector<std::string>& args);

// "<program>: <reason>" on standard error; kSetUpFailed, to return from main.
int Fail(const char* program, const std::string& reason);

// SIGTERM, SIGINT and SIGHUP call `stop`, which must be safe in a signal handler.
void OnStopSignals(void (*stop)(int));

}  // namespace emulator_program
