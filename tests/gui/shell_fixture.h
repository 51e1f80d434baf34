#pragma once
// Pages and peers that stand in for the subsystems around the main window.

#include "shell/app_state.h"
#include "shell/paramora_dlg.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_tree.h"

#include <QFile>

#include <array>

class CountingPage : public CSheetPage {
public:
    void Relabel() override { ++relabels; }
    bool OnKillActive() override { return mayLeave; }
    int relabels = 0;
    bool mayLeave = true;
};

class FakeGuard : public ProjectGuard {
public:
    bool AllEntriesValid() const override { return valid; }
    SaveFirst AskToSaveChanges() override {
        ++asked;
        return saveFirst;
    }
    void DrawApprovalSheet(QPainter&, const QRect&) override {}
    bool valid = true;
    SaveFirst saveFirst = SaveFirst::NothingToSave;
    int asked = 0;
};

class FakePane : public WriterPane {
public:
    void AppendMessage(const QString& text) override { messages << text; }
    void SetWriterConnected(const std::optional<ConnectedWriter>& found) override {
        connected = found.has_value();
        writer = found;
    }
    QStringList messages;
    bool connected = false;
    std::optional<ConnectedWriter> writer;
};

class FakeWriter : public WriterPresence {
public:
    bool IsOpen() override { return open; }
    std::optional<quint16> FirmwareVersion() override { return firmware; }
    void PauseMonitor() override { events << "pause"; }
    void ResumeMonitor() override { events << "resume"; }
    void SetSmartDialog(QObject* dialog) override {
        smartDialog = dialog;
        events << (dialog ? "smart dialog" : "no smart dialog");
    }
    bool open = false;
    std::optional<quint16> firmware;
    QObject* smartDialog = nullptr;
    QStringList events;
};

// A program tree with the real language file of the build.
inline void InstallLanguageFile(const TempTree& tree) {
    QFile::copy(StagedProgramFolder() + "/rf.lang", tree.Path("bin/rf.lang"));
}

// An English program tree for a main window: the state's folders and
// language on it, and four counting pages for the sheet.
inline std::array<CountingPage*, 4> PrepareMainWindow(const TempTree& tree, AppState& state) {
    InstallLanguageFile(tree);
    tree.Write("bin/rfcon.ini", "[Language]\nv=En\n");
    state.folders = tree.TreeFolders();
    state.language.LoadLanguage(state.folders);
    std::array<CountingPage*, 4> pages{};
    for (auto*& page : pages)
        page = new CountingPage;
    return pages;
}
