#include "production/sqlite_serial_store.h"

#include "production/sql_serial_store.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

// How long a reservation waits for another process's to commit.
constexpr int kBusyTimeoutMs = 30000;

SqlDialect SqliteDialect(const QString& path) {
    // IMMEDIATE takes the write lock at once: a second reservation waits at
    // BEGIN instead of reading the same free value and failing at commit.
    // Every chip commits twice (its reservation, its outcome), and a commit
    // through the write-ahead log flushes the disk once where the rollback
    // journal flushes it about four times; FULL still puts every commit on
    // the disk before it returns, as a reservation must be, power cut or not.
    // The log lives beside the store (-wal, -shm) while it is open.
    return {QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"),
            {QStringLiteral("BEGIN IMMEDIATE")},
            {QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("PRAGMA synchronous=FULL")},
            {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}};
}

bool LooksLikeSqlite(const QString& path) {
    static const QByteArray magic("SQLite format 3", 16);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && (file.size() == 0 || file.read(magic.size()) == magic);
}

// A file the user marked read-only is refused even where the process could
// write it anyway (as root): the store must never change it behind their back.
bool IsReadOnly(const QFileInfo& file) { return !file.isWritable() || !(file.permissions() & QFileDevice::WriteOwner); }

// A reader of a store in write-ahead log mode makes the log's files (-wal,
// -shm) beside it with the store's permissions: beside a write-protected
// store they would keep it unwritable after it is made writable again. Such
// a store, which nothing of ours writes, is read as it stands when no log is
// left to read.
bool ReadAsItStands(const QFileInfo& file) {
    return IsReadOnly(file) && !QFileInfo::exists(file.filePath() + QStringLiteral("-wal"));
}

}  // namespace

std::unique_ptr<SerialStore> OpenSqliteSerialStore(const QString& path, Message* error, StoreAccess access) {
    const bool readOnly = access == StoreAccess::ReadOnly;
    const QString location = SerialStoreLocation(path);
    const QFileInfo file(path);
    if (file.exists()) {
        if (!LooksLikeSqlite(path)) {
            *error = {QStringLiteral("S_Serial_NotAStore"), {location}};
            return nullptr;
        }
        if (!readOnly && IsReadOnly(file)) {
            *error = {QStringLiteral("S_Serial_ReadOnly"), {location}};
            return nullptr;
        }
    }
    auto store = std::make_unique<SqlSerialStore>(location, QStringLiteral("QSQLITE"), SqliteDialect(path));
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs);
    if (readOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    if (readOnly && file.exists() && ReadAsItStands(file)) {
        options += QStringLiteral(";QSQLITE_OPEN_URI");
        store->Connection().setDatabaseName(QString::fromUtf8(QUrl::fromLocalFile(file.absoluteFilePath()).toEncoded() +
                                                              QByteArrayLiteral("?immutable=1")));
    } else {
        store->Connection().setDatabaseName(path);
    }
    store->Connection().setConnectOptions(options);
    if (!store->Open(access)) {
        *error = store->LastError();
        return nullptr;
    }
    return store;
}
