/*
 * Formats a printf-style text by walking it once. Plain characters are copied and "%%" becomes one
 * '%'. Any other '%' goes to ParseConversion, whose Conversion says how far the conversion reaches
 * and how many '*' arguments it takes. FormatText fills those stars from the arguments, then
 * Render turns the next argument into text. Numbers go through snprintf, built by CSpec and
 * CFormat. Strings and characters are padded here, so widths count characters. A conversion that
 * does not parse, runs out of arguments or gets an unusable argument type is copied as written.
 */
#include "platform/text_format.h"

#include <cstdio>
#include <optional>
#include <string>

namespace platform {
namespace {

// One conversion as written: %[flags][width][.precision][length]type.
struct Conversion {
    QString flags;
    std::optional<int> width;  // from the text or a '*' argument
    std::optional<int> precision;
    bool wide64 = false;  // "ll" or "I64": the whole 64 bits
    QChar type;
    qsizetype length = 0;  // characters of the conversion in the format
    int starArgs = 0;
};

bool IsLengthChar(QChar c) { return c == u'h' || c == u'l' || c == u'L' || c == u'z' || c == u'j' || c == u't'; }

std::optional<Conversion> ParseConversion(QStringView text) {
    Conversion conv;
    qsizetype i = 1;  // past '%'
    while (i < text.size() && QStringView(u"-+ #0").contains(text[i]))
        conv.flags += text[i++];
    auto number = [&](std::optional<int>& into) {
        if (i < text.size() && text[i] == u'*') {
            ++i;
            ++conv.starArgs;
            // -1 marks a '*'; FormatText replaces it with the argument's value before Render runs.
            into = -1;  // filled from the arguments
            return;
        }
        int value = 0;
        bool any = false;
        while (i < text.size() && text[i].isDigit()) {
            // The cap keeps a long digit run from overflowing int: "%99999999999d" reads width
            // 100000, which CSpec then bounds to 400.
            value = qMin(value * 10 + text[i++].digitValue(), 100000);
            any = true;
        }
        if (any)
            into = value;
    };
    number(conv.width);
    if (i < text.size() && text[i] == u'.') {
        ++i;
        // A '.' without digits means precision 0, so "%.f" prints no decimals.
        conv.precision = 0;
        number(conv.precision);
    }
    if (text.mid(i).startsWith(u"I64")) {
        conv.wide64 = true;
        i += 3;
    } else if (text.mid(i).startsWith(u"I32")) {
        i += 3;
    } else {
        int longs = 0;
        while (i < text.size() && IsLengthChar(text[i]))
            longs += text[i++] == u'l' ? 1 : 0;
        conv.wide64 = longs >= 2;
    }
    // Only these types are accepted, so "%n" and "%p" never reach snprintf and are copied as text.
    if (i >= text.size() || !QStringView(u"diouxXcsSeEfFgGaA").contains(text[i]))
        return std::nullopt;
    conv.type = text[i++];
    // The view starts at the '%', so the length includes it: "%-5d" gives 4.
    conv.length = i;
    return conv;
}

QString Pad(QString text, const Conversion& conv) {
    const int width = conv.width.value_or(0);
    if (text.size() < width) {
        const QString fill(width - text.size(), u' ');
        // Only '-' acts on strings and characters; '0' and the other flags are ignored here.
        text = conv.flags.contains(u'-') ? text + fill : fill + text;
    }
    return text;
}

QString CFormat(const std::string& printfFormat, auto value) {
    char buffer[512];
    const int written = std::snprintf(buffer, sizeof buffer, printfFormat.c_str(), value);
    // snprintf returns the length it wanted, which can pass the buffer for a huge "%f"; the text
    // is cut to the 511 characters it holds.
    return written < 0 ? QString() : QString::fromUtf8(buffer, qMin(written, int(sizeof buffer) - 1));
}

std::string CSpec(const Conversion& conv, const char* length) {
    std::string printfFormat = "%" + conv.flags.toStdString();
    if (conv.width)
        printfFormat += std::to_string(qBound(0, *conv.width, 400));
    if (conv.precision)
        printfFormat += "." + std::to_string(qBound(0, *conv.precision, 400));
    return printfFormat + length + char(conv.type.toLatin1());
}

std::optional<QString> Render(const Conversion& conv, const TextArg& arg) {
    const TextArg::Value& v = arg.value();
    const char type = char(conv.type.toLatin1());
    switch (type) {
    case 's':
    case 'S': {
        QString text;
        if (const auto* s = std::get_if<QString>(&v))
            text = *s;
        else if (const auto* i = std::get_if<qlonglong>(&v))
            text = QString::number(*i);
        else if (const auto* u = std::get_if<qulonglong>(&v))
            text = QString::number(*u);
        else
            text = QString::number(std::get<double>(v));
        // Truncation counts characters, not bytes: "%.3s" of "abcdef" gives "abc".
        if (conv.precision)
            text.truncate(*conv.precision);
        return Pad(text, conv);
    }
    case 'c': {
        if (std::holds_alternative<QString>(v) || std::holds_alternative<double>(v))
            return std::nullopt;
        const qulonglong code =
            std::holds_alternative<qlonglong>(v) ? qulonglong(std::get<qlonglong>(v)) : std::get<qulonglong>(v);
        // Only the low 16 bits become the character.
        return Pad(QString(QChar(char16_t(code))), conv);
    }
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A': {
        double value = 0;
        if (const auto* d = std::get_if<double>(&v))
            value = *d;
        else if (const auto* i = std::get_if<qlonglong>(&v))
            value = double(*i);
        else if (const auto* u = std::get_if<qulonglong>(&v))
            value = double(*u);
        else
            return std::nullopt;
        return CFormat(CSpec(conv, ""), value);
    }
    default: {
        // Integers: without a 64-bit length the value is the low 32 bits, as
        // the texts were written for 32-bit arguments.
        qulonglong bits = 0;
        if (const auto* i = std::get_if<qlonglong>(&v))
            bits = qulonglong(*i);
        else if (const auto* u = std::get_if<qulonglong>(&v))
            bits = *u;
        else
            return std::nullopt;
        const bool isSigned = type == 'd' || type == 'i';
        if (conv.wide64)
            return isSigned ? CFormat(CSpec(conv, "ll"), qlonglong(bits)) : CFormat(CSpec(conv, "ll"), bits);
        // A qlonglong -1 printed with "%u" becomes quint32 0xFFFFFFFF, giving "4294967295"; with
        // "%llu" it gives "18446744073709551615".
        return isSigned ? CFormat(CSpec(conv, ""), int(quint32(bits))) : CFormat(CSpec(conv, ""), quint32(bits));
    }
    }
}

std::optional<int> IntArg(const TextArg& arg) {
    if (const auto* i = std::get_if<qlonglong>(&arg.value()))
        return int(*i);
    if (const auto* u = std::get_if<qulonglong>(&arg.value()))
        return int(*u);
    return std::nullopt;
}

}  // namespace

QString FormatText(const QString& format, const TextArgs& args) {
    QString out;
    out.reserve(format.size());
    size_t next = 0;
    for (qsizetype i = 0; i < format.size();) {
        if (format[i] != u'%') {
            out += format[i++];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == u'%') {
            out += u'%';
            i += 2;
            continue;
        }
        std::optional<Conversion> conv = ParseConversion(QStringView(format).mid(i));
        std::optional<QString> rendered;
        // The star arguments plus the value must all remain: "%*d" at the first argument needs
        // two.
        if (conv && next + size_t(conv->starArgs) < args.size()) {
            bool starsOk = true;
            // Width's star is taken before precision's, in the order they are written.
            for (std::optional<int>* star : {&conv->width, &conv->precision})
                if (*star && **star == -1) {
                    const auto value = IntArg(args[next++]);
                    starsOk = starsOk && value.has_value();
                    *star = value.value_or(0);
                }
            if (starsOk)
                rendered = Render(*conv, args[next]);
            // The argument is used up even when rendering fails, so later conversions keep their
            // own arguments.
            ++next;
        }
        if (rendered) {
            out += *rendered;
            i += conv->length;
        } else {
            // When parsing fails, only the '%' is copied; the characters after it are then copied
            // one by one as plain text.
            const qsizetype keep = conv ? conv->length : 1;
            out += format.mid(i, keep);
            i += keep;
        }
    }
    return out;
}

}  // namespace platform
