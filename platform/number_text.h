#pragma once
// Numbers written as text outside formulas: item data in device files, values
// typed into numeric entries, fields of driver files; and the hexadecimal
// texts the program writes.

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace platform {

// Trimmed and upper-cased, then hexadecimal when the text contains "0X" or "H"
// (so "1AH" and "0x1A" are both 26), else decimal; reading stops at the first
// character that is not a digit of the radix. Overflow wraps, as the fixed-width
// readers our files were written for do.
std::uint32_t ParseNumberText(QStringView text);
std::uint64_t ParseNumberText64(QStringView text);

// Leading blanks, an optional sign, then decimal digits up to the first other
// character; 0 when there are none. Clamped to the int range.
int ReadDecimalPrefix(QStringView text);

// Hexadecimal digits from the first character up to the first other one,
// nothing skipped before them; nothing when the text starts with no digit.
// Of a longer run the low 64 bits are kept.
std::optional<std::uint64_t> ReadHexDigits(QStringView text);

// Leading blanks, an optional "0x", then hexadecimal digits up to the first
// other character; nothing when there is no digit.
std::optional<std::uint32_t> ReadHexPrefix(QStringView text);

// The C library's string-to-long in base 16, for a long of 32 bits: leading
// blanks (space, tab, CR, LF, VT, FF), an optional sign, an optional "0x",
// then hexadecimal digits up to the first other character. "0x" without a
// digit after it reads as the 0 before the x. A minus negates; a value beyond
// the range of a long stops at its nearer bound. Nothing when no digit is
// consumed (blanks after the sign included).
std::optional<std::int32_t> ReadHexLong(QStringView text);

// `value` in upper-case hexadecimal digits, zero-padded to `width`; a number
// with more digits is never cut.
QString HexText(std::uint64_t value, int width = 0);

}  // namespace platform
