#include "review/config_diff.h"

#include "bridge/expr_bridge.h"
#include "params/register_image.h"
#include "shell/app_state.h"

#include <algorithm>

namespace {

QString WithUnit(const QString& text, const QString& unit) { return unit.isEmpty() ? text : text + u' ' + unit; }

QString Hex(unsigned value, int digits) {
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

std::uint8_t ByteAt(const QByteArray& image, int address) {
    return address < image.size() ? std::uint8_t(image[address]) : 0;
}

}  // namespace

ConfigSnapshot TakeSnapshot(const CParameterSet& set, const QByteArray& image) {
    ConfigSnapshot snapshot{set.DeviceName(), {}, image};
    set.ForEachVisible([&](CPSCtrl& control) {
        // Computed texts follow from the parameters set and show in the
        // bytes; listing them would bury the one change that was made.
        if (control.Kind() != ParamKind::Text)
            snapshot.values.push_back(
                {control.GetListName(), control.IsDisabled() ? set.ShownValue(control)
                                                             : WithUnit(set.ShownValue(control), control.GetUnit())});
    });
    return snapshot;
}

ConfigSnapshot SnapshotOfImage(const CParameterSet& set, const AppState& state, const QByteArray& image) {
    AppState scratch;
    scratch.folders = state.folders;
    scratch.language.LoadLanguage(state.folders);
    scratch.language.SetLanguage(state.language.LanguageName());
    scratch.CurrentDevice = set.DeviceName();
    // A project path that names no file: the parameters start from their
    // defaults and nothing is read but the image.
    scratch.CurrentProjectPath = QStringLiteral("image");
    scratch.ProgramFileLoaded = true;
    // The device's own messages were shown when the set opened it.
    CParameterSet reader(scratch, NullMessageSink(), set.Bridge());
    const CExprBridge::LentHost lent(set.Bridge(), reader.EngineHost());
    reader.OnDeviceChange();
    reader.OpenProject(true, true);
    reader.ReadBackImage(image, false);
    return TakeSnapshot(reader, scratch.ProgramImage);
}

ConfigDiff CompareConfigs(const ConfigSnapshot& before, const ConfigSnapshot& after) {
    ConfigDiff diff;
    // One device gives the same parameters in the same order; matching by
    // list name still keeps a parameter that only one side shows out of it.
    for (const ConfigSnapshot::Value& old : before.values) {
        const auto match = std::find_if(after.values.begin(), after.values.end(),
                                        [&](const ConfigSnapshot::Value& v) { return v.listName == old.listName; });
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
        lines
            << QStringLiteral("byte 0x%1: %2 -> %3").arg(Hex(byte.address, 2), Hex(byte.before, 2), Hex(byte.after, 2));
    lines << QStringLiteral("checksum %1 -> %2").arg(Hex(diff.checksumBefore, 4), Hex(diff.checksumAfter, 4));
    return lines;
}

bool IsBlankChip(const QByteArray& chip) {
    return std::all_of(chip.begin(), chip.end(), [](char byte) { return byte == 0; });
}

ConfigSnapshot SnapshotOfChip(const CParameterSet& set, const AppState& state, const QByteArray& chip) {
    if (IsBlankChip(chip))
        return {set.DeviceName(), {}, chip};
    return SnapshotOfImage(set, state, chip);
}

ChipComparison CompareWithChip(const CParameterSet& set, const AppState& state, const QByteArray& chip,
                               const QByteArray& burn) {
    ChipComparison comparison;
    comparison.chipBlank = IsBlankChip(chip);
    comparison.diff = CompareConfigs(SnapshotOfChip(set, state, chip), SnapshotOfImage(set, state, burn));
    return comparison;
}
