/*
 * Turns the emulator's command-line words into a WriterConfig, or into nothing with a one-line
 * reason in error. ParseWriterOptions walks the arguments left to right and looks each one up in a
 * table of setters. Number options go through ReadNumber, which enforces the base and an upper
 * bound. --fault words go through ApplyFault, which sets the matching WriterFaults fields. A
 * repeated option overwrites the earlier value, while repeated --fault words add up, each setting
 * its own fields.
 */
#include "emulators/writer/writer_options.h"

#include "emulators/program/emulator_program.h"

#include <cctype>
#include <functional>
#include <map>

const char* const kWriterOptionsUsage =
    "usage: paramora-writer-sim [--pid HEX] [--fw HEX] [--loader] [--chip-id HEX] [--chip-id-addr HEX]\n"
    "                           [--size N] [--memory FILE] [--name TEXT] [--blocks DIR] [--chips DIR]\n"
    "                           [--cycle-ms N]\n"
    "                           [--fault echo-polls|bad-sum|busy=N|burn-error=HEX[@N]|exit-mid-transfer\n"
    "                                    |reject-image|unplug-mid-update]...\n"
    "       paramora-writer-sim --help\n";

namespace {

// Enough to outlast the host's wait for a chip (5000 status rounds).
constexpr int kMaxBusyRounds = 10000;
// The largest cycle number accepted after '@' in a burn-error fault.
constexpr int kMaxCycleNumber = 1000000;
// Far beyond any host's wait for a chip.
constexpr unsigned long long kMaxBurnMs = 60000;

// Reads digits of the given base, with no sign or spaces. At most 16 digits are taken, so the
// value always fits in 64 bits before the bound is checked. In base 16 a leading 0x or 0X is
// dropped only when digits follow it, so "0x" alone fails on its 'x'. Example: "0x1F" in base 16
// becomes "1F", giving 1*16+15 = 31.
std::optional<unsigned long long> ReadNumber(std::string text, int base, unsigned long long maximum) {
    if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.erase(0, 2);
    if (text.empty() || text.size() > 16)
        return std::nullopt;
    unsigned long long value = 0;
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
        // isxdigit lets hex letters through, so this rejects them in base 10; for example, "1A"
        // fails.
        if (digit >= base)
            return std::nullopt;
        value = value * unsigned(base) + unsigned(digit);
    }
    if (value > maximum)
        return std::nullopt;
    return value;
}

// Returns false for an unknown kind or a bad value. In both cases the value checks run before
// anything is stored, so the faults stay as they were.
bool ApplyFault(const std::string& kind, WriterFaults& faults) {
    if (kind == "echo-polls") {
        faults.echoPolls = true;
    } else if (kind == "bad-sum") {
        faults.badSum = true;
    } else if (kind == "exit-mid-transfer") {
        faults.exitMidTransfer = true;
    } else if (kind == "reject-image") {
        faults.rejectImage = true;
    } else if (kind == "unplug-mid-update") {
        faults.unplugMidUpdate = true;
    } else if (kind.rfind("busy=", 0) == 0) {
        // busy=0 is accepted; the upper bound is kMaxBusyRounds.
        const auto rounds = ReadNumber(kind.substr(5), 10, kMaxBusyRounds);
        if (!rounds)
            return false;
        faults.busyRounds = int(*rounds);
    } else if (kind.rfind("burn-error=", 0) == 0) {
        // "burn-error=21@2": from the second cycle on.
        const std::string value = kind.substr(11);
        // Without '@', substr(0, npos) takes the whole value and the start cycle defaults to 1.
        // Example: "21@2" gives code 0x21 from cycle 2.
        const std::size_t at = value.find('@');
        const auto code = ReadNumber(value.substr(0, at), 16, 0xFF);
        const auto from = at == std::string::npos ? std::optional<unsigned long long>(1)
                                                  : ReadNumber(value.substr(at + 1), 10, kMaxCycleNumber);
        // "@0" is refused: cycles count from 1.
        if (!code || !from || *from < 1)
            return false;
        faults.burnError = std::uint8_t(*code);
        faults.burnErrorFrom = int(*from);
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::optional<WriterConfig> ParseWriterOptions(const std::vector<std::string>& args, std::string& error) {
    WriterConfig config;
    using Setter = std::function<bool(const std::string&)>;
    // A number option: base, largest value, and where it goes.
    const auto number = [](int base, unsigned long long maximum, auto store) {
        // Stores only a value that parsed within its bound; the bool tells the loop whether it
        // did.
        return Setter([=](const std::string& text) {
            const auto value = ReadNumber(text, base, maximum);
            if (value)
                store(*value);
            return value.has_value();
        });
    };
    const auto text = [](std::string& into, bool (*valid)(std::string_view)) {
        // The text is stored before it is checked. A failed check makes the whole parse return
        // nothing, so the stored text is never used.
        return Setter([&into, valid](const std::string& value) {
            into = value;
            return valid(value);
        });
    };
    const auto notEmpty = [](std::string_view value) { return !value.empty(); };
    // --loader is the one option without a value, so it is handled in the loop and is not in this
    // table.
    const std::map<std::string, Setter> withValue{
        {"--pid", number(16, 0xFFFF, [&](auto v) { config.productId = std::uint16_t(v); })},
        {"--fw", number(16, 0xFFFF, [&](auto v) { config.firmwareVersion = std::uint16_t(v); })},
        {"--chip-id", number(16, 0xFFFF, [&](auto v) { config.chipId = std::uint16_t(v); })},
        {"--chip-id-addr", number(16, 0xFFFFFFFF, [&](auto v) { config.chipIdAddress = std::uint32_t(v); })},
        {"--size", number(10, kMaxMemorySize, [&](auto v) { config.memorySize = std::size_t(v); })},
        {"--cycle-ms", number(10, kMaxBurnMs, [&](auto v) { config.burnTime = std::chrono::milliseconds(v); })},
        {"--memory", text(config.memoryFile, notEmpty)},
        {"--blocks", text(config.blocksFolder, notEmpty)},
        {"--chips", text(config.chipsFolder, notEmpty)},
        {"--name", text(config.name, emulator_program::IsSafeName)},
        {"--fault", [&](const std::string& kind) { return ApplyFault(kind, config.faults); }},
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--loader") {
            config.loader = true;
            continue;
        }
        const auto option = withValue.find(args[i]);
        if (option == withValue.end()) {
            error = "unknown option " + args[i];
            return std::nullopt;
        }
        // An option that is the last argument has no value to take.
        if (i + 1 == args.size()) {
            error = args[i] + " needs a value";
            return std::nullopt;
        }
        if (!option->second(args[i + 1])) {
            error = "bad value for " + args[i] + ": " + args[i + 1];
            return std::nullopt;
        }
        // Skips the value just consumed.
        ++i;
    }
    // True only when --size was given as 0; an unset size holds no value and passes.
    if (config.memorySize == std::size_t(0)) {
        error = "--size must be at least 1";
        return std::nullopt;
    }
    return config;
}
