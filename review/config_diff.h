#pragma once
// Two configurations of one device compared as an engineer signs them off:
// the parameters whose shown values differ, the image bytes that differ and
// the two checksums. A configuration is taken as a snapshot of the
// parameter set, so projects, program files and chips read back are
// compared alike, one after the other on the same engine.

#include "params/parameter_set.h"

struct AppState;

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

struct ConfigSnapshot {
    struct Value {
        QString listName;
        QString text;  // as the Chip Programming page shows it: with its unit, or "Disabled"
    };
    QString device;
    std::vector<Value> values;  // the visible parameters a user sets, in page order
    QByteArray image;
};

// The visible lists and entries of `set` and the image they were built into or
// read back from.
ConfigSnapshot TakeSnapshot(const CParameterSet& set, const QByteArray& image);

// The configuration `image` holds for the device of `set`, read back on a
// parameter set of its own, as a program file's image is: `set` keeps its
// values and its modified flag, `state` its program image.
ConfigSnapshot SnapshotOfImage(const CParameterSet& set, const AppState& state, const QByteArray& image);

// A chip holds no configuration while it is blank (every byte 0).
bool IsBlankChip(const QByteArray& chip);
// The bytes read from a chip: a blank chip has no parameters to compare,
// only bytes; any other is read back as SnapshotOfImage reads an image. The
// command line's diff and the page's compare both take a chip this way.
ConfigSnapshot SnapshotOfChip(const CParameterSet& set, const AppState& state, const QByteArray& chip);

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
ChipComparison CompareWithChip(const CParameterSet& set, const AppState& state, const QByteArray& chip,
                               const QByteArray& burn);
