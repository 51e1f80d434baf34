#pragma once
// The Chip Programming page: the current device, the data checksum and the
// parameters of the program image, and the writer operations, which run in
// the model (operations.h) with their lines in this page's message pane.

#include "programming/operations.h"
#include "shell/sheet_page.h"
#include "shell/window_contracts.h"

#include <functional>

struct AppState;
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
                     CParameterSet& parameters, WriterPresence& writer, QWidget* parent = nullptr);

    void Relabel() override;
    void OnSetActive() override;
    void RenewTitle() override;

    // The connection monitor's texts and the writer plugged in or pulled out.
    void AppendMessage(const QString& text) override { Append(text); }
    void SetWriterConnected(bool connected) override;

    void UpdateButtons();
    // The program image built from the parameters, listed; with its bytes
    // in the message pane when `showHex`.
    void RefreshImage(bool showHex);
    void ClearPage();

    // Load File asks through this; a file dialog unless replaced.
    void SetOpenFileChooser(OpenFileChooser chooser) { m_chooseFile = std::move(chooser); }
    // The package dialog unless replaced.
    void SetPackageChooser(PackageChooser chooser) { m_programmer.SetPackageChooser(std::move(chooser)); }

    CChipProgrammer& Programmer() { return m_programmer; }
    QTreeWidget* ParameterList() const { return m_list; }
    QPlainTextEdit* Messages() const { return m_messages; }
    QPushButton* Button(const char* name) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Append(const QString& line) override;
    void ShowWriterInfo(bool connected);
    void PlaceControls();
    // Runs an operation under a wait cursor.
    template <class Operation>
    bool Busy(Operation&& operation);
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
    CParameterSet& m_parameters;
    WriterPresence& m_writer;
    CChipProgrammer m_programmer;
    OpenFileChooser m_chooseFile;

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
