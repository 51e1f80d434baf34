#include "programming/program_file.h"

#include "devices/driver_catalogue.h"
#include "params/parameter_set.h"
#include "programming/burn_data.h"
#include "shell/app_state.h"
#include "shell/message_sink.h"

#include <QFileInfo>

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

ProgramFileLoad LoadProgramFile(AppState& state, MessageSink& sink, CParameterSet& parameters, const QString& path) {
    CBurnData burn(state.folders.ProgramFolder, state.language, state.UserSpecifiedData);
    if (!burn.ReadProgramFile(path)) {
        sink.Show(RenderedText(burn.ErrorText()));
        return ProgramFileLoad::Unreadable;
    }
    state.ProgramFileLoaded = true;
    state.CurrentDevice = burn.DeviceName();
    state.CurrentProjectPath = QFileInfo(path).absoluteFilePath();
    parameters.OnDeviceChange();
    parameters.OpenProject(true, true);
    parameters.ReadBackImage(burn.Image(), false);
    // Files of the old TQ3307 description hold an image this description
    // builds differently: the parameters read from it write it anew.
    if (burn.ImageRebuildRequested()) {
        parameters.BuildProgramImage();
        parameters.RefreshComputedTexts();
    }
    if (!parameters.CrcCheck()) {
        sink.Show({QStringLiteral("S_Err81")});
        return ProgramFileLoad::CrcMismatch;
    }
    return ProgramFileLoad::Loaded;
}
