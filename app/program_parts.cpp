#include "app/program_parts.h"

#include "devices/configuration_page.h"
#include "devices/device_page.h"
#include "fwupdate/fw_update_dlg.h"
#include "params/parameters_page.h"
#include "programming/programming_page.h"

CProgramParts::CProgramParts(AppState& state, MessageSink& sink)
    : m_state(state),
      m_sink(sink),
      m_writerLink(state, sink),
      m_bridge(state, sink),
      m_parameters(state, sink, m_bridge),
      m_programFiles(state, sink, m_parameters),
      m_presence(m_writerLink),
      m_firmware(state, sink, m_writerLink) {
    // Every formula from here on asks this parameter set, and every save
    // writes its program file.
    m_bridge.SetHost(m_parameters.EngineHost());
    m_parameters.SetProgramFileWriter(&m_programFiles);
}

SheetPages CProgramParts::MakePages() {
    m_parametersPage = new CParametersPage(m_state, m_sink, m_parameters);
    auto* programming = new CProgrammingPage(m_state, m_sink, m_writerLink, m_drivers, m_parameters, m_presence);
    auto* devices = new CDevicePage(m_state, &m_drivers, m_parametersPage);
    auto* projects = new CConfigurationPage(m_state, m_sink, *m_parametersPage);
    m_firmware.SetDialogRunner([this, programming](const FirmwareUpdateJob& job) {
        return RunFirmwareUpdateDialog(m_state, m_sink, m_writerLink, job, programming->window());
    });
    m_firmware.SetWriterRouteDone([programming] {
        programming->Programmer().ForgetDownload();
        programming->UpdateButtons();
    });
    return SheetPages{{devices, projects, m_parametersPage, programming}, m_parametersPage, programming, &m_firmware};
}
