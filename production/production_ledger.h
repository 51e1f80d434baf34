#pragma once
// The ledger of a production run: one CSV row per chip (time, cycle number,
// the value each user-data group gave the chip in hexadecimal, the result
// code and its text), appended and synced to the disk before the next chip
// starts, so a crash or a power loss loses at most the chip in progress.
// Rows are never rewritten; a run that finds rows continues their numbering.

#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

// A ledger's bytes read as the ledger writes them: a record ends at a line
// break outside quotes; a quoted field may hold commas, doubled quotes and
// line breaks. `record` is called with the fields of every record a line
// break ends, the header first; the result says how the bytes end.
struct LedgerEnd {
    bool torn = false;         // in a record without its line break
    bool tornInQuote = false;  // ... inside a quoted field of it
    QStringList tornFields;    // that record's fields as far as they go
};
LedgerEnd ReadLedgerRecords(const QByteArray& bytes, const std::function<void(const QStringList& fields)>& record);

class CProductionLedger {
public:
    // The largest ledger a run continues (some 800,000 rows); a larger one
    // is refused rather than read into memory.
    static constexpr qint64 kMaxLedgerBytes = 64 * 1024 * 1024;

    // Opens the ledger at `path`, creating it with its header line, or reads
    // the rows it holds. Refused: a path that names no regular file (a device
    // such as /dev/null would lose every row, a terminal would never end the
    // reading), a ledger beyond kMaxLedgerBytes, and a ledger written for
    // other groups, whose columns would no longer say what they hold.
    bool Open(const QString& path, const QStringList& groups, QString& error);
    // One more than the highest cycle recorded; 1 for a new ledger.
    int NextCycle() const { return m_lastCycle + 1; }
    // The first cycle that recorded `value` for group `group`, or 0.
    int CycleThatRecorded(int group, const QString& value) const;

    struct Row {
        int cycle = 0;
        QStringList values;  // one per group, in hexadecimal
        int resultCode = 0;
        QString resultText;
    };
    bool Append(const Row& row, QString& error);

private:
    void Record(int cycle, const QStringList& values);
    QString WriteError() const;

    QFile m_file;
    int m_lastCycle = 0;
    // group, value → the first cycle that recorded it
    std::map<std::pair<int, QString>, int> m_recorded;
};
