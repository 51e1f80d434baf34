// Any bytes as an existing production ledger that a run continues. Opening
// never crashes and either refuses with a reason, leaving the file as it was,
// or only ever adds to it. A row the run then appends, whatever its texts
// hold (commas, quotes, line breaks), is read back by the next run: it
// continues after that row's cycle and knows the values the row recorded.

#include "production/production_ledger.h"
#include "fuzz/fuzz_checks.h"
#include "fuzz/fuzz_temp_dir.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const QStringList kGroups = {QStringLiteral("PacketAddress"), QStringLiteral("DeviceID")};

// Ledgers as runs leave them, for the seed corpus: new, with rows, with texts
// that need quoting, and cut short in a row.
void WriteSeeds(const QString& folder) {
    const CProductionLedger::Row rows[] = {
        {1, {QStringLiteral("1234"), QStringLiteral("50")}, 0, QStringLiteral("Programming succeeded.")},
        {2, {QStringLiteral("1235"), QStringLiteral("4D")}, 0x66, QStringLiteral("failed, \"S_Err66\"\nat step 2")},
    };
    for (int count = 0; count <= 2; ++count) {
        const QString path = QDir(folder).filePath(QStringLiteral("ledger%1.csv").arg(count));
        CProductionLedger ledger;
        QString error;
        Check(ledger.Open(path, kGroups, error));
        for (int i = 0; i < count; ++i)
            Check(ledger.Append(rows[i], error));
    }
    const QByteArray whole = ReadAll(QDir(folder).filePath(QStringLiteral("ledger2.csv")));
    Check(WriteAll(QDir(folder).filePath(QStringLiteral("torn.csv")), whole.left(whole.size() - 12)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WriteSeedsWhenAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir(FuzzTempTemplate());
    static const QString path = dir.filePath(QStringLiteral("ledger.csv"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Check(WriteAll(path, bytes));

    CProductionLedger::Row row;
    QString error;
    {
        CProductionLedger ledger;
        if (!ledger.Open(path, kGroups, error)) {
            Check(!error.isEmpty());
            Check(ReadAll(path) == bytes);
            return 0;
        }
        // Texts from the input, so the row needs any quoting there is.
        const QString text = QString::fromUtf8(bytes.left(24));
        row = {ledger.NextCycle(), {QStringLiteral("1234"), text}, 0x5A, QString::fromUtf8(bytes.right(24))};
        Check(row.cycle >= 1);
        Check(ledger.Append(row, error));
    }
    Check(ReadAll(path).startsWith(bytes));

    CProductionLedger again;
    Check(again.Open(path, kGroups, error));
    Check(again.NextCycle() == row.cycle + 1);
    for (int group = 0; group < int(kGroups.size()); ++group) {
        const int recorded = again.CycleThatRecorded(group, row.values[group]);
        Check(recorded >= 1 && recorded <= row.cycle);
    }
    return 0;
}
