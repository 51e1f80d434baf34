#pragma once
// What the fuzz targets share: a property that fails ends the run as a
// finding, whole-file reads and writes, and the seed corpus a target writes
// when asked instead of fuzzing.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdlib>

inline void Check(bool condition) {
    if (!condition)
        std::abort();
}

inline QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// With PARAMORA_FUZZ_SEED_DIR set, the target writes its seed corpus there
// and the process ends.
inline void WriteSeedsWhenAsked(void (*writeSeeds)(const QString& folder)) {
    const QString seeds = qEnvironmentVariable("PARAMORA_FUZZ_SEED_DIR");
    if (seeds.isEmpty())
        return;
    writeSeeds(seeds);
    std::exit(0);
}
