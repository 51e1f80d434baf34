// The Configuration List page in a sheet with the Device Selection and the
// Chip Parameters Setting pages, on the sample devices and the real engine,
// over a project folder of its own.

#include "devices/configuration_page.h"
#include "devices/container_file.h"
#include "devices/device_page.h"
#include "params/parameter_set.h"
#include "params/parameters_page.h"
#include "shell/app_state.h"
#include "shell/resize_sheet.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_tree.h"

#include <QAction>
#include "tests/gui/staged_engine_test.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// These indexes follow the order in which SetUp adds the pages: device selection, the
// configuration list, chip parameters, then a plain fourth page.
constexpr int kDevicesPage = 0;
constexpr int kProjectsPage = 1;
constexpr int kParametersPage = 2;

class ConfigurationPageTest : public StagedEngineTest {
protected:
    void SetUp() override {
        StagedEngineTest::SetUp();
        // If the base setup failed, the session and parameter set it provides cannot be relied on,
        // so the sheet is not built.
        if (HasFatalFailure())
            return;

        sheet = std::make_unique<CResizeSheet>(state.language, nullptr);
        parameters = new CParametersPage(state, sink, *session);
        devices = new CDevicePage(state, nullptr, parameters);
        page = new CConfigurationPage(state, sink, *parameters);
        for (CSheetPage* sheetPage : {static_cast<CSheetPage*>(devices), static_cast<CSheetPage*>(page),
                                      static_cast<CSheetPage*>(parameters), new CSheetPage})
            sheet->AddPage(sheetPage);
        // Labels come from the language table before the sheet is shown; a language test later
        // calls this again after switching.
        sheet->RelabelAll();
        sheet->resize(960, 600);
        sheet->show();
        // Starting on the device page means ShowList is a real tab change.
        sheet->SetActivePage(kDevicesPage);
        list = page->List();
    }

    void PickDevice(const QString& name) {
        auto* deviceList = devices->findChild<QTreeWidget*>("DeviceList");
        const QList<QTreeWidgetItem*> found = deviceList->findItems(name, Qt::MatchExactly);
        // Exactly one row must match; a missing or repeated device name stops the test.
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        QTest::mouseClick(deviceList->viewport(), Qt::LeftButton, {}, deviceList->visualItemRect(found[0]).center());
    }
    // The user's way to the list: a click on its tab.
    void ShowList() { sheet->Tabs()->setCurrentIndex(kProjectsPage); }

    // Maps a project name to its container file in the projects folder. For example,
    // TQ3307_Noname1 becomes <projects>/TQ3307_Noname1.efs.
    QString Project(const QString& name) const { return QDir(projects.path()).filePath(name + ".efs"); }
    // The plain text is first written to plain.ini in the tree, then encoded into the .efs. Each
    // call overwrites plain.ini.
    void WriteProject(const QString& name, const QByteArray& text) {
        const QString plain = tree.Write("plain.ini", text);
        ASSERT_EQ(EncodeContainerFile(plain, Project(name)), ContainerCode::Ok);
    }

    QStringList Rows() const {
        QStringList rows;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows << list->topLevelItem(i)->text(0);
        return rows;
    }
    QTreeWidgetItem* Row(const QString& name) const {
        const QList<QTreeWidgetItem*> found = list->findItems(name, Qt::MatchExactly);
        // Null when no row or more than one row has that exact text.
        return found.size() == 1 ? found[0] : nullptr;
    }
    // The column is found by its header text. The marker string is returned when no header
    // matches, so an expectation fails with a readable value.
    QString Cell(const QString& row, const QString& column) const {
        for (int c = 0; c < list->columnCount(); ++c)
            if (list->headerItem()->text(c) == column)
                return Row(row)->text(c);
        return "<no column>";
    }
    // The single click first makes the row current, then the double click opens it. Processing
    // events lets queued work that follows the double click finish.
    void DoubleClick(QTreeWidgetItem* item) {
        ASSERT_NE(item, nullptr);
        const QPoint at = list->visualItemRect(item).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    }
    // The tests show the <New Project> row always listed last.
    QTreeWidgetItem* NewProjectRow() const { return list->topLevelItem(list->topLevelItemCount() - 1); }

    void Choose(const QString& listName, const QString& text) {
        auto* combo = parameters->findChild<QComboBox*>(listName);
        ASSERT_NE(combo, nullptr);
        const int index = combo->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        combo->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt sends only for user choices, so it is
        // emitted by hand as the page's trigger.
        emit combo->activated(index);
    }
    // FSK enables the deviation at 0, which its check refuses: a valid one too.
    void ChooseFsk() {
        Choose("List_P0", "FSK");
        // Entry 2 gets 25.0, which LeaveEntry must accept before the set counts as valid.
        set->TypeText(2, "25.0");
        ASSERT_TRUE(set->LeaveEntry(2));
    }
    QString Shown(const QString& listName) const {
        auto* combo = parameters->findChild<QComboBox*>(listName);
        // This marker is returned when no list has that name.
        return combo ? combo->currentText() : "<no list>";
    }

    TempTree tree;
    std::unique_ptr<CResizeSheet> sheet;
    CDevicePage* devices = nullptr;
    CConfigurationPage* page = nullptr;
    CParametersPage* parameters = nullptr;
    QTreeWidget* list = nullptr;
};

}  // namespace

TEST_F(ConfigurationPageTest, TypicalRoadFromANewProjectToReopeningIt) {
    PickDevice("TQ3307");
    ShowList();
    ASSERT_EQ(sheet->ActiveIndex(), kProjectsPage);
    // With no project files yet, the list holds only the new-project row.
    EXPECT_EQ(Rows(), QStringList{"<New Project>"});
    EXPECT_EQ(list->headerItem()->text(1), "Modulation");

    DoubleClick(NewProjectRow());
    ASSERT_EQ(sheet->ActiveIndex(), kParametersPage);
    // The new project's path is set on opening, before anything is saved, and its name is built
    // from the device name.
    EXPECT_EQ(state.CurrentProjectPath, Project("TQ3307_Noname1"));
    EXPECT_EQ(Shown("List_P0"), "OOK");
    ChooseFsk();
    EXPECT_TRUE(set->HasUnsavedChanges());
    QTest::mouseClick(parameters->SaveButton(), Qt::LeftButton);
    // Saving clears the unsaved flag; the next new name moves on to Noname2 because Noname1 now
    // exists.
    EXPECT_FALSE(set->HasUnsavedChanges());

    ShowList();
    ASSERT_EQ(sheet->ActiveIndex(), kProjectsPage);
    EXPECT_EQ(Rows(), QStringList({"TQ3307_Noname1", "<New Project>"}));
    EXPECT_EQ(Cell("TQ3307_Noname1", "Modulation"), "FSK");
    EXPECT_EQ(Cell("TQ3307_Noname1", "Band"), "433.92 MHz");
    EXPECT_EQ(list->currentItem(), Row("TQ3307_Noname1"));  // the current project
    EXPECT_EQ(page->NewName1(), "TQ3307_Noname2");

    // An edit not saved: No reopens the project as it was stored.
    sheet->SetActivePage(kParametersPage);
    // A change left unsaved, so reopening must ask first.
    Choose("List_P0", "OOK");
    ShowList();
    DoubleClick(Row("TQ3307_Noname1"));
    // The question names the stored project. The sink's default answer reopens it with FSK and no
    // unsaved changes.
    ASSERT_EQ(sink.Texts(), std::vector<QString>{"S_Err52"});
    EXPECT_EQ(sink.Messages()[0].args, platform::TextArgs{Project("TQ3307_Noname1")});
    EXPECT_EQ(sheet->ActiveIndex(), kParametersPage);
    EXPECT_EQ(Shown("List_P0"), "FSK");
    EXPECT_FALSE(set->HasUnsavedChanges());
    EXPECT_EQ(page->SelectedName()->text(), "TQ3307_Noname1");
}

TEST_F(ConfigurationPageTest, YesSavesTheNewProjectAndTheNextOneTakesTheSecondName) {
    PickDevice("TQ3307");
    ShowList();
    DoubleClick(NewProjectRow());
    ChooseFsk();
    ShowList();
    ASSERT_EQ(page->NewName1(), "TQ3307_Noname1");
    // This time Yes: the pending FSK edit is saved to Noname1 before the new project opens as
    // Noname2.
    sink.Answer(MessageAnswer::Yes);
    DoubleClick(NewProjectRow());
    EXPECT_EQ(sink.Texts(), std::vector<QString>{"S_Err52"});
    EXPECT_TRUE(QFileInfo::exists(Project("TQ3307_Noname1")));
    EXPECT_EQ(state.CurrentProjectPath, Project("TQ3307_Noname2"));
    EXPECT_EQ(sheet->ActiveIndex(), kParametersPage);
    EXPECT_EQ(Shown("List_P0"), "OOK");  // a new project: every default
}

TEST_F(ConfigurationPageTest, AFailedSaveOpensNothing) {
    PickDevice("TQ3307");
    ShowList();
    DoubleClick(NewProjectRow());
    ChooseFsk();
    ShowList();
    // This path is in a folder that does not exist, so the save answered with Yes must fail.
    const QString unwritable = tree.Path("missing/folder/p.efs");
    state.CurrentProjectPath = unwritable;
    sink.Answer(MessageAnswer::Yes);
    DoubleClick(NewProjectRow());
    // S_Err54 follows the question. Nothing is opened, the path is unchanged, and the edit stays
    // unsaved.
    EXPECT_EQ(sink.Texts(), std::vector<QString>({"S_Err52", "S_Err54"}));
    EXPECT_EQ(state.CurrentProjectPath, unwritable);
    EXPECT_EQ(sheet->ActiveIndex(), kProjectsPage);
    EXPECT_TRUE(set->HasUnsavedChanges());
}

TEST_F(ConfigurationPageTest, AProjectWhoseCrcDoesNotMatchIsDiscarded) {
    // Version 1.1: an older project would be converted, its CRC computed anew.
    WriteProject("bad crc", "[version]\nv=1.1\n[IC]\nv=TQ3307\n[CRC]\nv=1\n");
    PickDevice("TQ3307");
    ShowList();
    // The stored CRC is listed as it is; it is only checked when the project is opened, which
    // gives S_Err81 and leaves the path empty.
    ASSERT_EQ(Cell("bad crc", "CRC"), "1");
    DoubleClick(Row("bad crc"));
    EXPECT_EQ(sink.Texts(), std::vector<QString>{"S_Err81"});
    EXPECT_EQ(sheet->ActiveIndex(), kProjectsPage);
    EXPECT_EQ(state.CurrentProjectPath, "");
}

TEST_F(ConfigurationPageTest, ListShowsTheDevicesProjectsAndSaysWhichCannotBeRead) {
    // The IC is stored in lower case, yet the file is listed for TQ3307, so device names match
    // regardless of case.
    WriteProject("tuned", "[IC]\nv=tq3307\n[Modulation]\nv=FSK\n[Band]\nv=868\nu=MHz\n[PllWord]\nv=42\n");
    WriteProject("TQ3307_Noname1", "[IC]\nv=TQ3307\n");
    // This file is named for TQ3307 but holds another device, so it is not listed; its name still
    // counts as taken.
    WriteProject("TQ3307_Noname2", "[IC]\nv=TQ8808\n");
    const QString broken = tree.Write("broken.efs", "broken");
    QFile::copy(broken, Project("broken"));
    PickDevice("TQ3307");
    // The current path differs from the file only in case, yet the tuned row becomes current.
    state.CurrentProjectPath = Project("TUNED");
    ShowList();

    // The file that cannot be decoded is reported once by its path and left out of the list.
    EXPECT_EQ(sink.Texts(), std::vector<QString>{"S_Err53"});
    EXPECT_EQ(sink.Messages()[0].args, platform::TextArgs{Project("broken")});
    EXPECT_EQ(Rows(), QStringList({"TQ3307_Noname1", "tuned", "<New Project>"}));
    // A value and its unit are joined by one blank; a value without a unit gets none.
    EXPECT_EQ(Cell("tuned", "Band"), "868 MHz");
    EXPECT_EQ(Cell("tuned", "PllWord"), "42");  // no unit, no trailing blank
    EXPECT_EQ(Cell("tuned", "Deviation"), "");  // not stored
    EXPECT_EQ(list->currentItem(), Row("tuned"));
    EXPECT_EQ(page->SelectedName()->text(), "tuned");
    // Noname1 and Noname2 both exist on disk, so the next two free names are Noname3 and Noname4.
    EXPECT_EQ(page->NewName1(), "TQ3307_Noname3");
    EXPECT_EQ(page->NewName2(), "TQ3307_Noname4");
    // Every column is at least as wide as its header asks, so no title is cut.
    for (int column = 0; column < list->columnCount(); ++column)
        EXPECT_GE(list->columnWidth(column), list->header()->sectionSizeHint(column)) << column;

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(NewProjectRow()).center());
    // Clicking the new-project row shows the first free name as the selection.
    EXPECT_EQ(page->SelectedName()->text(), "TQ3307_Noname3");

    state.language.SetLanguage("Simp");
    sheet->RelabelAll();
    // Relabelling after the switch changes the header, the new-project row and the group title to
    // the new language's texts.
    EXPECT_EQ(list->headerItem()->text(0), state.language.Lookup("S_P2_FileName"));
    EXPECT_EQ(NewProjectRow()->text(0), state.language.Lookup("S_P2_NewFile"));
    EXPECT_EQ(page->findChild<QGroupBox*>("SelectedFile")->title(), state.language.Lookup("S_P2_SelectFile"));
}

TEST_F(ConfigurationPageTest, DeleteRemovesTheSelectedProjectsWithTheirSideFiles) {
    // Each project gets an empty .rfp file beside it, which deletion must remove too.
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        WriteProject(name, "[IC]\nv=TQ3307\n");
        QFile side(QDir(projects.path()).filePath(QString(name) + ".rfp"));
        ASSERT_TRUE(side.open(QIODevice::WriteOnly));
    }
    PickDevice("TQ3307");
    ShowList();
    // The menu opens on a project's row only and offers Delete alone.
    auto menuAt = [&](QTreeWidgetItem* item) {
        QStringList shown;
        // The menu's exec blocks, so a zero-delay timer reads the open popup's entries and closes
        // it, letting the emit return. When no popup opens, the list stays empty.
        QTimer::singleShot(0, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions())
                    shown << action->text();
                menu->close();
            }
        });
        emit list->customContextMenuRequested(list->visualItemRect(item).center());
        QCoreApplication::processEvents();
        return shown;
    };
    // A project row offers Delete alone; the new-project row opens no menu.
    EXPECT_EQ(menuAt(Row("b")), QStringList{"Delete"});
    EXPECT_EQ(menuAt(NewProjectRow()), QStringList{});
    for (const char* name : {"a", "c", "e"})
        Row(name)->setSelected(true);
    // The new-project row is selected too; since it names no file, it is simply kept.
    NewProjectRow()->setSelected(true);  // names no file
    page->DeleteAction()->trigger();
    EXPECT_EQ(Rows(), QStringList({"b", "d", "<New Project>"}));
    // Both files of a, c and e are gone; b and d are untouched.
    EXPECT_EQ(QDir(projects.path()).entryList(QDir::Files, QDir::Name),
              QStringList({"b.efs", "b.rfp", "d.efs", "d.rfp"}));
}

TEST_F(ConfigurationPageTest, ListAndSelectedFileFollowThePageSize) {
    PickDevice("TQ3307");
    ShowList();
    page->resize(800, 500);
    const QRect group = page->findChild<QGroupBox*>("SelectedFile")->geometry();
    const QRect name = page->SelectedName()->geometry();
    // The group box ends 12 pixels above the page bottom and the name field 21 pixels above it.
    EXPECT_EQ(group.bottom() + 1, 500 - 12);
    EXPECT_EQ(name.bottom() + 1, 500 - 21);
    // The list ends 49 pixels plus the name field's height above the page bottom, so it shrinks as
    // the page does.
    EXPECT_EQ(list->geometry().bottom() + 1, 500 - name.height() - 49);
    // QRect::right() is left + width - 1, so right() + 1 is the exclusive edge. Each widget
    // therefore has equal left and right margins; with a left of 10, the edge is at 790.
    for (const QRect& r : {group, name, list->geometry()})
        EXPECT_EQ(r.right() + 1, 800 - r.left());
}
