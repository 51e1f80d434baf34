#pragma once
// Page tests on the staged program folder: its language file and its engine
// behind an application state and a parameter set, with projects in a
// throw-away folder.

#include "bridge/expr_bridge.h"
#include "params/parameter_set.h"
#include "shell/app_state.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_tree.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class StagedEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        state.folders = ComputeFolders(StagedProgramFolder() + "/paramora");
        state.folders.ProjectFolder = projects.path();
        state.language.LoadLanguage(state.folders);
        state.language.SetLanguage("En");
        bridge = std::make_unique<CExprBridge>(state, sink);
        ASSERT_TRUE(bridge->Load());
        set = std::make_unique<CParameterSet>(state, sink, *bridge);
        bridge->SetHost(set->EngineHost());
    }

    QTemporaryDir projects;
    AppState state;
    RecordingSink sink;
    std::unique_ptr<CExprBridge> bridge;
    std::unique_ptr<CParameterSet> set;
};
