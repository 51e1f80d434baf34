#pragma once
// A parameter set on the real engine (from the staged program folder) over a
// throw-away device folder: each test writes a small device file and loads it.

#include "bridge/expr_bridge.h"
#include "params/parameter_set.h"
#include "params/ps_com_box.h"
#include "params/ps_mask_edit.h"
#include "platform/profile.h"
#include "shell/app_state.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_tree.h"

#include <gtest/gtest.h>

#include <memory>

class ParamsTest : public ::testing::Test {
protected:
    ParamsTest() {
        state.folders = tree.TreeFolders();
        state.folders.ProgramFolder = StagedProgramFolder();
        state.language.LoadLanguage(state.folders);
        bridge = std::make_unique<CExprBridge>(state, sink);
    }
    void SetUp() override {
        ASSERT_TRUE(bridge->Load());
        NewSet();
    }
    // A fresh parameter set (as after a restart), the engine's host as the
    // program makes it.
    void NewSet() {
        set.reset();
        set = std::make_unique<CParameterSet>(state, sink, *bridge);
    }

    // Writes Body/<name>.rfg and selects it; without a "Driver" section of
    // its own the device gets an image of 32 bytes.
    void Load(const QByteArray& text, const QString& name = QStringLiteral("T")) {
        const QByteArray driver = text.contains("[Driver]") ? QByteArray() : QByteArray("[Driver]\n4=1,20\n");
        tree.Write(QStringLiteral("Body/%1.rfg").arg(name), text + driver);
        // A test may write the file again within the resolution of its
        // modification time, at the same size.
        platform::ForgetCachedProfiles();
        state.CurrentDevice = name;
        set->OnDeviceChange();
    }
    // A project that does not exist yet: every parameter at its default.
    void OpenNewProject() {
        state.CurrentProjectPath = tree.Path(QStringLiteral("Config/new.efs"));
        set->OpenProject(true, false);
    }
    QByteArray Build(int length, bool* complete = nullptr) {
        QByteArray image(length, '\0');
        const bool ok = set->BuildImage({reinterpret_cast<std::uint8_t*>(image.data()), std::size_t(length)});
        if (complete)
            *complete = ok;
        return image;
    }
    static ConstImageBytes View(const QByteArray& bytes) {
        return {reinterpret_cast<const std::uint8_t*>(bytes.data()), std::size_t(bytes.size())};
    }
    CPSComBox& List(int position) { return dynamic_cast<CPSComBox&>(*set->ControlAt(position)); }
    CPSMaskEdit& Entry(int position) { return dynamic_cast<CPSMaskEdit&>(*set->ControlAt(position)); }
    QStringList EntryTexts(int position) {
        QStringList texts;
        for (const ListEntry& entry : List(position).Entries())
            texts << entry.text;
        return texts;
    }

    TempTree tree;
    RecordingSink sink;
    AppState state;
    std::unique_ptr<CExprBridge> bridge;
    std::unique_ptr<CParameterSet> set;
};

// "[P<n>]" with a hidden parameter's keys, for tests about fields.
inline QByteArray Hidden(int n, const char* address, const char* mask, const char* result) {
    return "[P" + QByteArray::number(n) + "]\nDisplay=0\nAddr=" + address + "\nBitMask=" + mask + "\nResult=" + result +
           "\n";
}
