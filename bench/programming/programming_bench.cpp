// A complete cycle as a production line runs it: download, program (over a
// chip that is not blank, answered Yes) and verify of TQ9150, the largest
// sample image, against a writer emulator process. Run once with the
// protocol's own waits between poll rounds and once without them: the
// second figure is the program's own work, which should stay under 10% of
// the first.

#include "bridge/expr_bridge.h"
#include "devices/device_file.h"
#include "devices/driver_catalogue.h"
#include "params/parameter_set.h"
#include "programming/operations.h"
#include "shell/app_state.h"
#include "writer/writer_link.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

class SilentPane : public MessagePane {
public:
    void Append(const QString&) override {}
};

// Answers Yes to "program anyway?", as a line that reprograms chips does.
class YesSink : public MessageSink {
public:
    MessageAnswer Show(const Message&) override { return MessageAnswer::Yes; }
};

// Follows each job as such a line does: no lines, Yes to every question.
class YesObserver : public JobObserver {
public:
    void Line(const QString&) override {}
    MessageAnswer Ask(const Message&) override { return MessageAnswer::Yes; }
    void Finished(bool succeeded) override { m_succeeded = succeeded; }
    bool Succeeded() const { return m_succeeded; }

private:
    bool m_succeeded = false;
};

class Cycle {
public:
    Cycle() {
        qputenv("PARAMORA_WRITER_DIR", m_sockets.path().toLocal8Bit());
        m_writer.start(QStringLiteral(PARAMORA_STAGE_BIN "/paramora-writer-sim"),
                       {"--pid", "5D43", "--memory", m_sockets.filePath("chip.bin"), "--chip-id", "9150",
                        "--chip-id-addr", "FE", "--size", "1024"});
        m_writer.waitForStarted();
        m_writer.waitForReadyRead(5000);

        m_state.folders = ComputeFolders(QStringLiteral(PARAMORA_STAGE_BIN "/paramora"));
        m_state.folders.ProjectFolder = m_sockets.path();
        m_state.language.LoadLanguage(m_state.folders);
        m_bridge = std::make_unique<CExprBridge>(m_state, m_sink);
        m_bridge->Load();
        m_set = std::make_unique<CParameterSet>(m_state, m_sink, *m_bridge);
        m_link = std::make_unique<CWriterLink>(m_state, m_sink);
        m_link->Init();
        m_link->Scan();

        const QString device = QStringLiteral("TQ9150");
        m_drivers.LoadDriverSection(device, DeviceFilePath(m_state.folders.DeviceFolders, device));
        m_state.CurrentDevice = device;
        m_state.CurrentProjectPath = m_sockets.filePath(QStringLiteral("bench.efs"));
        m_set->OpenCurrentProject();
        m_programmer = std::make_unique<CChipProgrammer>(m_state, m_sink, *m_link, m_drivers, *m_set, m_pane);
        m_programmer->SetDevice(device);
    }
    ~Cycle() {
        m_programmer.reset();
        m_link.reset();
        m_writer.terminate();
        m_writer.waitForFinished();
    }
    bool Run() {
        return m_programmer->BuildDownloadImage() && RunJob(m_programmer->DownloadImage()) &&
               RunJob(m_programmer->Program()) && RunJob(m_programmer->Verify());
    }
    CWriterLink& Link() { return *m_link; }

private:
    bool RunJob(ChipOperation operation) {
        m_runner.Start(std::move(operation.job), m_observer);
        m_runner.Wait();
        return operation.finish(m_observer.Succeeded());
    }

    QTemporaryDir m_sockets;
    QProcess m_writer;
    AppState m_state;
    YesSink m_sink;
    SilentPane m_pane;
    CDriverCatalogue m_drivers;
    std::unique_ptr<CExprBridge> m_bridge;
    std::unique_ptr<CParameterSet> m_set;
    std::unique_ptr<CWriterLink> m_link;
    std::unique_ptr<CChipProgrammer> m_programmer;
    YesObserver m_observer;
    CJobRunner m_runner;
};

void BM_ProgrammingCycle(benchmark::State& state) {
    Cycle cycle;
    cycle.Link().SetRoundWait(std::chrono::milliseconds(state.range(0)));
    for (auto _ : state) {
        if (!cycle.Run())
            state.SkipWithError("the cycle failed");
    }
}

}  // namespace

// Argument: the wait between poll rounds in milliseconds (10 as the writer asks, 0 for the program's own work).
BENCHMARK(BM_ProgrammingCycle)->Arg(10)->Arg(0)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
