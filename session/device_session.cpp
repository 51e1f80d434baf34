#include "session/device_session.h"

#include "params/project_file.h"
#include "programming/burn_data.h"
#include "shell/app_state.h"
#include "shell/message_sink.h"

#include <QFileInfo>

#include <algorithm>

namespace {

QString WithUnit(const QString& text, const QString& unit) { return unit.isEmpty() ? text : text + u' ' + unit; }

// The visible lists and entries of `set` and the image they were built into
// or read back from.
ConfigSnapshot SnapshotOf(const CParameterSet& set, const QByteArray& image) {
    ConfigSnapshot snapshot{set.DeviceName(), {}, image};
    set.ForEachVisible([&](CPSCtrl& control) {
        // Computed texts follow from the parameters set and show in the
        // bytes; listing them would bury the one change that was made.
        if (control.Kind() != ParamKind::Text)
            snapshot.values.push_back(
                {control.GetListName(), control.IsDisabled() ? set.ShownValue(control)
                                                             : WithUnit(set.ShownValue(control), control.GetUnit())});
    });
    return snapshot;
}

}  // namespace

bool IsBlankChip(const QByteArray& chip) {
    return std::all_of(chip.begin(), chip.end(), [](char byte) { return byte == 0; });
}

CDeviceSession::CDeviceSession(AppState& state, MessageSink& sink)
    : m_state(state),
      m_sink(sink),
      m_bridge(state, sink),
      m_parameters(state, sink, m_bridge),
      m_programFiles(state, sink, m_parameters) {
    // Every save writes its program file beside the project.
    m_parameters.SetProgramFileWriter(&m_programFiles);
}

void CDeviceSession::OpenDevice(const QString& device) {
    m_state.CurrentDevice = device;
    m_parameters.OnDeviceChange();
}

CParameterSet::ProjectOpening CDeviceSession::OpenProject(const QString& device, const QString& path) {
    m_state.CurrentDevice = device;
    m_state.CurrentProjectPath = QFileInfo(path).absoluteFilePath();
    m_state.ProgramFileLoaded = false;
    return m_parameters.OpenCurrentProject();
}

ProgramFileLoad CDeviceSession::OpenProgramFile(const QString& path) {
    CBurnData burn(m_state.folders.ProgramFolder, m_state.language, m_state.UserSpecifiedData);
    // A file that cannot be read leaves everything as it was.
    if (!burn.ReadProgramFile(path)) {
        m_sink.Show(RenderedText(burn.ErrorText()));
        return ProgramFileLoad::Unreadable;
    }
    m_state.ProgramFileLoaded = true;
    m_state.CurrentDevice = burn.DeviceName();
    m_state.CurrentProjectPath = QFileInfo(path).absoluteFilePath();
    m_parameters.OnDeviceChange();
    m_parameters.OpenProject(true, true);
    m_parameters.ReadBackImage(burn.Image(), false);
    // Files of the old TQ3307 description hold an image this description
    // builds differently: the parameters read from it write it anew.
    if (burn.ImageRebuildRequested()) {
        m_parameters.BuildProgramImage();
        m_parameters.RefreshComputedTexts();
    }
    if (!m_parameters.CrcCheck()) {
        m_sink.Show({QStringLiteral("S_Err81")});
        return ProgramFileLoad::CrcMismatch;
    }
    return ProgramFileLoad::Loaded;
}

void CDeviceSession::OpenImage(const QString& device, const QByteArray& image) {
    m_parameters.OpenImage(device, image);
}

ConfigSnapshot CDeviceSession::Snapshot() const { return SnapshotOf(m_parameters, m_state.ProgramImage); }

ConfigSnapshot CDeviceSession::SnapshotOfImage(const QByteArray& image) const {
    // A configuration of its own, on the same engine: a project path that
    // names no file starts every parameter at its default, and nothing is
    // read but the image.
    Configuration configuration;
    configuration.CurrentDevice = Device();
    configuration.CurrentProjectPath = QStringLiteral("image");
    configuration.ProgramFileLoaded = true;
    // The device's own messages were shown when the session opened it.
    CParameterSet reader(m_state, configuration, NullMessageSink(), m_parameters.Bridge());
    reader.OnDeviceChange();
    reader.OpenProject(true, true);
    reader.ReadBackImage(image, false);
    return SnapshotOf(reader, configuration.ProgramImage);
}

ConfigSnapshot CDeviceSession::SnapshotOfChip(const QByteArray& chip) const {
    if (IsBlankChip(chip))
        return {Device(), {}, chip};
    return SnapshotOfImage(chip);
}
