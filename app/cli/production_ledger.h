#pragma once
// The ledger of a production run: one CSV row per chip (time, cycle number,
// the value each user-data group gave the chip in hexadecimal, the result
// code and its text), appended and synced to the disk before the next chip
// starts, so a crash or a power loss loses at most the chip in progress.
// Rows are never rewritten; a run that finds rows continues their numbering.

#include <QFile>
#include <QString>
#include <QStringList>

#include <map>

class CProductionLedger {
public:
    // Opens the ledger at `path`, creating it with its header line, or reads
    // the rows it holds. A ledger written for other groups is refused: its
    // columns would no longer say what they hold.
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
    void ReadRows(const QByteArray& text);

    QFile m_file;
    int m_lastCycle = 0;
    // group, value → the first cycle that recorded it
    std::map<std::pair<int, QString>, int> m_recorded;
};
