/*
 * Maps parameters to the bytes and bits they take in the register image and renders one line of
 * text per field or per rule-written byte. FieldBitsInByte is the base of the byte scans:
 * FieldsInByte applies it to every control for one byte, BytesOfField applies it to the eight
 * bytes from a field's address, and FieldLine turns one such pairing into text with the value read
 * from the image. DependenciesOf joins what a control recorded with a fresh recording of its
 * result formula's reads.
 */
#include "review/explain.h"

#include "devices/device_rules.h"
#include "platform/number_text.h"

#include <bit>

namespace {

// The control of parameter number `number`, or null.
const CPSCtrl* ControlNumbered(const CParameterSet& set, int number) {
    for (int position = 0; position < set.ControlCount(); ++position) {
        // Matches on GetIndex rather than on list position; the first match wins.
        if (set.ControlAt(position)->GetIndex() == number)
            return set.ControlAt(position);
    }
    return nullptr;
}

}  // namespace

std::uint8_t FieldBitsInByte(const CPSParam& record, int byte) {
    // The mask is read as bytes from the field's address upward: with address 0x10 and mask
    // 0x0C30, byte 0x11 gives offset 1 and bits 0x0C, byte 0x10 gives 0x30, and a byte below the
    // address or eight or more above it gives 0.
    const int offset = byte - record.address;
    if (offset < 0 || offset >= 8)
        return 0;
    return std::uint8_t(record.bitMask >> (8 * offset));
}

std::optional<std::uint64_t> FieldValueInImage(const CPSParam& record, const QByteArray& image) {
    return FieldValueIn(
        record, ConstImageBytes(reinterpret_cast<const std::uint8_t*>(image.constData()), std::size_t(image.size())));
}

QString ParameterName(const CPSCtrl& control) {
    const QString name = control.GetListName();
    return name.isEmpty() ? QStringLiteral("P%1").arg(control.GetIndex()) : name;
}

std::vector<FieldInByte> FieldsInByte(const CParameterSet& set, int byte) {
    std::vector<FieldInByte> fields;
    for (int i = 0; i < set.ControlCount(); ++i) {
        const CPSCtrl* control = set.ControlAt(i);
        if (const std::uint8_t bits = FieldBitsInByte(control->Record(), byte))
            fields.push_back({control, byte, bits});
    }
    return fields;
}

std::vector<FieldInByte> BytesOfField(const CPSCtrl& control) {
    std::vector<FieldInByte> bytes;
    const int address = control.Record().address;
    // Only the eight bytes from the address are tried and bytes with no bits are skipped, so the
    // list runs lowest byte first.
    for (int byte = address; byte < address + 8; ++byte) {
        if (const std::uint8_t bits = FieldBitsInByte(control.Record(), byte))
            bytes.push_back({&control, byte, bits});
    }
    return bytes;
}

QStringList DependenciesOf(CParameterSet& set, CPSCtrl& control) {
    // Rebuilding records only what a control shows; the result formula's
    // reads are recorded as the result order records them.
    std::vector<std::uint8_t> resultReads;
    {
        const CheckModeScope check(set);
        // Clearing the flags before TouchResult leaves only the result formula's reads in them;
        // they are copied out before the scope ends.
        set.Recorder().ClearFlags();
        control.TouchResult();
        resultReads = set.Recorder().Flags();
    }
    QStringList names;
    for (int i = 0; i < set.ControlCount(); ++i) {
        const CPSCtrl* other = set.ControlAt(i);
        // A control counts when either source marks it; the size check covers a flag list shorter
        // than the control list, and the control itself is never listed.
        const bool read = control.DependsOn(i) || (std::size_t(i) < resultReads.size() && resultReads[i]);
        if (other != &control && read)
            names << ParameterName(*other);
    }
    return names;
}

QString FieldLine(const FieldInByte& field, const QByteArray& image) {
    const CPSParam& record = field.control->Record();
    // For bits 0x0C, countr_zero gives 2 and countl_zero gives 4, so the line reads "bits 2-3".
    const int low = std::countr_zero(field.bits);
    const int high = 7 - std::countl_zero(field.bits);
    const std::optional<std::uint64_t> value = FieldValueInImage(record, image);
    QString line = QStringLiteral("%1: byte 0x%2 bits %3-%4 (mask 0x%5), field address 0x%6 mask 0x%7, ")
                       .arg(ParameterName(*field.control), platform::HexText(field.byte, 2))
                       .arg(low)
                       .arg(high)
                       .arg(platform::HexText(field.bits, 2), platform::HexText(record.address, 2),
                            platform::HexText(record.bitMask, 4));
    // No value means the field runs past the end of the image.
    line += value ? QStringLiteral("value 0x") + platform::HexText(*value) : QStringLiteral("beyond the image");
    if (field.control->IsDisabled())
        line += QStringLiteral(" (disabled: not written)");
    return line;
}

QString DeviceRuleLine(const CParameterSet& set, const QByteArray& image, int byte) {
    namespace rules = device_rules;
    const int first = int(rules::kTableValueOffset);
    // Answers only for a device with a table value, only for its two bytes, only when the image
    // holds both and the trigger parameter exists; anything else gives an empty string.
    if (!rules::HasTableValue(set.DeviceName()) || byte < first || byte > first + 1 || image.size() < first + 2 ||
        !ControlNumbered(set, rules::kTableTriggerParam))
        return {};
    const auto name = [&set](int number) {
        const CPSCtrl* control = ControlNumbered(set, number);
        return control ? ParameterName(*control) : QStringLiteral("P%1").arg(number);
    };
    // Low byte first: 0x34 then 0x12 give 0x1234.
    const unsigned value = std::uint8_t(image[first]) | unsigned(std::uint8_t(image[first + 1])) << 8;
    return QStringLiteral(
               "byte 0x%1: bytes 0x%2-0x%3 hold value 0x%4 of the device file's Table, row chosen by %5, "
               "column by %6, written over the fields' bits by the device's table rule")
        .arg(platform::HexText(byte, 2), platform::HexText(first, 2), platform::HexText(first + 1, 2),
             platform::HexText(value, 4), name(rules::kTableRowParam), name(rules::kTableColumnParam));
}
