#pragma once
// printf-style formatting of texts that come from files (the language file,
// device files), so the format is not under our control: a conversion whose
// argument is missing or of an unusable type is left in the text as written,
// never read from nowhere. Widths and precisions of "%s" count characters, so
// Chinese texts line up as well as English ones.

#include <QString>

#include <initializer_list>
#include <variant>
#include <vector>

namespace platform {

class TextArg {
public:
    using Value = std::variant<qlonglong, qulonglong, double, QString>;

    TextArg(int v) : m_value(qlonglong(v)) {}
    TextArg(long v) : m_value(qlonglong(v)) {}
    TextArg(long long v) : m_value(qlonglong(v)) {}
    TextArg(unsigned v) : m_value(qulonglong(v)) {}
    TextArg(unsigned long v) : m_value(qulonglong(v)) {}
    TextArg(unsigned long long v) : m_value(qulonglong(v)) {}
    TextArg(double v) : m_value(v) {}
    TextArg(const QString& v) : m_value(v) {}
    TextArg(const char* utf8) : m_value(QString::fromUtf8(utf8)) {}

    const Value& value() const { return m_value; }
    bool operator==(const TextArg&) const = default;

private:
    Value m_value;
};

using TextArgs = std::vector<TextArg>;

QString FormatText(const QString& format, const TextArgs& args);

}  // namespace platform
