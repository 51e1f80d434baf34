#pragma once
// The serial store over a Qt SQL connection of its own (named per store, so
// stores on several threads never share one). The SQL is portable; where the
// databases differ, the backend hands in a dialect.
//
// Reserving runs in one write transaction that shuts out every other writer
// of the database until it commits, so two stores cannot take one value.

#include "production/serial_store.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>

struct SqlDialect {
    // The column type of an increasing row number that is the primary key.
    QString idColumn;
    // What opens a transaction that no other writer can enter until commit.
    QStringList beginWrite;
    // Settings of the connection, made once the database is known to be a
    // store of ours, so that a store that is refused is left as it was.
    QStringList connectionSettings;
    // The files the database lives in; none for a server. An export never
    // replaces one of them.
    QStringList files;
};

class SqlSerialStore : public SerialStore {
public:
    // `location` is what messages name; the backend sets the connection up
    // through Connection() before Open().
    SqlSerialStore(QString location, const QString& driver, SqlDialect dialect);
    ~SqlSerialStore() override;
    SqlSerialStore(const SqlSerialStore&) = delete;
    SqlSerialStore& operator=(const SqlSerialStore&) = delete;

    QSqlDatabase& Connection() { return m_db; }
    // Connects, creates the schema in an empty database or checks the one it
    // finds, then makes the dialect's connection settings; read only, it
    // connects and checks the schema, nothing more.
    bool Open(StoreAccess access);

    std::optional<Reservation> Reserve(const QString& pool, const ValueSource& source,
                                       const ChipOrigin& origin) override;
    bool Record(const Reservation& reservation, const ChipRecord& record) override;
    std::optional<std::vector<PoolSummary>> Summaries() override;
    bool ExportCsv(const QString& path) override;
    QString Location() const override { return m_location; }

    static constexpr int kSchemaVersion = 1;

private:
    class WriteTransaction;

    // Runs `sql` with `values` bound in order; nothing, and the store's last
    // error set, when the database refuses it.
    std::optional<QSqlQuery> Run(const QString& sql, const QVariantList& values = {});
    bool CheckOrCreateSchema();
    bool CheckSchema();
    // Whether `path` is, or once written would be, one of the store's own
    // files.
    bool IsOwnFile(const QString& path) const;
    bool CreateSchema();
    std::optional<Reservation> ReserveLocked(const QString& pool, const ValueSource& source, const ChipOrigin& origin);
    std::optional<std::uint64_t> NextRuleValue(const QString& pool, const UserDataItem& item, bool noSkip);
    std::optional<std::uint64_t> NextListValue(const QString& pool, const std::vector<std::uint64_t>& list);
    // A failed value that nothing was written with, issued again to `origin`
    // in `reused` when the pool has one; false when the database fails.
    bool ReuseFailed(const QString& pool, const ChipOrigin& origin, std::optional<Reservation>* reused);
    std::optional<Reservation> Issue(const QString& pool, std::uint64_t value, const ChipOrigin& origin);
    bool SavePool(const QString& pool, const ValueSource& source, std::optional<std::uint64_t> issuedByRule);
    // Whether `value` is issued in `pool`; nothing after a database failure.
    std::optional<bool> IsIssued(const QString& pool, std::uint64_t value);
    bool RefuseIssued(const QString& pool, std::uint64_t value);
    bool DatabaseFailed(const QString& detail);

    QString m_location;
    QString m_connectionName;
    SqlDialect m_dialect;
    QSqlDatabase m_db;
};
