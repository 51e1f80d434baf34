/*
 * Keeps a CSV production ledger that a run opens once and then appends to, one row per chip. Open
 * checks the file's header against the one built for this run's groups. ReadRows then rebuilds the
 * highest cycle and a map from each group's value to the cycle that recorded it. Append writes a
 * row and updates the same state, and every write is flushed and synced before it counts as done.
 */
#include "app/cli/production_ledger.h"

#include <QDateTime>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// These columns come before the group columns; together with kResultColumns they are the four that
// ReadRows subtracts when it counts groups.
const QString kFixedColumns[] = {QStringLiteral("time"), QStringLiteral("cycle")};
const QString kResultColumns[] = {QStringLiteral("result"), QStringLiteral("text")};

// Quotes a field only when it holds a comma, quote or line break, doubling the quotes inside it:
// a"b becomes "a""b".
QString Field(const QString& text) {
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n'))
        return text;
    return u'"' + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
}

// The fields of one CSV line, quotes undone.
QStringList Fields(const QString& line) {
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            // Inside quotes, a doubled quote is one literal quote and a single quote closes the
            // quoting; commas there stay in the field.
            if (c != u'"')
                field += c;
            else if (i + 1 < line.size() && line[i + 1] == u'"')
                field += line[++i];
            else
                quoted = false;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    fields << field;
    return fields;
}

QString HeaderLine(const QStringList& groups) {
    QStringList columns(std::begin(kFixedColumns), std::end(kFixedColumns));
    columns << groups;
    columns << QStringList(std::begin(kResultColumns), std::end(kResultColumns));
    QStringList fields;
    for (const QString& column : columns)
        fields << Field(column);
    return fields.join(u',');
}

// Flushes Qt's buffer and then asks the system to commit the file to the disk, so a row counts as
// written only once it is stored.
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

bool CProductionLedger::Open(const QString& path, const QStringList& groups, QString& error) {
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Append)) {
        error = QStringLiteral("cannot open the ledger %1: %2").arg(path, m_file.errorString());
        return false;
    }
    // Append mode sends every write to the end of the file, so seeking to the start only serves
    // the read of the existing rows.
    m_file.seek(0);
    const QByteArray text = m_file.readAll();
    const QString header = HeaderLine(groups);
    if (text.isEmpty()) {
        if (m_file.write((header + u'\n').toUtf8()) < 0 || !SyncToDisk(m_file)) {
            error = QStringLiteral("cannot write the ledger %1: %2").arg(path, m_file.errorString());
            return false;
        }
        return true;
    }
    // Trimming drops a trailing carriage return, so a header saved with CRLF line ends still
    // matches.
    const QString firstLine = QString::fromUtf8(text.left(text.indexOf('\n'))).trimmed();
    if (firstLine != header) {
        error =
            QStringLiteral("the ledger %1 has the columns \"%2\", this run writes \"%3\"").arg(path, firstLine, header);
        return false;
    }
    ReadRows(text);
    // A row cut short by a crash ends without a line break; the next row
    // starts on a line of its own.
    if (!text.endsWith('\n') && (m_file.write("\n") < 0 || !SyncToDisk(m_file))) {
        error = QStringLiteral("cannot write the ledger %1: %2").arg(path, m_file.errorString());
        return false;
    }
    return true;
}

void CProductionLedger::ReadRows(const QByteArray& text) {
    const QStringList lines = QString::fromUtf8(text).split(u'\n');
    // With the header time,cycle,A,B,result,text there are six fields, so two groups.
    const int groupCount = int(Fields(lines.first().trimmed()).size()) - 4;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = Fields(lines[i].trimmed());
        bool numbered = false;
        // The empty string after the final line break fails this number check and is skipped.
        const int cycle = fields.value(1).toInt(&numbered);
        // A torn row holds no result; it says nothing about its chip.
        if (!numbered || fields.size() != groupCount + 4)
            continue;
        m_lastCycle = std::max(m_lastCycle, cycle);
        // emplace leaves an existing key alone, so a value that appears in two rows keeps the
        // cycle of the earlier row in the file.
        for (int group = 0; group < groupCount; ++group)
            m_recorded.emplace(std::pair(group, fields[2 + group]), cycle);
    }
}

int CProductionLedger::CycleThatRecorded(int group, const QString& value) const {
    const auto found = m_recorded.find({group, value});
    return found == m_recorded.end() ? 0 : found->second;
}

bool CProductionLedger::Append(const Row& row, QString& error) {
    QStringList fields = {QDateTime::currentDateTime().toString(Qt::ISODate), QString::number(row.cycle)};
    fields << row.values;
    // The result code is written as at least two uppercase hex digits: 5 gives 05 and 26 gives 1A.
    fields << QStringLiteral("%1").arg(row.resultCode, 2, 16, QLatin1Char('0')).toUpper();
    fields << row.resultText;
    for (QString& field : fields)
        field = Field(field);
    if (m_file.write((fields.join(u',') + u'\n').toUtf8()) < 0 || !SyncToDisk(m_file)) {
        error = QStringLiteral("cannot write the ledger %1: %2").arg(m_file.fileName(), m_file.errorString());
        return false;
    }
    // The in-memory state changes only after the row is on disk, so a failed write leaves
    // NextCycle and CycleThatRecorded as they were.
    m_lastCycle = std::max(m_lastCycle, row.cycle);
    for (int group = 0; group < int(row.values.size()); ++group)
        m_recorded.emplace(std::pair(group, row.values[group]), row.cycle);
    return true;
}
