// What the serial store adds to every chip of a production run: the value's
// reservation (committed before the writer starts) and the chip's record
// after, as a run with one serialized item makes them. Measured chip by chip
// on an SQLite file (a station) and on a private PostgreSQL server (a line),
// on a fresh pool and on one that has issued many values already, with and
// without --reuse-failed. Goal: the median chip's cost under 5% of a 100 ms
// chip cycle, the writer emulator's burn time in `--cycle-ms 100` runs.
//
// The private server runs with fsync off (it is a test server); a line's
// server flushes its commits to disk, so its figure on a real server is
// higher by about one disk flush per commit. The SQLite file lives in the
// temporary folder and pays its flushes as a station's does.

#include "production/serial_store.h"
#include "tests/support/postgres_server.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

constexpr double kCycleMicroseconds = 100'000.0;
constexpr int kMeasuredChips = 500;

const QString kPool = QStringLiteral("TQ9150/packet address");
const ChipOrigin kOrigin{QStringLiteral("bench-station"), QStringLiteral("writer-1")};

enum class Backend { Sqlite, Postgres };

// A packet address that counts up from 0x1000, 32 bits wide.
ValueSource PacketAddress(bool reuseFailed) {
    UserDataItem item;
    item.seed = {SeedMode::PlusOne, 1};
    item.bits = 32;
    item.value = 0x1000;
    return {item, {}, false, reuseFailed};
}

std::string Described(const Message& message) {
    QStringList parts{message.text};
    for (const platform::TextArg& arg : message.args) {
        if (const QString* text = std::get_if<QString>(&arg.value()))
            parts << *text;
    }
    return parts.join(QLatin1Char(' ')).toStdString();
}

// Started on first use, so that a run of the SQLite figures alone starts no server.
std::unique_ptr<PostgresServer> g_server;

// A store of its own for every run: a file in a temporary folder, or a new
// database on the private server.
class BenchStore {
public:
    explicit BenchStore(Backend backend) {
        Message error;
        if (backend == Backend::Sqlite) {
            m_store = OpenSerialStore(m_folder.filePath(QStringLiteral("serials.sqlite")), &error);
        } else {
            if (!g_server)
                g_server = std::make_unique<PostgresServer>();
            if (!g_server->Started()) {
                m_error = g_server->Error().toStdString();
                return;
            }
            static int databases = 0;
            const QString database = QStringLiteral("bench%1").arg(++databases);
            QString reason;
            if (!g_server->CreateDatabase(database, reason)) {
                m_error = reason.toStdString();
                return;
            }
            m_store = OpenSerialStore(g_server->Connection(database).Uri(), &error);
        }
        if (!m_store)
            m_error = Described(error);
    }

    // The error that ended the chip, or nothing.
    std::optional<std::string> MakeChip(const ValueSource& source) {
        const std::optional<Reservation> reservation = m_store->Reserve(kPool, source, kOrigin);
        if (!reservation || !m_store->Record(*reservation, {ChipOutcome::Programmed, 0, false, {}}))
            return Described(m_store->LastError());
        return std::nullopt;
    }

    bool Opened() const { return m_store != nullptr; }
    const std::string& Error() const { return m_error; }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<SerialStore> m_store;
    std::string m_error;
};

double Percentile(std::vector<double> values, double fraction) {
    const auto at = values.begin() + std::ptrdiff_t(fraction * double(values.size() - 1));
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

// Arguments: values the pool has issued before the measured chips, and
// whether the run hands out failed chips' values again.
void BM_StoreCostPerChip(benchmark::State& state, Backend backend) {
    BenchStore store(backend);
    if (!store.Opened()) {
        state.SkipWithError(store.Error().c_str());
        return;
    }
    const ValueSource source = PacketAddress(state.range(1) != 0);
    for (std::int64_t chip = 0; chip < state.range(0); ++chip) {
        if (const auto failure = store.MakeChip(source)) {
            state.SkipWithError(failure->c_str());
            return;
        }
    }
    std::vector<double> microseconds;
    microseconds.reserve(kMeasuredChips);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (const auto failure = store.MakeChip(source)) {
            state.SkipWithError(failure->c_str());
            return;
        }
        microseconds.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    const double median = Percentile(microseconds, 0.5);
    state.counters["µs per chip"] = median;
    state.counters["% of a 100 ms cycle"] = 100.0 * median / kCycleMicroseconds;
    state.counters["p95 µs"] = Percentile(microseconds, 0.95);
}

void StoreCases(benchmark::internal::Benchmark* cases) {
    cases->ArgNames({"issued", "reuse_failed"})
        ->ArgsProduct({{0, 10'000}, {0, 1}})
        ->Iterations(kMeasuredChips)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
}

}  // namespace

BENCHMARK_CAPTURE(BM_StoreCostPerChip, sqlite, Backend::Sqlite)->Apply(StoreCases);
BENCHMARK_CAPTURE(BM_StoreCostPerChip, postgresql, Backend::Postgres)->Apply(StoreCases);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The server goes while the application that started its process still runs.
    g_server.reset();
    return 0;
}
