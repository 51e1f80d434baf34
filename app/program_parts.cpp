/*
 * Builds the shared models once; MakePages creates fresh pages over them and wires the firmware
 * update to the programming page.
 */
#include "app/program_parts.h"

#include "devices/configuration_page.h"
#include "devices/device_page.h"
#include "fwupdate/fw_update_dlg.h"
#include "params/parameters_page.h"
#include "programming/programming_page.h"

// Members start in their declaration order, so presence finds the link built and the firmware
// finds the jobs.
CProgramParts::CProgramParts(AppState& state, MessageSink& sink)
    : m_state(state),
      m_sink(sink),
      m_writerLink(state, sink),
      m_session(state, sink),
      m_presence(m_writerLink),
      m_jobs({[this] { m_presence.PauseMonitor(); }, [this] { m_presence.ResumeMonitor(); }}),
      m_firmware(state, sink, m_writerLink, &m_jobs) {}

SheetPages CProgramParts::MakePages() {
    // Kept for ParametersPage(), which returns the page of the latest MakePages call.
    m_parametersPage = new CParametersPage(m_state, m_sink, m_session);
    auto* programming = new CProgrammingPage(m_state, m_sink, m_writerLink, m_drivers, m_session, m_presence, m_jobs);
    auto* devices = new CDevicePage(m_state, &m_drivers, m_parametersPage);
    auto* projects = new CConfigurationPage(m_state, m_sink, *m_parametersPage);
    // The update dialog opens over the programming page's window.
    m_firmware.SetDialogRunner([this, programming](const FirmwareUpdateJob& job) {
        return RunFirmwareUpdateDialog(m_state, m_sink, m_writerLink, job, m_jobs, programming->window());
    });
    // After a writer-route update, the programmer drops its download and refreshes its buttons.
    m_firmware.SetWriterRouteDone([programming] {
        programming->Programmer().ForgetDownload();
        programming->UpdateButtons();
    });
    return SheetPages{{devices, projects, m_parametersPage, programming}, m_parametersPage, programming, &m_firmware};
}
