#pragma once
// The serial store: where a production run reserves every serialized value
// before a chip is burnt and records the chip's outcome after. A value belongs
// to a pool (by default the device and the item's name) and is issued at most
// once in it, ever: across restarts, kills and stations. A reservation whose
// outcome never came stays issued and reads as "unknown".
//
// One interface, backends over Qt SQL: an SQLite file on a station, a
// PostgreSQL server for a line. A store object holds its own connection and
// is used on the thread that opened it; several stores (threads, processes,
// stations) on one database never get the same value.
//
// Failures come back as a Message for the front to show; the store never
// changes anything it has not committed.

#include "shell/message_sink.h"
#include "userdata/user_data_record.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Who takes a value: written with the reservation, so a refusal can say
// when and where a value went.
struct ChipOrigin {
    QString station;
    QString writer;
};

// Where the next value of a pool comes from.
struct ValueSource {
    // The item's advance rule and its first value (`value`), used when `list`
    // is empty: a pool continues after the value its rule issued last.
    UserDataItem item;
    // Values bought as a block, taken in order; each is issued once.
    std::vector<std::uint64_t> list;
    // Refuse instead of skipping a value the pool has issued already.
    bool noSkip = false;
    // Hand out again a value whose cycle failed before any byte was written.
    bool reuseFailed = false;
};

struct Reservation {
    qint64 id = 0;
    std::uint64_t value = 0;
};

enum class ChipOutcome { Programmed, Failed };

struct ChipRecord {
    ChipOutcome outcome = ChipOutcome::Failed;
    int resultCode = 0;
    // A failed cycle that wrote nothing: its value may be handed out again.
    bool nothingWritten = false;
    // The chip's other serialized values, as the front shows them.
    QString otherValues;
};

struct PoolSummary {
    QString pool;
    qint64 issued = 0;
    qint64 programmed = 0;
    qint64 failed = 0;
    qint64 unknown = 0;
    // What the pool's rule gives next; none for a pool of list values or a
    // full one.
    std::optional<std::uint64_t> nextValue;
};

class SerialStore {
public:
    virtual ~SerialStore() = default;

    // Commits the next value of `pool` as issued to `origin`, or nothing with
    // the reason in LastError().
    virtual std::optional<Reservation> Reserve(const QString& pool, const ValueSource& source,
                                               const ChipOrigin& origin) = 0;
    // The outcome of a reserved chip.
    virtual bool Record(const Reservation& reservation, const ChipRecord& record) = 0;
    virtual std::optional<std::vector<PoolSummary>> Summaries() = 0;
    // Every issued value with its chip record, as CSV, replacing `path`;
    // refused when `path` is a file the store itself lives in.
    virtual bool ExportCsv(const QString& path) = 0;
    // Where the store lives, as the user named it.
    virtual QString Location() const = 0;

    const Message& LastError() const { return m_lastError; }

protected:
    bool Fail(Message message) {
        m_lastError = std::move(message);
        return false;
    }

private:
    Message m_lastError;
};

// Whether a store is opened to reserve and record or only to read. Read
// only, nothing about the store changes: no schema is created (an empty
// database is no store) and no setting of the database is made.
enum class StoreAccess { ReadWrite, ReadOnly };

// The store `--serials` names: a `postgresql:` or `postgres:` URI (in any
// case) is a server, anything else a store file. Nothing, and the reason in
// `error`, when it cannot serve.
std::unique_ptr<SerialStore> OpenSerialStore(const QString& text, Message* error,
                                             StoreAccess access = StoreAccess::ReadWrite);
// Where the store `text` names lives, as a front shows it: never with a
// password, even in what is taken for a file.
QString SerialStoreLocation(const QString& text);

// A value list: one hexadecimal value a line ("0x" optional; blank lines
// skipped), each no wider than `bits`. Nothing, and the reason in `error`,
// for an unreadable file, a bad line or a value too wide.
std::optional<std::vector<std::uint64_t>> ReadValueList(const QString& path, int bits, Message* error);

// A value as the store's messages and exports show it.
QString SerialValueText(std::uint64_t value);
