// The Chip Parameters Setting page driven through its real widgets, on the
// sample devices and the real engine.

#include "params/parameters_page.h"
#include "params/parameter_set.h"
#include "params/ps_ctrl.h"
#include "shell/app_state.h"
#include "shell/page_layout.h"
#include "shell/paramora_dlg.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_tree.h"

#include "tests/gui/staged_engine_test.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Shows a real parameters page at 940 by 560 on the staged engine and makes it the active window,
// so that focus and mouse clicks reach its widgets as they would for a user.
class ParametersPageTest : public StagedEngineTest {
protected:
    void SetUp() override {
        StagedEngineTest::SetUp();
        // A fatal failure in the base setup leaves no session to build the page on.
        if (HasFatalFailure())
            return;
        page = std::make_unique<CParametersPage>(state, sink, *session);
        page->resize(940, 560);
        page->show();
        QApplication::setActiveWindow(page.get());
    }

    // Picks the device and opens a project that does not exist yet, as the
    // new-project row does.
    void OpenNewProject(const QString& device) {
        state.CurrentDevice = device;
        // The page learns the device before the project opens; OnSetActive then fills its controls
        // from the opened project.
        page->OnDeviceChange();
        state.CurrentProjectPath = QDir(projects.path()).filePath(device + "_Noname1.efs");
        set->OpenProject(true, false);
        page->OnSetActive();
        QCoreApplication::processEvents();
    }

    template <class Widget>
    Widget* Find(const QString& name) {
        auto* widget = page->findChild<Widget*>(name);
        // A missing widget fails the test but still returns null to the caller.
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }

    // What a user's pick in the drop-down does.
    void Choose(const QString& list, const QString& text) {
        QComboBox* combo = Find<QComboBox>(list);
        const int index = combo->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        combo->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, which Qt reserves for user picks. The
        // signal is emitted by hand so the page reacts as it would to a user's choice.
        emit combo->activated(index);
    }

    void Type(const QString& entryName, const QString& text) {
        QLineEdit* entry = Find<QLineEdit>(entryName);
        entry->setFocus();
        // Selecting everything first makes the typed text replace the entry's old content.
        entry->selectAll();
        QTest::keyClicks(entry, text);
        // A click on the page's free area leaves the entry.
        QTest::mouseClick(page.get(), Qt::LeftButton, {}, QPoint(page->width() / 2, page->height() - 3));
        QCoreApplication::processEvents();
    }

    quint8 ImageByte(int address) {
        // The image is rebuilt on each call, so it reflects every entry made so far.
        set->BuildProgramImage();
        return quint8(state.ProgramImage.at(address));
    }

    std::unique_ptr<CParametersPage> page;
};

}  // namespace

TEST_F(ParametersPageTest, AnEntryDisabledByALinkIsEmptyAndLeftOutOfTheImage) {
    OpenNewProject("TQ3307");
    QLineEdit* deviation = Find<QLineEdit>("Entry_P2");
    EXPECT_FALSE(deviation->isEnabled());  // OOK is the default and disables it
    EXPECT_EQ(deviation->text(), "");
    // The deviation's byte, at address 1, is zero while its entry is disabled.
    EXPECT_EQ(ImageByte(1), 0);

    Choose("List_P0", "FSK");
    EXPECT_TRUE(deviation->isEnabled());
    Type("Entry_P2", "25.0");
    EXPECT_EQ(ImageByte(1), 50);  // Round(25 / 0.5)

    Choose("List_P0", "OOK");
    EXPECT_FALSE(deviation->isEnabled());
    // Disabling the entry again clears its text and drops its value from the image.
    EXPECT_EQ(deviation->text(), "");
    EXPECT_EQ(ImageByte(1), 0);
    EXPECT_TRUE(sink.Messages().empty());
}

TEST_F(ParametersPageTest, AnInvalidEntryShowsItsReasonAndBlocksLeavingUntilALinkDisablesIt) {
    OpenNewProject("TQ3307");
    Choose("List_P0", "FSK");
    Type("Entry_P2", "60.0");
    QLabel* error = Find<QLabel>("Error_P2");
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), state.language.Lookup("S_Chk_Range"));
    EXPECT_TRUE(sink.Messages().empty());  // inline, never a box

    // While the entry holds an out-of-range value, the page refuses to be left and refuses to
    // save.
    EXPECT_FALSE(page->OnKillActive());
    EXPECT_FALSE(page->AllEntriesValid());
    page->SaveButton()->click();
    // The sink records two message keys, in this order.
    EXPECT_EQ(sink.Texts(), std::vector<QString>({"S_Err24", "S_Err20"}));

    Choose("List_P0", "OOK");
    QCoreApplication::processEvents();
    // Once a link disables the entry, its error label hides and the page may be left.
    EXPECT_FALSE(error->isVisible());
    EXPECT_TRUE(page->OnKillActive());
}

TEST_F(ParametersPageTest, FskEnablesTheDeviationAtAnInvalidZeroThatSaveRefuses) {
    OpenNewProject("TQ3307");
    Choose("List_P0", "FSK");
    // Switching to FSK enables the entry at 0, which is out of range, so the error shows at once.
    EXPECT_EQ(Find<QLineEdit>("Entry_P2")->text(), "0");
    QLabel* error = Find<QLabel>("Error_P2");
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), state.language.Lookup("S_Chk_Range"));
    page->SaveButton()->click();
    EXPECT_EQ(sink.Texts(), std::vector<QString>{"S_Err20"});
    // The refused save wrote no project file.
    EXPECT_FALSE(QFileInfo::exists(set->ProjectPath()));
    EXPECT_FALSE(page->OnKillActive());

    Type("Entry_P2", "25.0");
    EXPECT_FALSE(error->isVisible());
    page->SaveButton()->click();
    EXPECT_TRUE(QFileInfo::exists(set->ProjectPath()));
    EXPECT_TRUE(page->OnKillActive());
    // The earlier S_Err20 is still in the sink; the successful save adds S_Err24.
    EXPECT_EQ(sink.Texts(), std::vector<QString>({"S_Err20", "S_Err24"}));
}

TEST_F(ParametersPageTest, WithoutAProjectNothingTypedCanHoldTheUser) {
    // Before a project opens the lists have no entries: a check that reads
    // one would fail whatever is typed.
    state.CurrentDevice = "TQ5733";
    page->OnDeviceChange();
    page->OnSetActive();
    QCoreApplication::processEvents();
    Type("Entry_P12", "5");  // "Channel spacing": its check reads the data rate list
    // Typing into the entry must not make it invalid while no project is open.
    EXPECT_TRUE(page->AllEntriesValid());
    EXPECT_TRUE(page->OnKillActive());
    EXPECT_TRUE(sink.Messages().empty());
}

TEST_F(ParametersPageTest, AnErrorTextMovesTheRowsBelowItDown) {
    OpenNewProject("TQ3307");
    Choose("List_P0", "FSK");
    Type("Entry_P2", "25.0");
    QLabel* below = nullptr;
    const int entryY = Find<QLabel>("Label_P2")->y();
    // Finds the label nearest below the deviation's row, that is, the smallest y greater than the
    // entry label's.
    for (auto* label : page->findChildren<QLabel*>())
        if (label->objectName().startsWith("Label_P") && label->y() > entryY && (!below || label->y() < below->y()))
            below = label;
    ASSERT_NE(below, nullptr);
    const int before = below->y();
    Type("Entry_P2", "60.0");
    QCoreApplication::processEvents();
    EXPECT_GT(below->y(), before);
    // The row below moves down and clears the bottom edge of the error text.
    EXPECT_GE(below->y(), Find<QLabel>("Error_P2")->geometry().bottom());
}

TEST_F(ParametersPageTest, AChangeFeedingAnotherListRebuildsItAtItsDefault) {
    OpenNewProject("TQ8808");
    QComboBox* bandwidth = Find<QComboBox>("List_P9");
    // TQ8808's bandwidth list starts at 200.
    EXPECT_EQ(bandwidth->currentText(), "200");
    Choose("List_P6", "1.2");
    QStringList entries;
    for (int i = 0; i < bandwidth->count(); ++i)
        entries << bandwidth->itemText(i);
    EXPECT_EQ(entries, QStringList({"50", "100", "200"}));
    // Picking 1.2 in list P6 rebuilds the bandwidth list with three entries and moves its
    // selection to 100.
    EXPECT_EQ(bandwidth->currentText(), "100");
}

// The grid's pitches are the page font's dialog-unit measure of 25, 60, 130
// and 20 design pixels; a control starts a new row only when it would pass
// the group's right edge.
TEST_F(ParametersPageTest, ControlsFlowInRowsInsideTheGroup) {
    OpenNewProject("TQ3307");
    const DialogUnits units(page->fontMetrics());
    const QPoint origin(units.DesignX(25), units.DesignY(60));
    // One column's pitch is a control 130 design pixels wide plus a 20-pixel gap, both in the page
    // font's dialog units.
    const int step = units.DesignX(130) + units.DesignX(20);
    const auto& views = page->Views();
    ASSERT_GE(views.size(), 3u);
    // A wrapped row starts below the taller of the first two controls, plus a gap of 20 design
    // pixels.
    const int rowHeight = std::max(views[0]->GetHeight(), views[1]->GetHeight());
    const int thirdRight = origin.x() + 2 * step + views[2]->GetWidth();
    struct Row {
        const char* name;
        int groupRight;
        QPoint third;
    };
    // The group's width is set so that its edge meets the third control's right end in the first
    // row and falls one pixel short of it in the second. The shortfall forces the third control
    // onto a new row at the left origin.
    const Row rows[] = {
        {"the third ends on the edge", thirdRight, origin + QPoint(2 * step, 0)},
        {"one pixel more starts a row", thirdRight - 1, QPoint(origin.x(), origin.y() + rowHeight + units.DesignY(20))},
    };
    for (const Row& row : rows) {
        page->Group()->setGeometry(10, 26, row.groupRight - 10, 400);
        // The controls are laid out again for the new group width.
        page->LayoutControls();
        EXPECT_EQ(Find<QLabel>("Label_P0")->pos(), origin) << row.name;
        EXPECT_EQ(Find<QLabel>("Label_P1")->pos(), origin + QPoint(step, 0)) << row.name;
        EXPECT_EQ(Find<QLabel>("Label_P2")->pos(), row.third) << row.name;
    }
}

// The pitches were drawn for a smaller font than the main window's; at its
// font the long names of this device were cut.
TEST_F(ParametersPageTest, SettingNamesShowWholeAtTheMainWindowsFont) {
    // The fixture's page is dropped. This one is shown inside the main window so that it takes the
    // window's font.
    page.reset();
    auto* shown = new CParametersPage(state, sink, *session);
    CParamoraDlg window(state, sink, {{new CSheetPage, new CSheetPage, shown, new CSheetPage}, shown, nullptr},
                        nullptr);
    window.show();
    // Confirms that the main window's font is larger than the application's, which is the case
    // this test covers.
    ASSERT_GT(QFontInfo(shown->font()).pixelSize(), QFontInfo(QApplication::font()).pixelSize());
    state.CurrentDevice = "TQ8808";
    shown->OnDeviceChange();
    window.Sheet().SetActivePage(2);
    for (const char* language : {"En", "Simp"}) {
        state.language.SetLanguage(language);
        window.Sheet().RelabelAll();
        QCoreApplication::processEvents();
        // TQ8808 has at least 30 settings, enough to fill several rows.
        ASSERT_GE(shown->Views().size(), 30u);
        std::vector<QLabel*> labels;
        for (const auto& view : shown->Views()) {
            const QString name = view->Control().GetSettingName();
            auto* label = shown->findChild<QLabel*>(QStringLiteral("Label_P%1").arg(view->Control().GetIndex()));
            ASSERT_NE(label, nullptr) << name.toStdString();
            EXPECT_EQ(label->text(), name) << language;
            // The whole name must fit in its label at the label's own font.
            EXPECT_LE(label->fontMetrics().horizontalAdvance(name), label->width())
                << language << " " << name.toStdString();
            labels.push_back(label);
        }
        // Nor may a whole name reach into the next column.
        for (std::size_t i = 1; i < labels.size(); ++i)
            if (labels[i]->y() == labels[i - 1]->y())
                EXPECT_LT(labels[i - 1]->geometry().right(), labels[i]->x()) << labels[i - 1]->text().toStdString();
    }
}

TEST_F(ParametersPageTest, TheTitleShowsTheProjectAndAnEdit) {
    QSignalSpy titles(page.get(), &CSheetPage::MainTitleRequested);
    OpenNewProject("TQ3307");
    ASSERT_FALSE(titles.isEmpty());
    // The title is the page name followed by the project's base name in brackets, not yet marked
    // as modified.
    EXPECT_EQ(titles.last().at(0).toString(), "Chip Parameters Setting(TQ3307_Noname1)");
    EXPECT_FALSE(titles.last().at(1).toBool());
    Choose("List_P5", "4");
    // Any change to a list marks the project as modified, both in the title and in the model.
    EXPECT_TRUE(titles.last().at(1).toBool());
    EXPECT_TRUE(set->HasUnsavedChanges());
}

TEST_F(ParametersPageTest, ButtonsFollowTheProjectAndTheLock) {
    // Without a project, saving is unavailable.
    EXPECT_FALSE(page->SaveButton()->isEnabled());
    EXPECT_FALSE(page->SaveAsButton()->isEnabled());
    OpenNewProject("TQ3307");
    EXPECT_TRUE(page->SaveButton()->isEnabled());
    EXPECT_TRUE(page->SaveAsButton()->isEnabled());
    EXPECT_TRUE(page->PrintButton()->isEnabled());
    EXPECT_TRUE(page->ExportButton()->isEnabled());
}

TEST_F(ParametersPageTest, SaveAsAndExportWriteWhereTheUserChose) {
    OpenNewProject("TQ3307");
    std::vector<SaveFileRequest> asked;
    QString answer;  // empty: the user cancels
    page->SetSaveFileChooser([&](QWidget*, const SaveFileRequest& request) {
        asked.push_back(request);
        return answer;
    });
    Choose("List_P0", "FSK");
    Type("Entry_P2", "25.0");
    page->SaveAsButton()->click();
    ASSERT_EQ(asked.size(), 1u);
    // The save-as request suggests the project suffix and offers the efs filter.
    EXPECT_EQ(asked[0].defaultSuffix, "efs");
    EXPECT_TRUE(asked[0].filter.contains("*.efs"));
    // Cancelling leaves the changes unsaved.
    EXPECT_TRUE(set->HasUnsavedChanges());

    answer = QDir(projects.path()).filePath("copy.efs");
    page->SaveAsButton()->click();
    EXPECT_TRUE(QFileInfo::exists(answer));
    // Saving a copy clears the unsaved mark, while the page's project path stays the same.
    EXPECT_FALSE(set->HasUnsavedChanges());
    EXPECT_EQ(set->ProjectPath(), QDir(projects.path()).filePath("TQ3307_Noname1.efs"));  // the page keeps its own

    answer = QDir(projects.path()).filePath("table.asm");
    page->ExportButton()->click();
    EXPECT_EQ(asked.back().defaultSuffix, "asm");
    QFile table(answer);
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = table.readAll().split('\n');
    ASSERT_EQ(lines.size(), 1 + 32 + 1);  // label, one line per byte, nothing after the last line end
    EXPECT_EQ(lines[0], "TQ3307_ParamTab:\r");
    // Each byte line is a tab, DW, the byte as three lower-case hex digits, then h and CRLF; the
    // byte 0x32 gives a line reading DW 032h.
    EXPECT_EQ(lines[1], QStringLiteral("\tDW %1h\r").arg(ImageByte(0), 3, 16, QLatin1Char('0')).toLatin1());
    EXPECT_TRUE(sink.Messages().empty());

    const std::size_t questions = asked.size();
    Type("Entry_P2", "60.0");
    // With an invalid entry, export and save-as each refuse with a message before asking for a
    // file, so no new request is recorded.
    page->ExportButton()->click();
    page->SaveAsButton()->click();
    EXPECT_EQ(sink.Texts(), std::vector<QString>({"S_Err61", "S_Err20"}));
    EXPECT_EQ(asked.size(), questions);
}

TEST_F(ParametersPageTest, PrintAsksToSaveUnsavedChangesFirst) {
    OpenNewProject("TQ3307");
    Choose("List_P0", "FSK");
    Type("Entry_P2", "25.0");
    page->PrintButton()->click();
    // Printing with unsaved changes asks a question instead of opening the preview.
    EXPECT_EQ(sink.Texts(), std::vector<QString>({"S_Err55"}));
    EXPECT_EQ(sink.Messages()[0].captionKey, kQuestionCaption);
    EXPECT_TRUE(page->isVisible());

    // Saved, the preview stands in for the page's window until it closes.
    page->SaveButton()->click();
    page->PrintButton()->click();
    // Once the project is saved, printing opens the preview and hides the page's window.
    EXPECT_FALSE(page->isVisible());
    QWidget* preview = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->inherits("CPrintFrame") && window->isVisible())
            preview = window;
    ASSERT_NE(preview, nullptr);
    preview->close();
    EXPECT_TRUE(page->isVisible());
    // No second question is asked, since the project was saved before printing.
    EXPECT_EQ(sink.Texts(), std::vector<QString>({"S_Err55"}));
}
