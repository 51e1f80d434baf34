#pragma once
// The Chip Programming page: the current device, the data checksum and the
// parameters of the program image, and the writer operations, which run in
// the model (operations.h) as jobs on the job runner with their lines in
// this page's message pane. While its job runs the page's writer buttons
// are off and the window goes on painting; closing the page stops the job
// at its next step.

#include "jobs/posted_job_observer.h"
#include "programming/operations.h"
#include "shell/sheet_page.h"
#include "shell/window_contracts.h"

#include <functional>

struct AppState;
class CDeviceSession;
class CDriverCatalogue;
class CParameterSet;
class CWriterLink;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

// Asks for a project to open; empty when the user cancelled.
using OpenFileChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& folder)>;

class CProgrammingPage : public CSheetPage, public WriterPane, private MessagePane {
    Q_OBJECT
public:
    CProgrammingPage(AppState& state, MessageSink& sink, CWriterLink& link, CDriverCatalogue& drivers,
                     CDeviceSession& session, WriterPresence& writer, CJobRunner& runner, QWidget* parent = nullptr);
    ~CProgrammingPage() override;

    void Relabel() override;
    void OnSetActive() override;
    void RenewTitle() override;

    // The connection monitor's texts and the writer plugged in or pulled out.
    void AppendMessage(const QString& text) override { Append(text); }
    void SetWriterConnected(const std::optional<ConnectedWriter>& writer) override;

    void UpdateButtons();
    // The program image built from the parameters, listed; with its bytes
    // in the message pane when `showHex`.
    void RefreshImage(bool showHex);
    void ClearPage();

    // Load File asks through this; a file dialog unless replaced.
    void SetOpenFileChooser(OpenFileChooser chooser) { m_chooseFile = std::move(chooser); }
    // The package dialog unless replaced; asked on the page's thread.
    void SetPackageChooser(PackageChooser chooser) { m_choosePackage = std::move(chooser); }
    // From the click that starts a job to the end of what follows it.
    bool JobRunning() const { return m_jobRunning; }

    CChipProgrammer& Programmer() { return m_programmer; }
    QTreeWidget* ParameterList() const { return m_list; }
    QPlainTextEdit* Messages() const { return m_messages; }
    QPushButton* Button(const char* name) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Append(const QString& line) override;
    void ShowWriterInfo(const std::optional<ConnectedWriter>& writer);
    void PlaceControls();
    // Starts the operation's job; `then` follows its finish with the
    // operation's result.
    void RunOperation(ChipOperation operation, std::function<void(bool succeeded)> then = {});
    void OnJobFinished(bool jobSucceeded);
    void OnDownload();
    void OnRead();
    void OnBlankCheck();
    void OnProgram();
    void OnVerify();
    // What Program would change on the chip, shown before it burns.
    void OnCompare();
    void OnLoadFile();
    void OnSmartProgramming();
    void OnEmulation();

    AppState& m_state;
    MessageSink& m_sink;
    CWriterLink& m_link;
    CDriverCatalogue& m_drivers;
    CDeviceSession& m_session;
    CParameterSet& m_parameters;
    WriterPresence& m_writer;
    CJobRunner& m_runner;
    CChipProgrammer m_programmer;
    CPostedJobObserver m_observer;
    OpenFileChooser m_chooseFile;
    PackageChooser m_choosePackage;
    // The running operation's finish and what follows it.
    bool m_jobRunning = false;
    std::function<bool(bool)> m_finish;
    std::function<void(bool)> m_then;

    QLabel* m_deviceLabel;
    QLineEdit* m_device;
    QLabel* m_checksumLabel;
    QLineEdit* m_checksum;
    QLabel* m_listTitle;
    QTreeWidget* m_list;
    QLabel* m_messagesLabel;
    QPlainTextEdit* m_messages;
    QLabel* m_hardware;
    QLabel* m_firmware;
    // Holds the buttons that start or change what a job works on: off
    // while a job runs, so their own states stay the page's rules.
    QWidget* m_buttonBox;
    QPushButton* m_loadFile;
    QPushButton* m_download;
    QPushButton* m_read;
    QPushButton* m_blankCheck;
    QPushButton* m_program;
    QPushButton* m_verify;
    QPushButton* m_compare;
    QPushButton* m_smart;
    QPushButton* m_emulation;
};
