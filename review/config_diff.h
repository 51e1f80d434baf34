#pragma once
// Two configurations of one device compared as an engineer signs them off:
// the parameters whose shown values differ, the image bytes that differ and
// the two checksums. Each is a snapshot that a device session took, so
// projects, program files and chips read back are compared alike.

#include "session/device_session.h"

#include <QStringList>

#include <cstdint>
#include <vector>

struct ConfigDiff {
    struct Change {
        QString listName;
        QString before;
        QString after;
    };
    struct ByteChange {
        int address = 0;
        std::uint8_t before = 0;
        std::uint8_t after = 0;
    };
    std::vector<Change> parameters;
    std::vector<ByteChange> bytes;  // a shorter image reads 0 where the other goes on
    std::uint16_t checksumBefore = 0;
    std::uint16_t checksumAfter = 0;

    bool Equal() const { return parameters.empty() && bytes.empty(); }
};

// Both snapshots are of the same device.
ConfigDiff CompareConfigs(const ConfigSnapshot& before, const ConfigSnapshot& after);

// One line per differing parameter ("Band: 433 MHz -> 868 MHz"), one per
// differing byte ("byte 0x05: 1A -> 2B") and the checksums line, for the
// command line and the compare dialog alike.
QStringList DiffLines(const ConfigDiff& diff);

// What programming `burn` would change on a chip that holds `chip`, both
// read back alike so that only what differs shows.
struct ChipComparison {
    bool chipBlank = false;
    ConfigDiff diff;
};
ChipComparison CompareWithChip(const CDeviceSession& session, const QByteArray& chip, const QByteArray& burn);
