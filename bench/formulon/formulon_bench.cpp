// One-shot evaluation: parse and evaluate a fresh formula text, then clear,
// as the host does for every control refresh. The arithmetic formulas run
// through muParser too (set the expression, evaluate), in the same run.
#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "formulon.h"

namespace {

const char* const kArithmetic[] = {
    "(3*16+5)/2-1",
    "1.5*2.0+0.25/4-(7.5-2)*3",
    "((1+2)*(3+4)-5)/(6+7*8)+100*2-50",
};

const char* const kDeviceFormulas[] = {
    "Value(Index(2)+1)*2+Value(3)",
    "Index(2)==1&&Value(1)>3||Index(3)!=0",
    "Round(Value(3)*1000/Value(4))",
    "(Value(1)<<4|Index(2)&0x0F)+GetCurSelItemData(5)",
};

int Value(int n, char* text) {
  std::snprintf(text, FORMULON_VALUE_BUFFER_SIZE, n == 3 ? "433.92" : "%d", n * 3 + 1);
  return 1;
}
int Index(int n) { return n & 3; }
int ItemData(int n, int* data) {
  *data = n * 16;
  return 1;
}

void Install() {
  SetValueFun(Value);
  SetIndexFun(Index);
  SetGetCurSelItemDataFun(ItemData);
}

void FormulonArithmetic(benchmark::State& state) {
  Install();
  const char* formula = kArithmetic[state.range(0)];
  _expr result{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(_Formulon(formula));
    GetResultExpr(&result);
    benchmark::DoNotOptimize(result.value.i);
    ClearMemory();
  }
  state.SetLabel(formula);
}
BENCHMARK(FormulonArithmetic)->DenseRange(0, 2);

void MuParserArithmetic(benchmark::State& state) {
  const char* formula = kArithmetic[state.range(0)];
  mu::Parser parser;
  for (auto _ : state) {
    parser.SetExpr(formula);
    benchmark::DoNotOptimize(parser.Eval());
  }
  state.SetLabel(formula);
}
BENCHMARK(MuParserArithmetic)->DenseRange(0, 2);

void FormulonDeviceFormulas(benchmark::State& state) {
  Install();
  const char* formula = kDeviceFormulas[state.range(0)];
  _expr result{};
  for (auto _ : state) {
    if (!_Formulon(formula)) state.SkipWithError(*GetErrMsg());
    GetResultExpr(&result);
    benchmark::DoNotOptimize(result.value.i);
    ClearMemory();
  }
  state.SetLabel(formula);
}
BENCHMARK(FormulonDeviceFormulas)->DenseRange(0, 3);

long ResidentKiB() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * 4;
}

// Memory must stay flat when the host clears after every evaluation.
void FormulonMillionEvaluations(benchmark::State& state) {
  Install();
  long before = 0, after = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) {
      _Formulon(kDeviceFormulas[i % 4]);
      ClearMemory();
    }
    before = ResidentKiB();
    for (int i = 0; i < 1000000; ++i) {
      _Formulon(kDeviceFormulas[i % 4]);
      ClearMemory();
    }
    after = ResidentKiB();
  }
  state.counters["rss_before_KiB"] = static_cast<double>(before);
  state.counters["rss_after_KiB"] = static_cast<double>(after);
}
BENCHMARK(FormulonMillionEvaluations)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
