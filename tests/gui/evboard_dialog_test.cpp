// The evaluation board dialog driven as a user drives it, against the real
// board emulator: on its own, and opened by the Chip Programming page's
// Emulation button.

#include "devices/device_file.h"
#include "devices/driver_catalogue.h"
#include "evboard/emulated_dlg.h"
#include "evboard/image_button.h"
#include "programming/programming_page.h"
#include "shell_fixture.h"
#include "staged_engine_test.h"
#include "tests/evboard/board_emulator.h"
#include "writer/writer_link.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

namespace {

QString Text(const QWidget& dialog, const char* label) {
    // Reads the label whose object name is given.
    return dialog.findChild<QLabel*>(QLatin1String(label))->text();
}

QPushButton* Button(const QWidget& dialog, const char* name) {
    return dialog.findChild<QPushButton*>(QLatin1String(name));
}

// Lets the dialog's exchange run to its end, as the user waits for it.
void WaitForExchange(const CEmulatedDlg& dialog) {
    // There is no deadline: this blocks in 50 ms waits for events until the dialog reports its
    // exchange done.
    while (dialog.ExchangeRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// Picks the port in the list as a user does.
void Choose(CEmulatedDlg& dialog, const QString& port) {
    auto* list = dialog.findChild<QComboBox*>(QStringLiteral("PortList"));
    const int index = list->findText(port);
    ASSERT_GE(index, 0) << port.toStdString();
    // setCurrentIndex does not emit activated, so the signal is sent by hand; the choice starts an
    // exchange, which is awaited.
    list->setCurrentIndex(index);
    emit list->activated(index);
    WaitForExchange(dialog);
}

class BoardDialogTest : public ::testing::Test {
protected:
    BoardDialogTest() {
        // Set before any emulator or dialog of a test exists, so both see the same temporary
        // folder.
        qputenv("PARAMORA_EVBOARD_DIR", announcements.path().toLocal8Bit());
        folders = ComputeFolders(StagedProgramFolder() + "/paramora");
        // Settings go to the temporary tree, so no test writes beside the staged program.
        folders.SettingsFile = tree.Path("bin/rfcon.ini");
        language.LoadLanguage(folders);
    }

    QTemporaryDir announcements;
    TempTree tree;
    Folders folders;
    CLanguageTable language;
    RecordingSink sink;
    // Eight bytes of 0x33, passed to the dialog along with the length 8.
    QByteArray image = QByteArray(8, '\x33');
};

}  // namespace

TEST_F(BoardDialogTest, ShowsWhetherABoardAnswersOnThePortChosen) {
    // This emulator never answers, so choosing its port must fail.
    BoardEmulator quiet({"--fault", "silent", "--name", "quiet"});
    BoardEmulator board({"--version", "2b", "--name", "bench"});
    CEmulatedDlg dialog(language, folders, sink, image, 8, "TQ3307");
    dialog.show();
    const auto picture = [&dialog] {
        return dialog.findChild<CImageButton*>(QStringLiteral("ConnectionPicture"))->Picture().toImage();
    };
    const QImage unconnected(StagedProgramFolder() + "/unConnected.bmp");
    const QImage connected(StagedProgramFolder() + "/Connected.bmp");
    ASSERT_FALSE(unconnected.isNull());
    // The two pictures must differ, or the picture checks below would prove nothing.
    ASSERT_NE(connected, unconnected);

    EXPECT_EQ(dialog.windowTitle(), "Emulated");
    const auto* list = dialog.findChild<QComboBox*>(QStringLiteral("PortList"));
    // No port is chosen at first; the list shows only its placeholder.
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_EQ(list->placeholderText(), "Select com...");
    const auto expectDisconnected = [&] {
        EXPECT_EQ(Text(dialog, "Connection"), "Not connected");
        EXPECT_EQ(Text(dialog, "BoardVersion"), "EV Board Ver.00");
        EXPECT_FALSE(Button(dialog, "WriteToBoard")->isEnabled());
        EXPECT_FALSE(Button(dialog, "ReadFromBoard")->isEnabled());
        EXPECT_EQ(picture(), unconnected);
    };
    expectDisconnected();

    Choose(dialog, board.PortName());
    EXPECT_EQ(Text(dialog, "Connection"), "Connected TQ3307");
    // The version is shown as the board reports it after Ver.; the next test shows 1A coming out
    // as 1a.
    EXPECT_EQ(Text(dialog, "BoardVersion"), "EV Board Ver.2b");
    EXPECT_TRUE(Button(dialog, "WriteToBoard")->isEnabled());
    EXPECT_TRUE(Button(dialog, "ReadFromBoard")->isEnabled());
    EXPECT_EQ(picture(), connected);
    EXPECT_TRUE(sink.Messages().empty());

    Choose(dialog, quiet.PortName());
    // A failed choice reports Connect Fail and restores the disconnected state in full, including
    // a read that has not happened.
    EXPECT_EQ(sink.Texts(), std::vector<QString>{"Connect Fail"});
    expectDisconnected();
    EXPECT_FALSE(dialog.ReadDone());

    // Escape closes it whatever state it is in.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(BoardDialogTest, MissingTextsAndPicturesShowTheKeyAndNoPicture) {
    // The language file holds only the Connected text, so the other labels show their keys and the
    // pictures cannot be found.
    tree.Write("bin/rf.lang", "[En]\nConnected=On the line\n");
    Folders bare = tree.TreeFolders();
    language.LoadLanguage(bare);
    BoardEmulator board({"--version", "1A"});
    CEmulatedDlg dialog(language, bare, sink, image, 8, "TQ3307");
    Choose(dialog, board.PortName());
    // The connection label is the looked-up text, one blank, then the device name.
    EXPECT_EQ(Text(dialog, "Connection"), "On the line TQ3307");
    EXPECT_EQ(Text(dialog, "BoardVersion"), "EV Board Ver.1a");
    EXPECT_TRUE(dialog.findChild<CImageButton*>(QStringLiteral("ConnectionPicture"))->Picture().isNull());
}

namespace {

class EmulationButtonTest : public StagedEngineTest {
protected:
    void SetUp() override {
        // Both variables are set before the base setup, so the link and the board dialog find the
        // emulators' folders.
        qputenv("PARAMORA_WRITER_DIR", sockets.path().toLocal8Bit());
        qputenv("PARAMORA_EVBOARD_DIR", announcements.path().toLocal8Bit());
        StagedEngineTest::SetUp();
        if (HasFatalFailure())
            return;
        state.folders.SettingsFile = settings.Path("bin/rfcon.ini");
        link = std::make_unique<CWriterLink>(state, sink);
        // The link must initialise, because the page is built on it.
        ASSERT_TRUE(link->Init());
        page = std::make_unique<CProgrammingPage>(state, sink, *link, drivers, *session, writer, runner);
        page->resize(1200, 700);
        page->show();
        // Driver data for TQ3307 is loaded from its device file after the page exists.
        drivers.LoadDriverSection("TQ3307", DeviceFilePath(state.folders.DeviceFolders, "TQ3307"));
    }
    void TearDown() override {
        // The page was built on *link, so it is destroyed before the link.
        page.reset();
        link.reset();
    }
    // Emulation pressed; `work` runs in the dialog, which is closed after it.
    void Emulate(std::function<void(CEmulatedDlg&)> work) {
        // The click opens the dialog modally and blocks. The zero-delay timer runs inside that
        // loop, hands the dialog to work, then rejects it. If no modal CEmulatedDlg appears, ran
        // stays false.
        ASSERT_TRUE(page->Button("Emulation")->isEnabled());
        bool ran = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<CEmulatedDlg*>(QApplication::activeModalWidget());
            if (dialog) {
                work(*dialog);
                ran = true;
                dialog->reject();
            }
        });
        page->Button("Emulation")->click();
        EXPECT_TRUE(ran);
    }

    QTemporaryDir sockets;
    QTemporaryDir announcements;
    TempTree settings;
    FakeWriter writer;
    // Jobs pause the fake writer's monitor before running and resume it afterwards.
    CJobRunner runner{{[this] { writer.PauseMonitor(); }, [this] { writer.ResumeMonitor(); }}};
    CDriverCatalogue drivers;
    std::unique_ptr<CWriterLink> link;
    std::unique_ptr<CProgrammingPage> page;
};

}  // namespace

TEST_F(EmulationButtonTest, ABoardReadBringsItsValuesToTheParameters) {
    BoardEmulator board;
    state.CurrentDevice = "TQ3307";
    state.CurrentProjectPath = QDir(projects.path()).filePath("bench.efs");
    ASSERT_EQ(set->OpenCurrentProject(), CParameterSet::ProjectOpening::Opened);
    set->ChooseEntry(0, 1);  // FSK
    page->OnSetActive();
    Emulate([&](CEmulatedDlg& dialog) {
        Choose(dialog, board.PortName());
        EXPECT_EQ(Text(dialog, "BoardVersion"), "EV Board Ver.10");
        // Writes the parameters as they stand, FSK, to the board; the sink gets the write message.
        Button(dialog, "WriteToBoard")->click();
    });
    EXPECT_EQ(sink.Texts(), std::vector<QString>{"Write to EV Board Sucess"});

    // Back to OOK on the parameters page; the board still holds FSK.
    set->ChooseEntry(0, 0);
    // Cleared here, so any later modified flag can only come from the read.
    set->SetModified(false);
    page->OnSetActive();
    // The image as OnSetActive leaves it for OOK, kept to show that the read replaces it.
    const QByteArray ookImage = state.ProgramImage;
    Emulate([&](CEmulatedDlg& dialog) {
        Choose(dialog, board.PortName());
        Button(dialog, "ReadFromBoard")->click();
        WaitForExchange(dialog);
        EXPECT_TRUE(dialog.ReadDone());
    });
    EXPECT_EQ(sink.Texts().back(), "Read From  EV Board Sucess");
    // The read brings FSK back into the parameter set, the page's list, the program image and the
    // hex dump in the page's messages, and marks the set modified.
    EXPECT_EQ(set->ControlAt(0)->GetText(), "FSK");
    EXPECT_TRUE(set->IsModified());
    EXPECT_EQ(page->ParameterList()->topLevelItem(0)->text(1), "FSK");
    EXPECT_NE(state.ProgramImage, ookImage);
    EXPECT_TRUE(page->Messages()->toPlainText().contains(CChipProgrammer::HexDump(state.ProgramImage)));
}

TEST_F(EmulationButtonTest, ADialogClosedWithoutAReadChangesNothing) {
    state.CurrentDevice = "TQ3307";
    state.CurrentProjectPath = QDir(projects.path()).filePath("bench.efs");
    ASSERT_EQ(set->OpenCurrentProject(), CParameterSet::ProjectOpening::Opened);
    page->OnSetActive();
    set->SetModified(false);
    const QByteArray before = state.ProgramImage;
    // The dialog is closed at once, with no port and no read, so neither the image nor the
    // modified flag may change.
    Emulate([](CEmulatedDlg&) {});
    EXPECT_EQ(state.ProgramImage, before);
    EXPECT_FALSE(set->IsModified());
}
