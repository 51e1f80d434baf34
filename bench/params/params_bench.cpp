// How the parameter set scales with the number of parameters, headless, on
// the real engine. Goals on our machines for 500 parameters: device load with
// both orders under 200 ms, image build under 20 ms, one change under 5 ms.

#include "bench/params/synthetic_device.h"
#include "bridge/expr_bridge.h"
#include "params/parameter_set.h"
#include "params/ps_com_box.h"
#include "platform/profile.h"
#include "shell/app_state.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

class CountingSink : public MessageSink {
public:
    MessageAnswer Show(const Message&) override {
        ++count;
        return MessageAnswer::Ok;
    }
    int count = 0;
};

// A device of `count` parameters in a temporary device folder, twice under
// two names, so that selecting them in turn always loads.
class Bench {
public:
    explicit Bench(int count) {
        state.folders.ProgramFolder = QStringLiteral(PARAMORA_STAGE_BIN);
        state.folders.DeviceFolders = QStringList{m_dir.path()};
        for (const char* name : {"A", "B"}) {
            QFile file(QDir(m_dir.path()).filePath(QLatin1String(name) + QStringLiteral(".rfg")));
            file.open(QIODevice::WriteOnly);
            file.write(SyntheticDevice(count));
        }
        bridge = std::make_unique<CExprBridge>(state, sink);
        bridge->Load();
        set = std::make_unique<CParameterSet>(state, sink, *bridge);
    }
    void Select(const char* name) {
        state.CurrentDevice = QLatin1String(name);
        set->OnDeviceChange();
    }
    void OpenNewProject() {
        state.CurrentProjectPath = QDir(m_dir.path()).filePath(QStringLiteral("new.efs"));
        set->OpenProject(true, false);
    }
    int FirstListAfter(int position) const {
        for (int i = position; i < set->ControlCount(); ++i) {
            if (set->ControlAt(i)->Kind() == ParamKind::List)
                return i;
        }
        return -1;
    }

    AppState state;
    CountingSink sink;
    std::unique_ptr<CExprBridge> bridge;
    std::unique_ptr<CParameterSet> set;

private:
    QTemporaryDir m_dir;
};

void ReportMessages(benchmark::State& state, const Bench& bench) {
    if (bench.sink.count)
        state.SkipWithError("the synthetic device gave messages");
}

// Reading the file (cold: the profile cache dropped), making the controls,
// and both evaluation orders.
void BM_LoadDeviceWithOrders(benchmark::State& state) {
    Bench bench(int(state.range(0)));
    const char* names[] = {"A", "B"};
    int turn = 0;
    for (auto _ : state) {
        platform::ForgetCachedProfiles();
        bench.Select(names[turn++ % 2]);
        bench.set->ComputeContentOrder();
        bench.set->ComputeResultOrder();
    }
    ReportMessages(state, bench);
}

void BM_BuildImage(benchmark::State& state) {
    Bench bench(int(state.range(0)));
    bench.Select("A");
    bench.OpenNewProject();
    std::vector<std::uint8_t> image(std::size_t(bench.state.ProgramImage.size()));
    for (auto _ : state) {
        std::fill(image.begin(), image.end(), 0);
        benchmark::DoNotOptimize(bench.set->BuildImage(image));
    }
    ReportMessages(state, bench);
}

// A list in the middle changes; everything that reads it is refreshed.
void BM_ChangeOneParameter(benchmark::State& state) {
    Bench bench(int(state.range(0)));
    bench.Select("A");
    bench.OpenNewProject();
    const int position = bench.FirstListAfter(bench.set->ControlCount() / 2);
    int index = 0;
    for (auto _ : state)
        bench.set->ChooseEntry(position, ++index % 2);
    ReportMessages(state, bench);
}

}  // namespace

BENCHMARK(BM_LoadDeviceWithOrders)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildImage)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeOneParameter)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
