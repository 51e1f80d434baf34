#pragma once
// The program's models and pages, put together in one place: the window
// program and the screens tool make them the same way, so a picture shows
// what the program shows.

#include "devices/driver_catalogue.h"
#include "fwupdate/firmware_update.h"
#include "jobs/job_runner.h"
#include "session/device_session.h"
#include "shell/paramora_dlg.h"
#include "writer/writer_link.h"
#include "writer/writer_presence.h"

class CParametersPage;

class CProgramParts {
public:
    // `state` and `sink` must outlive the parts.
    CProgramParts(AppState& state, MessageSink& sink);
    CProgramParts(const CProgramParts&) = delete;
    CProgramParts& operator=(const CProgramParts&) = delete;

    // The loads the program cannot run without; each tells the user why it failed.
    bool LoadEngine() { return m_session.LoadEngine(); }
    bool InitWriterLink() { return m_writerLink.Init(); }

    // The four pages in sheet order; the sheet they go into owns them.
    SheetPages MakePages();

    CWriterLink& WriterLink() { return m_writerLink; }
    CDriverCatalogue& Drivers() { return m_drivers; }
    CWriterPresence& Presence() { return m_presence; }
    // Runs every writer and board job of the window, one at a time.
    CJobRunner& Jobs() { return m_jobs; }
    CFirmwareUpdate& Firmware() { return m_firmware; }
    CDeviceSession& Session() { return m_session; }
    CParameterSet& Parameters() { return m_session.Parameters(); }
    // The parameters page of the last MakePages.
    CParametersPage* ParametersPage() const { return m_parametersPage; }

private:
    AppState& m_state;
    MessageSink& m_sink;
    CDriverCatalogue m_drivers;
    CWriterLink m_writerLink;
    CDeviceSession m_session;
    CWriterPresence m_presence;
    CJobRunner m_jobs;  // pauses the presence's monitor for every job of the window, the firmware update's too
    CFirmwareUpdate m_firmware;
    CParametersPage* m_parametersPage = nullptr;
};
