#include "production/serial_store.h"

#include "production/postgres_serial_store.h"
#include "production/sqlite_serial_store.h"

#include "userdata/user_data_wire.h"

#include <QFile>
#include <QRegularExpression>

std::unique_ptr<SerialStore> OpenSerialStore(const QString& text, Message* error, StoreAccess access) {
    return IsPostgresUri(text) ? OpenPostgresSerialStore(text, error, access)
                               : OpenSqliteSerialStore(text, error, access);
}

QString SerialStoreLocation(const QString& text) {
    // By pattern rather than through QUrl: an address too broken to parse,
    // or one with a misspelt scheme taken for a file, is shown as written
    // all the same, less the password after the user name (up to the last
    // "@", in case the password holds one) and a "password=" in the query.
    static const QRegularExpression userPassword(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://[^:@/?#]*):.*@"));
    static const QRegularExpression queryPassword(QStringLiteral("([?&]password=)[^&#]*"),
                                                  QRegularExpression::CaseInsensitiveOption);
    QString shown = text;
    shown.replace(userPassword, QStringLiteral("\\1@"));
    shown.replace(queryPassword, QStringLiteral("\\1***"));
    return shown;
}

QString SerialValueText(std::uint64_t value) { return QStringLiteral("0x") + QString::number(value, 16).toUpper(); }

std::optional<std::vector<std::uint64_t>> ReadValueList(const QString& path, int bits, Message* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = {QStringLiteral("S_Serial_ListUnreadable"), {path}};
        return std::nullopt;
    }
    std::vector<std::uint64_t> values;
    int lineNumber = 0;
    while (!file.atEnd()) {
        ++lineNumber;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty())
            continue;
        QString digits = line;
        if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            digits = digits.mid(2);
        bool hex = !digits.isEmpty() && digits.size() <= 16;
        const std::uint64_t value = hex ? digits.toULongLong(&hex, 16) : 0;
        if (!hex) {
            *error = {QStringLiteral("S_Serial_ListBadLine"), {path, lineNumber, line}};
            return std::nullopt;
        }
        if ((value & ~user_data_wire::WidthMask(bits)) != 0) {
            *error = {QStringLiteral("S_Serial_ListTooWide"), {path, lineNumber, line, bits}};
            return std::nullopt;
        }
        values.push_back(value);
    }
    return values;
}
