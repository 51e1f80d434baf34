#pragma once
// The board emulator's command line: an interface scripts and tests rely on.
//
//   --device NAME|0xHEX  the device whose board it plays: a device name (its
//                        number by the host's rule, TQ3307 is 3307) or the
//                        number itself; default TQ3307
//   --length N           the frame length L in bytes (decimal, 0..4096); default 32
//   --version HEX        what a version query answers (one byte); default 10
//   --name TEXT          the announced port's name (letters, digits, '.', '_',
//                        '-'); default evboard-<number>-<process id>
//   --fault KIND         other-device | bad-check=N | silent | cut-short; repeatable
//                        (bad-check=2: every second read reply has a wrong check byte)

#include "emulators/evboard/board_firmware.h"

#include <optional>
#include <string>
#include <vector>

// The configuration, or nothing with the reason in error.
std::optional<BoardConfig> ParseBoardOptions(const std::vector<std::string>& args, std::string& error);

extern const char* const kBoardOptionsUsage;
