#include "production/sqlite_serial_store.h"

#include "production/sql_serial_store.h"

#include <QFile>
#include <QFileInfo>

namespace {

// How long a reservation waits for another process's to commit.
constexpr int kBusyTimeoutMs = 30000;

SqlDialect SqliteDialect() {
    // IMMEDIATE takes the write lock at once: a second reservation waits at
    // BEGIN instead of reading the same free value and failing at commit.
    // Every chip commits twice (its reservation, its outcome), and a commit
    // through the write-ahead log flushes the disk once where the rollback
    // journal flushes it about four times; FULL still puts every commit on
    // the disk before it returns, as a reservation must be, power cut or not.
    // The log lives beside the store (-wal, -shm) while it is open.
    return {QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"),
            {QStringLiteral("BEGIN IMMEDIATE")},
            {QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("PRAGMA synchronous=FULL")}};
}

bool LooksLikeSqlite(const QString& path) {
    static const QByteArray magic("SQLite format 3", 16);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && (file.size() == 0 || file.read(magic.size()) == magic);
}

// A file the user marked read-only is refused even where the process could
// write it anyway (as root): the store must never change it behind their back.
bool IsReadOnly(const QFileInfo& file) { return !file.isWritable() || !(file.permissions() & QFileDevice::WriteOwner); }

}  // namespace

std::unique_ptr<SerialStore> OpenSqliteSerialStore(const QString& path, Message* error) {
    const QFileInfo file(path);
    if (file.exists()) {
        if (!LooksLikeSqlite(path)) {
            *error = {QStringLiteral("S_Serial_NotAStore"), {path}};
            return nullptr;
        }
        if (IsReadOnly(file)) {
            *error = {QStringLiteral("S_Serial_ReadOnly"), {path}};
            return nullptr;
        }
    }
    auto store = std::make_unique<SqlSerialStore>(path, QStringLiteral("QSQLITE"), SqliteDialect());
    store->Connection().setDatabaseName(path);
    store->Connection().setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!store->Open()) {
        *error = store->LastError();
        return nullptr;
    }
    return store;
}
