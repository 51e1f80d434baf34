#pragma once
// The emulator's command line: an interface scripts and tests rely on.
//
//   --pid HEX            product id (5D41 direct model, 5D43 download model, any other); default 5D43
//   --fw HEX             firmware version at the start (a firmware update replaces it); default 0100
//   --loader             start in the firmware loader (its identity word, takes an image and nothing else)
//   --chip-id HEX        what the chip answers to a chip-id read (2 bytes, big-endian); not part of the memory
//   --chip-id-addr HEX   where it answers (a 2-byte read exactly there); default 0
//   --size N             chip memory bytes; default the --memory file's size, else 8192
//   --memory FILE        chip content, created blank and kept across runs; longer than --size: refused
//   --name TEXT          socket name (letters, digits, '.', '_', '-'); default writer-<pid>-<process id>
//   --blocks DIR         also write each downloaded block to DIR/block-XX.bin (XX the sub-code)
//   --chips DIR          each standalone cycle programs a new blank chip, kept as DIR/chip-NNNN.bin
//                        (numbered on after the highest one already there)
//   --cycle-ms N         a burn or standalone cycle takes at least N ms (up to a minute); default 0
//   --fault KIND         echo-polls | bad-sum | busy=N | burn-error=HEX[@N] | exit-mid-transfer |
//                        reject-image | unplug-mid-update; repeatable
//                        (burn-error=21@2: the second and every later cycle end with error 21;
//                        reject-image: the loader refuses every firmware image it checks;
//                        unplug-mid-update: pulled out halfway through a firmware image and back
//                        at once in the loader, the old firmware erased)

#include "emulators/writer/writer_firmware.h"

#include <optional>
#include <string>
#include <vector>

// The configuration, or nothing with the reason in error.
std::optional<WriterConfig> ParseWriterOptions(const std::vector<std::string>& args, std::string& error);

extern const char* const kWriterOptionsUsage;
