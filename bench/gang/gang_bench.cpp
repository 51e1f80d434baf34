// Gang production as a station runs it: `paramora-cli produce --writers all`
// driving N writer emulator processes whose cycles take 250 ms, 16 chips a
// writer, each chip's value from the serial store. The figure is chips per
// minute, from starting the run to its end (downloads included); beside it,
// the rate against N times one writer's, which should stay at 0.9 or more
// for N = 4: the host's own work must not make the writers wait for each
// other.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kCycleMs = 250;
constexpr int kChipsPerWriter = 16;

const QString kStageBin = QStringLiteral(PARAMORA_STAGE_BIN);

// The staged command line with `arguments` run to its end; false when it failed.
bool RunCli(const QStringList& arguments, const QString& socketFolder) {
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PARAMORA_WRITER_DIR"), socketFolder);
    cli.setProcessEnvironment(environment);
    // Its lines would bury the table; a failure shows as the benchmark's error.
    cli.setStandardOutputFile(QProcess::nullDevice());
    cli.setStandardErrorFile(QProcess::nullDevice());
    cli.start(kStageBin + QStringLiteral("/paramora-cli"),
              QStringList{"--root", QDir::cleanPath(kStageBin + QStringLiteral("/.."))} + arguments);
    return cli.waitForFinished(-1) && cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0;
}

// N writers of one socket folder, each a TQ8808 in its socket, with a
// project whose chips each get a packet address from the store.
class Station {
public:
    explicit Station(int writers) {
        QDir().mkpath(Sockets());
        QFile::setPermissions(Sockets(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (int number = 1; number <= writers; ++number) {
            auto writer = std::make_unique<QProcess>();
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("PARAMORA_WRITER_DIR"), Sockets());
            writer->setProcessEnvironment(environment);
            writer->start(kStageBin + QStringLiteral("/paramora-writer-sim"),
                          {"--chip-id", "8808", "--chip-id-addr", "F2", "--cycle-ms", QString::number(kCycleMs),
                           "--name", QStringLiteral("W%1").arg(number)});
            // Its first line says it listens.
            m_ready = m_ready && writer->waitForReadyRead(10000);
            m_writers.push_back(std::move(writer));
        }
        const QString project = Project();
        m_ready = m_ready && RunCli({"project", "save", "TQ8808", project}, Sockets()) &&
                  RunCli({"userdata", "set", project, "--packet-address", "16:N+1:1000"}, Sockets()) &&
                  RunCli({"smart", "set", project, "--steps", "blank,program,userdata"}, Sockets());
    }
    ~Station() {
        for (const std::unique_ptr<QProcess>& writer : m_writers) {
            writer->terminate();
            writer->waitForFinished();
        }
    }

    bool Ready() const { return m_ready; }
    bool Produce(int chips, int run) {
        return RunCli({"produce", "TQ8808", "--project", Project(), "--count", QString::number(chips), "--writers",
                       "all", "--serials", m_folder.filePath(QStringLiteral("serials-%1.sqlite").arg(run))},
                      Sockets());
    }

private:
    QString Sockets() const { return m_folder.filePath(QStringLiteral("sockets")); }
    QString Project() const { return m_folder.filePath(QStringLiteral("gang.efs")); }

    QTemporaryDir m_folder;
    std::vector<std::unique_ptr<QProcess>> m_writers;
    bool m_ready = true;
};

// Chips per minute of one writer, from the N = 1 run, for the ratio of the others.
double g_oneWriterRate = 0;

void BM_GangProduction(benchmark::State& state) {
    const int writers = int(state.range(0));
    const int chips = kChipsPerWriter * writers;
    Station station(writers);
    if (!station.Ready()) {
        state.SkipWithError("the writers or the project did not come up");
        return;
    }
    int run = 0;
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (!station.Produce(chips, ++run)) {
            state.SkipWithError("the run failed");
            return;
        }
        const double elapsed = double(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(elapsed);
        seconds += elapsed;
    }
    const double rate = chips * run * 60.0 / seconds;
    if (writers == 1)
        g_oneWriterRate = rate;
    state.counters["chips_per_min"] = rate;
    if (g_oneWriterRate > 0)
        state.counters["vs_N_times_one"] = rate / (writers * g_oneWriterRate);
}

}  // namespace

// Argument: the number of writers. N = 1 first: the others are measured against it.
BENCHMARK(BM_GangProduction)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
