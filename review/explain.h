#pragma once
// Where parameters' bits go in the register image, for an engineer who
// looks at one byte of a chip or follows one parameter: each field's
// address and mask as the device file gives them, the bits it takes in a
// byte, the value those bits hold in the image, and the parameters its
// formulas read.

#include "params/parameter_set.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// The bits a parameter's field takes in image byte `byte`; 0 for none.
std::uint8_t FieldBitsInByte(const CPSParam& record, int byte);

// The value the field's bits hold in `image`; nothing when the field does
// not lie inside it.
std::optional<std::uint64_t> FieldValueInImage(const CPSParam& record, const QByteArray& image);

// A parameter by its list name, or "P<n>" for one without (hidden ones).
QString ParameterName(const CPSCtrl& control);

struct FieldInByte {
    const CPSCtrl* control = nullptr;
    int byte = 0;
    std::uint8_t bits = 0;
};

// Every parameter, hidden ones too, whose field reaches into `byte`.
std::vector<FieldInByte> FieldsInByte(const CParameterSet& set, int byte);
// The bytes a parameter's field reaches into, lowest first.
std::vector<FieldInByte> BytesOfField(const CPSCtrl& control);
// The parameters whose values the control's formulas read: what it shows,
// as recorded when it was last rebuilt, and what it writes, its result
// formula read again here.
QStringList DependenciesOf(CParameterSet& set, CPSCtrl& control);

// "Band: byte 0x00 bits 2-3 (mask 0x0C), field address 0x00 mask 0x000C,
// value 0x1": the value the field's bits hold in `image`, the image built
// for the configuration. A disabled parameter writes nothing; its line says so.
QString FieldLine(const FieldInByte& field, const QByteArray& image);

// The line for a byte that a rule of the device writes over the fields
// (TQ8808's table value at bytes 12 and 13); empty for every other byte.
QString DeviceRuleLine(const CParameterSet& set, const QByteArray& image, int byte);
