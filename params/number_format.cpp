#include "params/number_format.h"

#include "platform/number_text.h"

#include <QByteArray>

#include <locale.h>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

QString FormatLong32(std::int64_t value) { return QString::number(std::int32_t(std::uint32_t(value))); }

QString FormatInt64(std::int64_t value) { return QString::number(qlonglong(value)); }

QString FormatHex64(std::int64_t value) { return platform::HexText(std::uint64_t(value)); }

QString FormatHex32(std::int64_t value) { return platform::HexText(std::uint32_t(value)); }

QString FormatFixed(double value, int decimals) {
    // to_chars gives the exact decimal expansion printf gives, with a point
    // whatever the process locale says.
    char text[700];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return error == std::errc() ? QString::fromLatin1(text, end - text) : QString();
}

double ReadRealPrefix(QStringView text) {
    // The C reader in the "C" locale: a point is the decimal separator even
    // where the user's locale says otherwise.
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const QByteArray latin = text.left(512).toLatin1();
    return strtod_l(latin.constData(), nullptr, classic);
}

std::uint8_t LowByteOfReal(double value) {
    if (!std::isfinite(value))
        return 0;
    double low = std::fmod(std::trunc(value), 256.0);
    if (low < 0)
        low += 256.0;
    return std::uint8_t(low);
}

std::int64_t CutToInt64(double value) {
    constexpr double limit = 9223372036854775808.0;  // 2^63
    if (!(value > -limit - 1024.0 && value < limit))
        return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(value);
}
