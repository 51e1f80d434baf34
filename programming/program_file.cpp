#include "programming/program_file.h"

#include "devices/driver_catalogue.h"
#include "params/parameter_set.h"
#include "programming/burn_data.h"
#include "shell/app_state.h"
#include "shell/message_sink.h"

namespace {

// The tool a program file names as its writer.
const QString kToolName = QStringLiteral("Paramora");

}  // namespace

CProgramFileWriter::CProgramFileWriter(AppState& state, MessageSink& sink, CParameterSet& parameters)
    : m_state(state), m_sink(sink), m_parameters(parameters) {}

bool CProgramFileWriter::Write(const QString& path, std::uint32_t settingsFlags) {
    CBurnData burn(m_state.folders.ProgramFolder, m_state.language, m_state.UserSpecifiedData);
    burn.SetDeviceName(m_parameters.DeviceName());
    burn.SetDescriptionVersion(m_parameters.DeviceFileVersion());
    burn.SetToolName(kToolName);
    burn.SetToolVersion(QStringLiteral(PARAMORA_VERSION));
    burn.SetFormatByte(burn_record::kFormat);
    burn.SetSettingsFlags(int(settingsFlags));
    // Without an image length, or with a field that could not be written, the
    // set has said so, and no file may claim to hold the configuration.
    if (!m_parameters.BuildCompleteProgramImage())
        return false;
    burn.SetImage(m_state.ProgramImage);
    if (burn.WriteProgramFile(path))
        return true;
    m_sink.Show(RenderedText(burn.ErrorText()));
    return false;
}
