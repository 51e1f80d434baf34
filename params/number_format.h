#pragma once
// The renderings of numbers our project and device files were written with.
// They are part of the file formats: "%ld" shows only the low 32 bits of a
// value as a signed number, because that is what the 32-bit original wrote.

#include <QString>
#include <QStringView>

#include <cstdint>

// "%ld": the low 32 bits, signed decimal.
QString FormatLong32(std::int64_t value);
// "%I64d" and "%I64X": all 64 bits.
QString FormatInt64(std::int64_t value);
QString FormatHex64(std::int64_t value);
// "%X": the low 32 bits, upper-case hexadecimal.
QString FormatHex32(std::int64_t value);
// "%.*f" with the given number of decimals.
QString FormatFixed(double value, int decimals);

// A real number at the start of a text (after blanks), as the C library's
// reader takes it, always with a decimal point whatever the locale; 0 when
// nothing there is a number.
double ReadRealPrefix(QStringView text);
// A real number cut toward zero, its low 8 bits; 0 for a value that is not
// a number.
std::uint8_t LowByteOfReal(double value);
// A real number cut toward zero into 64 bits; a value beyond the range (or
// not a number) gives the most negative value, as the processor's own
// conversion does, instead of undefined behaviour.
std::int64_t CutToInt64(double value);
