#pragma once
// What several threads reported (a job's worker, the monitor's calls, the
// test itself), read in the order it came.

#include <QString>
#include <QStringList>

#include <mutex>

class Journal {
public:
    void Add(const QString& entry) {
        std::lock_guard lock(m_mutex);
        m_entries << entry;
    }
    QStringList Entries() {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }

private:
    std::mutex m_mutex;
    QStringList m_entries;
};
