/*
 * Runs a dialog that lets the user pick production steps for one device, shows success, fail and
 * total counters, and drives chip production on one writer or, when more than one writer takes
 * downloads, on a gang of them. With one writer, m_model is changed by jobs that m_jobs runs on a
 * worker. The model's change observer hands a snapshot back to this thread, and OnJobFinished runs
 * the job's finish callback and sets the controls again. With several writers, a CGangRun runs a
 * station per writer and calls back through Line, Ask, Chip and Changed, which post to this thread
 * to refresh the writer table. The monitor is paused for every job and gang run and resumed after
 * it; closing while busy stops the work first and closes once it ends.
 */
#include "programming/smart_program_dlg.h"

#include "programming/driver_file.h"
#include "programming/select_pack_dlg.h"
#include "shell/app_state.h"
#include "shell/custom_events.h"
#include "shell/window_contracts.h"
#include "userdata/user_data_dlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

#include <utility>

namespace {

// Maps a step flag to its language key; any value other than the three named flags falls to the
// last key.
QString StepKey(int step) {
    switch (step) {
    case program_flags::kBlankCheck:
        return QStringLiteral("S_SP_Blank");
    case program_flags::kProgram:
        return QStringLiteral("S_SP_Porgram");
    case program_flags::kVerify:
        return QStringLiteral("S_SP_Veriry");
    default:
        return QStringLiteral("S_SP_USData");
    }
}

// Values from the station's store, in the device's pools.
ProductionPlan StationPlan(const QString& store) {
    ProductionPlan plan;
    plan.store = store;
    return plan;
}

// Removed, and any value outside the enum, fall through to the removed key after the switch.
QString StationStateKey(StationState state) {
    switch (state) {
    case StationState::Waiting:
        return QStringLiteral("S_SP_StationWaiting");
    case StationState::Preparing:
        return QStringLiteral("S_SP_StationPreparing");
    case StationState::Producing:
        return QStringLiteral("S_SP_StationProducing");
    case StationState::Stopped:
        return QStringLiteral("S_SP_StationStopped");
    case StationState::Removed:
        break;
    }
    return QStringLiteral("S_SP_StationRemoved");
}

// A writer's row: writer, state, chips done, last values, last result.
constexpr int kWriterColumns = 5;

// Returns 0 when the list has no current item or that item is not selected, so callers treat 0 as
// "nothing chosen" and no step flag can be 0.
int SelectedStep(const QListWidget* list) {
    const QListWidgetItem* item = list->currentItem();
    return item && item->isSelected() ? item->data(Qt::UserRole).toInt() : 0;
}

}  // namespace

// m_run is built from m_model and m_serialStore, so both must be declared before it in the class
// for the initialisation order to hold. m_jobs gets the monitor's pause and resume so every
// single-writer job runs with the monitor held off.
CDlgSmartProgram::CDlgSmartProgram(AppState& state, MessageSink& sink, CWriterLink& link, CDriverCatalogue& drivers,
                                   CParameterSet& parameters, WriterPresence& writer, const QString& device,
                                   bool hasUserData, QWidget* parent)
    : QDialog(parent),
      m_state(state),
      m_sink(sink),
      m_parameters(parameters),
      m_writer(writer),
      m_model(state, sink, link, drivers, parameters),
      m_serialStore(StationSerialStore(state.folders.SettingsFile, state.folders.SerialStoreFile)),
      m_run(m_model, link, StationPlan(m_serialStore)),
      m_observer(*this, sink, {.finished = [this](bool ok) { OnJobFinished(ok); }}),
      m_jobs({[this] { m_writer.PauseMonitor(); }, [this] { m_writer.ResumeMonitor(); }}),
      m_link(link),
      m_drivers(drivers),
      m_hasUserData(hasUserData),
      m_choosePackage(
          [this](const QStringList& names, int mode) { return AskPackage(m_state.language, names, mode, this); }),
      m_deviceLabel(new QLabel(this)),
      m_device(new QLineEdit(this)),
      m_stepsLabel(new QLabel(this)),
      m_available(new QListWidget(this)),
      m_add(new QPushButton(QStringLiteral("-->"), this)),
      m_remove(new QPushButton(QStringLiteral("<--"), this)),
      m_chosen(new QListWidget(this)),
      m_counterGroup(new QGroupBox(this)),
      m_successLabel(new QLabel(this)),
      m_failLabel(new QLabel(this)),
      m_totalLabel(new QLabel(this)),
      m_success(new QLineEdit(this)),
      m_fail(new QLineEdit(this)),
      m_total(new QLineEdit(this)),
      m_reset(new QPushButton(this)),
      m_resetAll(new QPushButton(this)),
      m_save(new QPushButton(this)),
      m_setWriter(new QPushButton(this)),
      m_auto(new QPushButton(this)),
      m_quit(new QPushButton(this)),
      m_setting(new QPushButton(this)),
      m_serialStoreLine(new QLabel(this)),
      m_lastChip(new QLabel(this)),
      m_status(new QLabel(this)),
      m_timeLabel(new QLabel(this)),
      m_time(new QLabel(this)),
      m_timeUnit(new QLabel(this)),
      m_progress(new QProgressBar(this)) {
    // Button() finds buttons by these object names, so renaming one breaks its lookup.
    const std::pair<QWidget*, const char*> names[] = {{m_available, "AvailableSteps"},
                                                      {m_chosen, "ChosenSteps"},
                                                      {m_add, "Add"},
                                                      {m_remove, "Remove"},
                                                      {m_success, "Success"},
                                                      {m_fail, "Fail"},
                                                      {m_total, "Total"},
                                                      {m_reset, "Reset"},
                                                      {m_resetAll, "ResetAll"},
                                                      {m_save, "SaveConfig"},
                                                      {m_setWriter, "SetWriter"},
                                                      {m_auto, "Auto"},
                                                      {m_quit, "Quit"},
                                                      {m_setting, "Setting"},
                                                      {m_serialStoreLine, "SerialStore"},
                                                      {m_lastChip, "LastChip"},
                                                      {m_status, "Status"},
                                                      {m_time, "OperationTime"},
                                                      {m_progress, "Progress"}};
    for (const auto& [widget, name] : names)
        widget->setObjectName(QLatin1String(name));
    // The device and the counters are shown only; they change through the model.
    for (QLineEdit* edit : {m_device, m_success, m_fail, m_total})
        edit->setReadOnly(true);
    m_progress->setTextVisible(false);
    m_status->setWordWrap(true);
    // A store's path or server address, to be copied into a line's notes.
    m_serialStoreLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_lastChip->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Hidden until the user-data step is selected in the chosen list (see OnChosenSelection).
    m_setting->hide();
    m_device->setText(device);
    // Over links of their own: the monitor's ticks on this link go on
    // meanwhile. Only writers that take a download can make chips.
    m_writers = link.ListWriters();
    std::erase_if(m_writers, [](const PresentWriter& writer) { return !writer.TakesDownloads(); });
    // With zero or one such writer no table is built, and every gang branch below, gated on
    // m_writerRows or m_gang, stays off.
    if (m_writers.size() > 1) {
        m_writerRows = new QTableWidget(int(m_writers.size()), kWriterColumns, this);
        m_writerRows->setObjectName(QStringLiteral("WriterRows"));
        m_writerRows->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_writerRows->setSelectionMode(QAbstractItemView::NoSelection);
        m_writerRows->setWordWrap(false);
        m_writerRows->verticalHeader()->hide();
        m_writerRows->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        m_writerRows->horizontalHeader()->setStretchLastSection(true);
    }
    BuildLayout();
    Relabel();

    connect(m_add, &QPushButton::clicked, this, &CDlgSmartProgram::AddSelected);
    connect(m_available, &QListWidget::itemDoubleClicked, this, &CDlgSmartProgram::AddSelected);
    connect(m_remove, &QPushButton::clicked, this, &CDlgSmartProgram::RemoveSelected);
    connect(m_chosen, &QListWidget::itemDoubleClicked, this, &CDlgSmartProgram::RemoveSelected);
    connect(m_chosen, &QListWidget::itemSelectionChanged, this, &CDlgSmartProgram::OnChosenSelection);
    // A gang keeps counters of its own, so both sets are cleared.
    connect(m_reset, &QPushButton::clicked, this, [this] {
        m_model.ResetCounters();
        if (m_gang)
            m_gang->ResetCounters();
    });
    // After ResetAll the chosen selection no longer stands for a user-data step, and
    // ConfigurationChanged drops the gang's readiness.
    connect(m_resetAll, &QPushButton::clicked, this, [this] {
        m_model.ResetAll();
        m_setting->hide();
        ConfigurationChanged();
    });
    // Saving runs on this thread under the wait cursor, not as a job.
    connect(m_save, &QPushButton::clicked, this, [this] {
        Busy([this] { m_model.SaveConfig(); });
        ConfigurationChanged();
    });
    connect(m_setWriter, &QPushButton::clicked, this, [this] {
        if (m_gang)
            SetGangWriters();
        else
            StartJob(m_model.SetWriter());
    });
    connect(m_auto, &QPushButton::clicked, this, [this] {
        if (m_gang)
            StartGangChips();
        else
            StartAuto();
    });
    connect(m_quit, &QPushButton::clicked, this, &CDlgSmartProgram::reject);
    connect(m_setting, &QPushButton::clicked, this, &CDlgSmartProgram::OpenUserDataSetting);

    // A job reports from its worker: what the model shows is taken there
    // and shown on this thread; any other change is shown at once.
    m_model.SetChangeObserver([this] {
        // The snapshot is taken on the calling thread when the lambda is built; AutoConnection
        // runs ShowModel at once when already on the dialog's thread and queues it otherwise.
        QMetaObject::invokeMethod(
            this, [this, shown = m_model.Shown()] { ShowModel(shown); }, Qt::AutoConnection);
    });
    // Open comes before ShowSteps so the lists show the device's steps, and before OpenGang, which
    // reads m_model.Device().
    m_model.Open(device, hasUserData);
    ShowSteps();
    if (m_available->count() > 0)
        m_available->setCurrentRow(0);
    if (m_writerRows) {
        OpenGang();
        ShowModel();
        ShowWriterRows();
    }
    // Makes the dialog the monitor's event receiver; reject or the destructor undoes this.
    m_writer.SetSmartDialog(this);
}

// Returns null when no child button has that object name.
QPushButton* CDlgSmartProgram::Button(const char* name) const { return findChild<QPushButton*>(QLatin1String(name)); }

QString CDlgSmartProgram::StatusLine() const { return m_status->text(); }

QString CDlgSmartProgram::LastChipLine() const { return m_lastChip->text(); }

QString CDlgSmartProgram::SerialStoreLine() const { return m_serialStoreLine->text(); }

void CDlgSmartProgram::BuildLayout() {
    auto* top = new QHBoxLayout;
    top->addWidget(m_deviceLabel);
    top->addWidget(m_device, 1);

    auto* moves = new QVBoxLayout;
    moves->addStretch();
    moves->addWidget(m_add);
    moves->addWidget(m_remove);
    moves->addStretch();
    auto* steps = new QHBoxLayout;
    steps->addWidget(m_available, 1);
    steps->addLayout(moves);
    steps->addWidget(m_chosen, 1);

    auto* counters = new QGridLayout(m_counterGroup);
    const std::pair<QLabel*, QLineEdit*> rows[] = {
        {m_successLabel, m_success}, {m_failLabel, m_fail}, {m_totalLabel, m_total}};
    int row = 0;
    for (const auto& [label, edit] : rows) {
        counters->addWidget(label, row, 0);
        counters->addWidget(edit, row++, 1);
    }
    counters->addWidget(m_reset, row, 0);
    counters->addWidget(m_resetAll, row, 1);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {m_save, m_setWriter, m_auto, m_setting, m_quit})
        buttons->addWidget(button);
    buttons->addStretch();

    auto* middle = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(m_stepsLabel);
    left->addLayout(steps, 1);
    middle->addLayout(left, 3);
    middle->addWidget(m_counterGroup, 2);
    middle->addLayout(buttons);

    auto* time = new QHBoxLayout;
    time->addWidget(m_timeLabel);
    time->addWidget(m_time);
    time->addWidget(m_timeUnit);
    time->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_serialStoreLine);
    layout->addLayout(middle, 1);
    // The writer table sits between the steps and the status only in gang mode.
    if (m_writerRows)
        layout->addWidget(m_writerRows, 1);
    layout->addWidget(m_status);
    layout->addWidget(m_lastChip);
    layout->addLayout(time);
    layout->addWidget(m_progress);
    // Keeps the larger of the size hint and 560x300 in each direction.
    resize(sizeHint().expandedTo(QSize(560, 300)));
}

// Sets every visible text from the language table, so it can be run again after a language change.
void CDlgSmartProgram::Relabel() {
    const auto text = [this](const char* key) { return m_state.language.Lookup(QLatin1String(key)); };
    m_deviceLabel->setText(text("S_SP_DEVICE"));
    m_stepsLabel->setText(text("S_SP_ProgramSet"));
    m_counterGroup->setTitle(text("S_SP_Counter"));
    m_successLabel->setText(text("S_SP_Success"));
    m_failLabel->setText(text("S_SP_Fail"));
    m_totalLabel->setText(text("S_SP_Total"));
    m_reset->setText(text("S_SP_ResetBtn"));
    m_resetAll->setText(text("S_SP_ResetAll"));
    m_save->setText(text("S_SP_Save"));
    m_setWriter->setText(text("S_SP_Set"));
    m_auto->setText(text("S_SP_Auto"));
    m_quit->setText(text("S_SP_Quit"));
    m_setting->setText(text("S_SP_Setting"));
    m_timeLabel->setText(text("S_SP_OperTime"));
    m_timeUnit->setText(text("S_SP_TimeUint"));
    // The serial-store line carries the store's location as its argument.
    m_serialStoreLine->setText(
        m_state.language.Format(QStringLiteral("S_SP_SerialStore"), {SerialStoreLocation(m_serialStore)}));
    if (m_writerRows) {
        m_writerRows->setHorizontalHeaderLabels({text("S_SP_WriterColumn"), text("S_SP_StateColumn"),
                                                 text("S_SP_ChipsColumn"), text("S_SP_ValuesColumn"),
                                                 text("S_SP_ResultColumn")});
    }
}

QString CDlgSmartProgram::Text(const QString& key) const { return m_state.language.Lookup(key); }

// Rebuilds both lists from the model, keeping each list's selection by step value rather than by
// row.
void CDlgSmartProgram::ShowSteps() {
    const auto fill = [this](QListWidget* list, const std::vector<int>& steps) {
        // Read before clear(), which drops the items and with them the selection.
        const int selected = SelectedStep(list);
        list->clear();
        for (int step : steps) {
            auto* item = new QListWidgetItem(m_state.language.Lookup(StepKey(step)), list);
            item->setData(Qt::UserRole, step);
            if (step == selected)
                list->setCurrentItem(item);
        }
    };
    fill(m_available, m_model.Steps().Available());
    fill(m_chosen, m_model.Steps().Chosen());
}

void CDlgSmartProgram::ShowModel() { ShowModel(m_model.Shown()); }

// The title reads "<name>-<device>.efs" with a trailing '*' while the model has unsaved changes;
// for device "X" with unsaved edits it ends "-X.efs*".
void CDlgSmartProgram::ShowModel(const SmartShown& shown) {
    const QString title =
        QStringLiteral("%1-%2.efs").arg(m_state.language.Lookup(QStringLiteral("S_P4_SmartProgram")), m_model.Device());
    setWindowTitle(m_model.Unsaved() ? title + u'*' : title);
    // A gang's counters, status and buttons are its own; the writers' rows show their progress.
    const SmartCounters counters = m_gang ? m_gang->Counters() : shown.counters;
    m_success->setText(QString::number(counters.success));
    m_fail->setText(QString::number(counters.fail));
    m_total->setText(QString::number(counters.total));
    m_status->setText(m_gang ? m_gangStatus : shown.statusLine);
    m_time->setText(m_gang ? m_gangTime : shown.operationTime);
    // The range still follows the model in gang mode, but the value stays 0 there.
    m_progress->setRange(0, shown.progressMaximum);
    m_progress->setValue(m_gang ? 0 : shown.progress);
    // Auto and Set Writer are kept off while any job or gang run is active, even after
    // EnableForJob has turned them on again.
    m_auto->setEnabled((m_gang ? m_gangReady : shown.autoEnabled) && !m_jobRunning);
    m_setWriter->setEnabled((m_gang || shown.setWriterEnabled) && !m_jobRunning);
    // A job may change the chosen steps; the lists are rebuilt when their count no longer matches
    // the list.
    if (m_model.Steps().Chosen().size() != std::size_t(m_chosen->count()))
        ShowSteps();
}

// A configuration the run cannot serve is refused here, before the writer
// hears of the chip.
void CDlgSmartProgram::StartAuto() {
    Message refusal;
    if (!m_run.Check(&refusal)) {
        m_sink.Show(refusal);
        return;
    }
    // One chip per Auto; the callback runs on the worker and posts the chip to this thread.
    StartJob(m_run.Chips(1, [this](const ProducedChip& chip) {
        QMetaObject::invokeMethod(
            this, [this, chip] { ShowLastChip(m_run.ItemNames(), chip); }, Qt::AutoConnection);
        return true;
    }));
}

void CDlgSmartProgram::ShowLastChip(const QStringList& itemNames, const ProducedChip& chip) {
    // A chip with no values clears the line instead of showing an empty text.
    m_lastChip->setText(chip.values.isEmpty() ? QString()
                                              : m_state.language.Format(QStringLiteral("S_SP_LastChip"),
                                                                        {ValuesText(itemNames, chip.values)}));
}

// Pairs each value with the item name at the same index, and a missing name gives an empty one:
// names {"SN"} and values {"12","34"} give "SN 12,  34".
QString CDlgSmartProgram::ValuesText(const QStringList& itemNames, const QStringList& values) {
    QStringList named;
    for (qsizetype item = 0; item < values.size(); ++item)
        named << itemNames.value(item) + u' ' + values[item];
    return named.join(QStringLiteral(", "));
}

// If m_jobs does not take the job, the dialog state is left as it was and the finish callback is
// dropped.
void CDlgSmartProgram::StartJob(ChipOperation operation) {
    if (!m_jobs.Start(std::move(operation.job), m_observer))
        return;
    m_finishJob = std::move(operation.finish);
    m_jobRunning = true;
    EnableForJob(true);
}

void CDlgSmartProgram::OnJobFinished(bool ok) {
    // Cleared first so the ShowModel below can enable Auto and Set Writer again.
    m_jobRunning = false;
    // Moves the finish out before calling it, leaving m_finishJob empty for the next job.
    std::exchange(m_finishJob, {})(ok);
    EnableForJob(false);
    // Must follow EnableForJob(false), which turns every control on, so that the model's own Auto
    // and Set Writer states are applied again.
    ShowModel();
    // A Quit pressed during the job is carried out here, once the job is over.
    if (m_closeAfterJob)
        reject();
}

// While the job changes the model nothing else may: only Quit stays.
void CDlgSmartProgram::EnableForJob(bool running) {
    for (QWidget* control : std::initializer_list<QWidget*>{m_available, m_add, m_remove, m_chosen, m_reset, m_resetAll,
                                                            m_save, m_setting, m_setWriter, m_auto})
        control->setEnabled(!running);
}

void CDlgSmartProgram::AddSelected() {
    // Does nothing when no available step is selected.
    if (const int step = SelectedStep(m_available)) {
        m_model.AddStep(step);
        ShowSteps();
        ConfigurationChanged();
    }
}

void CDlgSmartProgram::RemoveSelected() {
    const int step = SelectedStep(m_chosen);
    if (!step)
        return;
    // The Setting button belongs to the user-data step, so it goes with it.
    if (step == program_flags::kUserData)
        m_setting->hide();
    m_model.RemoveStep(step);
    ShowSteps();
    ConfigurationChanged();
}

void CDlgSmartProgram::OnChosenSelection() {
    m_setting->setVisible(SelectedStep(m_chosen) == program_flags::kUserData);
}

// Runs modally over the shared parameters; whatever it changed marks the configuration changed.
void CDlgSmartProgram::OpenUserDataSetting() {
    CSpecialData dialog(m_state, m_sink, m_parameters, this);
    dialog.exec();
    ConfigurationChanged();
}

// Shows the wait cursor around a call made on this thread.
template <class Operation>
void CDlgSmartProgram::Busy(Operation&& operation) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    operation();
    QGuiApplication::restoreOverrideCursor();
}

bool CDlgSmartProgram::event(QEvent* event) {
    const auto type = int(event->type());
    // While a job runs the model is the job's: a status the monitor posted
    // before its pause is older news.
    if (m_jobRunning && (type == events::WriterStatus || type == events::WriterConnection))
        return true;
    switch (type) {
    case events::WriterStatus: {
        // The monitor follows the first writer only; a gang's rows follow every one.
        const auto* status = static_cast<events::WriterStatusEvent*>(event);
        // In gang mode the stations report their own state, so the monitor's status is dropped.
        if (!m_gang)
            m_model.OnWriterStatus(status->statusWord, status->progress);
        return true;
    }
    case events::WriterConnection:
        // A connect needs no action; only a removal is passed on.
        if (static_cast<events::WriterConnectionEvent*>(event)->connected)
            return true;
        // The monitor's link opens the first writer present, the first listed.
        if (m_gang)
            m_gang->WriterRemoved(m_writers.front().path);
        else
            m_model.OnWriterRemoved();
        return true;
    default:
        return QDialog::event(event);
    }
}

void CDlgSmartProgram::reject() {
    // The job ends at its next step boundary (Auto's after the chip in the
    // writer); its end closes the dialog.
    if (m_jobRunning) {
        // reject runs again from OnJobFinished or OnGangFinished, which see m_closeAfterJob.
        m_closeAfterJob = true;
        if (m_gang)
            m_gang->Stop();
        else
            m_jobs.Cancel();
        return;
    }
    // m_closed keeps counters from being saved twice when reject is called more than once.
    if (!m_closed) {
        m_closed = true;
        // A counter write that fails has told the user; Quit closes all the same.
        if (m_gang)
            SaveGangCounters();
        else
            m_model.SaveCounters();
        m_writer.SetSmartDialog(nullptr);
    }
    QDialog::reject();
}

// A dialog that goes without Quit must not stay the monitor's receiver.
CDlgSmartProgram::~CDlgSmartProgram() {
    // No question of the job can be answered any more; its cycle is waited for.
    m_observer.Abandon();
    // Cancel is followed by Wait so that no worker touches the dialog after its members go.
    m_jobs.Cancel();
    m_jobs.Wait();
    if (m_gang) {
        m_gang->Stop();
        m_gang->Wait();
        // A gang whose end was never handled in OnGangFinished still holds the monitor paused.
        if (m_gangRunning)
            m_writer.ResumeMonitor();
    }
    // After reject the receiver is already cleared.
    if (!m_closed)
        m_writer.SetSmartDialog(nullptr);
}

// ---- several writers

// The stations read the steps from the saved file as they open, and a
// fresh gang prepares every writer again.
void CDlgSmartProgram::OpenGang() {
    // Counters of the gang being replaced are written before it is dropped.
    if (m_gang)
        SaveGangCounters();
    m_gang.reset();
    {
        // A fresh gang asks for its package again; the lock matches ChoosePackageOnce.
        std::lock_guard lock(m_askLock);
        m_chosenPackage.reset();
    }
    // Lines from the old gang's stations no longer apply.
    m_stationLines.clear();
    GangObserver& observer = *this;
    // The dialog is the gang's observer, so every station callback lands in Line, Ask, Chip or
    // Changed below.
    m_gang = std::make_unique<CGangRun>(m_state, m_drivers, m_parameters, StationPlan(m_serialStore), observer);
    m_gang->Open(m_link, m_writers, m_model.Device(), m_hasUserData,
                 [this](const QStringList& names, int mode) { return ChoosePackageOnce(names, mode); });
}

// Every writer gets the configuration and the saved steps; no chip is made.
void CDlgSmartProgram::SetGangWriters() {
    // Stations read the steps from the saved file, so unsaved edits would not reach them; the user
    // is told to save first.
    if (m_model.Unsaved()) {
        m_sink.Show({QStringLiteral("S_SP_GangSaveFirst"), {}, kQuestionCaption});
        return;
    }
    OpenGang();
    // Stays false until OnGangFinished finds at least one ready writer.
    m_gangReady = false;
    StartGang({.goodChips = 0}, Text("S_SP_Set_Writer"));
}

// A chip on every writer that can work; one that fails leaves the others theirs.
void CDlgSmartProgram::StartGangChips() {
    Message refusal;
    // Only called when m_gang exists, from the Auto handler.
    if (!m_gang->Check(&refusal)) {
        m_sink.Show(refusal);
        return;
    }
    // Every ready writer is expected to give one good chip, and a failing station does not stop
    // the others.
    StartGang({.goodChips = m_gang->Ready(), .keepGoing = true, .chipsPerStation = 1}, Text("S_SP_CMDID_e"));
}

void CDlgSmartProgram::StartGang(const GangGoal& goal, const QString& status) {
    // The monitor is paused before any station opens its writer and resumed on every path that
    // ends the run.
    m_writer.PauseMonitor();
    m_gangClock.start();
    m_gangStatus = status;
    m_gangTime.clear();
    if (m_gang->Start(goal)) {
        m_gangRunning = true;
        m_jobRunning = true;
        EnableForJob(true);
    } else {
        // No station started, so nothing will call OnGangFinished to resume the monitor.
        m_writer.ResumeMonitor();
        m_gangStatus = Text("S_SP_GangNoWriter");
        m_gangReady = false;
    }
    ShowModel();
    ShowWriterRows();
}

void CDlgSmartProgram::OnGangChanged() {
    // Cleared before the refresh so that a change arriving during it posts another refresh instead
    // of being lost.
    m_gangRefreshPosted = false;
    ShowWriterRows();
    ShowModel();
    // The gang's end is found here, when it is no longer running but the dialog still counts it as
    // running.
    if (m_gangRunning && !m_gang->Running())
        OnGangFinished();
}

void CDlgSmartProgram::OnGangFinished() {
    // Its last station may still be telling its end.
    m_gang->Wait();
    m_gangRunning = false;
    m_jobRunning = false;
    m_writer.ResumeMonitor();
    // As with one writer, a failed chip leaves Auto on; a lost writer, or one
    // that never got the configuration, does not count.
    m_gangReady = m_gang->Ready() > 0;
    if (m_gang->Succeeded()) {
        m_gangStatus = Text("S_SP_WRITER_OK");
        // Elapsed milliseconds as seconds with three decimals: 2345 ms shows as "2.345"; a run
        // that did not succeed shows no time.
        m_gangTime = QString::asprintf("%.3f", double(m_gangClock.elapsed()) / 1000);
    } else {
        m_gangStatus = Text("S_SP_GangIncomplete");
    }
    EnableForJob(false);
    ShowModel();
    ShowWriterRows();
    if (m_closeAfterJob)
        reject();
}

void CDlgSmartProgram::ShowWriterRows() {
    if (!m_gang)
        return;
    const std::vector<StationShown> rows = m_gang->Shown();
    const QStringList itemNames = m_gang->ItemNames();
    // Bounded by both the gang's rows and the table's, which was sized from m_writers in the
    // constructor.
    for (int row = 0; row < int(rows.size()) && row < m_writerRows->rowCount(); ++row) {
        const StationShown& station = rows[std::size_t(row)];
        // A download's failure is told in its line, not in the status.
        const QString detail =
            station.stateText.isEmpty() ? m_stationLines.value(station.writerPath) : station.stateText;
        const QString state = Text(StationStateKey(station.state));
        const QString texts[kWriterColumns] = {
            m_state.language.Format(QStringLiteral("S_SP_WriterAt"), {station.writerName, station.writerPath}),
            detail.isEmpty() ? state : m_state.language.Format(QStringLiteral("S_SP_StationState"), {state, detail}),
            QString::number(station.chipsDone), ValuesText(itemNames, station.lastValues), station.lastResult};
        // Stopped and removed writers are drawn in red; other rows get the default colour again.
        const bool out = station.state == StationState::Stopped || station.state == StationState::Removed;
        for (int column = 0; column < kWriterColumns; ++column) {
            QTableWidgetItem* item = m_writerRows->item(row, column);
            // Cells are created on first use and reused after that.
            if (!item) {
                item = new QTableWidgetItem;
                m_writerRows->setItem(row, column, item);
            }
            item->setText(texts[column]);
            item->setData(Qt::ForegroundRole, out ? QVariant(QBrush(Qt::red)) : QVariant());
        }
    }
}

// What Set Writer sent is no longer what the dialog shows.
void CDlgSmartProgram::ConfigurationChanged() {
    // Auto stays off in gang mode until Set Writer runs again.
    m_gangReady = false;
    ShowModel();
}

bool CDlgSmartProgram::SaveGangCounters() {
    // Returns false after telling the user the settings file could not be written.
    if (WriteSmartCounters(m_state.folders.SettingsFile, m_gang->Counters()))
        return true;
    m_sink.Show({QStringLiteral("S_SP_CounterWriteFailed"), {m_state.folders.SettingsFile}});
    return false;
}

// Called by each station; the first one shows the package choice on the dialog's thread through
// m_observer.Call, and the answer is kept for the rest of the gang. The lock makes the other
// stations wait for that answer. If the call fails, nullopt is returned and nothing is kept, so
// the next station asks again. The shared result stays alive for as long as the posted call needs
// it.
std::optional<int> CDlgSmartProgram::ChoosePackageOnce(const QStringList& names, int mode) {
    std::lock_guard lock(m_askLock);
    if (!m_chosenPackage) {
        auto chosen = std::make_shared<std::optional<int>>();
        if (!m_observer.Call([this, names, mode, chosen] { *chosen = m_choosePackage(names, mode); }))
            return std::nullopt;
        m_chosenPackage = *chosen;
    }
    return *m_chosenPackage;
}

void CDlgSmartProgram::Line(const StationShown& station, const QString& text) {
    // Queued so the map is only touched on the dialog's thread; Changed then queues the refresh
    // that shows it.
    QMetaObject::invokeMethod(
        this, [this, path = station.writerPath, text] { m_stationLines.insert(path, text); }, Qt::QueuedConnection);
    Changed();
}

MessageAnswer CDlgSmartProgram::Ask(const StationShown& /*station*/, const Message& message) {
    // A refusal while the gang makes its stations' jobs comes on this thread.
    if (QThread::currentThread() == thread())
        return m_sink.Show(message);
    // Questions from stations are asked one at a time, and never while a package choice is open.
    std::lock_guard lock(m_askLock);
    return m_observer.Ask(message);
}

bool CDlgSmartProgram::Chip(const StationShown& /*station*/, const ProducedChip& chip) {
    // Queued even from this thread, so the chip is shown after the current callback returns.
    QMetaObject::invokeMethod(
        this, [this, chip] { ShowLastChip(m_gang->ItemNames(), chip); }, Qt::QueuedConnection);
    return true;
}

// Stations change their rows often: one refresh waits at a time.
void CDlgSmartProgram::Changed() {
    // The atomic exchange lets only the first change post a refresh until OnGangChanged clears the
    // flag.
    if (!m_gangRefreshPosted.exchange(true))
        QMetaObject::invokeMethod(
            this, [this] { OnGangChanged(); }, Qt::QueuedConnection);
}
