#include "production/postgres_serial_store.h"

#include "production/sql_serial_store.h"

#include <QUrl>
#include <QUrlQuery>

namespace {

// Seconds a station waits for a server that does not answer before giving up.
constexpr int kConnectTimeoutS = 10;

// The advisory lock every writer of a store database takes ("Pmra"): writers
// wait for each other's commit, and the schema is created once even when
// several stations meet an empty database.
constexpr qint64 kWriterLock = 0x506D7261;

SqlDialect PostgresDialect() {
    return {QStringLiteral("BIGSERIAL PRIMARY KEY"),
            {QStringLiteral("BEGIN"), QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kWriterLock)},
            {},
            {}};
}

struct ServerAddress {
    QString host;
    int port = -1;  // libpq's default
    QString user;
    QString password;
    QString database;
};

// A port in the URI's authority or its query: a number a TCP port can have.
bool ReadPort(const QString& text, int* port) {
    bool number = false;
    const int value = text.toInt(&number);
    if (!number || value < 1 || value > 65535)
        return false;
    *port = value;
    return true;
}

std::optional<ServerAddress> ParseUri(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !IsPostgresUri(text) || url.hasFragment())
        return std::nullopt;
    ServerAddress address{url.host(), url.port(), url.userName(), url.password(), url.path().mid(1)};
    if (!url.path().startsWith(QLatin1Char('/')) || address.database.isEmpty() ||
        address.database.contains(QLatin1Char('/')))
        return std::nullopt;
    // The query names what the authority leaves out, a socket folder above all.
    const QUrlQuery query(url);
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (value.isEmpty())
            return std::nullopt;
        if (name == QLatin1String("host"))
            address.host = value;
        else if (name == QLatin1String("user"))
            address.user = value;
        else if (name != QLatin1String("port") || !ReadPort(value, &address.port))
            return std::nullopt;
    }
    return address;
}

}  // namespace

bool IsPostgresUri(const QString& text) {
    return text.startsWith(QLatin1String("postgresql:"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("postgres:"), Qt::CaseInsensitive);
}

std::unique_ptr<SerialStore> OpenPostgresSerialStore(const QString& uri, Message* error, StoreAccess access) {
    const std::optional<ServerAddress> address = ParseUri(uri);
    if (!address) {
        *error = {QStringLiteral("S_Serial_BadServerUri"), {SerialStoreLocation(uri)}};
        return nullptr;
    }
    // Messages name the server as the user wrote it, less any password.
    const QString location = SerialStoreLocation(uri);
    auto store = std::make_unique<SqlSerialStore>(location, QStringLiteral("QPSQL"), PostgresDialect());
    QSqlDatabase& db = store->Connection();
    db.setHostName(address->host);
    db.setPort(address->port);
    db.setUserName(address->user);
    db.setPassword(address->password);
    db.setDatabaseName(address->database);
    db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(kConnectTimeoutS));
    if (!store->Open(access)) {
        *error = store->LastError();
        return nullptr;
    }
    return store;
}
