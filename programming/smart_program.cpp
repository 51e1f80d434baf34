/*
 * Implements smart programming. A step list, whose flags choose what the writer does to each chip,
 * is loaded from and saved to the project or program file. Writer status words are read the same
 * way for Auto and for the monitor, and success, fail and total counters live in the settings
 * file. Open must come first: it resets the shown state, loads the steps and sets the progress
 * maximum that later calls clamp to. Set Writer's job and its finish share one outcome object, and
 * m_lastStatus carries the previous status code from one status report to the next.
 */
#include "programming/smart_program.h"

#include "devices/driver_catalogue.h"
#include "params/parameter_set.h"
#include "params/project_file.h"
#include "params/ps_ctrl.h"
#include "platform/number_text.h"
#include "platform/profile.h"
#include "programming/burn_data.h"
#include "programming/driver_file.h"
#include "programming/operations.h"
#include "shell/app_state.h"
#include "userdata/user_data_record.h"
#include "writer/writer_link.h"
#include "writer/writer_protocol.h"

#include <QElapsedTimer>

#include <algorithm>
#include <limits>
#include <memory>
#include <thread>

namespace wp = writer_protocol;

namespace {

// The settings-file section that holds the three counters.
const QString kCounterSection = QStringLiteral("smart_counter");
// A literal text, not a language key: it reads the same in every language.
const QString kNoUserData = QStringLiteral("No config special data");
// Where the user-specified data block keeps the selector byte of a TQ3307.
constexpr int kSelectorAt = 24;

// Gives the bytes as unsigned for the link's download calls; the pointer is good only while the
// array lives unchanged.
const quint8* Data(const QByteArray& bytes) { return reinterpret_cast<const quint8*>(bytes.constData()); }

bool Has(int flags, int step) { return (flags & step) != 0; }

// Milliseconds as seconds with three decimals: 1234 gives "1.234".
QString Seconds(qint64 milliseconds) { return QString::asprintf("%.3f", double(milliseconds) / 1000.0); }

}  // namespace

// ---- the step list

std::vector<int> CSmartStepList::Available() const {
    // The first three are always offered; User data only when the device has it.
    std::vector<int> steps = {program_flags::kBlankCheck, program_flags::kProgram, program_flags::kVerify};
    if (m_hasUserData)
        steps.push_back(program_flags::kUserData);
    return steps;
}

// ORs the chosen steps together; an empty list gives 0.
int CSmartStepList::Flags() const {
    int flags = 0;
    for (int step : m_chosen)
        flags |= step;
    return flags;
}

// Rebuilds the list from the four known flags in this fixed order; any other bits in `flags` are
// dropped.
void CSmartStepList::SetFlags(int flags) {
    m_chosen.clear();
    for (int step :
         {program_flags::kBlankCheck, program_flags::kProgram, program_flags::kVerify, program_flags::kUserData}) {
        if (Has(flags, step))
            m_chosen.push_back(step);
    }
}

bool CSmartStepList::Add(int step) {
    // A step already chosen leaves the list as it is and reports no change.
    if (std::find(m_chosen.begin(), m_chosen.end(), step) != m_chosen.end())
        return false;
    // upper_bound keeps m_chosen sorted by value.
    m_chosen.insert(std::upper_bound(m_chosen.begin(), m_chosen.end(), step), step);
    const int flags = Flags();
    // Program or User data without Blank pull Blank in, put at the front: adding Program to an
    // empty list gives Blank, Program.
    if ((Has(flags, program_flags::kProgram) || Has(flags, program_flags::kUserData)) &&
        !Has(flags, program_flags::kBlankCheck))
        m_chosen.insert(m_chosen.begin(), program_flags::kBlankCheck);
    return true;
}

CSmartStepList::Removal CSmartStepList::Remove(int step) {
    const auto found = std::find(m_chosen.begin(), m_chosen.end(), step);
    // NotChosen tells the caller nothing changed.
    if (found == m_chosen.end())
        return Removal::NotChosen;
    const int flags = Flags();
    // Refused leaves the list as it was; Program and User data have to be removed before Blank can
    // go.
    if (step == program_flags::kBlankCheck &&
        (Has(flags, program_flags::kProgram) || Has(flags, program_flags::kUserData)))
        return Removal::Refused;
    m_chosen.erase(found);
    return Removal::Removed;
}

bool CSmartStepList::Clear() {
    const bool had = !m_chosen.empty();
    m_chosen.clear();
    return had;
}

// ---- the writer's status

QString WriterStepText(std::uint8_t commandId, const CLanguageTable& language) {
    // Ids 4 to 15 each have a key built from the id in lower-case hex: id 10 looks up
    // S_SP_CMDID_a.
    if (commandId >= 4 && commandId <= 15)
        return language.Lookup(QStringLiteral("S_SP_CMDID_%1").arg(commandId, 0, 16));
    switch (commandId) {
    case wp::kStepWriteIc:
        return language.Lookup(QStringLiteral("S_SP_CMDID_WRITE_IC"));
    case wp::kStepLdoCalibration:
        return language.Lookup(QStringLiteral("S_SP_CMDID_LDO_CALIBRATION"));
    case wp::kStepRcCalibration:
        return language.Lookup(QStringLiteral("S_SP_CMDID_RC_CALIBRATION"));
    default:
        // Any other id, 0 included, gives an empty text.
        return {};
    }
}

WriterStatusShow ShowWriterStatus(std::uint16_t statusWord, std::uint32_t progress, std::uint8_t lastStatus,
                                  const CLanguageTable& language,
                                  const std::function<QString(std::uint8_t)>& describeError) {
    WriterStatusShow show;
    // The low byte is the status code and the high byte the command id: 0x0501 gives code 0x01 and
    // step 5.
    show.code = std::uint8_t(statusWord & 0xFF);
    show.lastStatus = lastStatus;
    const auto commandId = std::uint8_t(statusWord >> 8);
    if (show.code == wp::kStatusIdle) {
        // Only the end of a cycle changes what the dialog shows; an idle
        // writer reporting idle again changes nothing.
        if (lastStatus == wp::kStatusIdle)
            return show;
        // Only a busy-to-idle change reports success; idle after an error turns the buttons back
        // on without a text.
        if (lastStatus == wp::kStatusBusy)
            show.statusLine = language.Lookup(QStringLiteral("S_SP_WRITER_OK"));
        show.buttonsEnabled = true;
        show.progress = 0;
        show.lastStatus = wp::kStatusIdle;
    } else if (show.code == wp::kStatusBusy) {
        if (commandId != 0)
            show.statusLine = WriterStepText(commandId, language);
        show.buttonsEnabled = false;
        // The first two steps of the bar stand for the host's own preparation.
        if (progress != 0)
            show.progress = int(progress) + 2;
        show.lastStatus = wp::kStatusBusy;
    } else {
        // Any other code is a writer error: its text, buttons back on, bar emptied, and the code
        // kept as lastStatus, so the idle that follows shows no success.
        show.statusLine = describeError(show.code);
        show.buttonsEnabled = true;
        show.progress = 0;
        show.lastStatus = show.code;
    }
    return show;
}

// ---- the counters

SmartCounters ReadSmartCounters(const QString& settingsFile) {
    // A missing or non-numeric entry reads as 0 and a negative one is clamped to 0; a stored
    // 2147483647 reads as 1073741823.
    const auto read = [&](const char* key) {
        const int value =
            platform::ReadProfileString(settingsFile, kCounterSection, QLatin1String(key), QStringLiteral("0")).toInt();
        // Half the range each, so that their total is a number too.
        return std::clamp(value, 0, std::numeric_limits<int>::max() / 2);
    };
    // The total is what the other two add up to, whatever an older program
    // or a hand left in the file.
    const int success = read("success");
    const int fail = read("fail");
    return {success, fail, success + fail};
}

bool WriteSmartCounters(const QString& settingsFile, const SmartCounters& counters) {
    // One replacement of the file for the three, so that no reader ever
    // finds a total that is not the sum of the other two.
    return platform::WriteProfileStrings(settingsFile, kCounterSection,
                                         {{QStringLiteral("success"), QString::number(counters.success)},
                                          {QStringLiteral("fail"), QString::number(counters.fail)},
                                          {QStringLiteral("total"), QString::number(counters.total)}});
}

// ---- the dialog's operations

CSmartProgrammer::CSmartProgrammer(AppState& state, MessageSink& sink, CWriterLink& link, CDriverCatalogue& drivers,
                                   CParameterSet& parameters)
    : m_state(state), m_sink(sink), m_link(link), m_drivers(drivers), m_parameters(parameters) {}

QString CSmartProgrammer::Text(const QString& key, const platform::TextArgs& args) const {
    return m_state.language.Format(key, args);
}

void CSmartProgrammer::Changed() { m_changed(); }

void CSmartProgrammer::SetStatusLine(const QString& text) {
    m_statusLine = text;
    Changed();
}

void CSmartProgrammer::SetProgress(int progress) {
    // Clamped to 0..m_progressMaximum, so callers may pass the maximum or more to fill the bar.
    m_progress = std::clamp(progress, 0, m_progressMaximum);
    Changed();
}

// Every shown field is reset before LoadSteps, so a failed load still leaves an empty dialog. The
// maximum is the image length, a negative one counting as 0, plus the two preparation steps: a
// length of 4096 gives 4098.
void CSmartProgrammer::Open(const QString& device, bool hasUserData) {
    m_device = device;
    m_steps = CSmartStepList(hasUserData);
    m_counters = ReadSmartCounters(m_state.folders.SettingsFile);
    // Emptied so that only what LoadSteps brings in stays.
    m_state.UserSpecifiedData.clear();
    m_unsaved = false;
    m_autoEnabled = false;
    m_setWriterEnabled = true;
    m_statusLine.clear();
    m_operationTime.clear();
    m_progress = 0;
    m_progressMaximum = std::max(ReadImageLength(m_state.folders.DeviceFolders, device), 0) + 2;
    m_lastStatus = 0;
    LoadSteps();
    Changed();
}

bool CSmartProgrammer::LoadSteps() {
    int flags = 0;
    // Without a program file the steps come from the project's smart-programming sections; with
    // one, from the program file's settings. A failure shows its message and leaves the step list
    // empty.
    if (!m_state.ProgramFileLoaded) {
        if (!LoadProjectSteps(flags))
            return false;
    } else {
        CBurnData burn(m_state.folders.ProgramFolder, m_state.language, m_state.UserSpecifiedData);
        if (!burn.ReadProgramFile(m_state.CurrentProjectPath)) {
            m_sink.Show(RenderedText(burn.ErrorText()));
            return false;
        }
        flags = burn.SettingsFlags();
    }
    m_steps.SetFlags(flags);
    // The selector check below applies only to a TQ3307 with the User data step chosen and a
    // record in hand.
    if (!Has(flags, program_flags::kUserData) || m_state.UserSpecifiedData.isEmpty() || !IsTq3307(m_device))
        return true;
    // A TQ3307 record was made for the section its Content parameter chose
    // then; under another choice its bytes would land in the wrong place.
    const int content = int(platform::ParseNumberText(ReadSpecialDataContent(m_state.folders.DeviceFolders, m_device)));
    // A Content parameter missing from the set gives -1, which no selector byte can match, so the
    // record is dropped.
    const CPSCtrl* control = m_parameters.ControlAt(content);
    const int selection = control ? control->GetCurSel() : -1;
    // A record too short to hold the selector byte is dropped as well.
    if (m_state.UserSpecifiedData.size() <= kSelectorAt || selection != quint8(m_state.UserSpecifiedData[kSelectorAt]))
        m_state.UserSpecifiedData.clear();
    return true;
}

bool CSmartProgrammer::LoadProjectSteps(int& flags) {
    Message failure;
    // On failure the message goes to the sink and `flags` is left as the caller set it.
    const std::optional<SmartProgramSections> stored =
        ReadSmartProgramSections(m_state.CurrentProjectPath, m_state.folders.ProgramFolder, failure);
    if (!stored) {
        m_sink.Show(failure);
        return false;
    }
    flags = int(stored->flags);
    // The stored record is taken only with the User data flag; otherwise the data stays as Open
    // left it, empty.
    if (Has(flags, program_flags::kUserData))
        m_state.UserSpecifiedData = stored->specialData;
    return true;
}

// Auto comes back on only after a successful Set Writer.
void CSmartProgrammer::MarkUnsaved() {
    m_unsaved = true;
    m_autoEnabled = false;
    Changed();
}

void CSmartProgrammer::AddStep(int step) {
    // Steps the device does not offer, such as User data on a device without it, are ignored.
    const std::vector<int> available = m_steps.Available();
    if (std::find(available.begin(), available.end(), step) != available.end() && m_steps.Add(step))
        MarkUnsaved();
}

void CSmartProgrammer::RemoveStep(int step) {
    m_state.UserSpecifiedData.clear();
    if (m_steps.Remove(step) == CSmartStepList::Removal::Removed)
        MarkUnsaved();
}

void CSmartProgrammer::ResetAll() {
    // An already empty list keeps its user data and its saved state.
    if (!m_steps.Clear())
        return;
    m_state.UserSpecifiedData.clear();
    MarkUnsaved();
}

// Refuses, after showing its message, only when User data is chosen and the record is empty or
// shorter than `minimum`; true means refused.
bool CSmartProgrammer::RefuseWithoutUserData(int flags, qsizetype minimum) {
    if (!Has(flags, program_flags::kUserData) ||
        (!m_state.UserSpecifiedData.isEmpty() && m_state.UserSpecifiedData.size() >= minimum))
        return false;
    m_sink.Show({kNoUserData});
    return true;
}

bool CSmartProgrammer::SaveConfig() {
    const int flags = m_steps.Flags();
    bool saved = false;
    if (!m_state.ProgramFileLoaded) {
        // A project's record is never shorter than one item with its header.
        constexpr qsizetype kShortestProjectRecord = 32;
        saved = !RefuseWithoutUserData(flags, kShortestProjectRecord) && SaveProjectConfig(flags);
    } else if (!RefuseWithoutUserData(flags, 1)) {
        CBurnData burn(m_state.folders.ProgramFolder, m_state.language, m_state.UserSpecifiedData);
        saved = burn.UpdateSettings(m_device, flags, m_state.CurrentProjectPath);
        if (!saved)
            m_sink.Show(RenderedText(burn.ErrorText()));
    }
    // A failed save leaves the list unsaved, so the user still sees it.
    if (saved) {
        m_unsaved = false;
        m_autoEnabled = false;
        Changed();
    }
    return saved;
}

bool CSmartProgrammer::SaveProjectConfig(int flags) {
    Message failure;
    if (!WriteSmartProgramSections(m_state.CurrentProjectPath, m_state.folders.ProgramFolder,
                                   {std::uint32_t(flags), m_state.UserSpecifiedData}, failure)) {
        m_sink.Show(failure);
        return false;
    }
    m_sink.Show({QStringLiteral("Save_Succeed"), {}, kSuccessCaption});
    return true;
}

// What Set Writer sends, read on the front's thread.
struct CSmartProgrammer::WriterSetup {
    // False makes SendToWriter stop before anything is sent.
    bool stepsChosen = false;
    // Empty when the catalogue had no block for the device; driverErrorKey then names why.
    std::optional<QByteArray> driver;
    QString driverErrorKey;  // why there is no driver block
    QByteArray settings;
    QByteArray userData;
};

// How Set Writer's job ended: written on the worker, read by the finish.
struct CSmartProgrammer::WriterSetupOutcome {
    // An empty text rather than nullopt: if the job never writes it, the finish still reports a
    // failure.
    std::optional<QString> failure = QString();  // nothing went out until the job says so
    int elapsedMs = 0;
};

ChipOperation CSmartProgrammer::SetWriter() {
    // A refused setup still returns an operation, whose job fails at once and which has no finish.
    if (RefuseWithoutUserData(m_steps.Flags(), 1))
        return {[](JobContext&) { return false; }};
    // Shared because the job writes it and the finish reads it later, both after this call
    // returns.
    auto outcome = std::make_shared<WriterSetupOutcome>();
    // ReadWriterSetup runs now, so the job sends what was chosen when the operation was made,
    // whatever changes afterwards.
    Job job = [this, setup = ReadWriterSetup(), outcome](JobContext& job) {
        outcome->failure = SendToWriter(setup, job, outcome->elapsedMs);
        return !outcome->failure;
    };
    // The finish ignores the job's own result and decides from the outcome alone.
    return {std::move(job), [this, outcome](bool) { return TakeWriterSetupOutcome(*outcome); }};
}

CSmartProgrammer::WriterSetup CSmartProgrammer::ReadWriterSetup() const {
    WriterSetup setup;
    setup.stepsChosen = !m_steps.Chosen().empty();
    if (!setup.stepsChosen)
        return setup;
    setup.driver = DriverInformationBlock(m_drivers, m_device, setup.driverErrorKey);
    setup.settings =
        BuildProgramSettings(std::uint8_t(m_steps.Flags()), ReadImageLength(m_state.folders.DeviceFolders, m_device));
    const QByteArray& record = m_state.UserSpecifiedData;
    // Without a record the writer gets a block of kUserDataBytes zeros.
    setup.userData = record.isEmpty() ? QByteArray(kUserDataBytes, '\0') : WriterUserDataBlock(m_device, record);
    return setup;
}

std::optional<QString> CSmartProgrammer::SendToWriter(const WriterSetup& setup, JobContext& job, int& elapsedMs) {
    if (!setup.stepsChosen)
        return Text(QStringLiteral("S_Err60"));
    SetStatusLine(Text(QStringLiteral("S_SP_DOWNLOADDRV")));
    if (!setup.driver)
        return Text(QStringLiteral("S_SP_ERROR1"), {Text(setup.driverErrorKey)});
    if (!m_link.DownloadDriverInfo(Data(*setup.driver), quint16(setup.driver->size())))
        return Text(QStringLiteral("S_SP_ERROR1"), {Text(QStringLiteral("S_ERR43"))});
    // Both preparation steps of the bar are marked once the driver block is in.
    SetProgress(1);
    SetProgress(2);
    SetStatusLine(Text(QStringLiteral("S_SP_Set_Writer")));
    QElapsedTimer clock;
    clock.start();
    // A failed block fills the bar and reports the link's last error; the finish then sets the bar
    // back to 0.
    const auto failed = [this] {
        SetProgress(m_progressMaximum);
        return Text(QStringLiteral("S_SP_ERROR2"), {m_link.GetLastErrorText()});
    };
    // Each block is whole at the writer; a cancel ends between them without a word.
    if (job.CancelRequested())
        return QString();
    if (!m_link.DownloadProgramSettings(Data(setup.settings), quint16(setup.settings.size())))
        return failed();
    if (job.CancelRequested())
        return QString();
    if (!m_link.DownloadUserData(Data(setup.userData), quint16(setup.userData.size())))
        return failed();
    // The time covers only the settings and user-data blocks, not the driver block.
    elapsedMs = int(clock.elapsed());
    SetProgress(m_progressMaximum);
    return std::nullopt;
}

// A failure, an empty text for a cancel, becomes the status line and clears the time; a success
// shows the time and enables Auto. The bar goes back to 0 either way.
bool CSmartProgrammer::TakeWriterSetupOutcome(const WriterSetupOutcome& outcome) {
    if (outcome.failure) {
        m_operationTime.clear();
        m_statusLine = *outcome.failure;
    } else {
        m_operationTime = Seconds(outcome.elapsedMs);
        m_statusLine = Text(QStringLiteral("S_SP_WRITER_OK"));
        m_autoEnabled = true;
    }
    SetProgress(0);
    return !outcome.failure;
}

QByteArray CSmartProgrammer::AppliedUserData() const {
    return Has(m_steps.Flags(), program_flags::kUserData) ? m_state.UserSpecifiedData : QByteArray();
}

const QString& CSmartProgrammer::ConfigurationPath() const { return m_state.CurrentProjectPath; }

bool CSmartProgrammer::SendUserData(const QByteArray& record) {
    // The record becomes the device's writer block before it goes out.
    const QByteArray block = WriterUserDataBlock(m_device, record);
    if (m_link.DownloadUserData(Data(block), quint16(block.size())))
        return true;
    SetStatusLine(Text(QStringLiteral("S_SP_ERROR2"), {m_link.GetLastErrorText()}));
    return false;
}

// Each call counts toward total, as a success or a failure, so the three keep their sum; they
// reach the settings file only through SaveCounters.
bool CSmartProgrammer::Auto() {
    int elapsedMs = 0;
    SetProgress(1);
    SetProgress(2);
    SetStatusLine(WriterStepText(wp::kStepStandalone, m_state.language));
    const bool succeeded = WaitForCycle(elapsedMs);
    if (succeeded) {
        m_operationTime = Seconds(elapsedMs);
        m_statusLine = Text(QStringLiteral("S_SP_WRITER_OK"));
        ++m_counters.success;
    } else {
        m_operationTime.clear();
        ++m_counters.fail;
    }
    ++m_counters.total;
    SetProgress(0);
    return succeeded;
}

bool CSmartProgrammer::WaitForCycle(int& elapsedMs) {
    QElapsedTimer clock;
    clock.start();
    // Set to busy first, so a cycle that does not start leaves LastCycleCode at the busy code.
    m_cycleCode = wp::kStatusBusy;
    if (!m_link.StartStandalone()) {
        SetStatusLine(Text(QStringLiteral("S_SP_ERROR3"), {m_link.GetLastErrorText()}));
        return false;
    }
    std::uint8_t code = wp::kStatusBusy;
    // At most kAutoRounds status reads with m_roundWait between busy answers: 5000 rounds at the
    // default 1 ms sleep at least 5 s.
    for (int round = 0; round < kAutoRounds && code == wp::kStatusBusy; ++round) {
        quint16 statusWord = 0;
        quint32 progress = 0;
        // A writer that does not answer its status is gone: waiting on would
        // only turn that into a time-out.
        if (!m_link.GetStatus(statusWord, progress)) {
            SetStatusLine(Text(QStringLiteral("S_Err36")));
            return false;
        }
        // Each round goes through OnWriterStatus, as the monitor's reports do, so the shown state
        // moves with the cycle.
        code = OnWriterStatus(statusWord, progress);
        if (code == wp::kStatusBusy)
            std::this_thread::sleep_for(m_roundWait);
    }
    elapsedMs = int(clock.elapsed());
    m_cycleCode = code;
    // A writer error has shown its own text already.
    if (code == wp::kStatusBusy)
        SetStatusLine(Text(QStringLiteral("S_SP_ERROR4")));
    return code == wp::kStatusIdle;
}

std::uint8_t CSmartProgrammer::OnWriterStatus(std::uint16_t statusWord, std::uint32_t progress) {
    const WriterStatusShow show =
        ShowWriterStatus(statusWord, progress, m_lastStatus, m_state.language,
                         [this](std::uint8_t code) { return m_link.DescribeWriterError(code); });
    // Fields ShowWriterStatus leaves empty keep what the model shows; an idle after an idle
    // changes nothing but still calls Changed.
    m_lastStatus = show.lastStatus;
    if (show.statusLine)
        m_statusLine = *show.statusLine;
    if (show.buttonsEnabled)
        m_autoEnabled = m_setWriterEnabled = *show.buttonsEnabled;
    if (show.progress)
        m_progress = std::clamp(*show.progress, 0, m_progressMaximum);
    Changed();
    return show.code;
}

SmartShown CSmartProgrammer::Shown() const {
    return {m_statusLine,  m_operationTime,    m_progress, m_progressMaximum,
            m_autoEnabled, m_setWriterEnabled, m_counters};
}

void CSmartProgrammer::OnWriterRemoved() {
    m_autoEnabled = m_setWriterEnabled = false;
    Changed();
}

void CSmartProgrammer::ResetCounters() {
    // Reset in memory only; the settings file changes at SaveCounters.
    m_counters = {};
    Changed();
}

bool CSmartProgrammer::SaveCounters() const {
    if (WriteSmartCounters(m_state.folders.SettingsFile, m_counters))
        return true;
    m_sink.Show({QStringLiteral("S_SP_CounterWriteFailed"), {m_state.folders.SettingsFile}});
    return false;
}
