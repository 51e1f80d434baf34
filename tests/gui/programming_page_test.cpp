// The Chip Programming page driven as a user drives it, against a real
// writer emulator process.

#include "programming/programming_page.h"
#include "devices/container_file.h"
#include "devices/device_file.h"
#include "devices/driver_catalogue.h"
#include "platform/profile.h"
#include "programming/compare_chip_dlg.h"
#include "programming/program_file.h"
#include "programming/select_pack_dlg.h"
#include "programming/smart_program_dlg.h"
#include "shell/custom_events.h"
#include "shell_fixture.h"
#include "staged_engine_test.h"
#include "tests/writer/emulator_process.h"
#include "userdata/sp_set_expression.h"
#include "userdata/user_data_dlg.h"
#include "writer/writer_link.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Each test gets a writer link, a job runner and a shown 1200x700 Chip Programming page. No writer
// process runs until a test calls Plug or starts an EmulatorProcess of its own.
class ProgrammingPageTest : public StagedEngineTest {
protected:
    void SetUp() override {
        // PARAMORA_WRITER_DIR names this test's own temporary folder, and it is set before any
        // later step of SetUp could read it.
        qputenv("PARAMORA_WRITER_DIR", sockets.path().toLocal8Bit());
        StagedEngineTest::SetUp();
        // When the base set-up failed, nothing more is built. TearDown then only resets empty
        // pointers.
        if (HasFatalFailure())
            return;
        link = std::make_unique<CWriterLink>(state, sink);
        ASSERT_TRUE(link->Init());
        // One millisecond between status rounds keeps jobs short. Tests that need a slow writer
        // raise the wait later, to 10, 20 or 150 ms.
        link->SetRoundWait(std::chrono::milliseconds(1));
        page = std::make_unique<CProgrammingPage>(state, sink, *link, drivers, *session, writer, runner);
        page->resize(1200, 700);
        page->show();
    }
    void TearDown() override {
        // The page goes first because it was built on *link. Destroying the page also waits for a
        // running job, as the closing tests rely on.
        page.reset();
        link.reset();
    }
    // A device chosen and its project opened, as the Configuration List does.
    void OpenProject(const QString& device, const QString& name) {
        // The device's driver section is loaded before the project opens, as the Configuration
        // List would have it loaded.
        drivers.LoadDriverSection(device, DeviceFilePath(state.folders.DeviceFolders, device));
        state.CurrentDevice = device;
        state.CurrentProjectPath = QDir(projects.path()).filePath(name);
        // This ASSERT ends only this helper on failure; the calling test goes on.
        ASSERT_EQ(set->OpenCurrentProject(), CParameterSet::ProjectOpening::Opened);
    }
    // Starts a fresh emulator whose chip memory is c.bin in the chip folder, with chip id 3307 at
    // F0; `more` appends options such as faults. In these tests 5D43 needs a Download before
    // anything else, while 5D41 programs directly. Scan must find the process before the page is
    // told of it.
    void Plug(const QString& productId, const QStringList& more = {}) {
        emulator = std::make_unique<EmulatorProcess>(QStringList{"--pid", productId, "--memory", chip.filePath("c.bin"),
                                                                 "--chip-id", "3307", "--chip-id-addr", "F0"} +
                                                     more);
        ASSERT_TRUE(link->Scan());
        AnnounceWriter();
    }
    // As the monitor tells the page of a writer it found ready.
    void AnnounceWriter() { page->SetWriterConnected(ConnectedWriter{link->GetDeviceName(), std::nullopt}); }
    // Takes the text after the log's last newline, so it is empty when the log is empty.
    QString LastLine() const { return page->Messages()->toPlainText().section(u'\n', -1); }
    // A job the click starts runs to its end, and what follows it too.
    void Click(const char* button) {
        ASSERT_TRUE(page->Button(button)->isEnabled()) << button;
        page->Button(button)->click();
        while (page->JobRunning())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }

    // The folder PARAMORA_WRITER_DIR points at.
    QTemporaryDir sockets;
    // Holds the emulator's c.bin, its chips folder and any private copy of the settings file.
    QTemporaryDir chip;
    // Records "pause" and "resume" events. Most tests check these balance, meaning each job
    // resumed the monitor it paused.
    FakeWriter writer;
    // The runner's two callbacks pause the writer's monitor when a job starts and resume it when
    // the job ends. It is declared after writer, so it is destroyed before the writer its lambdas
    // use.
    CJobRunner runner{{[this] { writer.PauseMonitor(); }, [this] { writer.ResumeMonitor(); }}};
    CDriverCatalogue drivers;
    std::unique_ptr<CWriterLink> link;
    std::unique_ptr<EmulatorProcess> emulator;
    std::unique_ptr<CProgrammingPage> page;
};

}  // namespace

// Covers the download model end to end: Download, Blank Check, Program and Verify on a blank chip,
// then Read brings the burnt value back into the parameter set.
TEST_F(ProgrammingPageTest, DownloadProgramVerifyAndReadBack) {
    OpenProject("TQ3307", "remote.efs");
    // Entry 1 of the first parameter is FSK. Entry 0, chosen later, is OOK.
    set->ChooseEntry(0, 1);  // FSK
    // OnSetActive refreshes the page's parameter list from the set, as switching to the page does.
    page->OnSetActive();
    EXPECT_EQ(page->ParameterList()->topLevelItem(0)->text(1), "FSK");
    Plug("5D43");
    // The download model: nothing but Download before a download.
    EXPECT_TRUE(page->Button("Download")->isEnabled());
    for (const char* button : {"Program", "Read", "BlankCheck", "Verify", "Smart"})
        EXPECT_FALSE(page->Button(button)->isEnabled()) << button;

    Click("Download");
    // Each step's result is checked as the last log line against the language text for that step.
    // Printing the whole log on failure shows the steps that went before.
    EXPECT_EQ(LastLine(), state.language.Lookup("S_MSG21")) << page->Messages()->toPlainText().toStdString();
    Click("BlankCheck");
    EXPECT_EQ(LastLine(), state.language.Lookup("S_MSG4"));
    Click("Program");
    EXPECT_EQ(LastLine(), state.language.Lookup("S_MSG10"));
    Click("Verify");
    EXPECT_EQ(LastLine(), state.language.Lookup("S_MSG14"));
    EXPECT_EQ(writer.events.count("pause"), writer.events.count("resume"));

    // Another value on the parameters page; reading the chip brings the
    // burnt one back, marked modified.
    set->ChooseEntry(0, 0);
    // Cleared so that IsModified afterwards can only come from the Read.
    set->SetModified(false);
    Click("Read");
    EXPECT_EQ(LastLine(), state.language.Lookup("S_MSG22"));
    EXPECT_EQ(set->ControlAt(0)->GetText(), "FSK");
    EXPECT_TRUE(set->IsModified());
    // A Read replaces the parameters, so the downloaded image no longer matches them.
    EXPECT_FALSE(page->Button("Program")->isEnabled());  // a new download first
    // Besides the log lines, no message box was raised by any step.
    EXPECT_TRUE(sink.Messages().empty()) << sink.Texts().front().toStdString();
}

// Runs one row per chip content. In each case Read raises its own box, and afterwards only
// Download stays enabled.
TEST_F(ProgrammingPageTest, AReadOnTheDownloadModelAsksForANewDownloadWhateverTheChipHolds) {
    OpenProject("TQ3307", "remote.efs");
    // BuildProgramImage fills state.ProgramImage from the open parameters. The row below corrupts
    // a copy of that image.
    ASSERT_TRUE(set->BuildProgramImage());
    QByteArray wrongCrc = state.ProgramImage;
    // XOR with 0xFF changes every bit, so the byte surely differs from the correct one.
    wrongCrc[0x1E] = char(wrongCrc[0x1E] ^ 0xFF);  // the CRC parameter's low byte
    struct Row {
        const char* name;
        QByteArray chip;
        const char* box;
    };
    const Row rows[] = {
        {"a CRC that does not match the parameters", wrongCrc, "S_Err82"},
        {"a blank chip", QByteArray(32, '\0'), "S_Err85"},
    };
    for (const Row& row : rows) {
        // Reopening the project for each row gives both rows the same starting state.
        OpenProject("TQ3307", "remote.efs");
        page->OnSetActive();
        // The old emulator process is ended before its memory file is rewritten. Plug then starts
        // a new one on the row's contents.
        emulator.reset();
        QFile memory(chip.filePath("c.bin"));
        ASSERT_TRUE(memory.open(QIODevice::WriteOnly | QIODevice::Truncate));
        memory.write(row.chip);
        memory.close();
        Plug("5D43");
        Click("Download");
        // Cleared after the Download, so only what the Read raises is compared.
        sink.Clear();
        Click("Read");
        EXPECT_EQ(sink.Texts(), std::vector<QString>{row.box}) << row.name;
        for (const char* button : {"Program", "Smart", "Read", "BlankCheck", "Verify"})
            EXPECT_FALSE(page->Button(button)->isEnabled()) << row.name << ": " << button;
        EXPECT_TRUE(page->Button("Download")->isEnabled()) << row.name;
    }
}

// TQ5733 has more than one package. Returning no choice, as cancelling the dialog would, must end
// the download undone.
TEST_F(ProgrammingPageTest, ThePackageChoiceCanEndADownload) {
    OpenProject("TQ5733", "link.efs");
    page->OnSetActive();
    Plug("5D43");
    QStringList offered;
    // The chooser builds the real package dialog only to record what it would offer, and never
    // shows it.
    page->SetPackageChooser([&](const QStringList& names, int mode) -> std::optional<int> {
        CSelectPackDlg dialog(state.language, names, mode, page.get());
        for (int i = 0; i < dialog.List()->count(); ++i)
            offered << dialog.List()->itemText(i);
        return std::nullopt;
    });
    Click("Download");
    EXPECT_EQ(LastLine(), "Please select IC package!");
    EXPECT_FALSE(page->Programmer().Downloaded());
    // More than one package was offered, so a real choice was needed.
    EXPECT_GT(offered.size(), 1);
    EXPECT_EQ(writer.events.count("pause"), writer.events.count("resume"));
}

TEST_F(ProgrammingPageTest, TheDirectModelProgramsWithoutADownloadAndAPulledWriterTurnsEverythingOff) {
    OpenProject("TQ3307", "remote.efs");
    page->OnSetActive();
    // 5D41 is the direct model: Download stays off and Program burns straight from the parameters.
    Plug("5D41");
    EXPECT_FALSE(page->Button("Download")->isEnabled());
    Click("Program");
    EXPECT_EQ(LastLine(), state.language.Lookup("S_MSG10"));

    // Ending the process is how the writer is pulled out. Scan now fails, and the page is told as
    // the monitor would tell it.
    emulator.reset();  // pulled out, as the monitor finds
    EXPECT_FALSE(link->Scan());
    page->SetWriterConnected(std::nullopt);
    for (const char* button : {"Download", "Program", "Read", "BlankCheck", "Verify"})
        EXPECT_FALSE(page->Button(button)->isEnabled()) << button;
}

// The labels show what the monitor read on its own thread: this page's link
// has no writer to ask.
TEST_F(ProgrammingPageTest, TheWriterLabelsShowWhatTheMonitorFound) {
    // No Plug ran, so the link is closed and the labels can only show what SetWriterConnected
    // passed in.
    ASSERT_FALSE(link->IsOpen());
    struct Row {
        const char* name;
        std::optional<ConnectedWriter> writer;
        QString hardware;
        QString firmware;
    };
    // A version of 0x0ABC shows as four upper-case hex digits with an H suffix, and a missing
    // version as 0000H. For "gone" only the labels' hidden state is checked.
    const Row rows[] = {
        {"ready", ConnectedWriter{"Paramora Writer DL", 0x0ABC}, "HW:Paramora Writer DL", "FW:0ABCH"},
        {"version not read", ConnectedWriter{"Paramora Writer", std::nullopt}, "HW:Paramora Writer", "FW:0000H"},
        {"gone", std::nullopt, {}, {}},
    };
    auto* hardware = page->findChild<QLabel*>("WriterName");
    auto* firmware = page->findChild<QLabel*>("WriterFirmware");
    ASSERT_TRUE(hardware && firmware);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        page->SetWriterConnected(row.writer);
        EXPECT_EQ(hardware->isVisible(), row.writer.has_value());
        EXPECT_EQ(firmware->isVisible(), row.writer.has_value());
        if (row.writer) {
            EXPECT_EQ(hardware->text(), row.hardware);
            EXPECT_EQ(firmware->text(), row.firmware);
        }
    }
}

// With the exit-mid-transfer fault the emulator quits during the download. The page must log the
// failure and leave the chip undownloaded, with Program still off.
TEST_F(ProgrammingPageTest, AWriterPulledOutDuringADownloadLeavesItUndone) {
    OpenProject("TQ3307", "remote.efs");
    page->OnSetActive();
    Plug("5D43", {"--fault", "exit-mid-transfer"});
    Click("Download");
    // The driver information is the first block this device sends.
    EXPECT_EQ(LastLine(), state.language.Format("S_MSG20", {state.language.Lookup("S_ERR43")}));
    EXPECT_FALSE(page->Programmer().Downloaded());
    EXPECT_FALSE(page->Button("Program")->isEnabled());
    EXPECT_EQ(writer.events.count("pause"), writer.events.count("resume"));
}

// After a first burn, a second Program finds the chip not blank and asks before burning. The No
// and Yes answers are each tried once.
TEST_F(ProgrammingPageTest, AChipThatIsNotBlankIsProgrammedOnlyWhenTheUserSaysSo) {
    OpenProject("TQ3307", "remote.efs");
    page->OnSetActive();
    Plug("5D41");
    Click("Program");
    ASSERT_EQ(LastLine(), state.language.Lookup("S_MSG10"));

    // Cleared so that the whole log of the refused attempt can be compared exactly.
    page->Messages()->clear();
    // The sink gives this answer to the next box. The sink records each box by its key, hence the
    // comparison with "S_MSG6".
    sink.Answer(MessageAnswer::No);
    Click("Program");
    // After a No, the log holds only this line and nothing is burnt.
    EXPECT_EQ(page->Messages()->toPlainText(), state.language.Lookup("S_MSG8"));
    EXPECT_EQ(sink.Texts(), std::vector<QString>{"S_MSG6"});

    sink.Answer(MessageAnswer::Yes);
    Click("Program");
    EXPECT_EQ(LastLine(), state.language.Lookup("S_MSG10"));
}

// The project is saved with a non-default value and then left for another device. Loading it must
// bring back both the device and the value.
TEST_F(ProgrammingPageTest, LoadFileOpensAProjectAndRefusesWhatItCannotRead) {
    OpenProject("TQ3307", "remote.efs");
    set->ChooseEntry(0, 1);
    set->TypeText(2, "25.0");  // FSK enables the deviation at 0, which its check refuses
    // LeaveEntry accepts the typed value, so the saved project holds FSK with the deviation set.
    ASSERT_TRUE(set->LeaveEntry(2));
    ASSERT_TRUE(set->SaveProject(state.CurrentProjectPath));
    const QString saved = state.CurrentProjectPath;
    // Another device and no project, so a successful load has to switch the device back.
    state.CurrentDevice = "TQ4620";
    state.CurrentProjectPath.clear();
    set->OnDeviceChange();

    QString chosen;
    // `chosen` is captured by reference, so each later assignment decides what the next LoadFile
    // opens.
    page->SetOpenFileChooser([&](QWidget*, const QString&, const QString&) { return chosen; });
    chosen = saved;
    Click("LoadFile");
    EXPECT_EQ(state.CurrentDevice, "TQ3307");
    EXPECT_EQ(page->ParameterList()->topLevelItem(0)->text(1), "FSK");
    EXPECT_TRUE(sink.Messages().empty());

    QFile broken(QDir(projects.path()).filePath("broken.efs"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a project");
    broken.close();
    chosen = broken.fileName();
    Click("LoadFile");
    // The unreadable file raises exactly one box and changes neither the device nor the project.
    EXPECT_EQ(sink.Texts(), std::vector<QString>{"S_Err53"});
    EXPECT_EQ(state.CurrentDevice, "TQ3307");  // what was open stays
}

// A program file written from the FSK project must restore the device, the image and the
// parameters. The set must come back unmodified, as just loaded.
TEST_F(ProgrammingPageTest, LoadFileOpensAProgramFileInPlaceOfItsProject) {
    OpenProject("TQ3307", "remote.efs");
    set->ChooseEntry(0, 1);  // FSK
    const QString rfp = QDir(projects.path()).filePath("remote.rfp");
    CProgramFileWriter programFiles(state, sink, *set);
    ASSERT_TRUE(programFiles.Write(rfp, 0)) << sink.Texts().front().toStdString();
    // The image as it stands after Write. Loading the file must reproduce it byte for byte.
    const QByteArray image = state.ProgramImage;

    state.CurrentDevice = "TQ4620";
    state.CurrentProjectPath.clear();
    set->OnDeviceChange();
    page->SetOpenFileChooser([&](QWidget*, const QString&, const QString&) { return rfp; });
    Click("LoadFile");
    EXPECT_TRUE(state.ProgramFileLoaded);
    EXPECT_EQ(state.CurrentDevice, "TQ3307");
    EXPECT_EQ(state.ProgramImage, image);
    EXPECT_EQ(set->ControlAt(0)->GetText(), "FSK");
    EXPECT_FALSE(set->IsModified());
    EXPECT_EQ(page->ParameterList()->topLevelItem(0)->text(1), "FSK");
    EXPECT_TRUE(sink.Messages().empty());
}

namespace {

// Runs `work` on the modal dialog of type Dialog that the next click opens,
// once it is open (after the job the click starts, if any).
template <class Dialog>
void WithNextModal(const std::function<void(Dialog&)>& work) {
    // Polls on every pass of whatever event loop is running, including the modal dialog's own. It
    // must therefore be set up before the click that opens the dialog.
    auto* poll = new QTimer;
    QElapsedTimer waited;
    waited.start();
    // `waited` is captured by copy, and the copy keeps the start time taken above.
    QObject::connect(poll, &QTimer::timeout, [poll, waited, work] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        // Keeps polling until a dialog of that type is the active modal widget, or until 10
        // seconds pass.
        if (!dialog && waited.elapsed() < 10000)
            return;
        // The timer stops and deletes itself before `work` runs, so `work` can open further modals
        // without being polled again.
        poll->stop();
        poll->deleteLater();
        // When the wait ran out, this fails and returns from the lambda without calling `work`.
        ASSERT_NE(dialog, nullptr);
        work(*dialog);
    });
    poll->start(0);
}

// Collects the row texts of a list widget in row order.
QStringList Texts(const QListWidget* list) {
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts << list->item(row)->text();
    return texts;
}

}  // namespace

// Builds a three-step configuration and sets the packet address rule. It saves the steps into the
// project, sets up the writer and runs one Auto cycle, then checks the counters, the project file
// and the chip.
TEST_F(ProgrammingPageTest, SmartProgrammingSetsUpTheWriterAndCountsACycle) {
    // Counters of this test's own.
    const QString settings = chip.filePath("rfcon.ini");
    // The counters are written to the settings file. This test therefore works on a private,
    // owner-writable copy so the shared file is left alone.
    ASSERT_TRUE(QFile::copy(state.folders.SettingsFile, settings));
    QFile::setPermissions(settings, QFile::ReadOwner | QFile::WriteOwner);
    state.folders.SettingsFile = settings;
    OpenProject("TQ8808", "line.efs");
    page->OnSetActive();
    // No product id is given here. --chips gives the folder where each finished chip's memory is
    // kept, such as chip-0001.bin checked at the end.
    emulator = std::make_unique<EmulatorProcess>(
        QStringList{"--chip-id", "8808", "--chip-id-addr", "F2", "--chips", chip.filePath("chips")});
    ASSERT_TRUE(link->Scan());
    AnnounceWriter();
    // Always picks the first package, so Download never stops to ask.
    page->SetPackageChooser([](const QStringList&, int) { return std::optional<int>(0); });
    Click("Download");
    const auto text = [this](const char* key) { return state.language.Lookup(QLatin1String(key)); };

    // The project is saved first: the steps are kept in it.
    sink.Answer(MessageAnswer::Yes);
    bool ran = false;
    // Fires inside the Smart dialog's own modal loop once Click("Smart") opens it. `ran` proves it
    // ran at all.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CDlgSmartProgram*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        ran = true;
        // The writer knows the open Smart dialog, and forgets it once the dialog closes, as
        // checked after Quit.
        EXPECT_EQ(writer.smartDialog, dialog);
        EXPECT_EQ(dialog->windowTitle(), "Smart Programming-TQ8808.efs");
        // Auto stays off until Set Writer has succeeded.
        EXPECT_FALSE(dialog->Button("Auto")->isEnabled());
        dialog->Button("Reset")->click();
        EXPECT_EQ(Texts(dialog->AvailableList()),
                  QStringList({text("S_SP_Blank"), text("S_SP_Porgram"), text("S_SP_Veriry"), text("S_SP_USData")}));

        // Rows 1 and 3 of the available list are the Program and user-data steps. The chosen list
        // shows Blank before them although only these two were added.
        for (int row : {1, 3}) {
            dialog->AvailableList()->setCurrentRow(row);
            dialog->Button("Add")->click();
        }
        EXPECT_EQ(Texts(dialog->ChosenList()),
                  QStringList({text("S_SP_Blank"), text("S_SP_Porgram"), text("S_SP_USData")}));
        // The trailing star marks unsaved steps. SaveConfig removes it again below.
        EXPECT_TRUE(dialog->windowTitle().endsWith(u'*'));
        // Setting shows only while the user-data step is selected in the chosen list.
        EXPECT_FALSE(dialog->Button("Setting")->isVisible());
        dialog->ChosenList()->setCurrentRow(2);
        ASSERT_TRUE(dialog->Button("Setting")->isVisible());

        // The packet address, N+1 from 1234 over 16 bits.
        WithNextModal<CSpecialData>([](CSpecialData& data) {
            data.findChild<QCheckBox*>("PktAddrCheck")->setChecked(true);
            auto* lengths = data.findChild<QComboBox*>("LengthList1");
            lengths->setCurrentIndex(lengths->findText("16"));
            WithNextModal<CSPSetExpression>([](CSPSetExpression& expression) {
                expression.findChild<QLineEdit*>("PlusField")->setText("1");
                expression.findChild<QRadioButton*>("PlusRadio")->click();
            });
            data.findChild<QPushButton*>("Select1")->click();
            EXPECT_EQ(data.findChild<QLineEdit*>("Expression1")->text(), "N+1");
            data.findChild<QLineEdit*>("Seed1")->setText("1234");
            data.findChild<QPushButton*>("OkButton")->click();
        });
        dialog->Button("Setting")->click();
        // The user data built from these settings is the length the device's data takes.
        EXPECT_EQ(state.UserSpecifiedData.size(), 34);

        dialog->Button("SaveConfig")->click();
        EXPECT_EQ(sink.Messages().back().text, "Save_Succeed");
        EXPECT_EQ(dialog->windowTitle(), "Smart Programming-TQ8808.efs");
        dialog->Button("SetWriter")->click();
        // Set Writer and Auto run as jobs inside the dialog, so the loop waits for each to end.
        while (dialog->JobRunning())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_EQ(dialog->StatusLine(), text("S_SP_WRITER_OK"));
        ASSERT_TRUE(dialog->Button("Auto")->isEnabled());
        dialog->Button("Auto")->click();
        while (dialog->JobRunning())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_EQ(dialog->StatusLine(), text("S_SP_WRITER_OK"));
        // One cycle counted: one success out of one.
        EXPECT_EQ(dialog->findChild<QLineEdit*>("Success")->text(), "1");
        EXPECT_EQ(dialog->findChild<QLineEdit*>("Total")->text(), "1");
        EXPECT_FALSE(dialog->findChild<QLabel*>("OperationTime")->text().isEmpty());

        // A cycle started at the writer, as the monitor forwards it.
        events::WriterStatusEvent busy(0x14FF, 10);
        QCoreApplication::sendEvent(dialog, &busy);
        EXPECT_EQ(dialog->StatusLine(), text("S_SP_CMDID_WRITE_IC"));
        EXPECT_EQ(dialog->findChild<QProgressBar*>("Progress")->value(), 12);
        EXPECT_FALSE(dialog->Button("Auto")->isEnabled());
        events::WriterStatusEvent done(0x1400, 0);
        QCoreApplication::sendEvent(dialog, &done);
        EXPECT_EQ(dialog->StatusLine(), text("S_SP_WRITER_OK"));
        EXPECT_TRUE(dialog->Button("Auto")->isEnabled());
        // A lost writer turns off both buttons that would talk to it.
        events::WriterConnectionEvent gone(std::nullopt);
        QCoreApplication::sendEvent(dialog, &gone);
        EXPECT_FALSE(dialog->Button("Auto")->isEnabled());
        EXPECT_FALSE(dialog->Button("SetWriter")->isEnabled());
        dialog->Button("Quit")->click();
    });
    Click("Smart");
    ASSERT_TRUE(ran);
    EXPECT_EQ(writer.smartDialog, nullptr);

    // The project file is stored encoded, so it is decoded into a temporary file before its
    // profile sections are read.
    const std::optional<DecodedTempFile> project =
        DecodeToTempFile(state.CurrentProjectPath, state.folders.ProgramFolder);
    ASSERT_TRUE(project);
    EXPECT_EQ(platform::ReadProfileString(project->Path(), "Smart Program", "v"), "0x16");
    EXPECT_TRUE(platform::ReadProfileString(project->Path(), "Special Data", "v").startsWith("197,1,0,"));
    EXPECT_EQ(platform::ReadProfileString(settings, "smart_counter", "success"), "1");
    EXPECT_EQ(platform::ReadProfileString(settings, "smart_counter", "total"), "1");
    // The chip holds the packet address where the device file puts it.
    QFile first(chip.filePath("chips/chip-0001.bin"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    // The seed 1234 appears in the first chip as the bytes 34 12, low byte first.
    EXPECT_EQ(first.readAll().mid(0x40, 2), QByteArray("\x34\x12", 2));
}

// Auto's cycle on a slow writer: the dialog handles its events meanwhile,
// and Quit closes it only once the chip in the writer is done and counted.
TEST_F(ProgrammingPageTest, SmartAutoKeepsTheDialogLiveAndQuitWaitsForTheChip) {
    const QString settings = chip.filePath("rfcon.ini");
    ASSERT_TRUE(QFile::copy(state.folders.SettingsFile, settings));
    QFile::setPermissions(settings, QFile::ReadOwner | QFile::WriteOwner);
    state.folders.SettingsFile = settings;
    OpenProject("TQ8808", "line.efs");
    page->OnSetActive();
    emulator = std::make_unique<EmulatorProcess>(QStringList{"--chip-id", "8808", "--chip-id-addr", "F2", "--chips",
                                                             chip.filePath("chips"), "--fault", "busy=300"});
    ASSERT_TRUE(link->Scan());
    AnnounceWriter();
    page->SetPackageChooser([](const QStringList&, int) { return std::optional<int>(0); });
    Click("Download");

    // The dialog is built directly rather than through the page, so the test can click its buttons
    // while Auto's job runs.
    CDlgSmartProgram dialog(state, sink, *link, drivers, *set, writer, "TQ8808", true);
    dialog.show();
    // Zeroed so that the counts checked at the end come from this one cycle only.
    dialog.Model().ResetCounters();
    dialog.Model().AddStep(program_flags::kProgram);
    dialog.Button("SetWriter")->click();
    while (dialog.JobRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_TRUE(dialog.Button("Auto")->isEnabled()) << dialog.StatusLine().toStdString();
    // The writer pauses between its status rounds: a cycle takes a while.
    link->SetRoundWait(std::chrono::milliseconds(10));

    int ticks = 0;
    bool quitDuringTheCycle = false;
    QTimer clock;
    // On the fifth 10 ms tick this records whether the cycle is still running, then clicks Quit. A
    // true value proves the dialog handled events during the job.
    QObject::connect(&clock, &QTimer::timeout, [&] {
        if (++ticks != 5)
            return;
        quitDuringTheCycle = dialog.JobRunning();
        dialog.Button("Quit")->click();
    });
    clock.start(10);
    dialog.Button("Auto")->click();
    // Unlike Click, the dialog's button returns while its job still runs.
    ASSERT_TRUE(dialog.JobRunning());
    for (const char* button : {"Auto", "SetWriter", "SaveConfig", "Reset", "ResetAll", "Add", "Remove"})
        EXPECT_FALSE(dialog.Button(button)->isEnabled()) << button;
    EXPECT_TRUE(dialog.Button("Quit")->isEnabled());
    QElapsedTimer waited;
    waited.start();
    // Quit hides the dialog only once the cycle ends, so the test waits up to 10 seconds for it to
    // close.
    while (dialog.isVisible() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(quitDuringTheCycle) << "the dialog handled its timer and Quit during the cycle";
    EXPECT_FALSE(dialog.JobRunning());
    EXPECT_EQ(dialog.StatusLine(), state.language.Lookup("S_SP_WRITER_OK"));
    // The chip that was in the writer when Quit came was still finished and counted.
    EXPECT_EQ(platform::ReadProfileString(settings, "smart_counter", "success"), "1");
    EXPECT_EQ(platform::ReadProfileString(settings, "smart_counter", "total"), "1");
    EXPECT_TRUE(QFile::exists(chip.filePath("chips/chip-0001.bin")));
    EXPECT_EQ(writer.smartDialog, nullptr);
    EXPECT_EQ(writer.events.count("pause"), writer.events.count("resume"));
}

// Set Writer on a writer slow to answer its polls: the dialog handles its
// events and shows the job's step meanwhile, with only Quit enabled, and
// shows why it failed once the writer gave up.
TEST_F(ProgrammingPageTest, SmartSetWriterKeepsTheDialogLiveOnASlowWriter) {
    OpenProject("TQ8808", "line.efs");
    page->OnSetActive();
    emulator = std::make_unique<EmulatorProcess>(
        QStringList{"--chip-id", "8808", "--chip-id-addr", "F2", "--fault", "echo-polls"});
    ASSERT_TRUE(link->Scan());
    link->SetRoundWait(std::chrono::milliseconds(20));
    CDlgSmartProgram dialog(state, sink, *link, drivers, *set, writer, "TQ8808", true);
    dialog.show();
    dialog.Model().AddStep(program_flags::kProgram);

    int ticksDuringTheJob = 0;
    QString statusDuringTheJob;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&] {
        if (!dialog.JobRunning())
            return;
        ++ticksDuringTheJob;
        statusDuringTheJob = dialog.StatusLine();
    });
    clock.start(10);
    dialog.Button("SetWriter")->click();
    ASSERT_TRUE(dialog.JobRunning());
    for (const char* button : {"Auto", "SetWriter", "SaveConfig", "Reset", "ResetAll", "Add", "Remove"})
        EXPECT_FALSE(dialog.Button(button)->isEnabled()) << button;
    EXPECT_TRUE(dialog.Button("Quit")->isEnabled());
    QElapsedTimer waited;
    waited.start();
    while (dialog.JobRunning() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    EXPECT_FALSE(dialog.JobRunning());
    EXPECT_GT(ticksDuringTheJob, 1) << "the dialog handled its timer during Set Writer";
    // The last status seen during the job was the driver-download step.
    EXPECT_EQ(statusDuringTheJob, state.language.Lookup("S_SP_DOWNLOADDRV"));
    EXPECT_EQ(dialog.StatusLine(), state.language.Format("S_SP_ERROR1", {state.language.Lookup("S_ERR43")}));
    EXPECT_TRUE(dialog.Button("SetWriter")->isEnabled());
    EXPECT_FALSE(dialog.Button("Auto")->isEnabled());
    // Exactly one job ran, so the monitor was paused and resumed once each.
    EXPECT_EQ(writer.events.count("pause"), 1);
    EXPECT_EQ(writer.events.count("resume"), 1);
}

// Compares the chip with the downloaded image three times: blank, after programming, and after
// another modulation is downloaded. The page's own set and image must stay untouched throughout.
TEST_F(ProgrammingPageTest, CompareWithChipShowsWhatProgramWouldChangeAndLeavesThePageAlone) {
    OpenProject("TQ3307", "remote.efs");
    set->ChooseEntry(0, 1);  // FSK
    set->SetModified(false);
    page->OnSetActive();
    Plug("5D43");
    // Compare needs a downloaded image to compare the chip with.
    EXPECT_FALSE(page->Button("Compare")->isEnabled());  // the chip is read after a download
    Click("Download");
    // The first parameter's name, which the comparison shows in its first column.
    const QString modulation = set->ControlAt(0)->GetListName();
    const auto text = [this](const char* key) { return state.language.Lookup(QLatin1String(key)); };
    struct Shown {
        QString summary;
        QStringList firstColumn;
        QStringList firstRow;
    };
    // Opens the comparison and ends it with `button`.
    const auto compare = [&](const char* button) {
        std::optional<Shown> shown;
        WithNextModal<CCompareChipDlg>([&](CCompareChipDlg& dialog) {
            const QTreeWidget* changes = dialog.Changes();
            Shown seen;
            seen.summary = dialog.findChild<QLabel*>("Summary")->text();
            for (int row = 0; row < changes->topLevelItemCount(); ++row)
                seen.firstColumn << changes->topLevelItem(row)->text(0);
            const QTreeWidgetItem* first = changes->topLevelItem(0);
            seen.firstRow = {first->text(0), first->text(1), first->text(2)};
            shown = seen;
            dialog.findChild<QPushButton*>(button)->click();
        });
        Click("Compare");
        return shown;
    };

    // A blank chip: every byte the image sets would change, no parameters.
    const QByteArray image = state.ProgramImage;
    std::optional<Shown> shown = compare("Close");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->summary, text("S_CMP_Blank"));
    EXPECT_EQ(shown->firstColumn.back(), text("S_P4_Checksum"));
    // Raw bytes are labelled with S_CMP_Byte followed by their address, and a blank chip reads
    // 00H.
    EXPECT_TRUE(shown->firstRow[0].startsWith(state.language.Format("S_CMP_Byte", {QString()})));
    EXPECT_EQ(shown->firstRow[1], "00H");

    // Programmed from the dialog, the chip holds the configuration.
    shown = compare("Program");
    ASSERT_TRUE(shown);
    EXPECT_EQ(LastLine(), text("S_MSG10"));
    shown = compare("Close");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->summary, text("S_CMP_Same"));
    // With the chip programmed, only the checksum row remains.
    EXPECT_EQ(shown->firstColumn, QStringList{text("S_P4_Checksum")});

    // Another modulation downloaded: the parameter and its bytes differ.
    set->ChooseEntry(0, 0);
    Click("Download");
    const QByteArray otherImage = state.ProgramImage;
    ASSERT_NE(otherImage, image);
    shown = compare("Close");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->summary, text("S_CMP_Changes"));
    // The columns are the parameter's name, the chip's value and the downloaded image's value.
    EXPECT_EQ(shown->firstRow, QStringList({modulation, "FSK", "OOK"}));
    // Reading the chip changed nothing the page holds.
    EXPECT_EQ(set->ControlAt(0)->GetText(), "OOK");
    EXPECT_TRUE(set->IsModified());
    EXPECT_EQ(state.ProgramImage, otherImage);
    EXPECT_TRUE(page->Button("Program")->isEnabled());
    // The page's formulas still answer from the page's set.
    ASSERT_TRUE(set->BuildProgramImage());
    EXPECT_EQ(state.ProgramImage, otherImage);
    EXPECT_TRUE(sink.Messages().empty()) << sink.Texts().front().toStdString();
    EXPECT_EQ(writer.events.count("pause"), writer.events.count("resume"));
}

// A second burn runs on a slowed writer while timers keep ticking. Destroying the page during the
// burn must wait for the burn to finish.
TEST_F(ProgrammingPageTest, TheWindowGoesOnThroughASlowBurnAndClosingStopsTheJobButNeverABurn) {
    OpenProject("TQ3307", "remote.efs");
    page->OnSetActive();
    // The busy=15 fault makes the emulator report busy, which lengthens each step.
    Plug("5D43", {"--fault", "busy=15"});
    Click("Download");
    Click("Program");
    // Yields an empty array when c.bin cannot be opened.
    const auto chipBytes = [this] {
        QFile memory(chip.filePath("c.bin"));
        return memory.open(QIODevice::ReadOnly) ? memory.readAll() : QByteArray();
    };
    ASSERT_EQ(LastLine(), state.language.Lookup("S_MSG10"));
    const QByteArray first = chipBytes();
    set->ChooseEntry(0, 1);  // FSK
    Click("Download");
    const QByteArray second = state.ProgramImage;
    // The new image differs from what the chip holds, so a finished second burn shows in the chip.
    ASSERT_NE(first.left(second.size()), second);

    // A writer this slow between its status rounds takes seconds to burn.
    link->SetRoundWait(std::chrono::milliseconds(150));
    int ticks = 0;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&ticks] { ++ticks; });
    clock.start(10);
    sink.Answer(MessageAnswer::Yes);  // the chip is not blank
    // Clicked directly rather than through Click, so the test can watch while the burn runs.
    page->Button("Program")->click();
    int ticksAtAnswer = -1;
    QElapsedTimer waited;
    waited.start();
    // Waits until the not-blank box has been answered and five more ticks have passed. The ticks
    // show the window handling its timers during the burn, with a 10 second limit overall.
    while ((ticksAtAnswer < 0 || ticks < ticksAtAnswer + 5) && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (ticksAtAnswer < 0 && !sink.Messages().empty())
            ticksAtAnswer = ticks;
    }
    // Burning: the window handles its timers and shows the job's lines.
    ASSERT_TRUE(runner.Running());
    EXPECT_EQ(sink.Texts(), std::vector<QString>{"S_MSG6"});
    EXPECT_EQ(LastLine(), state.language.Lookup("S_MSG8"));
    for (const char* button : {"LoadFile", "Download", "Program", "Read", "Verify", "Compare", "Emulation"})
        EXPECT_FALSE(page->Button(button)->isEnabled()) << button;

    // Quit: the page waits for the burn's end, not for the user.
    page.reset();
    EXPECT_FALSE(runner.Running());
    EXPECT_EQ(chipBytes().left(second.size()), second);
    EXPECT_EQ(writer.events.count("pause"), writer.events.count("resume"));
}

// The job reaches the not-blank question while the window is blocked. Closing then must end the
// job before the box is shown, and the chip must stay as it was.
TEST_F(ProgrammingPageTest, ClosingWhileAJobWaitsForTheUserEndsItWithoutBurning) {
    OpenProject("TQ3307", "remote.efs");
    page->OnSetActive();
    Plug("5D41");
    Click("Program");
    ASSERT_EQ(LastLine(), state.language.Lookup("S_MSG10"));
    QFile memory(chip.filePath("c.bin"));
    ASSERT_TRUE(memory.open(QIODevice::ReadOnly));
    const QByteArray burnt = memory.readAll();
    // A different image, so a second burn would change c.bin.
    set->ChooseEntry(0, 1);  // FSK, so a second burn would show
    page->OnSetActive();
    sink.Clear();

    // The job reaches "program anyway?" while the window handles nothing,
    // then the window closes before the box could show.
    sink.Answer(MessageAnswer::Yes);
    page->Button("Program")->click();
    // Blocks the GUI thread, so the job's question cannot be shown meanwhile.
    QThread::msleep(200);
    page.reset();
    EXPECT_FALSE(runner.Running());
    // The box was never raised, so the Yes answer was never used.
    EXPECT_TRUE(sink.Messages().empty());
    ASSERT_TRUE(memory.seek(0));
    EXPECT_EQ(memory.readAll(), burnt);
    EXPECT_EQ(writer.events.count("pause"), writer.events.count("resume"));
}
