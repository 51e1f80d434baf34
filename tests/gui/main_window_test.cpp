/*
 * Tests the main window built over four counting pages, a fake guard, a fake pane and a fake
 * writer, driving it through its tab sheet, help menu, posted events and close path. Each
 * MainWindowTest builds the pages and the dialog afresh in SetUp. MenuAction finds help-menu
 * entries by their translated text, so after a language switch it only finds entries the window
 * has relabelled. Menu check marks and enabled states are read only after aboutToShow is emitted
 * by hand, because the window sets them when that signal fires. Posted events are delivered at
 * once with sendPostedEvents, so their effects can be checked on the next line.
 */
#include "shell_fixture.h"

#include "shell/about_dlg.h"
#include "shell/app_icon.h"
#include "shell/custom_events.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // PrepareMainWindow fills the temporary tree and the state before the dialog is built over
        // the four pages, the guard, the pane and the writer.
        pages = PrepareMainWindow(tree, state);
        dlg = std::make_unique<CParamoraDlg>(
            state, sink, SheetPages{{pages[0], pages[1], pages[2], pages[3]}, &guard, &pane}, &writer);
    }

    QAction* MenuAction(const QString& key) {
        const QString text = state.language.Lookup(key);
        // Searches the help menu's own actions and one level of submenus. An action matches by its
        // text or, for a submenu, by the submenu's title.
        QList<QAction*> actions = dlg->Sheet().HelpMenu()->actions();
        for (QAction* action : dlg->Sheet().HelpMenu()->actions())
            if (action->menu())
                actions += action->menu()->actions();
        for (QAction* action : actions)
            if (action->text() == text || (action->menu() && action->menu()->title() == text))
                return action;
        // Null when no entry shows the key's text in the current language, which is how
        // ExpectLabelsIn catches a menu that was left unrelabelled.
        return nullptr;
    }

    void ChooseLanguage(const char* key) {
        QAction* action = MenuAction(QString::fromLatin1(key));
        ASSERT_NE(action, nullptr) << key;
        // Triggering the language entry takes the same path as a user's click.
        action->trigger();
    }

    // Checks the four tab texts, the help button and every help-menu entry against the current
    // language; the language argument only labels failures.
    void ExpectLabelsIn(const char* language) {
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(dlg->Sheet().Tabs()->tabText(i), state.language.Lookup(QStringLiteral("S_PageName%1").arg(i)));
        EXPECT_EQ(dlg->Sheet().HelpButton()->text(), state.language.Lookup("S_HelpMenu"));
        for (const char* key :
             {"S_HelpMenu0", "S_HelpMenu1", "S_HelpMenu2", "S_Lang_En", "S_Lang_Tran", "S_Lang_Simp", "S_USERGUIDE"})
            EXPECT_NE(MenuAction(QString::fromLatin1(key)), nullptr) << language << " " << key;
    }

    TempTree tree;
    AppState state;
    RecordingSink sink;
    FakeGuard guard;
    FakePane pane;
    FakeWriter writer;
    std::array<CountingPage*, 4> pages{};
    std::unique_ptr<CParamoraDlg> dlg;
};

}  // namespace

TEST_F(MainWindowTest, StartsOnTheDeviceSelectionPageWithEveryPageBuilt) {
    EXPECT_EQ(dlg->Sheet().ActiveIndex(), 0);
    EXPECT_EQ(dlg->Sheet().Tabs()->tabText(0), "Device Selection");
    for (CountingPage* page : pages)
        EXPECT_EQ(page->relabels, 1);
    EXPECT_EQ(dlg->windowTitle(), "Paramora");
}

TEST_F(MainWindowTest, LanguageSwitchRelabelsEverythingAndMovesTheMark) {
    ChooseLanguage("S_Lang_Simp");
    EXPECT_TRUE(state.language.IsSimplified());
    EXPECT_EQ(dlg->Sheet().Tabs()->tabText(0), state.language.Lookup("S_PageName0"));
    EXPECT_NE(dlg->Sheet().Tabs()->tabText(0), "Device Selection");
    ExpectLabelsIn("Simp");
    for (CountingPage* page : pages)
        EXPECT_EQ(page->relabels, 2);
    // The check marks on the language entries are set when the menu is about to show, so the
    // signal is emitted before they are read.
    emit dlg->Sheet().HelpMenu()->aboutToShow();
    EXPECT_TRUE(MenuAction("S_Lang_Simp")->isChecked());
    EXPECT_FALSE(MenuAction("S_Lang_En")->isChecked());

    ChooseLanguage("S_Lang_En");
    EXPECT_EQ(dlg->Sheet().Tabs()->tabText(0), "Device Selection");
    ExpectLabelsIn("En");
}

TEST_F(MainWindowTest, HelpMenuStates) {
    emit dlg->Sheet().HelpMenu()->aboutToShow();
    EXPECT_FALSE(MenuAction("S_HelpMenu1")->isEnabled());  // no writer attached
    EXPECT_FALSE(MenuAction("S_USERGUIDE")->isEnabled());
    EXPECT_TRUE(MenuAction("S_HelpMenu2")->isEnabled());
    writer.open = true;
    emit dlg->Sheet().HelpMenu()->aboutToShow();
    EXPECT_TRUE(MenuAction("S_HelpMenu1")->isEnabled());
    // The user-guide entry stays disabled whether or not a writer is open.
    EXPECT_FALSE(MenuAction("S_USERGUIDE")->isEnabled());
    // An unknown language shows as traditional.
    QAction* traditional = MenuAction("S_Lang_Tran");
    ASSERT_NE(traditional, nullptr);
    state.language.SetLanguage("Klingon");
    emit dlg->Sheet().HelpMenu()->aboutToShow();
    EXPECT_TRUE(traditional->isChecked());
}

TEST_F(MainWindowTest, TheWindowAndTheAboutBoxShowTheProgramsOwnIcon) {
    const QImage ours = ParamoraIcon().pixmap(32).toImage();
    ASSERT_FALSE(ours.isNull());
    // Compared as images at 32 pixels, since two separately made pixmaps are not the same object.
    EXPECT_EQ(dlg->windowIcon().pixmap(32).toImage(), ours);
    CAboutDlg about(std::nullopt, dlg.get());
    auto* icon = about.findChild<QLabel*>("AboutIcon");
    ASSERT_NE(icon, nullptr);
    const QPixmap shown = icon->pixmap();
    ASSERT_FALSE(shown.isNull());
    // The label's pixmap is compared with the icon drawn at the label's own size, which allows for
    // any size the About box chose.
    EXPECT_EQ(shown.toImage(), ParamoraIcon().pixmap(shown.size()).toImage());
}

// The About box and the page show the writer the monitor found: the window
// asks the writer nothing (this one has no version to give).
TEST_F(MainWindowTest, TheAboutBoxShowsTheFirmwareAsTheWriterReportedIt) {
    struct Row {
        const char* name;
        std::optional<ConnectedWriter> writer;
        QString version;
    };
    // Only the first row, with its firmware known, shows a version: 0x0ABC appears as the four
    // lower-case hex digits "0abc". The other two rows show nothing.
    const Row rows[] = {
        {"ready", ConnectedWriter{"Paramora Writer DL", 0x0ABC}, "0abc"},
        {"version not read", ConnectedWriter{"Paramora Writer DL", std::nullopt}, {}},
        {"gone", std::nullopt, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The fake writer carries the same firmware as the event, so it would agree if it were
        // asked.
        writer.firmware = row.writer ? row.writer->firmware : std::nullopt;
        QCoreApplication::postEvent(dlg.get(), new events::WriterConnectionEvent(row.writer));
        // Delivers the posted event now, so the pane reflects it on the next line.
        QCoreApplication::sendPostedEvents(dlg.get());
        ASSERT_EQ(pane.writer.has_value(), row.writer.has_value());
        if (row.writer) {
            EXPECT_EQ(pane.writer->name, row.writer->name);
            EXPECT_EQ(pane.writer->firmware, row.writer->firmware);
        }

        QString shown;
        bool captionShown = false;
        // ShowAbout runs the box modally and does not return until the box closes. A zero timer
        // therefore fires inside that loop, reads the version label and whether the caption is
        // visible, and accepts the box.
        QTimer::singleShot(0, [&] {
            auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(about, nullptr);
            shown = about->findChild<QLabel*>("FirmwareVersion")->text();
            for (const QLabel* label : about->findChildren<QLabel*>())
                captionShown |= label->text() == "FW Version:" && label->isVisible();
            about->accept();
        });
        dlg->ShowAbout();
        EXPECT_EQ(shown, row.version);
        EXPECT_EQ(captionShown, !row.version.isEmpty());
    }
}

// With no project name the title is the program name alone, even when modified. Otherwise it is
// "name - program", with a trailing "*" when modified.
TEST(MainTitleRule, NameTitleAndModifiedMark) {
    EXPECT_EQ(MainTitle("Paramora", "", true), "Paramora");
    EXPECT_EQ(MainTitle("Paramora", "TQ8808_Noname1", false), "TQ8808_Noname1 - Paramora");
    EXPECT_EQ(MainTitle("Paramora", "TQ8808_Noname1", true), "TQ8808_Noname1 - Paramora*");
}

TEST_F(MainWindowTest, PagesSetTheTitle) {
    // Any page can ask for a title, and the window applies the same rule to it.
    emit pages[2]->MainTitleRequested("remote", true);
    EXPECT_EQ(dlg->windowTitle(), "remote - Paramora*");
}

TEST_F(MainWindowTest, PageGeometryFollowsTheWindow) {
    EXPECT_EQ(dlg->minimumSize(), QSize(960, 600));
    dlg->resize(1200, 800);
    dlg->show();
    QCoreApplication::processEvents();
    // With the window at 1200 by 800, the page sits 10 pixels in from each side (10 + 1180 + 10 =
    // 1200), 30 from the top and 8 from the bottom (30 + 762 + 8 = 800).
    EXPECT_EQ(pages[0]->geometry(), QRect(10, 30, 1180, 762));
    // Shrinking below the minimum is clamped to 960 by 600.
    dlg->resize(100, 100);
    QCoreApplication::processEvents();
    EXPECT_GE(dlg->width(), 960);
    EXPECT_GE(dlg->height(), 600);
}

TEST_F(MainWindowTest, APageThatRefusesToBeLeftKeepsItsTab) {
    pages[0]->mayLeave = false;
    // With the first page refusing, the tab change is undone in the sheet and in the tab bar
    // alike.
    dlg->Sheet().Tabs()->setCurrentIndex(2);
    EXPECT_EQ(dlg->Sheet().ActiveIndex(), 0);
    EXPECT_EQ(dlg->Sheet().Tabs()->currentIndex(), 0);
    pages[0]->mayLeave = true;
    dlg->Sheet().Tabs()->setCurrentIndex(2);
    EXPECT_EQ(dlg->Sheet().ActiveIndex(), 2);
    EXPECT_TRUE(pages[2]->isVisibleTo(&dlg->Sheet()));
    EXPECT_FALSE(pages[0]->isVisibleTo(&dlg->Sheet()));
}

TEST_F(MainWindowTest, CloseCheck) {
    // The question about unsaved changes is the model's; whatever came of
    // it, the window closes once the entries are valid.
    struct Row {
        const char* name;
        bool valid;
        SaveFirst saveFirst;
        bool closes;
        std::vector<QString> messages;
        int asked;
    };
    const Row rows[] = {
        {"invalid entries keep the window", false, SaveFirst::Saved, false, {"S_Err59"}, 0},
        {"nothing to save", true, SaveFirst::NothingToSave, true, {}, 1},
        {"the user said No", true, SaveFirst::Declined, true, {}, 1},
        {"saved", true, SaveFirst::Saved, true, {}, 1},
        {"a failed save does not keep the window", true, SaveFirst::Failed, true, {}, 1},
    };
    for (const Row& row : rows) {
        // A fresh guard for each row, so its count of questions starts at zero.
        guard = FakeGuard{};
        guard.valid = row.valid;
        guard.saveFirst = row.saveFirst;
        sink.Clear();
        dlg->show();
        // Rejecting the dialog runs the close check. Invalid entries give S_Err59 without the
        // guard being asked.
        dlg->reject();
        EXPECT_EQ(dlg->isVisible(), !row.closes) << row.name;
        EXPECT_EQ(sink.Texts(), row.messages) << row.name;
        EXPECT_EQ(guard.asked, row.asked) << row.name;
    }
}

TEST_F(MainWindowTest, EventsFromWorkersAndPages) {
    QCoreApplication::postEvent(dlg.get(), new events::AppendWriterMessageEvent("Writer connected"));
    QCoreApplication::postEvent(dlg.get(), new events::WriterConnectionEvent(ConnectedWriter{"Writer", 0x0100}));
    QCoreApplication::postEvent(dlg.get(), new events::TextNoticeEvent(events::FirmwareNotice, false, "S_Err27"));
    QCoreApplication::sendPostedEvents(dlg.get());
    EXPECT_EQ(pane.messages, QStringList{"Writer connected"});
    EXPECT_TRUE(pane.connected);
    ASSERT_EQ(sink.Messages().size(), 1u);
    EXPECT_EQ(sink.Messages()[0].captionKey, kQuestionCaption);
    // While the firmware notice is shown, the writer is paused and then resumed, as the fake
    // records.
    EXPECT_EQ(writer.events, QStringList({"pause", "resume"}));

    QCoreApplication::postEvent(dlg.get(), new events::ResizeRequestEvent(1500, 900));
    QCoreApplication::sendPostedEvents(dlg.get());
    EXPECT_EQ(dlg->width(), 1500);
    // The requested size is for the page area; the window adds the tab bar's height on top.
    EXPECT_EQ(dlg->height(), 900 + dlg->Sheet().Tabs()->height());
}
