#include "shell/paramora_app.h"

CParamoraApp::CParamoraApp(const QString& programFilePath)
    : m_programFilePath(programFilePath), m_sink(m_state.language) {
    m_state.sink = &m_sink;
}

CParamoraApp::~CParamoraApp() {
    // The language is kept only when the program ends, as users expect of a
    // menu choice; an unwritable settings file simply keeps the old one.
    if (!m_state.folders.SettingsFile.isEmpty())
        m_state.language.SaveLanguage(m_state.folders.SettingsFile);
}

bool CParamoraApp::InitInstance(const Startup& startup) {
    m_state.folders = ComputeFolders(m_programFilePath);
    m_state.language.LoadLanguage(m_state.folders);
    m_state.CurrentDevice.clear();
    if (!startup.LoadEngine(m_state))
        return false;
    if (!startup.InitWriterLink(m_state))
        return false;
    CParamoraDlg mainWindow(m_state, startup.MakePages(m_state), startup.Writer(m_state));
    m_sink.SetOwner(&mainWindow);
    startup.MainWindowReady(mainWindow);
    mainWindow.exec();
    m_sink.SetOwner(nullptr);
    return true;
}
