#include "review/explain.h"

#include <bit>

namespace {

QString Hex(std::uint64_t value, int digits) {
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

std::uint8_t FieldBitsInByte(const CPSParam& record, int byte) {
    const int offset = byte - record.address;
    if (offset < 0 || offset >= 8)
        return 0;
    return std::uint8_t(record.bitMask >> (8 * offset));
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
    for (int byte = address; byte < address + 8; ++byte) {
        if (const std::uint8_t bits = FieldBitsInByte(control.Record(), byte))
            bytes.push_back({&control, byte, bits});
    }
    return bytes;
}

QStringList DependenciesOf(const CParameterSet& set, const CPSCtrl& control) {
    QStringList names;
    for (int i = 0; i < set.ControlCount(); ++i) {
        const CPSCtrl* other = set.ControlAt(i);
        if (other != &control && control.DependsOn(i))
            names << ParameterName(*other);
    }
    return names;
}

QString FieldLine(const FieldInByte& field) {
    const CPSParam& record = field.control->Record();
    const int low = std::countr_zero(field.bits);
    const int high = 7 - std::countl_zero(field.bits);
    return QStringLiteral("%1: byte 0x%2 bits %3-%4 (mask 0x%5), field address 0x%6 mask 0x%7, value 0x%8")
        .arg(ParameterName(*field.control), Hex(field.byte, 2))
        .arg(low)
        .arg(high)
        .arg(Hex(field.bits, 2), Hex(record.address, 2), Hex(record.bitMask, 4),
             Hex(std::uint64_t(record.fieldValue), 1));
}
