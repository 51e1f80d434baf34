/*
 * Points the writer socket folder variable at a private temporary folder, writes the shipped id
 * lists as the settings file, loads the texts and initializes the link; UseSettings overwrites
 * that file and rereads the lists.
 */
#include "tests/writer/link_fixture.h"

LinkFixture::LinkFixture() {
    qputenv("PARAMORA_WRITER_DIR", m_sockets.path().toLocal8Bit());
    m_state.folders.ProgramFolder = StagedProgramFolder();
    m_state.folders.SettingsFile = m_tree.Write(QStringLiteral("bin/rfcon.ini"), kShippedIdLists);
    m_state.language.LoadLanguage(m_state.folders);
    m_link = std::make_unique<CWriterLink>(m_state, m_sink);
    EXPECT_TRUE(m_link->Init());
}

void LinkFixture::UseSettings(const QByteArray& content) {
    m_tree.Write(QStringLiteral("bin/rfcon.ini"), content);
    m_link->ReadIdList();
}
