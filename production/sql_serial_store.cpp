/*
 * Implements the serial store over one Qt SQL connection, shaped by a dialect that supplies the
 * statements opening a write, the per-connection settings, the id column type and the store's own
 * files. Open must succeed before any other call. Reserve and schema creation run inside a
 * WriteTransaction that rolls back unless committed. A reservation reuses a failed value that
 * wrote nothing, or takes the first unissued list value, or walks the item's rule past issued
 * values. It then inserts the issued row and saves the pool's rule. Record, Summaries and
 * ExportCsv read or update the issued rows by id and pool.
 */
#include "production/sql_serial_store.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>

#include <algorithm>
#include <atomic>
#include <bit>

namespace {

// The status texts stored in issued.status; a row still at kReserved has no recorded outcome, and
// exports show it as "unknown".
const QString kReserved = QStringLiteral("reserved");
const QString kProgrammed = QStringLiteral("programmed");
const QString kFailed = QStringLiteral("failed");
const QString kFromRule = QStringLiteral("rule");
const QString kFromList = QStringLiteral("list");
// Summaries compares LastError's text against this key to tell a full pool from a failing
// database.
const QString kPoolFull = QStringLiteral("S_Serial_PoolFull");

// Qt keys connections by name, so each store needs its own; the atomic counter keeps names
// distinct when stores open on several threads at once.
QString UniqueConnectionName() {
    static std::atomic<unsigned> stores{0};
    return QStringLiteral("paramora-serial-store-%1").arg(stores++);
}

// Times are stored as text, in UTC with milliseconds.
QString Now() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

// Values are 40 bits at most; the databases' 64-bit integers hold them as they are.
QVariant Bound(std::uint64_t value) { return QVariant(qlonglong(value)); }
// Reverses Bound: the signed 64-bit column value is reinterpreted as unsigned.
std::uint64_t ValueOf(const QVariant& column) { return std::uint64_t(column.toLongLong()); }

// How many values the item's rule reaches before it comes back to where it
// started: the width's range divided by the largest power of two in the step.
std::uint64_t CycleLength(const UserDataItem& item) {
    // The step is what one advance from zero gives. If it is 4 on an 8-bit item, countr_zero is 2,
    // leaving 6 free bits and 64 values. A step of 0 means the rule never moves, so there is one
    // candidate. The freeBits >= 64 guard keeps the shift below 64 bits.
    UserDataItem fromZero = item;
    fromZero.value = 0;
    const std::uint64_t step = ValueAfter(fromZero, 1);
    if (step == 0)
        return 1;
    const int freeBits = item.bits - std::countr_zero(step);
    return freeBits >= 64 ? ~std::uint64_t(0) : std::uint64_t(1) << freeBits;
}

// Where writing `path` lands: a link is written through to its target, and
// a file that does not exist yet (a -wal the store has not made) is named by
// its folder's real path. Empty when its folder does not exist.
QString LandingPath(const QString& path) {
    // A dangling link does not exist but is a link, so its target is taken instead. An existing
    // file resolves through canonicalFilePath. A missing file is named by its folder's canonical
    // path, so two spellings of one folder compare equal.
    QFileInfo target(path);
    if (!target.exists() && target.isSymLink())
        target.setFile(target.symLinkTarget());
    if (target.exists())
        return target.canonicalFilePath();
    const QString folder = target.absoluteDir().canonicalPath();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + target.fileName();
}

// A field is quoted only when it holds a comma, quote, CR or LF, and inner quotes are doubled: a"b
// becomes "a""b".
QString CsvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString CsvLine(const QStringList& fields) {
    QStringList quoted;
    for (const QString& field : fields)
        quoted << CsvField(field);
    // Each record ends with CRLF, as CSV readers expect.
    return quoted.join(QLatin1Char(',')) + QLatin1String("\r\n");
}

}  // namespace

// Rolls back whatever it opened unless it was committed.
class SqlSerialStore::WriteTransaction {
public:
    // m_open is set after the first statement succeeds, so if a later beginWrite statement fails,
    // Rollback undoes what was already opened.
    explicit WriteTransaction(SqlSerialStore& store) : m_store(store) {
        for (const QString& statement : m_store.m_dialect.beginWrite) {
            if (!m_store.Run(statement)) {
                Rollback();
                return;
            }
            m_open = true;
        }
    }
    // The destructor rolls back unless Commit cleared m_open, so any early return by a caller
    // abandons the write.
    ~WriteTransaction() { Rollback(); }
    bool IsOpen() const { return m_open; }
    // When COMMIT fails, m_open stays true and the destructor rolls back; the COMMIT error stays
    // as the last error.
    bool Commit() {
        const bool committed = m_store.Run(QStringLiteral("COMMIT")).has_value();
        m_open = !committed;
        return committed;
    }

private:
    void Rollback() {
        // The reason already is the store's last error; a failed rollback
        // must not replace it.
        if (m_open)
            QSqlQuery(m_store.m_db).exec(QStringLiteral("ROLLBACK"));
        m_open = false;
    }

    SqlSerialStore& m_store;
    bool m_open = false;
};

// The connection is only registered here under its unique name; nothing touches the database until
// Open.
SqlSerialStore::SqlSerialStore(QString location, const QString& driver, SqlDialect dialect)
    : m_location(std::move(location)),
      m_connectionName(UniqueConnectionName()),
      m_dialect(std::move(dialect)),
      m_db(QSqlDatabase::addDatabase(driver, m_connectionName)) {}

// The handle is dropped before removeDatabase, because Qt warns when a connection is removed while
// a QSqlDatabase still refers to it.
SqlSerialStore::~SqlSerialStore() {
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

// Every database failure is reported under one message key, carrying the store's location and the
// driver's text.
bool SqlSerialStore::DatabaseFailed(const QString& detail) {
    return Fail({QStringLiteral("S_Serial_Failed"), {m_location, detail}});
}

// Returns the executed query so callers can step through its rows. On failure the driver's error
// becomes the last error, whether it came from prepare or exec.
std::optional<QSqlQuery> SqlSerialStore::Run(const QString& sql, const QVariantList& values) {
    QSqlQuery query(m_db);
    // PostgreSQL cannot prepare transaction control or schema statements;
    // they bind nothing, so they run as they are.
    bool done = false;
    if (values.isEmpty()) {
        done = query.exec(sql);
    } else if (query.prepare(sql)) {
        for (const QVariant& value : values)
            query.addBindValue(value);
        done = query.exec();
    }
    if (!done) {
        DatabaseFailed(query.lastError().text());
        return std::nullopt;
    }
    return query;
}

// Read-only access only validates the schema. Read-write access creates or checks the schema in a
// transaction, then applies each connection setting, stopping at the first that fails.
bool SqlSerialStore::Open(StoreAccess access) {
    if (!m_db.open())
        return DatabaseFailed(m_db.lastError().text());
    if (access == StoreAccess::ReadOnly)
        return CheckSchema();
    return CheckOrCreateSchema() &&
           std::all_of(m_dialect.connectionSettings.begin(), m_dialect.connectionSettings.end(),
                       [this](const QString& setting) { return Run(setting).has_value(); });
}

bool SqlSerialStore::CheckOrCreateSchema() {
    // Inside the write transaction, so two stations meeting an empty
    // database create the schema once.
    WriteTransaction transaction(*this);
    if (!transaction.IsOpen())
        return false;
    // Only a database with no tables at all gets a schema. One holding unrelated tables goes to
    // CheckSchema and is refused as not a store.
    if (!(m_db.tables().isEmpty() ? CreateSchema() : CheckSchema()))
        return false;
    return transaction.Commit();
}

// The store is refused when store_info is missing or has no schema_version row, or when the
// version is newer than this code's; an equal or older version is accepted.
bool SqlSerialStore::CheckSchema() {
    if (!m_db.tables().contains(QStringLiteral("store_info")))
        return Fail({QStringLiteral("S_Serial_NotAStore"), {m_location}});
    auto query = Run(QStringLiteral("SELECT value FROM store_info WHERE name = 'schema_version'"));
    if (!query)
        return false;
    if (!query->next())
        return Fail({QStringLiteral("S_Serial_NotAStore"), {m_location}});
    const int version = query->value(0).toInt();
    if (version > kSchemaVersion)
        return Fail({QStringLiteral("S_Serial_NewerSchema"), {m_location, version, kSchemaVersion}});
    return true;
}

// UNIQUE (pool, value) is what keeps a value from being issued twice in a pool: a second insert of
// the same pair fails, and its transaction rolls back.
bool SqlSerialStore::CreateSchema() {
    const QStringList statements = {
        QStringLiteral("CREATE TABLE store_info (name VARCHAR(64) PRIMARY KEY, value VARCHAR(64) NOT NULL)"),
        QStringLiteral("INSERT INTO store_info (name, value) VALUES ('schema_version', '%1')").arg(kSchemaVersion),
        // A pool's rule as its last reservation used it, and the value that
        // rule issued last: the next run continues after it.
        QStringLiteral("CREATE TABLE pools (name TEXT PRIMARY KEY, source VARCHAR(8) NOT NULL, "
                       "first_value BIGINT NOT NULL, seed_mode INTEGER NOT NULL, seed_step INTEGER NOT NULL, "
                       "bits INTEGER NOT NULL, last_by_rule BIGINT)"),
        QStringLiteral("CREATE TABLE issued (id %1, pool TEXT NOT NULL, value BIGINT NOT NULL, "
                       "status VARCHAR(16) NOT NULL, station TEXT NOT NULL, writer TEXT NOT NULL, "
                       "reserved_at VARCHAR(32) NOT NULL, result_code INTEGER, nothing_written INTEGER, "
                       "recorded_at VARCHAR(32), other_values TEXT, UNIQUE (pool, value))")
            .arg(m_dialect.idColumn),
        // --reuse-failed looks for a pool's failed chips before every
        // reservation; without this it reads the whole pool each time.
        QStringLiteral("CREATE INDEX issued_by_outcome ON issued (pool, status, nothing_written)"),
    };
    // Stops at the first failing statement; the caller's transaction rolls back the ones before
    // it.
    return std::all_of(statements.begin(), statements.end(),
                       [this](const QString& statement) { return Run(statement).has_value(); });
}

// A reservation that cannot be committed returns nothing, so a caller never holds a value the
// database does not record.
std::optional<Reservation> SqlSerialStore::Reserve(const QString& pool, const ValueSource& source,
                                                   const ChipOrigin& origin) {
    WriteTransaction transaction(*this);
    if (!transaction.IsOpen())
        return std::nullopt;
    const std::optional<Reservation> reservation = ReserveLocked(pool, source, origin);
    if (!reservation || !transaction.Commit())
        return std::nullopt;
    return reservation;
}

// The order is reuse of a failed value, then the list, then the rule. Only a rule-chosen value is
// passed to SavePool as the pool's last rule value.
std::optional<Reservation> SqlSerialStore::ReserveLocked(const QString& pool, const ValueSource& source,
                                                         const ChipOrigin& origin) {
    if (source.reuseFailed) {
        std::optional<Reservation> reused;
        // Returns when the lookup failed (reused empty, error set) or a value was reused; falls
        // through only when none was found.
        if (!ReuseFailed(pool, origin, &reused) || reused)
            return reused;
    }
    const bool fromList = !source.list.empty();
    const std::optional<std::uint64_t> value =
        fromList ? NextListValue(pool, source.list) : NextRuleValue(pool, source.item, source.noSkip);
    if (!value)
        return std::nullopt;
    auto reservation = Issue(pool, *value, origin);
    if (!reservation || !SavePool(pool, source, fromList ? std::nullopt : value))
        return std::nullopt;
    return reservation;
}

// Takes the oldest failed row that wrote nothing, lowest id first. It keeps the row's id and
// value, marks it reserved to the new origin and clears the old outcome. It returns true with
// *reused untouched when there is none.
bool SqlSerialStore::ReuseFailed(const QString& pool, const ChipOrigin& origin, std::optional<Reservation>* reused) {
    auto found = Run(QStringLiteral("SELECT id, value FROM issued WHERE pool = ? AND status = ? "
                                    "AND nothing_written = 1 ORDER BY id"),
                     {pool, kFailed});
    if (!found)
        return false;
    if (!found->next())
        return true;
    const Reservation reservation{found->value(0).toLongLong(), ValueOf(found->value(1))};
    if (!Run(QStringLiteral("UPDATE issued SET status = ?, station = ?, writer = ?, reserved_at = ?, "
                            "result_code = NULL, nothing_written = NULL, recorded_at = NULL, other_values = NULL "
                            "WHERE id = ?"),
             {kReserved, origin.station, origin.writer, Now(), reservation.id}))
        return false;
    *reused = reservation;
    return true;
}

// With no pool row or a null last_by_rule, the first candidate is the item's own first value (step
// 0); otherwise it is one step after the last rule-issued value. Candidate k is ValueAfter(from,
// firstStep + k).
std::optional<std::uint64_t> SqlSerialStore::NextRuleValue(const QString& pool, const UserDataItem& item, bool noSkip) {
    auto state = Run(QStringLiteral("SELECT last_by_rule FROM pools WHERE name = ?"), {pool});
    if (!state)
        return std::nullopt;
    UserDataItem from = item;
    std::uint64_t firstStep = 0;
    if (state->next() && !state->value(0).isNull()) {
        from.value = ValueOf(state->value(0));
        firstStep = 1;
    }
    // Every taken candidate is a distinct issued value, so the search ends
    // after at most one more candidate than the pool has issued; only a pool
    // whose rule's whole cycle is taken reaches the cycle's end.
    const std::uint64_t candidates = CycleLength(item);
    for (std::uint64_t k = 0; k < candidates; ++k) {
        const std::uint64_t value = ValueAfter(from, firstStep + k);
        const std::optional<bool> taken = IsIssued(pool, value);
        if (!taken)
            return std::nullopt;
        if (!*taken)
            return value;
        if (noSkip) {
            // Sets the refusal naming when, where and by which writer the value went. If that
            // lookup fails, Run's error stays instead.
            RefuseIssued(pool, value);
            return std::nullopt;
        }
    }
    Fail({kPoolFull, {pool}});
    return std::nullopt;
}

// The list is never shortened: each call rescans from the front, and the first value not yet
// issued in the pool wins.
std::optional<std::uint64_t> SqlSerialStore::NextListValue(const QString& pool,
                                                           const std::vector<std::uint64_t>& list) {
    for (const std::uint64_t value : list) {
        const std::optional<bool> taken = IsIssued(pool, value);
        if (!taken)
            return std::nullopt;
        if (!*taken)
            return value;
    }
    Fail({kPoolFull, {pool}});
    return std::nullopt;
}

// Nothing on a database failure; otherwise whether the pool already holds the value.
std::optional<bool> SqlSerialStore::IsIssued(const QString& pool, std::uint64_t value) {
    auto query = Run(QStringLiteral("SELECT 1 FROM issued WHERE pool = ? AND value = ?"), {pool, Bound(value)});
    if (!query)
        return std::nullopt;
    return query->next();
}

bool SqlSerialStore::RefuseIssued(const QString& pool, std::uint64_t value) {
    auto query = Run(QStringLiteral("SELECT reserved_at, station, writer FROM issued WHERE pool = ? AND value = ?"),
                     {pool, Bound(value)});
    if (!query || !query->next())
        return false;
    return Fail({QStringLiteral("S_Serial_ValueIssued"),
                 {SerialValueText(value), pool, query->value(0).toString(), query->value(1).toString(),
                  query->value(2).toString()}});
}

// The new row's id is read back by pool and value, which the unique constraint makes a single row.
std::optional<Reservation> SqlSerialStore::Issue(const QString& pool, std::uint64_t value, const ChipOrigin& origin) {
    if (!Run(QStringLiteral("INSERT INTO issued (pool, value, status, station, writer, reserved_at) "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
             {pool, Bound(value), kReserved, origin.station, origin.writer, Now()}))
        return std::nullopt;
    auto id = Run(QStringLiteral("SELECT id FROM issued WHERE pool = ? AND value = ?"), {pool, Bound(value)});
    if (!id || !id->next())
        return std::nullopt;
    return Reservation{id->value(0).toLongLong(), value};
}

// The rule columns are overwritten with each reservation's source. last_by_rule changes only for a
// rule-issued value, so list reservations leave the rule's position alone. The name is bound last
// so one value list serves both the INSERT and the UPDATE.
bool SqlSerialStore::SavePool(const QString& pool, const ValueSource& source,
                              std::optional<std::uint64_t> issuedByRule) {
    const QVariantList rule = {source.list.empty() ? kFromRule : kFromList, Bound(source.item.value),
                               int(source.item.seed.mode), int(source.item.seed.step), int(source.item.bits)};
    auto existing = Run(QStringLiteral("SELECT 1 FROM pools WHERE name = ?"), {pool});
    if (!existing)
        return false;
    if (!existing->next()) {
        return Run(QStringLiteral("INSERT INTO pools (source, first_value, seed_mode, seed_step, bits, name) "
                                  "VALUES (?, ?, ?, ?, ?, ?)"),
                   rule + QVariantList{pool})
            .has_value();
    }
    if (!Run(QStringLiteral("UPDATE pools SET source = ?, first_value = ?, seed_mode = ?, seed_step = ?, bits = ? "
                            "WHERE name = ?"),
             rule + QVariantList{pool}))
        return false;
    return !issuedByRule ||
           Run(QStringLiteral("UPDATE pools SET last_by_rule = ? WHERE name = ?"), {Bound(*issuedByRule), pool});
}

// nothing_written is stored as 1 only for a failed outcome that wrote nothing, which are exactly
// the rows ReuseFailed looks for.
bool SqlSerialStore::Record(const Reservation& reservation, const ChipRecord& record) {
    const bool programmed = record.outcome == ChipOutcome::Programmed;
    auto query = Run(QStringLiteral("UPDATE issued SET status = ?, result_code = ?, nothing_written = ?, "
                                    "recorded_at = ?, other_values = ? WHERE id = ?"),
                     {programmed ? kProgrammed : kFailed, record.resultCode, int(!programmed && record.nothingWritten),
                      Now(), record.otherValues, reservation.id});
    if (!query)
        return false;
    // No affected row means no issued row carries that id.
    if (query->numRowsAffected() != 1)
        return DatabaseFailed(QStringLiteral("no reservation %1").arg(reservation.id));
    return true;
}

// The LEFT JOIN keeps pools with no issued rows, which count 0. Their SUMs are NULL and read as 0.
// The three bound statuses fill programmed, failed and unknown in turn.
std::optional<std::vector<PoolSummary>> SqlSerialStore::Summaries() {
    auto query = Run(
        QStringLiteral("SELECT p.name, p.source, p.first_value, p.seed_mode, p.seed_step, p.bits, COUNT(i.id), "
                       "SUM(CASE WHEN i.status = ? THEN 1 ELSE 0 END), SUM(CASE WHEN i.status = ? THEN 1 ELSE 0 END), "
                       "SUM(CASE WHEN i.status = ? THEN 1 ELSE 0 END) "
                       "FROM pools p LEFT JOIN issued i ON i.pool = p.name "
                       "GROUP BY p.name, p.source, p.first_value, p.seed_mode, p.seed_step, p.bits ORDER BY p.name"),
        {kProgrammed, kFailed, kReserved});
    if (!query)
        return std::nullopt;
    std::vector<PoolSummary> summaries;
    std::vector<UserDataItem> rules;
    std::vector<bool> byRule;
    while (query->next()) {
        summaries.push_back({query->value(0).toString(), query->value(6).toLongLong(), query->value(7).toLongLong(),
                             query->value(8).toLongLong(), query->value(9).toLongLong(), std::nullopt});
        UserDataItem item;
        item.value = ValueOf(query->value(2));
        item.seed = {SeedMode(query->value(3).toInt()), std::uint8_t(query->value(4).toInt())};
        item.bits = std::uint8_t(query->value(5).toInt());
        rules.push_back(item);
        byRule.push_back(query->value(1).toString() == kFromRule);
    }
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        if (!byRule[i])
            continue;
        // Computed without noSkip, and NextRuleValue only reads, so a summary changes nothing.
        summaries[i].nextValue = NextRuleValue(summaries[i].pool, rules[i], false);
        // A full pool has no next value; a failing database fails the summary.
        if (!summaries[i].nextValue && LastError().text != kPoolFull)
            return std::nullopt;
    }
    return summaries;
}

// Compares where the path and each of the dialect's files land; a path whose folder does not exist
// never matches.
bool SqlSerialStore::IsOwnFile(const QString& path) const {
    const QString landing = LandingPath(path);
    return !landing.isEmpty() && std::any_of(m_dialect.files.begin(), m_dialect.files.end(),
                                             [&](const QString& file) { return LandingPath(file) == landing; });
}

// Rows come out by pool and id. Values are shown as SerialValueText, unrecorded rows as "unknown",
// and NULL columns as empty fields.
bool SqlSerialStore::ExportCsv(const QString& path) {
    if (IsOwnFile(path))
        return Fail({QStringLiteral("S_Serial_ExportOverStore"), {path, m_location}});
    auto query =
        Run(QStringLiteral("SELECT pool, value, status, result_code, station, writer, reserved_at, "
                           "recorded_at, other_values FROM issued ORDER BY pool, id"));
    if (!query)
        return false;
    QString csv =
        CsvLine({QStringLiteral("pool"), QStringLiteral("value"), QStringLiteral("status"),
                 QStringLiteral("result_code"), QStringLiteral("station"), QStringLiteral("writer"),
                 QStringLiteral("reserved_at"), QStringLiteral("recorded_at"), QStringLiteral("other_values")});
    while (query->next()) {
        const QString status = query->value(2).toString();
        csv += CsvLine({query->value(0).toString(), SerialValueText(ValueOf(query->value(1))),
                        status == kReserved ? QStringLiteral("unknown") : status, query->value(3).toString(),
                        query->value(4).toString(), query->value(5).toString(), query->value(6).toString(),
                        query->value(7).toString(), query->value(8).toString()});
    }
    // QSaveFile replaces the path only when commit succeeds, so a failed export leaves any earlier
    // file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(csv.toUtf8()) < 0 || !file.commit())
        return Fail({QStringLiteral("S_Serial_ExportFailed"), {path}});
    return true;
}
