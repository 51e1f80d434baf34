/*
 * Reads a number from the start of text: optional blanks, sign and 0x prefix, then digits up to
 * the first character that is not one. The readers differ in what they skip, whether they clamp or
 * wrap on overflow, and whether they report that no digit was found. The small helpers at the top
 * are shared by all of them.
 */
#include "platform/number_text.h"

#include "platform/hex_digits.h"

#include <QString>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace platform {
namespace {

int DigitValue(QChar c, int radix) {
    // Starting at radix makes every non-digit fail the range test below, and a letter beyond the
    // radix fails too: 'A' in radix 10 is 10, so it gives -1.
    int value = radix;
    if (c >= u'0' && c <= u'9')
        value = c.unicode() - u'0';
    else if (c >= u'A' && c <= u'F')
        value = c.unicode() - u'A' + 10;
    else if (c >= u'a' && c <= u'f')
        value = c.unicode() - u'a' + 10;
    return value < radix ? value : -1;
}

struct Digits {
    std::uint64_t value = 0;
    qsizetype count = 0;
};

Digits ReadDigits(QStringView text, int radix) {
    Digits digits;
    for (const QChar c : text) {
        const int value = DigitValue(c, radix);
        if (value < 0)
            break;
        // Unsigned arithmetic: digits beyond what 64 bits hold wrap without notice.
        digits.value = digits.value * std::uint64_t(radix) + std::uint64_t(value);
        ++digits.count;
    }
    return digits;
}

QStringView SkipBlanks(QStringView text) {
    while (!text.isEmpty() && text.front().isSpace())
        text = text.mid(1);
    return text;
}

// Accepts only the six C blanks, unlike SkipBlanks, which skips any Unicode space.
bool IsCBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r'; }

QStringView SkipHexPrefix(QStringView text) {
    if (text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X'))
        return text.mid(2);
    return text;
}

}  // namespace

std::uint64_t ParseNumberText64(QStringView text) {
    const QString upper = text.trimmed().toString().toUpper();
    // An "0X" or an "H" anywhere selects hexadecimal, but only a leading prefix is skipped: "1FH"
    // reads 0x1F and stops at the H.
    if (upper.contains(QLatin1String("0X")) || upper.contains(u'H'))
        return ReadDigits(SkipHexPrefix(upper), 16).value;
    QStringView digits = upper;
    const bool negative = digits.startsWith(u'-');
    if (negative || digits.startsWith(u'+'))
        digits = digits.mid(1);
    const std::uint64_t value = ReadDigits(digits, 10).value;
    // A negative value comes back in two's complement: "-5" gives 2^64 - 5, whose low 32 bits are
    // the int32 -5.
    return negative ? ~value + 1 : value;
}

std::uint32_t ParseNumberText(QStringView text) { return std::uint32_t(ParseNumberText64(text)); }

int ReadDecimalPrefix(QStringView text) {
    text = SkipBlanks(text);
    const bool negative = text.startsWith(u'-');
    if (negative || text.startsWith(u'+'))
        text = text.mid(1);
    long long value = 0;
    for (const QChar c : text) {
        const int digit = DigitValue(c, 10);
        if (digit < 0)
            break;
        value = value * 10 + digit;
        // Stopping once past INT_MAX + 1 keeps the long long from overflowing and still lets
        // "-2147483648" reach INT_MIN; longer numbers clamp to INT_MAX or INT_MIN.
        if (value > static_cast<long long>(INT_MAX) + 1)
            break;
    }
    value = negative ? -value : value;
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : int(value);
}

std::optional<std::uint64_t> ReadHexDigits(QStringView text) {
    const Digits digits = ReadDigits(text, 16);
    if (digits.count == 0)
        return std::nullopt;
    return digits.value;
}

std::optional<std::uint32_t> ReadHexPrefix(QStringView text) {
    // No sign is accepted, and "0x" with nothing behind it reads no digits and gives nothing; more
    // than 8 digits keep only their low 32 bits.
    const std::optional<std::uint64_t> value = ReadHexDigits(SkipHexPrefix(SkipBlanks(text)));
    if (!value)
        return std::nullopt;
    return std::uint32_t(*value);
}

std::optional<std::int32_t> ReadHexLong(QStringView text) {
    while (!text.isEmpty() && IsCBlank(text.front()))
        text = text.mid(1);
    const bool negative = text.startsWith(u'-');
    if (negative || text.startsWith(u'+'))
        text = text.mid(1);
    // The prefix counts only with a digit behind it; "0x" alone is the number 0.
    if (text.size() > 2 && DigitValue(text[2], 16) >= 0)
        text = SkipHexPrefix(text);
    constexpr std::uint64_t kBeyondAnyBound = std::uint64_t(INT32_MAX) + 2;
    std::uint64_t magnitude = 0;
    qsizetype count = 0;
    for (const QChar c : text) {
        const int digit = DigitValue(c, 16);
        if (digit < 0)
            break;
        // Held just past the bounds, so no number of digits can wrap it.
        magnitude = std::min(magnitude * 16 + std::uint64_t(digit), kBeyondAnyBound);
        ++count;
    }
    if (count == 0)
        return std::nullopt;
    if (negative)
        return magnitude > std::uint64_t(INT32_MAX) ? INT32_MIN : -std::int32_t(magnitude);
    return magnitude > std::uint64_t(INT32_MAX) ? INT32_MAX : std::int32_t(magnitude);
}

QString HexText(std::uint64_t value, int width) { return QString::fromLatin1(HexDigits(value, width)); }

}  // namespace platform
