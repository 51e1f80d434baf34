// Arbitrary text as a device description file: its parameters are read, a
// new project opened on them, the register image built and read back. The
// device is named TQ8808 so that the table rule and the conversion of old
// projects run too. Any crash, hang or sanitizer report is a finding.

#include "bridge/expr_bridge.h"
#include "fuzz/fuzz_temp_dir.h"
#include "params/parameter_set.h"
#include "platform/profile.h"
#include "shell/app_state.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

struct Harness {
    Harness() {
        state.folders.ProgramFolder = QStringLiteral(PARAMORA_STAGE_BIN);
        state.folders.DeviceFolders = QStringList{folder.path()};
        bridge = std::make_unique<CExprBridge>(state, NullMessageSink());
        bridge->Load();
    }
    QTemporaryDir folder{FuzzTempTemplate()};
    AppState state;
    std::unique_ptr<CExprBridge> bridge;
};

// A device without an image length still has its fields written somewhere.
constexpr int kFallbackImageLength = 128;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness harness;
    AppState& state = harness.state;
    {
        QFile file(QDir(harness.folder.path()).filePath(QStringLiteral("TQ8808.rfg")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    platform::ForgetCachedProfiles();

    CParameterSet set(state, NullMessageSink(), *harness.bridge);
    state.CurrentDevice = QStringLiteral("TQ8808");
    set.OnDeviceChange();
    state.CurrentProjectPath = QDir(harness.folder.path()).filePath(QStringLiteral("new.efs"));
    set.OpenProject(true, false);
    if (!set.BuildProgramImage()) {
        state.SetProgramImage(kFallbackImageLength);
        set.BuildImage({reinterpret_cast<std::uint8_t*>(state.ProgramImage.data()), kFallbackImageLength});
    }

    const QByteArray image = state.ProgramImage;
    set.SetReadBackMode(true);
    set.LoadImage({reinterpret_cast<const std::uint8_t*>(image.constData()), std::size_t(image.size())}, false);
    set.SetReadBackMode(false);
    set.CrcCheck();
    set.DataChecksum();
    return 0;
}
