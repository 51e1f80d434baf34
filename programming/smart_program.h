#pragma once
// Mass production on the download model of the writer: which steps the
// writer runs on each chip, stored in the project or program file, sent to
// the writer with the user-specified data (Set Writer), cycles started from
// here (Auto) or at the writer and followed through its status, and the
// success, failure and total counters kept in the settings file.
//
// The Smart Programming dialog and `paramora-cli smart|produce` run these
// same calls; the dialog shows the state they leave (status line, progress,
// operation time, which buttons are enabled) and refreshes when told. The
// front's thread only, but for the jobs of Set Writer and of a production
// run's chips, which run on the job runner's worker: while one runs,
// nothing else calls the model, and what it shows is read there through
// Shown. The writer already holds the program data, driver blocks and pin
// configuration of a complete download when this is used.

#include "programming/operations.h"
#include "shell/message_sink.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct AppState;
class CDriverCatalogue;
class CLanguageTable;
class CParameterSet;
class CWriterLink;

// The steps the writer can run on each chip, in the order it runs them; the
// values are the programming settings flags.
class CSmartStepList {
public:
    explicit CSmartStepList(bool hasUserData) : m_hasUserData(hasUserData) {}

    // Blank, Program, Verify, and User data when the device has it.
    std::vector<int> Available() const;
    // Ascending flag order.
    const std::vector<int>& Chosen() const { return m_chosen; }
    int Flags() const;
    // The chosen steps a flags value names, in order.
    void SetFlags(int flags);

    // Adds a step (nothing when chosen already); Program or User data bring
    // Blank with them. True when the list changed.
    bool Add(int step);
    enum class Removal { Removed, Refused, NotChosen };
    // Blank stays while Program or User data is chosen: the writer must not
    // burn over a chip it has not found blank.
    Removal Remove(int step);
    // True when there was something to clear.
    bool Clear();

private:
    bool m_hasUserData;
    std::vector<int> m_chosen;
};

// What the writer's status word makes the dialog show; nothing where the
// dialog keeps what it shows.
struct WriterStatusShow {
    std::uint8_t code = 0;
    std::optional<QString> statusLine;
    std::optional<bool> buttonsEnabled;  // Auto and Set Writer
    std::optional<int> progress;
    std::uint8_t lastStatus = 0;
};

// Low byte of `statusWord` the status code, high byte the step the writer
// runs; `describeError` gives a writer error code's text.
WriterStatusShow ShowWriterStatus(std::uint16_t statusWord, std::uint32_t progress, std::uint8_t lastStatus,
                                  const CLanguageTable& language,
                                  const std::function<QString(std::uint8_t)>& describeError);

// The text of the step the writer reports running; empty for steps without one.
QString WriterStepText(std::uint8_t commandId, const CLanguageTable& language);

// Kept so that success + fail = total, in memory and in the settings file.
struct SmartCounters {
    int success = 0;
    int fail = 0;
    int total = 0;
};
SmartCounters ReadSmartCounters(const QString& settingsFile);
// The three in one replacement of the file; false when it could not be written.
bool WriteSmartCounters(const QString& settingsFile, const SmartCounters& counters);

// What the dialog shows of the model that Auto changes, taken at once.
struct SmartShown {
    QString statusLine;
    QString operationTime;
    int progress = 0;
    int progressMaximum = 0;
    bool autoEnabled = false;
    bool setWriterEnabled = false;
    SmartCounters counters;
};

class CSmartProgrammer {
public:
    // How long Auto waits for the writer to finish one chip.
    static constexpr int kAutoRounds = 5000;

    CSmartProgrammer(AppState& state, MessageSink& sink, CWriterLink& link, CDriverCatalogue& drivers,
                     CParameterSet& parameters);

    // Called whenever what the dialog shows changed, also in the middle of
    // Set Writer and Auto, on the thread that runs them.
    void SetChangeObserver(std::function<void()> changed) { m_changed = std::move(changed); }
    // The wait between two status rounds of Auto; tests shorten it.
    void SetRoundWait(std::chrono::milliseconds wait) { m_roundWait = wait; }

    // The dialog opening for `device` and the current project or program
    // file: counters read, user-specified data emptied, steps loaded.
    void Open(const QString& device, bool hasUserData);
    const QString& Device() const { return m_device; }
    const CSmartStepList& Steps() const { return m_steps; }
    bool HasUserData() const { return m_steps.Available().size() > 3; }

    // The step list as the user changes it: every change leaves the list
    // unsaved and Auto disabled.
    void AddStep(int step);
    // Any removal empties the user-specified data, also a refused one.
    void RemoveStep(int step);
    void ResetAll();
    bool Unsaved() const { return m_unsaved; }

    // Stores the steps (and the user-specified data) in the project or
    // program file they came from.
    bool SaveConfig();
    // Sends the steps and the user-specified data to the writer. What goes
    // out is read when the operation is made; the User data step without a
    // record is refused then, after its message, and its job sends nothing.
    // The job shows its step and progress and stops between its blocks when
    // cancelled; the finish shows how it ended and enables Auto after a
    // success.
    ChipOperation SetWriter();
    // The user-specified data record the writer applies to each chip: empty
    // when the User data step is not chosen.
    QByteArray AppliedUserData() const;
    // The project or program file the steps came from.
    const QString& ConfigurationPath() const;
    // Sends one chip's own user-data block before its cycle (the writer
    // starts again at a block's values); false, with the status line saying
    // why, when the writer did not take it.
    bool SendUserData(const QByteArray& record);
    // Runs one cycle at the writer and waits for it; counts it. A status
    // read that fails ends the wait at once: the writer is gone.
    bool Auto();
    // How the last Auto ended: 0 done, the writer's error code, or 0xFF
    // when the cycle did not start or did not finish in time.
    std::uint8_t LastCycleCode() const { return m_cycleCode; }
    // A status the monitor forwarded: returns the status code.
    std::uint8_t OnWriterStatus(std::uint16_t statusWord, std::uint32_t progress);
    // The writer went away.
    void OnWriterRemoved();

    const SmartCounters& Counters() const { return m_counters; }
    void ResetCounters();
    // False, after saying so, when the settings file could not be written.
    bool SaveCounters() const;

    // What the dialog shows.
    SmartShown Shown() const;
    const QString& StatusLine() const { return m_statusLine; }
    // Seconds of the last successful operation as "%.3f", or empty.
    const QString& OperationTime() const { return m_operationTime; }
    int Progress() const { return m_progress; }
    int ProgressMaximum() const { return m_progressMaximum; }
    bool AutoEnabled() const { return m_autoEnabled; }
    bool SetWriterEnabled() const { return m_setWriterEnabled; }

private:
    struct WriterSetup;
    struct WriterSetupOutcome;

    bool LoadSteps();
    bool LoadProjectSteps(int& flags);
    bool SaveProjectConfig(int flags);
    bool RefuseWithoutUserData(int flags, qsizetype minimum);
    void MarkUnsaved();
    QString Text(const QString& key, const platform::TextArgs& args = {}) const;
    void SetStatusLine(const QString& text);
    void SetProgress(int progress);
    void Changed();
    // What Set Writer sends, read now.
    WriterSetup ReadWriterSetup() const;
    // Set Writer's exchanges: nothing when all went through, else what
    // failed (empty when cancelled between blocks).
    std::optional<QString> SendToWriter(const WriterSetup& setup, JobContext& job, int& elapsedMs);
    bool TakeWriterSetupOutcome(const WriterSetupOutcome& outcome);
    bool WaitForCycle(int& elapsedMs);

    AppState& m_state;
    MessageSink& m_sink;
    CWriterLink& m_link;
    CDriverCatalogue& m_drivers;
    CParameterSet& m_parameters;
    std::function<void()> m_changed = [] {};
    std::chrono::milliseconds m_roundWait{1};

    QString m_device;
    CSmartStepList m_steps{false};
    SmartCounters m_counters;
    bool m_unsaved = false;
    std::uint8_t m_lastStatus = 0;
    std::uint8_t m_cycleCode = 0;
    QString m_statusLine;
    QString m_operationTime;
    int m_progress = 0;
    int m_progressMaximum = 2;
    bool m_autoEnabled = false;
    bool m_setWriterEnabled = true;
};
