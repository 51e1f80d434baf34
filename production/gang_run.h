#pragma once
// A gang run: one station drives several writers at once, each a station of
// its own (its own link, chip programmer, Smart Programming model,
// production run and job runner, so one writer's cycle never waits for
// another's), all drawing their chips' values from the one serial store:
// every station's job opens its own store connection, and the store never
// hands one value to two of them.
//
// Who calls what, in which thread. The front (the Smart Programming dialog,
// `paramora-cli produce --writers`) opens the gang on its own thread with
// the writers present, checks it and starts it; each station then runs on
// its own worker: the configuration downloaded and its steps set at its
// writer (once, on the first start), then chips. The gang's observer hears
// the stations' lines, questions and chips on those workers, one call at a
// time (the front needs no lock of its own); the rows it shows are read on
// any thread through Shown.
//
// The count is of good chips over all writers. A station starts a chip only
// while the good chips and those in progress stay below it, so a run never
// makes more good chips than asked for; a station whose place is freed by a
// chip that failed elsewhere takes it up. A writer that fails a chip or is
// pulled out stops its own station only (its chip recorded as the store
// knows it: failed, or unknown when its cycle never ended); without
// keep-going the other stations then start no further chip, with it they
// make up the count.
//
// The Smart Programming counters are kept once for the gang, in memory and
// in the settings file after every chip.

#include "production/production_run.h"
#include "programming/operations.h"
#include "programming/smart_program.h"
#include "writer/writer_link.h"

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct AppState;
class CDriverCatalogue;
class CParameterSet;

enum class StationState {
    Waiting,    // opened, nothing started yet, or its share of the count done
    Preparing,  // the configuration and the steps going to its writer
    Producing,  // making chips
    Stopped,    // a chip failed or its writer stopped answering
    Removed,    // its writer was pulled out
};

// One writer's row as the front shows it.
struct StationShown {
    QString writerName;
    QString writerPath;
    StationState state = StationState::Waiting;
    // The writer's status line as Smart Programming words it, or why the
    // station stopped; in the user's language.
    QString stateText;
    int chipsDone = 0;  // good chips
    int chipsFailed = 0;
    QStringList lastValues;  // the last chip's values, one per item
    QString lastResult;      // the last chip's status line
    bool lastDone = false;
};

// How the front follows a gang. Line, Ask and Chip come on the stations'
// workers, one call at a time; Changed may come on any thread at any time,
// also while another call waits for the front (Ask), so it only takes note.
class GangObserver {
public:
    virtual ~GangObserver() = default;
    // A line of a station's job, the writer not named yet.
    virtual void Line(const StationShown& station, const QString& text) = 0;
    virtual MessageAnswer Ask(const StationShown& station, const Message& message) = 0;
    // After each chip, the station's row already counting it; false stops
    // every station after its chip in progress (the front could not record
    // it).
    virtual bool Chip(const StationShown& station, const ProducedChip& chip) = 0;
    // A row or the counters changed; also between chips. Never waits.
    virtual void Changed() {}
};

// What a start asks for.
struct GangGoal {
    int goodChips = 1;
    // The other stations go on after one stopped.
    bool keepGoing = false;
    // The most chips (good or not) one station makes in this start; 0 no
    // limit. Auto in the dialog makes one chip a writer.
    int chipsPerStation = 0;
};

class CGangRun {
public:
    // Everything but `plan` is shared with the front and must outlive the
    // gang; the front changes none of it while the gang runs.
    CGangRun(AppState& state, CDriverCatalogue& drivers, CParameterSet& parameters, ProductionPlan plan,
             GangObserver& observer);
    // Stops every station and waits for them.
    ~CGangRun();
    CGangRun(const CGangRun&) = delete;
    CGangRun& operator=(const CGangRun&) = delete;

    // A station for each writer, over links of `link`'s library and id list,
    // its Smart Programming model opened for `device` as the dialog opens
    // it. A writer that does not open is a row stopped with the reason. The
    // program image the download sends is built already (the page's
    // Download built it, or the program file brought it). Before Check.
    void Open(const CWriterLink& link, const std::vector<PresentWriter>& writers, const QString& device,
              bool hasUserData, const PackageChooser& choosePackage);
    // Every station's production run checked (the configuration's items, the
    // value list, the store); false, and the reason in `error`, when one
    // cannot serve: nothing has gone to a writer then.
    bool Check(Message* error);
    // The items and pools of the chips, as the first station's run names them.
    QStringList ItemNames() const;
    QStringList Pools() const;

    // The stations ready for chips: their writers have the configuration and
    // the steps and were not lost since.
    int Ready() const;
    // Starts every station that can still work; false when none could (or a
    // start is running). Not while it runs.
    bool Start(const GangGoal& goal);
    // Every station stops after its chip in progress.
    void Stop();
    bool Running() const;
    // Returns once every station has ended. Not from an observer's call.
    void Wait();
    // True when the last start made its count of good chips, none of its
    // stations stopped, every chip was recorded, and no writer was left out
    // before it ever got the configuration.
    bool Succeeded() const;

    // The front's connection monitor saw the writer at `path` go: its row is
    // marked, its station starts no further chip.
    void WriterRemoved(const QString& path);

    std::vector<StationShown> Shown() const;
    SmartCounters Counters() const;
    void ResetCounters();

private:
    struct Station;
    class StationObserver;
    class StationSink;
    class StationPane;

    Job StationJob(Station& station, const GangGoal& goal);
    // Takes a chip's place in the count; false when the count is made or promised.
    bool ClaimChip(Station& station, const GangGoal& goal);
    bool AfterChip(Station& station, const GangGoal& goal, const ProducedChip& chip);
    // The gang's tally to the settings file; false after saying so.
    bool SaveCounters(const Station& station);
    void StationEnded(Station& station, bool ok);
    void ShowModel(Station& station);
    // No station starts another chip.
    void Halt();
    StationShown Row(const Station& station) const;
    // Observer calls, one at a time.
    void TellLine(const Station& station, const QString& text);
    MessageAnswer TellAsk(const Station& station, const Message& message);
    void TellChanged();

    AppState& m_state;
    CDriverCatalogue& m_drivers;
    CParameterSet& m_parameters;
    ProductionPlan m_plan;
    GangObserver& m_observer;

    // Guards the rows, the tally and the counters; never held across an
    // observer call or an exchange.
    mutable std::mutex m_lock;
    // A chip ended or a station stopped: a station waiting for its place in
    // the count looks again.
    std::condition_variable m_chipResolved;
    // One observer call at a time.
    std::recursive_mutex m_observerLock;
    // One counters file write at a time.
    std::mutex m_countersFileLock;
    SmartCounters m_counters;
    GangGoal m_goal;
    int m_good = 0;
    int m_inProgress = 0;
    bool m_halted = false;
    bool m_writerStopped = false;
    // A chip's tally or record could not be kept.
    bool m_unrecorded = false;
    std::vector<std::unique_ptr<Station>> m_stations;
};
