/*
 * Keeps the CSV ledger of a production run. Open reads any rows already in the file through
 * ReadLedgerRecords and rebuilds from them the highest cycle and the first cycle that held each
 * group value. It also ends a row left without its line break, and writes the header into an empty
 * file. Append then adds one row per chip and syncs it to the disk before adding it to the
 * in-memory index. Open has to succeed before NextCycle, CycleThatRecorded or Append give anything
 * useful.
 */
#include "production/production_ledger.h"

#include "platform/number_text.h"

#include <QDateTime>
#include <QFileInfo>

#include <limits>
#include <optional>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// Columns puts the group names between these two pairs, so a run with groups a and b writes
// time,cycle,a,b,result,text.
const QString kFixedColumns[] = {QStringLiteral("time"), QStringLiteral("cycle")};
const QString kResultColumns[] = {QStringLiteral("result"), QStringLiteral("text")};

// A field is quoted only when it holds a comma, a quote or a line break, and its inner quotes are
// doubled: a"b becomes "a""b", which ReadLedgerRecords reads back as a"b.
QString Field(const QString& text) {
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    return u'"' + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
}

QStringList Columns(const QStringList& groups) {
    QStringList columns(std::begin(kFixedColumns), std::end(kFixedColumns));
    columns << groups;
    columns << QStringList(std::begin(kResultColumns), std::end(kResultColumns));
    return columns;
}

QString Line(const QStringList& fields) {
    QStringList quoted;
    for (const QString& field : fields)
        quoted << Field(field);
    return quoted.join(u',') + u'\n';
}

// Flushes Qt's buffer first, then asks the system to put the file's data on the disk; the callers
// report a false result as a write error.
bool SyncToDisk(QFile& file) {
    if (!file.flush())
        return false;
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return fsync(file.handle()) == 0;
#endif
}

}  // namespace

// Works through the text one character at a time: torn turns true at every character and false
// only at an unquoted line break. Bytes ending in a,"b with no line break therefore give torn,
// tornInQuote and the fields [a, b]. A quote starts quoting wherever it stands in a field, and a
// doubled quote inside quotes gives one quote.
LedgerEnd ReadLedgerRecords(const QByteArray& bytes, const std::function<void(const QStringList& fields)>& record) {
    LedgerEnd end;
    QStringList fields;
    QString field;
    bool quoted = false;
    const QString text = QString::fromUtf8(bytes);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        end.torn = true;
        if (quoted) {
            if (c != u'"')
                field += c;
            else if (i + 1 < text.size() && text[i + 1] == u'"')
                field += text[++i];
            else
                quoted = false;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            fields << field;
            field.clear();
        } else if (c == u'\n') {
            fields << field;
            field.clear();
            record(fields);
            fields.clear();
            end.torn = false;
        } else if (c != u'\r') {
            // A line end of CR LF, as an editor may leave it, ends the record too.
            field += c;
        }
    }
    // A file that ends in a line break leaves tornFields empty.
    end.tornInQuote = quoted;
    if (end.torn)
        end.tornFields = fields << field;
    return end;
}

bool CProductionLedger::Open(const QString& path, const QStringList& groups, QString& error) {
    const QFileInfo info(path);
    if (path.isEmpty() || (info.exists() && !info.isFile())) {
        error = QStringLiteral("the ledger \"%1\" is no regular file: name a file that rows can be added to").arg(path);
        return false;
    }
    m_file.setFileName(path);
    // Append mode puts every write at the end of the file whatever the read position, so the seek
    // to 0 below serves only the reading.
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Append)) {
        error = QStringLiteral("cannot open the ledger %1: %2").arg(path, m_file.errorString());
        return false;
    }
    // The size is checked before readAll, so a file beyond the limit is never read into memory.
    if (m_file.size() > kMaxLedgerBytes) {
        error = QStringLiteral("the ledger %1 is larger than %2 MiB: start a new ledger for this run")
                    .arg(path)
                    .arg(kMaxLedgerBytes / (1024 * 1024));
        return false;
    }
    m_file.seek(0);
    const QByteArray bytes = m_file.readAll();
    const QStringList columns = Columns(groups);
    // An empty file gets only the header line and no rows, so NextCycle stays 1.
    if (bytes.isEmpty()) {
        if (m_file.write(Line(columns).toUtf8()) < 0 || !SyncToDisk(m_file)) {
            error = WriteError();
            return false;
        }
        return true;
    }
    std::optional<QStringList> header;
    std::optional<qlonglong> exhaustedAt;
    // A row cut short by a crash is read as every later run reads it once
    // its end is written below: the numbering never goes back behind it.
    const auto take = [&](const QStringList& fields) {
        // The first record is taken as the header whatever it holds; it is compared with this
        // run's columns only after every record has been read.
        if (!header) {
            header = fields;
            return;
        }
        bool numbered = false;
        const qlonglong cycle = fields.value(1).toLongLong(&numbered);
        // A row adds nothing to the numbering under a foreign header, without a whole number in
        // its cycle column, or with a cycle below 1.
        if (header != columns || !numbered || cycle < 1)
            return;
        // NextCycle could not go past a cycle at INT_MAX or above in an int, so such a cycle is
        // kept only to refuse the ledger below.
        if (cycle >= std::numeric_limits<int>::max()) {
            exhaustedAt = cycle;
            return;
        }
        // Values only from a row with all its columns: a torn one may hold
        // a value cut short.
        Record(int(cycle), fields.size() == columns.size() ? fields.mid(2, groups.size()) : QStringList());
    };
    const LedgerEnd end = ReadLedgerRecords(bytes, take);
    // The torn record goes through the same take, so its cycle still raises the numbering; a
    // header line without a line break becomes the header this way.
    if (end.torn)
        take(end.tornFields);
    // A missing header, or one that differs from this run's columns, refuses the ledger.
    if (header.value_or(QStringList()) != columns) {
        error = QStringLiteral("the ledger %1 has the columns \"%2\", this run writes \"%3\"")
                    .arg(path, header.value_or(QStringList()).join(u','), columns.join(u','));
        return false;
    }
    if (exhaustedAt) {
        error = QStringLiteral(
                    "the ledger %1 has reached cycle %2, beyond which no chip can be numbered: start a "
                    "new ledger for this run")
                    .arg(path)
                    .arg(*exhaustedAt);
        return false;
    }
    // A row cut short by a crash gets its end, its quote closed first, so
    // that the next row starts a record of its own.
    if (end.torn && (m_file.write(end.tornInQuote ? "\"\n" : "\n") < 0 || !SyncToDisk(m_file))) {
        error = WriteError();
        return false;
    }
    return true;
}

// emplace leaves an existing key alone, so a value found in several rows keeps the first cycle
// read or appended; the last cycle only ever grows.
void CProductionLedger::Record(int cycle, const QStringList& values) {
    m_lastCycle = std::max(m_lastCycle, cycle);
    for (int group = 0; group < int(values.size()); ++group)
        m_recorded.emplace(std::pair(group, values[group]), cycle);
}

QString CProductionLedger::WriteError() const {
    return QStringLiteral("cannot write the ledger %1: %2").arg(m_file.fileName(), m_file.errorString());
}

// 0 can mean not found because no row with a cycle below 1 is ever recorded.
int CProductionLedger::CycleThatRecorded(int group, const QString& value) const {
    const auto found = m_recorded.find({group, value});
    return found == m_recorded.end() ? 0 : found->second;
}

bool CProductionLedger::Append(const Row& row, QString& error) {
    QStringList fields = {QDateTime::currentDateTime().toString(Qt::ISODate), QString::number(row.cycle)};
    fields << row.values;
    fields << platform::HexText(row.resultCode, 2);
    fields << row.resultText;
    // The row is synced before Record, so the index never holds a cycle that the disk might lose;
    // when the write fails, nothing is recorded and NextCycle stays as it was.
    if (m_file.write(Line(fields).toUtf8()) < 0 || !SyncToDisk(m_file)) {
        error = WriteError();
        return false;
    }
    Record(row.cycle, row.values);
    return true;
}
