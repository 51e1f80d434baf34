#pragma once
// A writer link as the program has it: Tapwire from the staged program
// folder, a settings file of the test's own, the staged English texts, a
// recording sink, and a private socket folder for the emulators a test starts.

#include "shell/app_state.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_tree.h"
#include "writer/writer_link.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// The shipped lists: an adapter, the download model, the direct model.
inline constexpr char kShippedIdLists[] =
    "[TA_ID]\n0=5D50, Tanlo Adapter\n[SX_ID]\n0=5D43, Paramora Writer DL\n1=5D41, Paramora Writer\n";

class LinkFixture : public ::testing::Test {
protected:
    LinkFixture();
    // Replaces the settings file and rereads the id lists.
    void UseSettings(const QByteArray& content);
    QString Text(const char* key) const { return m_state.language.Lookup(QString::fromLatin1(key)); }

    QTemporaryDir m_sockets;
    TempTree m_tree;
    RecordingSink m_sink;
    AppState m_state;
    std::unique_ptr<CWriterLink> m_link;
};
