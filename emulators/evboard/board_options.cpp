/*
 * Turns the command-line arguments, read as option and value pairs, into a BoardConfig that starts
 * from its defaults. Apply routes each pair to a reader and reports whether it was taken, had a
 * bad value or was unknown. The first failure ends parsing with an error text and no config. A
 * repeated option overwrites the earlier one, except --fault, which adds to the faults.
 */
#include "emulators/evboard/board_options.h"

#include "emulators/program/emulator_program.h"
#include "evboard/evboard_protocol.h"

#include <charconv>

const char* const kBoardOptionsUsage =
    "usage: paramora-evboard-sim [--device NAME|0xHEX] [--length N] [--version HEX] [--name TEXT]\n"
    "                            [--fault other-device|bad-check=N|silent|cut-short]...\n"
    "       paramora-evboard-sim --help\n";

namespace {

constexpr unsigned kMaxFrameLength = 4096;
constexpr unsigned kMaxBadCheckEvery = 1000000;

// The whole text as a number of the base, at most `maximum`.
std::optional<unsigned> ReadNumber(std::string_view text, int base, unsigned maximum) {
    // The whole text must be digits of the base, so "12x", "", "+5" and "-1" are refused, as are
    // "0x" before hex digits and anything above the maximum.
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > maximum)
        return std::nullopt;
    return value;
}

std::optional<std::uint16_t> ReadDevice(std::string_view text) {
    // A "0x" prefix gives the number directly, up to 0xFFFF. Otherwise the text goes to
    // DeviceNumber, and a result of 0 counts as unknown, so device 0 can be reached only as "0x0".
    if (text.starts_with("0x") || text.starts_with("0X")) {
        const auto number = ReadNumber(text.substr(2), 16, 0xFFFF);
        if (!number)
            return std::nullopt;
        return std::uint16_t(*number);
    }
    const std::uint16_t number = evboard_protocol::DeviceNumber(text);
    if (number == 0)
        return std::nullopt;
    return number;
}

bool ApplyFault(std::string_view kind, BoardFaults& faults) {
    if (kind == "other-device") {
        faults.otherDevice = true;
    } else if (kind == "silent") {
        faults.silent = true;
    } else if (kind == "cut-short") {
        faults.cutShort = true;
    } else if (kind.starts_with("bad-check=")) {
        // The prefix "bad-check=" is 10 characters long; 0 is refused, as it would mean never.
        const auto every = ReadNumber(kind.substr(10), 10, kMaxBadCheckEvery);
        if (!every || *every == 0)
            return false;
        faults.badCheckEvery = int(*every);
    } else {
        return false;
    }
    return true;
}

enum class Applied { Taken, BadValue, UnknownOption };

Applied Taken(bool taken) { return taken ? Applied::Taken : Applied::BadValue; }

template <class Value, class Target>
Applied Store(const std::optional<Value>& value, Target& target) {
    if (value)
        target = Target(*value);
    return Taken(value.has_value());
}

Applied Apply(const std::string& option, const std::string& value, BoardConfig& config) {
    if (option == "--device")
        return Store(ReadDevice(value), config.deviceNumber);
    if (option == "--length")
        return Store(ReadNumber(value, 10, kMaxFrameLength), config.frameLength);
    if (option == "--version")
        return Store(ReadNumber(value, 16, 0xFF), config.version);
    if (option == "--name") {
        // The name is stored even when refused, but the failure then discards the whole config.
        config.name = value;
        return Taken(emulator_program::IsSafeName(value));
    }
    if (option == "--fault")
        return Taken(ApplyFault(value, config.faults));
    return Applied::UnknownOption;
}

}  // namespace

std::optional<BoardConfig> ParseBoardOptions(const std::vector<std::string>& args, std::string& error) {
    BoardConfig config;
    // Every option takes the next argument as its value. A last option without one gets an empty
    // value, and if that value is refused, the error says the option needs a value.
    for (std::size_t i = 0; i < args.size(); i += 2) {
        const std::string& option = args[i];
        const std::string value = i + 1 < args.size() ? args[i + 1] : std::string();
        switch (Apply(option, value, config)) {
        case Applied::Taken:
            continue;
        case Applied::UnknownOption:
            error = "unknown option " + option;
            break;
        case Applied::BadValue:
            error = i + 1 < args.size() ? "bad value for " + option + ": " + value : option + " needs a value";
            break;
        }
        return std::nullopt;
    }
    return config;
}
