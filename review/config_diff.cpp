/*
 * Compares two snapshots of one device's configuration and turns the result into text.
 * CompareConfigs keeps the parameters, matched by list name, whose shown text differs, walks both
 * images byte by byte, and records each image's checksum. DiffLines prints that diff, and
 * CompareWithChip builds both snapshots through a session and feeds them in.
 */
#include "review/config_diff.h"

#include "params/register_image.h"
#include "platform/number_text.h"

#include <algorithm>

namespace {

// Past the end of an image the byte reads as 0. A 4-byte image against a 6-byte one therefore
// compares addresses 4 and 5 as 0 against the longer image's bytes.
std::uint8_t ByteAt(const QByteArray& image, int address) {
    return address < image.size() ? std::uint8_t(image[address]) : 0;
}

}  // namespace

ConfigDiff CompareConfigs(const ConfigSnapshot& before, const ConfigSnapshot& after) {
    ConfigDiff diff;
    // One device gives the same parameters in the same order; matching by
    // list name still keeps a parameter that only one side shows out of it.
    for (const ConfigSnapshot::Value& old : before.values) {
        const auto match = std::find_if(after.values.begin(), after.values.end(),
                                        [&](const ConfigSnapshot::Value& v) { return v.listName == old.listName; });
        // A parameter found on only one side is never reported.
        if (match != after.values.end() && match->text != old.text)
            diff.parameters.push_back({old.listName, old.text, match->text});
    }
    const int length = int(std::max(before.image.size(), after.image.size()));
    for (int address = 0; address < length; ++address) {
        const std::uint8_t a = ByteAt(before.image, address);
        const std::uint8_t b = ByteAt(after.image, address);
        if (a != b)
            diff.bytes.push_back({address, a, b});
    }
    diff.checksumBefore = ImageChecksum(before.image);
    diff.checksumAfter = ImageChecksum(after.image);
    return diff;
}

QStringList DiffLines(const ConfigDiff& diff) {
    QStringList lines;
    for (const ConfigDiff::Change& change : diff.parameters) {
        lines << QStringLiteral("%1: %2 -> %3").arg(change.listName, change.before, change.after);
    }
    for (const ConfigDiff::ByteChange& byte : diff.bytes)
        lines << QStringLiteral("byte 0x%1: %2 -> %3")
                     .arg(platform::HexText(byte.address, 2), platform::HexText(byte.before, 2),
                          platform::HexText(byte.after, 2));
    // The checksum line is added even when the diff is Equal.
    lines << QStringLiteral("checksum %1 -> %2")
                 .arg(platform::HexText(diff.checksumBefore, 4), platform::HexText(diff.checksumAfter, 4));
    return lines;
}

ChipComparison CompareWithChip(const CDeviceSession& session, const QByteArray& chip, const QByteArray& burn) {
    ChipComparison comparison;
    comparison.chipBlank = IsBlankChip(chip);
    // The chip is the before side and the burn image the after side, so each line reads chip value
    // -> burn value.
    comparison.diff = CompareConfigs(session.SnapshotOfChip(chip), session.SnapshotOfImage(burn));
    return comparison;
}
