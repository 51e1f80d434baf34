/*
 * Drives CDevicePage as a shown widget over a program tree holding the shipped settings, the
 * sample devices and one device without a class. Widgets are found by object name and clicked
 * through QTest. Results are read from AppState, from a CountingListener that records
 * OnDeviceChange calls, and from the CDriverCatalogue that the page fills when it lists. The tests
 * cover the first list and the filter buttons, row clicks and the project path, leaving and
 * entering the page, a setup with no columns, and column widths and geometry after language
 * switches, font changes and resizes.
 */
#include "devices/device_page.h"
#include "devices/device_change_listener.h"
#include "devices/driver_catalogue.h"
#include "shell/app_state.h"
#include "tests/devices/catalogue_tree.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

class CountingListener : public DeviceChangeListener {
public:
    // Counts notifications only; the OnKillActive tests read calls.
    void OnDeviceChange() override { ++calls; }
    int calls = 0;
};

class DevicePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallShippedSettings(tree);
        InstallSampleCatalogue(tree);
        // A file without a class: listed at first, under no filter.
        tree.Write("Body/TQ1000.rfg", "[Device_Description]\nS_P1_Col_Name=TQ1000\nS_P1_Col_Type=Evaluation\n");
    }
    void MakePage() {
        // The folders and language must be in place before the page is built, since it lists
        // devices and labels itself from them.
        state.folders = tree.TreeFolders();
        state.language.LoadLanguage(state.folders);
        page = std::make_unique<CDevicePage>(state, &catalogue, &listener);
        // Showing the page at a fixed size gives the widgets a real geometry, which the click
        // positions and width checks depend on.
        page->resize(940, 562);
        page->show();
        list = page->findChild<QTreeWidget*>("DeviceList");
        ASSERT_NE(list, nullptr);
    }
    QStringList Rows() const {
        QStringList names;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            names << list->topLevelItem(i)->text(0);
        return names;
    }
    void ClickFilter(const char* name) {
        auto* button = page->findChild<QToolButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void ClickRow(const QString& name) {
        // findItems matches exactly in column 0. Asserting a single hit keeps a click from landing
        // on the wrong row if names repeat.
        const QList<QTreeWidgetItem*> found = list->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        // Clicks the middle of the row's visible rectangle, in viewport coordinates, as a user
        // would.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
    }
    QString SelectedName() const { return page->findChild<QLineEdit*>("SelectedDeviceName")->text(); }

    TempTree tree;
    AppState state;
    CDriverCatalogue catalogue;
    CountingListener listener;
    std::unique_ptr<CDevicePage> page;
    QTreeWidget* list = nullptr;
};

}  // namespace

TEST_F(DevicePageTest, FirstListShowsEveryDeviceAndFiltersFollowTheClassBits) {
    MakePage();
    EXPECT_EQ(Rows(), QStringList({"TQ1000", "TQ2105", "TQ3307", "TQ4620", "TQ5733", "TQ8808", "TQ9150"}));
    EXPECT_TRUE(page->findChild<QToolButton*>("FilterAll")->isChecked());
    // All seven files, including the one without a class, are in the catalogue.
    EXPECT_EQ(catalogue.Drivers().size(), 7u);
    // Row 2 is TQ3307, and column 3 follows the fourth column key, S_P1_Col_Mod.
    EXPECT_EQ(list->topLevelItem(2)->text(3), "OOK/FSK");

    struct Row {
        const char* button;
        QStringList rows;
    };
    const Row rows[] = {
        // "All" is already chosen, and a click filters all the same: the class 0
        // device is gone for good once any filter ran.
        {"FilterAll", {"TQ2105", "TQ3307", "TQ4620", "TQ5733", "TQ8808", "TQ9150"}},
        {"FilterTransmitters", {"TQ2105", "TQ3307", "TQ5733"}},
        {"FilterReceivers", {"TQ4620", "TQ5733"}},
        {"FilterTransceivers", {"TQ8808", "TQ9150"}},
    };
    // Each filter applies to the full set of devices, not to the rows the previous filter left.
    // Receivers brings TQ4620 back after Transmitters left it out.
    for (const Row& row : rows) {
        ClickFilter(row.button);
        EXPECT_EQ(Rows(), row.rows) << row.button;
        EXPECT_TRUE(page->findChild<QToolButton*>(row.button)->isChecked()) << row.button;
    }
}

TEST_F(DevicePageTest, VersionOnePointZeroOfTQ8808IsNotListedButKeepsItsDriver) {
    InstallHiddenTQ8808(tree);
    MakePage();
    EXPECT_FALSE(Rows().contains("TQ8808"));
    ClickFilter("FilterTransceivers");
    EXPECT_EQ(Rows(), QStringList({"TQ9150"}));
    // The hidden file still supplies a driver, with the same block size of 15 as in the list
    // tests.
    EXPECT_EQ(catalogue.GetDriverBlockSize("TQ8808"), 15);
}

TEST_F(DevicePageTest, RowClickSetsTheDeviceAndForgetsTheProjectOfAnother) {
    MakePage();
    // A project path is set before the click, so the test can see whether the click clears it.
    state.CurrentProjectPath = "/projects/TQ3307_Noname1.efs";
    ClickRow("TQ3307");
    EXPECT_EQ(state.CurrentDevice, "TQ3307");
    EXPECT_EQ(SelectedName(), "TQ3307");
    EXPECT_TRUE(state.CurrentProjectPath.isEmpty());

    state.CurrentProjectPath = "/projects/TQ3307_Noname2.efs";
    state.CurrentDevice = "tq3307";  // the same device, in other case
    // The name differs only in case, so the page treats it as the same device. CurrentDevice keeps
    // its spelling, and the project stays.
    ClickRow("TQ3307");
    EXPECT_EQ(state.CurrentDevice, "tq3307");
    EXPECT_EQ(state.CurrentProjectPath, "/projects/TQ3307_Noname2.efs");

    // Choosing another device clears the project again.
    ClickRow("TQ9150");
    EXPECT_EQ(state.CurrentDevice, "TQ9150");
    EXPECT_EQ(SelectedName(), "TQ9150");
    EXPECT_TRUE(state.CurrentProjectPath.isEmpty());

    // Empty space below the rows changes nothing.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, list->viewport()->height() - 3));
    EXPECT_EQ(state.CurrentDevice, "TQ9150");
}

TEST_F(DevicePageTest, LeavingWithADeviceTellsTheParametersPage) {
    MakePage();
    // With no device chosen, leaving succeeds but tells no one.
    EXPECT_TRUE(page->OnKillActive());
    EXPECT_EQ(listener.calls, 0);
    ClickRow("TQ4620");
    EXPECT_TRUE(page->OnKillActive());
    EXPECT_EQ(listener.calls, 1);

    // A page built without a listener can still be left.
    CDevicePage alone(state, &catalogue, nullptr);
    EXPECT_TRUE(alone.OnKillActive());
}

TEST_F(DevicePageTest, ActivationSetsTheTitleAndShowsTheCurrentDevice) {
    MakePage();
    // The spy records MainTitleRequested. Its first argument is the title text and its second a
    // flag, expected false here.
    QSignalSpy title(page.get(), &CSheetPage::MainTitleRequested);
    state.CurrentDevice = "TQ5733";  // chosen elsewhere, e.g. from a program file
    // Activation reads CurrentDevice at that moment, so a device chosen elsewhere appears in the
    // edit box.
    page->OnSetActive();
    ASSERT_EQ(title.count(), 1);
    EXPECT_EQ(title.at(0).at(0).toString(), "Device Selection");
    EXPECT_FALSE(title.at(0).at(1).toBool());
    EXPECT_EQ(SelectedName(), "TQ5733");
}

TEST_F(DevicePageTest, WithoutColumnsTheListAndCatalogueStayEmpty) {
    tree.Write("bin/rfcon.ini", "[Language]\nv=En\n");
    MakePage();
    // Without column keys the list gets no columns at all, not only no rows.
    EXPECT_EQ(list->columnCount(), 0);
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_TRUE(catalogue.Drivers().empty());
}

TEST_F(DevicePageTest, ColumnsFitTheirTextsAndNeverShrinkOnALanguageSwitch) {
    // A two-language file made for this test, with a long English type header and a long Tran name
    // header. The Tran filter and group titles are written as UTF-8 bytes.
    tree.Write("bin/rf.lang",
               "[En]\nS_P1_Col_Name=Device\nS_P1_Col_Type=A very long header for the type column\n"
               "S_P1_Filter0=All\nS_P1_SD=Selected Device\n"
               "[Tran]\nS_P1_Col_Name=The name column gets a much longer header\nS_P1_Col_Type=T\n"
               "S_P1_Filter0=\xE5\x85\xA8\xE9\x83\xA8\nS_P1_SD=\xE5\xB7\xB2\xE9\x81\xB8\xE5\x85\x83\xE4\xBB\xB6\n");
    MakePage();
    // Every header and every cell shows in full, with room to spare.
    auto expectEverythingFits = [&](const char* when) {
        for (int column = 0; column < list->columnCount(); ++column) {
            const int width = list->columnWidth(column);
            // Strictly less than: every header and cell must be narrower than its column, not just
            // as wide.
            EXPECT_LT(list->header()->sectionSizeHint(column), width) << when << " header " << column;
            for (int row = 0; row < list->topLevelItemCount(); ++row)
                EXPECT_LT(list->sizeHintForIndex(list->model()->index(row, column)).width(), width)
                    << when << " row " << row << " column " << column;
        }
    };
    expectEverythingFits("English");
    const int nameWidth = list->columnWidth(0);
    const int typeWidth = list->columnWidth(1);

    // Relabel applies the new language's texts. Widths computed for the earlier texts act as a
    // minimum.
    state.language.SetLanguage("Tran");
    page->Relabel();
    EXPECT_EQ(list->headerItem()->text(0), "The name column gets a much longer header");
    EXPECT_GT(list->columnWidth(0), nameWidth);
    EXPECT_EQ(list->columnWidth(1), typeWidth);  // "T" is shorter: no shrinking
    expectEverythingFits("Chinese");
    EXPECT_EQ(page->findChild<QToolButton*>("FilterAll")->text(), QStringLiteral("全部"));
    EXPECT_EQ(page->findChild<QGroupBox*>("SelectedDevice")->title(), QStringLiteral("已選元件"));

    const int wide = list->columnWidth(0);
    state.language.SetLanguage("En");
    page->Relabel();
    // Going back to the shorter English header keeps the width reached under Tran.
    EXPECT_EQ(list->columnWidth(0), wide);
}

TEST_F(DevicePageTest, ALargerFontMovesControlsAndWidensColumns) {
    MakePage();
    auto* transmitters = page->findChild<QToolButton*>("FilterTransmitters");
    const QRect before = transmitters->geometry();
    const int descriptionWidth = list->columnWidth(4);
    QFont larger = page->font();
    // Four pixels more than the font's current size in pixels, whatever unit it was set in.
    larger.setPixelSize(QFontInfo(larger).pixelSize() + 4);
    page->setFont(larger);  // as the main window's font reaches the page
    // The button moves right and grows, so the layout follows the font.
    EXPECT_GT(transmitters->geometry().left(), before.left());
    EXPECT_GT(transmitters->width(), before.width());
    EXPECT_GT(list->columnWidth(4), descriptionWidth);
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        EXPECT_LT(list->sizeHintForIndex(list->model()->index(row, 4)).width(), list->columnWidth(4)) << row;
    // Still stretched to the page.
    EXPECT_EQ(list->geometry().right() + 1, page->width() - list->geometry().left());
}

TEST_F(DevicePageTest, ResizeStretchesListAndSelectedDeviceToThePage) {
    MakePage();
    page->resize(800, 500);
    // Lets the resize event run, so the page can lay itself out before any geometry is read.
    QApplication::processEvents();
    auto* box = page->findChild<QGroupBox*>("SelectedDevice");
    auto* edit = page->findChild<QLineEdit*>("SelectedDeviceName");
    const QRect boxRect = box->geometry();
    const QRect editRect = edit->geometry();
    const QRect listRect = list->geometry();
    // On an 800 by 500 page, the group box ends 12 pixels above the bottom and the edit 21 pixels.
    // The list ends the edit's height plus 49 pixels above it.
    EXPECT_EQ(boxRect.bottom() + 1, 500 - 12);
    // For all three widgets, the right margin mirrors the left one.
    EXPECT_EQ(boxRect.right() + 1, 800 - boxRect.left());
    EXPECT_EQ(editRect.bottom() + 1, 500 - 21);
    EXPECT_EQ(editRect.right() + 1, 800 - editRect.left());
    EXPECT_EQ(listRect.bottom() + 1, 500 - editRect.height() - 49);
    EXPECT_EQ(listRect.right() + 1, 800 - listRect.left());
    // Left edges, heights and the list's top stay where the page put them.
    page->resize(1000, 700);
    QApplication::processEvents();
    EXPECT_EQ(box->geometry().left(), boxRect.left());
    EXPECT_EQ(box->height(), boxRect.height());
    EXPECT_EQ(edit->height(), editRect.height());
    EXPECT_EQ(list->geometry().top(), listRect.top());
    // Only the bottom follows the new height: 700 minus the edit's height minus 49.
    EXPECT_EQ(list->geometry().bottom() + 1, 700 - editRect.height() - 49);
}
