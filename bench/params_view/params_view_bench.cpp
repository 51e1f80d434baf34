// Time from activating the parameters page for a new device to a laid-out
// page, headless. Goal on our machines for 500 parameters: under 300 ms.

#include "bench/params/synthetic_device.h"
#include "bridge/expr_bridge.h"
#include "params/parameter_set.h"
#include "params/parameters_page.h"
#include "shell/app_state.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void BM_ActivatePage(benchmark::State& run) {
    const int count = int(run.range(0));
    QTemporaryDir folder;
    for (const char* name : {"A", "B"}) {
        QFile file(QDir(folder.path()).filePath(QLatin1String(name) + QStringLiteral(".rfg")));
        file.open(QIODevice::WriteOnly);
        file.write(SyntheticDevice(count));
    }
    AppState state;
    state.folders.ProgramFolder = QStringLiteral(PARAMORA_STAGE_BIN);
    state.folders.DeviceFolders = QStringList{folder.path()};
    MessageSink& sink = NullMessageSink();
    CExprBridge bridge(state, sink);
    bridge.Load();
    CParameterSet set(state, sink, bridge);
    CParametersPage page(state, sink, set);
    page.resize(1400, 900);
    page.show();
    bool second = false;
    for (auto _ : run) {
        // Alternating devices, so every round loads, builds and lays out anew.
        state.CurrentDevice = QLatin1String(second ? "B" : "A");
        second = !second;
        page.OnDeviceChange();
        state.CurrentProjectPath = QDir(folder.path()).filePath(QStringLiteral("new.efs"));
        set.OpenProject(true, false);
        page.OnSetActive();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ActivatePage)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
