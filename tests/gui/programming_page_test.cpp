// The Chip Programming page driven as a user drives it, against a real
// writer emulator process.

#include "programming/programming_page.h"
#include "devices/driver_catalogue.h"
#include "programming/program_file.h"
#include "programming/select_pack_dlg.h"
#include "shell_fixture.h"
#include "staged_engine_test.h"
#include "tests/writer/emulator_process.h"
#include "writer/writer_link.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

class ProgrammingPageTest : public StagedEngineTest {
protected:
    void SetUp() override {
        qputenv("PARAMORA_WRITER_DIR", sockets.path().toLocal8Bit());
        StagedEngineTest::SetUp();
        if (HasFatalFailure())
            return;
        link = std::make_unique<CWriterLink>(state, sink);
        ASSERT_TRUE(link->Init());
        link->SetRoundWait(std::chrono::milliseconds(1));
        page = std::make_unique<CProgrammingPage>(state, sink, *link, drivers, *set, writer);
        page->resize(1200, 700);
        page->show();
    }
    void TearDown() override {
        page.reset();
        link.reset();
    }
    // A device chosen and its project opened, as the Configuration List does.
    void OpenProject(const QString& device, const QString& name) {
        drivers.LoadDriverSection(device, state.folders.DeviceFolder + "/" + device + ".rfg");
        state.CurrentDevice = device;
        state.CurrentProjectPath = QDir(projects.path()).filePath(name);
        ASSERT_EQ(set->OpenCurrentProject(), CParameterSet::ProjectOpening::Opened);
    }
    void Plug(const QString& productId, const QStringList& more = {}) {
        emulator = std::make_unique<EmulatorProcess>(QStringList{"--pid", productId, "--memory", chip.filePath("c.bin"),
                                                                 "--chip-id", "3307", "--chip-id-addr", "F0"} +
                                                     more);
        ASSERT_TRUE(link->Scan());
        page->SetWriterConnected(true);
    }
    QString LastLine() const { return page->Messages()->toPlainText().section(u'\n', -1); }
    void Click(const char* button) {
        ASSERT_TRUE(page->Button(button)->isEnabled()) << button;
        page->Button(button)->click();
    }

    QTemporaryDir sockets;
    QTemporaryDir chip;
    FakeWriter writer;
    CDriverCatalogue drivers;
    std::unique_ptr<CWriterLink> link;
    std::unique_ptr<EmulatorProcess> emulator;
    std::unique_ptr<CProgrammingPage> page;
};

}  // namespace

TEST_F(ProgrammingPageTest, DownloadProgramVerifyAndReadBack) {
    OpenProject("TQ3307", "remote.efs");
    set->ChooseEntry(0, 1);  // FSK
    page->OnSetActive();
    EXPECT_EQ(page->ParameterList()->topLevelItem(0)->text(1), "FSK");
    Plug("5D43");
    // The download model: nothing but Download before a download.
    EXPECT_TRUE(page->Button("Download")->isEnabled());
    for (const char* button : {"Program", "Read", "BlankCheck", "Verify", "Smart"})
        EXPECT_FALSE(page->Button(button)->isEnabled()) << button;

    Click("Download");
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
    set->SetModified(false);
    Click("Read");
    EXPECT_EQ(LastLine(), state.language.Lookup("S_MSG22"));
    EXPECT_EQ(set->ControlAt(0)->GetText(), "FSK");
    EXPECT_TRUE(set->IsModified());
    EXPECT_FALSE(page->Button("Program")->isEnabled());  // a new download first
    EXPECT_TRUE(sink.Messages().empty()) << sink.Texts().front().toStdString();
}

TEST_F(ProgrammingPageTest, ThePackageChoiceCanEndADownload) {
    OpenProject("TQ5733", "link.efs");
    page->OnSetActive();
    Plug("5D43");
    QStringList offered;
    page->SetPackageChooser([&](const QStringList& names, int mode) -> std::optional<int> {
        CSelectPackDlg dialog(state.language, names, mode, page.get());
        for (int i = 0; i < dialog.List()->count(); ++i)
            offered << dialog.List()->itemText(i);
        return std::nullopt;
    });
    Click("Download");
    EXPECT_EQ(LastLine(), "Please select IC package!");
    EXPECT_FALSE(page->Programmer().Downloaded());
    EXPECT_GT(offered.size(), 1);
    EXPECT_EQ(writer.events.count("pause"), writer.events.count("resume"));
}

TEST_F(ProgrammingPageTest, TheDirectModelProgramsWithoutADownloadAndAPulledWriterTurnsEverythingOff) {
    OpenProject("TQ3307", "remote.efs");
    page->OnSetActive();
    Plug("5D41");
    EXPECT_FALSE(page->Button("Download")->isEnabled());
    Click("Program");
    EXPECT_EQ(LastLine(), state.language.Lookup("S_MSG10"));

    emulator.reset();  // pulled out, as the monitor finds
    EXPECT_FALSE(link->Scan());
    page->SetWriterConnected(false);
    for (const char* button : {"Download", "Program", "Read", "BlankCheck", "Verify"})
        EXPECT_FALSE(page->Button(button)->isEnabled()) << button;
}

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

TEST_F(ProgrammingPageTest, AChipThatIsNotBlankIsProgrammedOnlyWhenTheUserSaysSo) {
    OpenProject("TQ3307", "remote.efs");
    page->OnSetActive();
    Plug("5D41");
    Click("Program");
    ASSERT_EQ(LastLine(), state.language.Lookup("S_MSG10"));

    page->Messages()->clear();
    sink.Answer(MessageAnswer::No);
    Click("Program");
    EXPECT_EQ(page->Messages()->toPlainText(), state.language.Lookup("S_MSG8"));
    EXPECT_EQ(sink.Texts(), std::vector<QString>{"S_MSG6"});

    sink.Answer(MessageAnswer::Yes);
    Click("Program");
    EXPECT_EQ(LastLine(), state.language.Lookup("S_MSG10"));
}

TEST_F(ProgrammingPageTest, LoadFileOpensAProjectAndRefusesWhatItCannotRead) {
    OpenProject("TQ3307", "remote.efs");
    set->ChooseEntry(0, 1);
    ASSERT_TRUE(set->SaveProject(state.CurrentProjectPath));
    const QString saved = state.CurrentProjectPath;
    state.CurrentDevice = "TQ4620";
    state.CurrentProjectPath.clear();
    set->OnDeviceChange();

    QString chosen;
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
    EXPECT_EQ(sink.Texts(), std::vector<QString>{"S_Err53"});
    EXPECT_EQ(state.CurrentDevice, "TQ3307");  // what was open stays
}

TEST_F(ProgrammingPageTest, LoadFileOpensAProgramFileInPlaceOfItsProject) {
    OpenProject("TQ3307", "remote.efs");
    set->ChooseEntry(0, 1);  // FSK
    const QString rfp = QDir(projects.path()).filePath("remote.rfp");
    CProgramFileWriter programFiles(state, sink, *set);
    ASSERT_TRUE(programFiles.Write(rfp, 0)) << sink.Texts().front().toStdString();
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
