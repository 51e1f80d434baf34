/*
 * Runs one production job per connected writer at once. Each writer becomes a Station holding its
 * own link, programmers and CProductionRun, plus three small adapters that send its output to the
 * gang's observer one call at a time, tagged with a copy of the station's row. Open builds the
 * stations; Start builds every job on the caller's thread and only then starts the workers. Each
 * worker may first download the image and set up its writer, then claims chips under m_lock so
 * that good plus in-progress chips never pass the goal. AfterChip tallies each result, saves the
 * counters, reports it and claims the next chip; Halt, Stop and WriterRemoved wake any claim that
 * is waiting.
 */
#include "production/gang_run.h"

#include "shell/app_state.h"
#include "writer/writer_protocol.h"

#include <algorithm>
#include <condition_variable>
#include <limits>

// What the stations' objects report goes to the gang, which tells the
// front one call at a time, naming the station.
class CGangRun::StationObserver : public JobObserver {
public:
    // Lines, questions and the job's end from a station's runner come back here with that station
    // attached.
    StationObserver(CGangRun& gang, Station& station) : m_gang(gang), m_station(station) {}
    void Line(const QString& text) override { m_gang.TellLine(m_station, text); }
    MessageAnswer Ask(const Message& message) override { return m_gang.TellAsk(m_station, message); }
    void Finished(bool ok) override { m_gang.StationEnded(m_station, ok); }

private:
    CGangRun& m_gang;
    Station& m_station;
};

class CGangRun::StationSink : public MessageSink {
public:
    StationSink(CGangRun& gang, Station& station) : m_gang(gang), m_station(station) {}
    MessageAnswer Show(const Message& message) override { return m_gang.TellAsk(m_station, message); }

private:
    CGangRun& m_gang;
    Station& m_station;
};

class CGangRun::StationPane : public MessagePane {
public:
    StationPane(CGangRun& gang, Station& station) : m_gang(gang), m_station(station) {}
    void Append(const QString& line) override { m_gang.TellLine(m_station, line); }

private:
    CGangRun& m_gang;
    Station& m_station;
};

// The sink, pane and observer receive *this before the remaining members exist, and they only
// store the reference.
struct CGangRun::Station {
    Station(CGangRun& gang, const PresentWriter& writer) : sink(gang, *this), pane(gang, *this), observer(gang, *this) {
        shown.writerName = writer.name;
        shown.writerPath = writer.path;
    }

    StationShown shown;  // the gang's lock guards it
    StationSink sink;
    StationPane pane;
    StationObserver observer;
    std::unique_ptr<CWriterLink> link;
    std::unique_ptr<CChipProgrammer> programmer;
    std::unique_ptr<CSmartProgrammer> smart;
    std::unique_ptr<CProductionRun> run;
    // The configuration and the steps are at its writer.
    bool prepared = false;
    // Its writer stopped answering or was pulled out: it makes no more chips.
    bool lost = false;
    // A chip of the count is its own (the gang's lock guards these two).
    bool claimed = false;
    // Reset by Start and compared with chipsPerStation in ClaimChip, so the per-station limit
    // counts chips within one Start.
    int chipsThisStart = 0;
    // Last: destroying it waits for the job, which uses all of the above.
    CJobRunner runner;
};

namespace {

// Stands in for "no per-station limit" when chipsPerStation is 0 or negative.
constexpr int kNoLimit = std::numeric_limits<int>::max();

// A cycle whose end never came leaves its writer no way on.
bool WriterLost(const ProducedChip& chip) { return chip.code == writer_protocol::kStatusBusy; }

}  // namespace

CGangRun::CGangRun(AppState& state, CDriverCatalogue& drivers, CParameterSet& parameters, ProductionPlan plan,
                   GangObserver& observer)
    : m_state(state), m_drivers(drivers), m_parameters(parameters), m_plan(std::move(plan)), m_observer(observer) {}

// Halting releases claims blocked in ClaimChip; Wait then joins every runner before the stations
// their jobs use are destroyed.
CGangRun::~CGangRun() {
    Stop();
    Wait();
}

void CGangRun::Open(const CWriterLink& link, const std::vector<PresentWriter>& writers, const QString& device,
                    bool hasUserData, const PackageChooser& choosePackage) {
    // The running tallies begin from the settings file, and AfterChip adds to these figures.
    m_counters = ReadSmartCounters(m_state.folders.SettingsFile);
    // Each model's opening reloads the user-specified data from the saved
    // file; what the front holds is what goes out.
    const QByteArray userData = m_state.UserSpecifiedData;
    for (const PresentWriter& writer : writers) {
        auto station = std::make_unique<Station>(*this, writer);
        Station& made = *station;
        m_stations.push_back(std::move(station));
        made.link = link.LinkTo(writer.path);
        made.programmer =
            std::make_unique<CChipProgrammer>(m_state, made.sink, *made.link, m_drivers, m_parameters, made.pane);
        made.programmer->SetDevice(device);
        made.programmer->SetPackageChooser(choosePackage);
        made.smart = std::make_unique<CSmartProgrammer>(m_state, made.sink, *made.link, m_drivers, m_parameters);
        made.smart->Open(device, hasUserData);
        made.smart->SetChangeObserver([this, &made] { ShowModel(made); });
        made.run = std::make_unique<CProductionRun>(*made.smart, *made.link, m_plan);
        made.run->NameWriter(writer.name + QStringLiteral(" at ") + writer.path);
        // A writer that fails its first scan stays in the list as a Stopped row with S_Err27, but
        // Start gives it no job.
        if (!made.link->Scan()) {
            made.lost = true;
            made.shown.state = StationState::Stopped;
            made.shown.stateText = m_state.language.Lookup(QStringLiteral("S_Err27"));
            TellLine(made, made.shown.stateText);
        }
    }
    m_state.UserSpecifiedData = userData;
}

// Stops at the first station whose run refuses and leaves that run's error in error.
bool CGangRun::Check(Message* error) {
    for (const std::unique_ptr<Station>& station : m_stations) {
        if (!station->run->Check(error))
            return false;
    }
    return true;
}

// Taken from the first station; an empty gang gives an empty list.
QStringList CGangRun::ItemNames() const {
    return m_stations.empty() ? QStringList() : m_stations.front()->run->ItemNames();
}

QStringList CGangRun::Pools() const { return m_stations.empty() ? QStringList() : m_stations.front()->run->Pools(); }

// Counts stations that are configured and still have a working writer.
int CGangRun::Ready() const {
    std::lock_guard lock(m_lock);
    return int(std::count_if(m_stations.begin(), m_stations.end(), [](const std::unique_ptr<Station>& station) {
        return station->prepared && !station->lost;
    }));
}

bool CGangRun::Start(const GangGoal& goal) {
    // Refuses while any station's runner is still busy.
    if (Running())
        return false;
    std::vector<std::pair<Station*, Job>> jobs;
    {
        std::lock_guard lock(m_lock);
        m_good = m_inProgress = 0;
        m_halted = false;
        m_writerStopped = false;
        m_unrecorded = false;
        m_goal = goal;
        // A station lost before it was ever configured counts as a stopped writer, so Succeeded is
        // false for this whole run.
        for (const std::unique_ptr<Station>& station : m_stations) {
            // A writer that never got the configuration is a gap in the gang.
            if (station->lost)
                m_writerStopped = m_writerStopped || !station->prepared;
        }
    }
    // Every job is made before any worker runs: a refusal made with it is
    // asked on this thread, while no station can be waiting for the front.
    for (const std::unique_ptr<Station>& station : m_stations) {
        {
            std::lock_guard lock(m_lock);
            // Lost stations get no job and keep their row's state.
            if (station->lost)
                continue;
            station->chipsThisStart = 0;
            station->shown.state = station->prepared ? StationState::Producing : StationState::Preparing;
        }
        jobs.emplace_back(station.get(), StationJob(*station, goal));
    }
    bool started = false;
    // The call comes before || started, so every station's runner is started even after one has
    // already succeeded.
    for (auto& [station, job] : jobs)
        started = station->runner.Start(std::move(job), station->observer) || started;
    return started;
}

// Every operation is made here, on the front's thread, as the operations
// ask; the station's worker only runs them.
Job CGangRun::StationJob(Station& station, const GangGoal& goal) {
    // Download and writer setup are built only for unprepared stations; once a station is
    // prepared, later Starts go straight to chips.
    std::optional<ChipOperation> download;
    std::optional<ChipOperation> setWriter;
    if (!station.prepared) {
        download = station.programmer->DownloadImage();
        setWriter = station.smart->SetWriter();
    }
    // For example, chipsPerStation 0 gives kNoLimit, and only the gang's goodChips limits this
    // station.
    const int limit = goal.chipsPerStation > 0 ? goal.chipsPerStation : kNoLimit;
    // After each chip the run calls AfterChip, whose result says whether this station goes on to
    // another chip.
    ChipOperation chips = station.run->Chips(
        limit, [this, &station, goal](const ProducedChip& chip) { return AfterChip(station, goal, chip); });
    // Operations are captured by value and the station by reference; the station outlives the job
    // because its runner is destroyed first and waits for the job.
    return [this, &station, goal, download, setWriter, chips](JobContext& context) {
        // The operations' own finishes touch this station's objects only.
        const auto run = [&context](const ChipOperation& operation) {
            return operation.finish(operation.job(context));
        };
        if (download) {
            if (!run(*download))
                return false;
            // A failed writer setup adds the smart programmer's status line to the log before the
            // job fails.
            if (!run(*setWriter)) {
                context.Line(station.smart->StatusLine());
                return false;
            }
            // prepared is written under the lock because Ready and Start read it from other
            // threads.
            std::lock_guard lock(m_lock);
            station.prepared = true;
            station.shown.state = StationState::Producing;
        }
        // Getting no chip is not a failure: the job ends with true, and StationEnded marks the
        // station Waiting.
        if (!ClaimChip(station, goal))
            return true;
        return run(chips);
    };
}

bool CGangRun::ClaimChip(Station& station, const GangGoal& goal) {
    std::unique_lock lock(m_lock);
    if (station.lost || (goal.chipsPerStation > 0 && station.chipsThisStart >= goal.chipsPerStation))
        return false;
    // Example: with goodChips 10, good 8 and 2 in progress, the count is closed; if one of those
    // chips fails, good stays 8 with 1 in progress and a slot opens.
    const auto open = [&] { return !m_halted && m_good + m_inProgress < goal.goodChips; };
    // A chip in progress elsewhere may still fail and leave its place to this station.
    m_chipResolved.wait(lock, [&] { return open() || m_inProgress == 0 || m_halted || station.lost; });
    if (!open() || station.lost)
        return false;
    // claimed records that this station holds an in-progress slot, so StationEnded can give it
    // back if the job stops in the middle of a chip.
    station.claimed = true;
    ++station.chipsThisStart;
    ++m_inProgress;
    return true;
}

bool CGangRun::AfterChip(Station& station, const GangGoal& goal, const ProducedChip& chip) {
    StationShown shown;
    {
        std::lock_guard lock(m_lock);
        station.claimed = false;
        --m_inProgress;
        // done adds 1 for a good chip and 0 for a failed one.
        m_good += chip.done;
        (chip.done ? m_counters.success : m_counters.fail) += 1;
        ++m_counters.total;
        StationShown& row = station.shown;
        (chip.done ? row.chipsDone : row.chipsFailed) += 1;
        row.lastValues = chip.values;
        row.lastResult = chip.statusLine;
        row.lastDone = chip.done;
        // A failed chip halts the whole gang unless the goal allows it to keep going.
        if (!chip.done && !goal.keepGoing)
            m_halted = true;
        if (WriterLost(chip))
            station.lost = true;
        // A copy of the row is taken under the lock so the observer can be called after the lock
        // is released.
        shown = row;
    }
    // Any station waiting in ClaimChip checks again now that this slot is settled.
    m_chipResolved.notify_all();
    // The counters are saved before the observer hears of the chip, and the observer is told even
    // if saving failed; either failure marks the run unrecorded and halts it.
    bool recorded = SaveCounters(station);
    {
        std::lock_guard tell(m_observerLock);
        recorded = m_observer.Chip(shown, chip) && recorded;
    }
    if (!recorded) {
        {
            std::lock_guard lock(m_lock);
            m_unrecorded = true;
        }
        Halt();
    }
    TellChanged();
    // True only when this chip was good and another slot was claimed.
    return chip.done && ClaimChip(station, goal);
}

// The copy is taken after the file lock is acquired, so whichever save writes last writes the
// newest tally, even when two stations finish together.
bool CGangRun::SaveCounters(const Station& station) {
    // Taken under the file's lock, so the file ends with the latest tally.
    std::lock_guard file(m_countersFileLock);
    SmartCounters counters;
    {
        std::lock_guard lock(m_lock);
        counters = m_counters;
    }
    if (WriteSmartCounters(m_state.folders.SettingsFile, counters))
        return true;
    // The failure goes to the front as a question from this station.
    TellAsk(station, {QStringLiteral("S_SP_CounterWriteFailed"), {m_state.folders.SettingsFile}});
    return false;
}

// Gives back a slot still held, for example after a cancel during a chip, so other stations'
// claims are not stuck waiting for it.
void CGangRun::StationEnded(Station& station, bool ok) {
    {
        std::lock_guard lock(m_lock);
        if (station.claimed) {
            station.claimed = false;
            --m_inProgress;
        }
        StationShown& row = station.shown;
        const bool stopped = !ok;
        // A removed writer keeps its Removed row and text.
        if (row.state != StationState::Removed) {
            row.state = stopped ? StationState::Stopped : StationState::Waiting;
            row.stateText = station.smart->StatusLine();
        }
        if (stopped) {
            m_writerStopped = true;
            m_halted = m_halted || !m_goal.keepGoing;
        }
    }
    m_chipResolved.notify_all();
    TellChanged();
}

// Called through the smart programmer's change observer, possibly on a worker thread, so the row
// is updated under the lock.
void CGangRun::ShowModel(Station& station) {
    {
        std::lock_guard lock(m_lock);
        if (station.shown.state != StationState::Removed)
            station.shown.stateText = station.smart->StatusLine();
    }
    TellChanged();
}

// Stops only new claims; chips already running finish.
void CGangRun::Halt() {
    {
        std::lock_guard lock(m_lock);
        m_halted = true;
    }
    m_chipResolved.notify_all();
}

// Asks every runner to cancel without waiting; the destructor and Wait do the waiting.
void CGangRun::Stop() {
    Halt();
    for (const std::unique_ptr<Station>& station : m_stations)
        station->runner.Cancel();
}

bool CGangRun::Running() const {
    return std::any_of(m_stations.begin(), m_stations.end(),
                       [](const std::unique_ptr<Station>& station) { return station->runner.Running(); });
}

void CGangRun::Wait() {
    for (const std::unique_ptr<Station>& station : m_stations)
        station->runner.Wait();
}

// A run succeeds only if the goal was reached, no writer stopped and every chip was recorded.
bool CGangRun::Succeeded() const {
    std::lock_guard lock(m_lock);
    return m_good >= m_goal.goodChips && !m_writerStopped && !m_unrecorded;
}

// Marks every station whose path matches, then wakes claims so a waiting station on that writer
// returns.
void CGangRun::WriterRemoved(const QString& path) {
    {
        std::lock_guard lock(m_lock);
        for (const std::unique_ptr<Station>& station : m_stations) {
            if (station->shown.writerPath != path)
                continue;
            station->lost = true;
            station->shown.state = StationState::Removed;
            station->shown.stateText = m_state.language.Lookup(QStringLiteral("S_Err36"));
        }
    }
    m_chipResolved.notify_all();
    TellChanged();
}

std::vector<StationShown> CGangRun::Shown() const {
    std::lock_guard lock(m_lock);
    std::vector<StationShown> rows;
    for (const std::unique_ptr<Station>& station : m_stations)
        rows.push_back(station->shown);
    return rows;
}

SmartCounters CGangRun::Counters() const {
    std::lock_guard lock(m_lock);
    return m_counters;
}

// Clears the tally in memory only; the file keeps its figures until the next SaveCounters.
void CGangRun::ResetCounters() {
    {
        std::lock_guard lock(m_lock);
        m_counters = {};
    }
    TellChanged();
}

StationShown CGangRun::Row(const Station& station) const {
    std::lock_guard lock(m_lock);
    return station.shown;
}

// The row is copied and m_lock released before m_observerLock is taken, so this path never holds
// both locks.
void CGangRun::TellLine(const Station& station, const QString& text) {
    const StationShown row = Row(station);
    std::lock_guard tell(m_observerLock);
    m_observer.Line(row, text);
}

MessageAnswer CGangRun::TellAsk(const Station& station, const Message& message) {
    const StationShown row = Row(station);
    std::lock_guard tell(m_observerLock);
    return m_observer.Ask(row, message);
}

// Called without m_observerLock, so Changed may come while another observer call is in progress.
void CGangRun::TellChanged() { m_observer.Changed(); }
