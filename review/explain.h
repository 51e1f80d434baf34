#pragma once
// Where parameters' bits go in the register image, for an engineer who
// looks at one byte of a chip or follows one parameter: each field's
// address and mask as the device file gives them, the bits it takes in a
// byte, its last field value, and the parameters its formulas read.

#include "params/parameter_set.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// The bits a parameter's field takes in image byte `byte`; 0 for none.
std::uint8_t FieldBitsInByte(const CPSParam& record, int byte);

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
// The parameters whose values the control's formulas read, as recorded
// when the evaluation orders were computed.
QStringList DependenciesOf(const CParameterSet& set, const CPSCtrl& control);

// "Band: byte 0x00 bits 2-3 (mask 0x0C), field address 0x00 mask 0x000C,
// value 0x1": the value is the field value last written or read back
QString FieldLine(const FieldInByte& field);
