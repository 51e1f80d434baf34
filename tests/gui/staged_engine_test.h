#pragma once
// Page tests on the staged program folder: its language file and its engine
// behind an application state and a device session, with projects in a
// throw-away folder.

#include "session/device_session.h"
#include "shell/app_state.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_tree.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class StagedEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        state.folders = ComputeFolders(StagedProgramFolder() + "/paramora");
        state.folders.ProjectFolder = projects.path();
        // A production run's values are the test's own, not the staged folder's.
        state.folders.SerialStoreFile = QDir(projects.path()).filePath(QStringLiteral("serials.sqlite"));
        state.language.LoadLanguage(state.folders);
        state.language.SetLanguage("En");
        session = std::make_unique<CDeviceSession>(state, sink);
        ASSERT_TRUE(session->LoadEngine());
        set = &session->Parameters();
    }

    QTemporaryDir projects;
    AppState state;
    RecordingSink sink;
    std::unique_ptr<CDeviceSession> session;
    CParameterSet* set = nullptr;  // the session's
};
