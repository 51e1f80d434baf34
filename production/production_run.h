#pragma once
// A production run: chips made one after the other on a writer that Smart
// Programming has set up, each with values the serial store issued to it
// alone. For every chip the next value of each user-data item is reserved in
// the store (committed before anything reaches the writer), the writer's
// user-data block goes out with exactly those values (a writer starts again
// at a block's values, so it never advances on its own during a run), one
// cycle runs, and the chip's outcome is recorded. The Smart Programming
// dialog's Auto and `paramora-cli produce` run this same job.
//
// A cycle whose end the writer never reported (it went away, it timed out)
// is recorded as nothing: its values stay issued and read as "unknown",
// since the chip may hold them.
//
// The store is opened on the job's thread, as a Qt SQL connection belongs
// to the thread that opened it, and closed when the job ends; Check opens it
// on the front's thread first, so that a store that cannot serve is refused
// before the writer sees anything.

#include "production/serial_store.h"
#include "programming/operations.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class CSmartProgrammer;
class CWriterLink;

// Where a run's values come from.
struct ProductionPlan {
    // A store file or a PostgreSQL server address, as `--serials` names it.
    QString store;
    // The pools are "<prefix>/<item name>"; the device's name when empty.
    QString poolPrefix;
    // A list of the first item's values, one hexadecimal value a line.
    QString valuesFile;
    bool noSkip = false;
    bool reuseFailed = false;
};

// One chip as the run left it.
struct ProducedChip {
    QStringList values;  // one per item, as SerialValueText shows it
    bool done = false;
    // The cycle's code: 0 done, the writer's error code, 0xFF when the cycle
    // did not start or its end never came.
    std::uint8_t code = 0;
    QString statusLine;
};

// The names of a record's items, in its order: "packet address", "device id".
QStringList UserDataItemNames(std::size_t items);

// The station's serial store when none is named: the one the settings file
// names under [production] "serials", else `defaultFile`.
QString StationSerialStore(const QString& settingsFile, const QString& defaultFile);

class CProductionRun {
public:
    CProductionRun(CSmartProgrammer& smart, CWriterLink& link, ProductionPlan plan);

    // Reads the items the configuration gives every chip (none without the
    // User data step), the value list, and opens the store once. False, and
    // the reason in `error`, when any of them cannot serve; nothing has gone
    // to the writer then.
    bool Check(Message* error);
    const QStringList& ItemNames() const { return m_itemNames; }
    // The pool of each item.
    const QStringList& Pools() const { return m_pools; }
    // What the store records as the chips' writer: the link's device name
    // unless named here.
    void NameWriter(const QString& writer) { m_writer = writer; }

    // Up to `chips` chips, as a job. After each chip whose values were
    // reserved, `afterChip` hears on the worker how it went and says whether
    // to go on; a reservation the store refused ends the run without a chip.
    // A cancel is seen between chips only. The job succeeds when every chip
    // it ran was done and none was left for a cancel. Store failures reach
    // the job's sink; a run that cannot record a chip, or whose writer never
    // ended a cycle, stops after that chip. Only after a successful Check.
    ChipOperation Chips(int chips, std::function<bool(const ProducedChip& chip)> afterChip);

private:
    enum class ChipEnd { Next, Stop, NotStarted };

    ChipEnd MakeChip(SerialStore* store, const ChipOrigin& origin, JobContext& context, ProducedChip& chip);
    // The reservations of one chip, item by item; nothing after the store's refusal.
    std::optional<std::vector<Reservation>> ReserveChip(SerialStore& store, const ChipOrigin& origin,
                                                        JobContext& context);
    QByteArray RecordWith(const std::vector<Reservation>& taken) const;
    bool RecordChip(SerialStore& store, const std::vector<Reservation>& taken, const ChipRecord& outcome,
                    JobContext& context);
    QString OtherValues(const std::vector<Reservation>& taken, std::size_t item) const;

    CSmartProgrammer& m_smart;
    CWriterLink& m_link;
    ProductionPlan m_plan;
    QString m_device;
    std::vector<UserDataItem> m_items;
    std::vector<ValueSource> m_sources;
    QStringList m_itemNames;
    QStringList m_pools;
    QString m_writer;
};
