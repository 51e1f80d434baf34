/*
 * Each test runs CParamoraApp::InitInstance with a Startup whose callbacks only record that they
 * were called and return a preset result, so the order of startup steps and where a failure stops
 * them can be checked. Each MainWindowReady rejects the main window from a zero-delay timer, so
 * the window's loop ends as soon as it starts. Other tests build a settings file in a temporary
 * tree and read it back after the application object is destroyed. This shows that the language is
 * written only at that point, and that a failure to write it is reported.
 */
#include "shell_fixture.h"

#include "platform/profile.h"
#include "shell/paramora_app.h"

#include <QDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct Calls {
    // Set by the matching callback, so a test can see which steps InitInstance reached.
    bool engine = false, writer = false, pages = false;
};

CParamoraApp::Startup Recording(Calls& calls, bool engineLoads, bool writerLoads) {
    CParamoraApp::Startup startup;
    // The comma operator first records the call, then yields the preset load result.
    startup.LoadEngine = [&calls, engineLoads](AppState&) { return (calls.engine = true), engineLoads; };
    startup.InitWriterLink = [&calls, writerLoads](AppState&) { return (calls.writer = true), writerLoads; };
    startup.MakePages = [&calls](AppState&) {
        calls.pages = true;
        return SheetPages{{new CountingPage, new CountingPage, new CountingPage, new CountingPage}};
    };
    // A zero-delay timer fires once the window's event loop runs, so InitInstance returns right
    // after the window is shown.
    startup.MainWindowReady = [](CParamoraDlg& dlg) { QTimer::singleShot(0, &dlg, &CParamoraDlg::reject); };
    return startup;
}

}  // namespace

// InitInstance returns whether the window was shown. If the engine fails, the writer link is never
// tried; if the writer fails, no pages are made. The engine is tried in every case.
TEST(AppStartup, AFailedLoadEndsBeforeAnyWindow) {
    struct Row {
        const char* name;
        bool engineLoads, writerLoads;
        bool writerTried, windowShown;
    };
    const Row rows[] = {
        {"engine missing", false, true, false, false},
        {"writer library missing", true, false, true, false},
        {"both load", true, true, true, true},
    };
    for (const Row& row : rows) {
        TempTree tree;
        Calls calls;
        RecordingSink sink;
        CParamoraApp app(tree.Path("bin/paramora"), &sink);
        EXPECT_EQ(app.InitInstance(Recording(calls, row.engineLoads, row.writerLoads)), row.windowShown) << row.name;
        EXPECT_TRUE(calls.engine) << row.name;
        EXPECT_EQ(calls.writer, row.writerTried) << row.name;
        EXPECT_EQ(calls.pages, row.windowShown) << row.name;
    }
}

TEST(AppStartup, TheLanguageIsWrittenBackAtExit) {
    TempTree tree;
    InstallLanguageFile(tree);
    // Besides the language, the file holds an SX_ID section that must survive the rewrite
    // unchanged.
    const QString settings = tree.Write("bin/rfcon.ini", "[Language]\nv=En\n\n[SX_ID]\n0=5D43, Writer\n");
    {
        CParamoraApp app(tree.Path("bin/paramora"));
        Calls calls;
        auto startup = Recording(calls, true, true);
        startup.MainWindowReady = [&app](CParamoraDlg& dlg) {
            QTimer::singleShot(0, &dlg, [&app, &dlg] {
                app.State().language.SetLanguage("Simp");
                dlg.reject();
            });
        };
        ASSERT_TRUE(app.InitInstance(startup));
        // Even after InitInstance has returned with the language changed to Simp, the file still
        // says En while the application object lives.
        EXPECT_EQ(platform::ReadProfileString(settings, "Language", "v"), "En");  // not before the end
    }
    // The inner scope has ended, so the application's destruction has written the new language.
    EXPECT_EQ(platform::ReadProfileString(settings, "Language", "v"), "Simp");
    EXPECT_EQ(platform::ReadProfileString(settings, "SX_ID", "0"), "5D43, Writer");
}

TEST(AppStartup, ALanguageThatCannotBeKeptIsReported) {
    TempTree tree;
    InstallLanguageFile(tree);
    // A settings "file" that no one, not even root, can write.
    QDir().mkpath(tree.Path("bin/rfcon.ini"));
    RecordingSink sink;
    {
        CParamoraApp app(tree.Path("bin/paramora"), &sink);
        Calls calls;
        ASSERT_TRUE(app.InitInstance(Recording(calls, true, true)));
        // Nothing is reported while the application lives. Its destruction tries to write the
        // language to a directory, and that produces S_Err87 naming the path.
        EXPECT_TRUE(sink.Messages().empty());
    }
    ASSERT_EQ(sink.Texts(), std::vector<QString>{"S_Err87"});
    EXPECT_EQ(sink.Messages()[0].args, platform::TextArgs{tree.Path("bin/rfcon.ini")});
}

TEST(AppStartup, NoSettingsFileMeansEnglish) {
    TempTree tree;
    CParamoraApp app(tree.Path("bin/paramora"));
    Calls calls;
    ASSERT_TRUE(app.InitInstance(Recording(calls, true, true)));
    // Without a settings file, the language is English and the device folders come out as the
    // single folder Body in the tree's root.
    EXPECT_TRUE(app.State().language.IsEnglish());
    EXPECT_EQ(app.State().folders.DeviceFolders, QStringList{tree.Path("Body")});
}
