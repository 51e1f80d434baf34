#pragma once
// The Smart Programming dialog: the steps the writer runs on each chip, the
// counters, and the buttons that store the steps, send them to the writer
// and start a cycle. Everything it does runs in CSmartProgrammer; the dialog
// shows what that leaves and follows the writer's status, which the
// connection monitor posts while the dialog is open.
//
// Auto makes one chip of a production run: its values come from the
// station's serial store, which the dialog names, and the values the last
// chip got are shown.
//
// Set Writer and Auto's cycle run as jobs on a runner of the dialog's own
// (the dialog is modal: nothing else can start a job while it is open), so
// the dialog keeps painting while the writer works. While one runs only
// Quit is enabled; Quit then asks the job to stop and closes the dialog once
// the job has reached its next step boundary (for Auto, once the chip in
// the writer is done).
//
// With more than one writer present when it opens, the dialog drives them
// all as a gang: a row per writer (name, state, chips done, last values,
// last result), Set Writer sends the saved configuration and steps to every
// writer, and Auto makes one chip on each, all values from the one store.
// The counters are the gang's. A writer that fails or is pulled out marks
// its own row; the others go on. The connection monitor watches the first
// writer only, so it is paused while the gang works, and the stations find
// out about their own writers.

#include "jobs/posted_job_observer.h"
#include "production/gang_run.h"
#include "production/production_run.h"
#include "programming/smart_program.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QHash>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct AppState;
class CDriverCatalogue;
class CParameterSet;
class CWriterLink;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QTableWidget;
class WriterPresence;

class CDlgSmartProgram : public QDialog, private GangObserver {
    Q_OBJECT
public:
    // Opens for `device` and the current project or program file; the
    // monitor watches for it until it closes.
    CDlgSmartProgram(AppState& state, MessageSink& sink, CWriterLink& link, CDriverCatalogue& drivers,
                     CParameterSet& parameters, WriterPresence& writer, const QString& device, bool hasUserData,
                     QWidget* parent = nullptr);
    ~CDlgSmartProgram() override;

    CSmartProgrammer& Model() { return m_model; }
    QListWidget* AvailableList() const { return m_available; }
    QListWidget* ChosenList() const { return m_chosen; }
    QPushButton* Button(const char* name) const;
    QString StatusLine() const;
    // The last chip's values, and where they came from.
    QString LastChipLine() const;
    QString SerialStoreLine() const;
    // Set Writer or Auto's cycle runs (until the dialog has taken over its end).
    bool JobRunning() const { return m_jobRunning; }
    // The writers' rows; null with one writer.
    QTableWidget* WriterRows() const { return m_writerRows; }
    // How a gang's download picks the package, asked once for all writers;
    // the package dialog unless set.
    void SetPackageChooser(PackageChooser chooser) { m_choosePackage = std::move(chooser); }

    // Quit and the close box both end here: the counters are kept.
    void reject() override;

protected:
    bool event(QEvent* event) override;

private:
    void BuildLayout();
    void Relabel();
    QString Text(const QString& key) const;
    void ShowModel();
    void ShowModel(const SmartShown& shown);
    void StartAuto();
    void ShowLastChip(const QStringList& itemNames, const ProducedChip& chip);
    // The values of a chip, each after its item's name.
    static QString ValuesText(const QStringList& itemNames, const QStringList& values);
    void StartJob(ChipOperation operation);
    void OnJobFinished(bool ok);
    void EnableForJob(bool running);
    void ShowSteps();
    void AddSelected();
    void RemoveSelected();
    void OnChosenSelection();
    void OpenUserDataSetting();
    template <class Operation>
    void Busy(Operation&& operation);

    // The gang's side, with several writers.
    void OpenGang();
    void SetGangWriters();
    void StartGangChips();
    void StartGang(const GangGoal& goal, const QString& status);
    void OnGangChanged();
    void OnGangFinished();
    void ShowWriterRows();
    void ConfigurationChanged();
    bool SaveGangCounters();
    std::optional<int> ChoosePackageOnce(const QStringList& names, int mode);
    // Station workers, one call at a time.
    void Line(const StationShown& station, const QString& text) override;
    MessageAnswer Ask(const StationShown& station, const Message& message) override;
    bool Chip(const StationShown& station, const ProducedChip& chip) override;
    void Changed() override;

    AppState& m_state;
    MessageSink& m_sink;
    CParameterSet& m_parameters;
    WriterPresence& m_writer;
    CSmartProgrammer m_model;
    QString m_serialStore;
    CProductionRun m_run;
    bool m_closed = false;
    bool m_jobRunning = false;
    bool m_closeAfterJob = false;
    // The running job's finish, run here once the job has ended.
    std::function<bool(bool jobSucceeded)> m_finishJob;
    CPostedJobObserver m_observer;
    CJobRunner m_jobs;  // after the model and the observer: it waits for the job before they go

    // Several writers: the ones present at opening and the gang over them.
    CWriterLink& m_link;
    CDriverCatalogue& m_drivers;
    bool m_hasUserData;
    std::vector<PresentWriter> m_writers;
    PackageChooser m_choosePackage;
    // The stations' questions and the package choice reach the user one at
    // a time; the package chosen once serves every writer of the gang.
    std::mutex m_askLock;
    std::optional<std::optional<int>> m_chosenPackage;  // guarded by m_askLock
    std::atomic<bool> m_gangRefreshPosted = false;
    bool m_gangRunning = false;
    // A writer is set up with the steps shown and can make chips: Auto may run.
    bool m_gangReady = false;
    QString m_gangStatus;
    QString m_gangTime;
    QElapsedTimer m_gangClock;
    // The last line each writer's station reported, by writer path.
    QHash<QString, QString> m_stationLines;
    std::unique_ptr<CGangRun> m_gang;  // after all the above: it waits for its stations before they go

    QLabel* m_deviceLabel;
    QLineEdit* m_device;
    QLabel* m_stepsLabel;
    QListWidget* m_available;
    QPushButton* m_add;
    QPushButton* m_remove;
    QListWidget* m_chosen;
    QGroupBox* m_counterGroup;
    QLabel* m_successLabel;
    QLabel* m_failLabel;
    QLabel* m_totalLabel;
    QLineEdit* m_success;
    QLineEdit* m_fail;
    QLineEdit* m_total;
    QPushButton* m_reset;
    QPushButton* m_resetAll;
    QPushButton* m_save;
    QPushButton* m_setWriter;
    QPushButton* m_auto;
    QPushButton* m_quit;
    QPushButton* m_setting;
    QLabel* m_serialStoreLine;
    QLabel* m_lastChip;
    QLabel* m_status;
    QLabel* m_timeLabel;
    QLabel* m_time;
    QLabel* m_timeUnit;
    QProgressBar* m_progress;
    QTableWidget* m_writerRows = nullptr;
};
