/*
 * Makes chips for a production plan. Check decodes the user-data record that the Smart Programming
 * model applied, names its items and their pools, loads any value list and tries the serial store;
 * it must run before Chips. Chips returns an operation that opens its own store connection on its
 * job and makes chips one by one through MakeChip. For each chip, MakeChip reserves one value per
 * item, sends the record to the writer, runs the writer's cycle and records the outcome for each
 * reservation.
 */
#include "production/production_run.h"

#include "platform/profile.h"
#include "programming/smart_program.h"
#include "userdata/user_data_record.h"
#include "writer/writer_link.h"
#include "writer/writer_protocol.h"

#include <QSysInfo>

// Names the items by position and gives at most as many names as the list holds: one item gives
// only "packet address".
QStringList UserDataItemNames(std::size_t items) {
    const QStringList names = {QStringLiteral("packet address"), QStringLiteral("device id")};
    return names.mid(0, qsizetype(items));
}

// Gives the store named under production/serials in the settings file, trimmed; a missing or blank
// entry gives `defaultFile`.
QString StationSerialStore(const QString& settingsFile, const QString& defaultFile) {
    const QString named =
        platform::ReadProfileString(settingsFile, QStringLiteral("production"), QStringLiteral("serials"), QString());
    return named.trimmed().isEmpty() ? defaultFile : named.trimmed();
}

CProductionRun::CProductionRun(CSmartProgrammer& smart, CWriterLink& link, ProductionPlan plan)
    : m_smart(smart), m_link(link), m_plan(std::move(plan)) {}

// Each call rebuilds the device, items, sources and pools from the model's current state.
bool CProductionRun::Check(Message* error) {
    m_device = m_smart.Device();
    m_items.clear();
    m_sources.clear();
    const QByteArray record = m_smart.AppliedUserData();
    if (!record.isEmpty()) {
        QString reason;
        std::optional<std::vector<UserDataItem>> items = DecodeUserDataRecord(record, &reason);
        if (!items) {
            *error = {QStringLiteral("S_Serial_BadRecord"), {m_smart.ConfigurationPath(), reason}};
            return false;
        }
        m_items = std::move(*items);
    }
    m_itemNames = UserDataItemNames(m_items.size());
    // A pool is named prefix/item name, the prefix being the plan's or else the device's: with no
    // prefix and device D, the first pool is D/packet address.
    const QString prefix = m_plan.poolPrefix.isEmpty() ? m_device : m_plan.poolPrefix;
    m_pools.clear();
    for (const QString& name : m_itemNames)
        m_pools << prefix + u'/' + name;
    for (const UserDataItem& item : m_items)
        m_sources.push_back({item, {}, m_plan.noSkip, m_plan.reuseFailed});
    // Without items the run needs no store, so the check passes unless the plan asked for values.
    if (m_items.empty()) {
        // Options that choose values were meant for a configuration that
        // gives its chips some: leaving them unread would hide that.
        const bool choosesValues =
            !m_plan.valuesFile.isEmpty() || !m_plan.poolPrefix.isEmpty() || m_plan.noSkip || m_plan.reuseFailed;
        if (choosesValues)
            *error = {QStringLiteral("S_Serial_NoItems"), {m_smart.ConfigurationPath()}};
        return !choosesValues;
    }
    // The value list feeds only the first item's source and is read at that item's bit width.
    if (!m_plan.valuesFile.isEmpty()) {
        std::optional<std::vector<std::uint64_t>> list = ReadValueList(m_plan.valuesFile, m_items[0].bits, error);
        if (!list)
            return false;
        m_sources[0].list = std::move(*list);
    }
    // Here the store is opened only to see that it serves and is closed again at once; each job
    // opens its own connection in Chips.
    return OpenSerialStore(m_plan.store, error) != nullptr;
}

ChipOperation CProductionRun::Chips(int chips, std::function<bool(const ProducedChip& chip)> afterChip) {
    // Read on the front's thread, where the writer's name is known.
    ChipOrigin origin{QSysInfo::machineHostName(), m_writer.isEmpty() ? m_link.GetDeviceName() : m_writer};
    // The operation captures this, so the run must outlive it; a count of 0 or less makes no chip
    // and ends true once the store is open.
    return {[this, chips, origin = std::move(origin), afterChip = std::move(afterChip)](JobContext& context) {
        std::unique_ptr<SerialStore> store;
        if (!m_items.empty()) {
            Message failure;
            store = OpenSerialStore(m_plan.store, &failure);
            if (!store) {
                context.Sink().Show(failure);
                return false;
            }
        }
        bool allDone = true;
        for (int made = 0; made < chips; ++made) {
            if (context.CancelRequested())
                return false;
            ProducedChip chip;
            const ChipEnd end = MakeChip(store.get(), origin, context, chip);
            // A chip whose values could not be reserved never reaches afterChip and fails the run.
            if (end == ChipEnd::NotStarted)
                return false;
            allDone = allDone && chip.done;
            // afterChip hears every chip that started, including one that stops the run; allDone
            // turns false at the first chip that failed.
            const bool goOn = afterChip(chip);
            // A chip that leaves no way on (the store could not follow it, the
            // writer is gone) ends the run as failed, whatever the chip did.
            if (end == ChipEnd::Stop)
                return false;
            if (!goOn)
                return allDone;
        }
        return allDone;
    }};
}

CProductionRun::ChipEnd CProductionRun::MakeChip(SerialStore* store, const ChipOrigin& origin, JobContext& context,
                                                 ProducedChip& chip) {
    // A chip without items has no store to draw from.
    std::vector<Reservation> taken;
    if (store) {
        std::optional<std::vector<Reservation>> reserved = ReserveChip(*store, origin, context);
        if (!reserved)
            return ChipEnd::NotStarted;
        taken = std::move(*reserved);
        for (const Reservation& reservation : taken)
            chip.values << SerialValueText(reservation.value);
        // When the writer does not take the record, the chip gets the busy code and its
        // reservations are recorded as failed and refused before the chip.
        if (!m_smart.SendUserData(RecordWith(taken))) {
            chip.code = writer_protocol::kStatusBusy;
            chip.statusLine = m_smart.StatusLine();
            // The writer took no block, so no chip can hold these values.
            RecordChip(*store, taken, {ChipOutcome::Failed, chip.code, true, {}}, context);
            return ChipEnd::Stop;
        }
    }
    chip.done = m_smart.Auto();
    chip.code = m_smart.LastCycleCode();
    chip.statusLine = m_smart.StatusLine();
    // A writer whose cycle never ended is gone or stuck: the next chip would
    // only use up a value on it.
    if (chip.code == writer_protocol::kStatusBusy)
        return ChipEnd::Stop;
    if (!store)
        return ChipEnd::Next;
    // The refused flag follows writer_protocol::RefusedBeforeTheChip for the code; if the outcome
    // cannot be recorded, the run stops.
    const ChipRecord outcome{chip.done ? ChipOutcome::Programmed : ChipOutcome::Failed,
                             chip.code,
                             writer_protocol::RefusedBeforeTheChip(chip.code),
                             {}};
    return RecordChip(*store, taken, outcome, context) ? ChipEnd::Next : ChipEnd::Stop;
}

std::optional<std::vector<Reservation>> CProductionRun::ReserveChip(SerialStore& store, const ChipOrigin& origin,
                                                                    JobContext& context) {
    std::vector<Reservation> taken;
    // Reserves one value per item, in item order, each from its own pool with its source's list
    // and options.
    for (std::size_t item = 0; item < m_items.size(); ++item) {
        std::optional<Reservation> reservation = store.Reserve(m_pools[qsizetype(item)], m_sources[item], origin);
        // At the first item that cannot be reserved, the values already taken are recorded as
        // failed with the busy code, and the result of that recording is not checked.
        if (!reservation) {
            context.Sink().Show(store.LastError());
            // What the chip had taken already goes to no chip.
            RecordChip(store, taken, {ChipOutcome::Failed, writer_protocol::kStatusBusy, true, {}}, context);
            return std::nullopt;
        }
        taken.push_back(*reservation);
    }
    return taken;
}

QByteArray CProductionRun::RecordWith(const std::vector<Reservation>& taken) const {
    std::vector<UserDataItem> items = m_items;
    for (std::size_t item = 0; item < items.size(); ++item)
        items[item].value = taken[item].value;
    // A TQ3307 device gets a record of its first item only; any other device gets every item.
    return IsTq3307(m_device) ? BuildTq3307UserDataRecord(items.front()) : BuildUserDataRecord(items);
}

bool CProductionRun::RecordChip(SerialStore& store, const std::vector<Reservation>& taken, const ChipRecord& outcome,
                                JobContext& context) {
    // Writes one store record per reservation, each naming the chip's other values; the first
    // failure ends the loop, and the records written before it stay.
    for (std::size_t item = 0; item < taken.size(); ++item) {
        ChipRecord record = outcome;
        record.otherValues = OtherValues(taken, item);
        if (!store.Record(taken[item], record)) {
            context.Sink().Show(store.LastError());
            return false;
        }
    }
    return true;
}

// For values A and B of packet address and device id, item 0 gets "device id " followed by B's
// text; a single item gets an empty string.
QString CProductionRun::OtherValues(const std::vector<Reservation>& taken, std::size_t item) const {
    QStringList others;
    for (std::size_t other = 0; other < taken.size(); ++other) {
        if (other != item)
            others << m_itemNames[qsizetype(other)] + u' ' + SerialValueText(taken[other].value);
    }
    return others.join(QStringLiteral(", "));
}
