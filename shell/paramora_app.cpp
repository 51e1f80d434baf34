#include "shell/paramora_app.h"

#include "shell/app_icon.h"

#include <QGuiApplication>

CParamoraApp::CParamoraApp(const QString& programFilePath, MessageSink* sink)
    : m_programFilePath(programFilePath), m_boxes(m_state.language), m_sink(sink ? *sink : m_boxes) {}

CParamoraApp::~CParamoraApp() {
    // The language is kept only when the program ends, as users expect of a
    // menu choice; a choice that cannot be kept is not lost silently.
    const QString& settings = m_state.folders.SettingsFile;
    if (!settings.isEmpty() && !m_state.language.SaveLanguage(settings))
        m_sink.Show({QStringLiteral("S_Err87"), {settings}});
}

bool CParamoraApp::InitInstance(const Startup& startup) {
    SetUpFolders(m_state, m_programFilePath, m_sink);
    m_state.CurrentDevice.clear();
    if (!startup.LoadEngine(m_state))
        return false;
    if (!startup.InitWriterLink(m_state))
        return false;
    QGuiApplication::setWindowIcon(ParamoraIcon());
    CParamoraDlg mainWindow(m_state, m_sink, startup.MakePages(m_state), startup.Writer(m_state));
    m_boxes.SetOwner(&mainWindow);
    startup.MainWindowReady(mainWindow);
    mainWindow.exec();
    m_boxes.SetOwner(nullptr);
    return true;
}
