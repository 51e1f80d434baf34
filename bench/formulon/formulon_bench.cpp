// One-shot evaluation (parse, evaluate, clear a fresh formula text), as the
// host does for every parameter change, image build and read-back, measured
// side by side with fparser and muParser in one run.
//
// Every round times each formula on each engine once, one engine after the
// other, so a busy machine slows them all alike; the table shows the median
// time per call over the rounds and Formulon's time as a multiple of
// fparser's. The peers cannot express every formula of a device file (no
// bit operations, no strings, no text substitution); such a row runs their
// nearest arithmetic equivalent, given in the table. Value, Index, ReadReg
// and the like reach the same host numbers in every engine through that
// engine's own callback mechanism.
//
// Then it counts the heap allocations of one Formulon call and checks that
// the resident memory stays flat over a million calls.
#include <fparser.hh>
#include <muParser.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "formulon.h"

// Every heap allocation of the process, counted while `g_counting` is set.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
}
namespace {
bool g_counting = false;
long g_allocations = 0;
}  // namespace
extern "C" {
void* malloc(std::size_t size) {
  if (g_counting) ++g_allocations;
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  if (g_counting) ++g_allocations;
  return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size) {
  if (g_counting) ++g_allocations;
  return __libc_realloc(block, size);
}
}

namespace {

struct Row {
  const char* formulon;
  const char* fparser;  // the same formula in fparser's syntax, or its nearest equivalent
  const char* muparser;
  bool equivalent;      // the peers run an equivalent, not the formula itself
};

// The three arithmetic formulas, then formulas of the shipped device
// files: range checks, visibility conditions, Result expressions, a text.
const Row kRows[] = {
    {"(3*16+5)/2-1", "(3*16+5)/2-1", "(3*16+5)/2-1", false},
    {"1.5*2.0+0.25/4-(7.5-2)*3", "1.5*2.0+0.25/4-(7.5-2)*3", "1.5*2.0+0.25/4-(7.5-2)*3", false},
    {"((1+2)*(3+4)-5)/(6+7*8)+100*2-50", "((1+2)*(3+4)-5)/(6+7*8)+100*2-50", "((1+2)*(3+4)-5)/(6+7*8)+100*2-50",
     false},
    {"Value(2)", "Value(2)", "Value(2)", false},
    {"Value(31)>=1.8 && Value(31)<=3.35", "Value(31)>=1.8 & Value(31)<=3.35", "Value(31)>=1.8 && Value(31)<=3.35",
     false},
    {"Index(3)==2", "Index(3)=2", "Index(3)==2", false},
    {"GetCurSelItemData(1)!=2", "GetCurSelItemData(1)!=2", "GetCurSelItemData(1)!=2", false},
    {"(Value(10)+Value(7)+3)*8*1000/Value(1)", "(Value(10)+Value(7)+3)*8*1000/Value(1)",
     "(Value(10)+Value(7)+3)*8*1000/Value(1)", false},
    {"Round(Value(6)*1000/(Value(5)+(Value(5)==0)))", "int(Value(6)*1000/(Value(5)+(Value(5)=0)))",
     "Round(Value(6)*1000/(Value(5)+(Value(5)==0)))", false},
    {"Round(Value(31)/0.05)-36", "int(Value(31)/0.05)-36", "Round(Value(31)/0.05)-36", false},
    {"-((ReadReg(2)&0x80)<<1)", "-((ReadReg(2)-128)*2)", "-((ReadReg(2)-128)*2)", true},
    {"Result(0)*128+Result(6)", "Result(0)*128+Result(6)", "Result(0)*128+Result(6)", true},
    // The peers have no strings: their cheapest equivalent is one literal
    // token as long as the text, so both scan the same characters.
    {"\"Wake-up flag\"", "12345678901234", "12345678901234", true},
};

// The host's answers: parameter n shows kValueTexts[n % 8], Result(n) is
// kResultTexts[n % 8]; Formulon gets the texts, the peers the same numbers.
const char* const kValueTexts[] = {"2400", "100", "12.5", "40", "20", "433", "25", "7"};
const double kValueNumbers[] = {2400, 100, 12.5, 40, 20, 433, 25, 7};
const char* const kResultTexts[] = {"5", "6", "7", "8", "9", "10", "11", "12"};
const double kResultNumbers[] = {5, 6, 7, 8, 9, 10, 11, 12};
double ValueNumber(double n) { return kValueNumbers[static_cast<int>(n) % 8]; }
double ResultNumber(double n) { return kResultNumbers[static_cast<int>(n) % 8]; }
int IndexNumber(double n) { return static_cast<int>(n) & 3; }
int ItemDataNumber(double n) { return static_cast<int>(n) * 16; }
constexpr int kRegister = 0x9C;

int FormulonValue(int n, char* text) {
  std::strcpy(text, kValueTexts[n % 8]);
  return 1;
}
int FormulonIndex(int n) { return IndexNumber(n); }
int FormulonItemData(int n, int* data) {
  *data = ItemDataNumber(n);
  return 1;
}
int FormulonReadReg(int, int* byte) {
  *byte = kRegister;
  return 1;
}
int FormulonResult(int n, char* text) {
  std::strcpy(text, kResultTexts[n % 8]);
  return 1;
}

double PeerValue(const double* n) { return ValueNumber(*n); }
double PeerIndex(const double* n) { return IndexNumber(*n); }
double PeerItemData(const double* n) { return ItemDataNumber(*n); }
double PeerReadReg(const double*) { return kRegister; }
double PeerResult(const double* n) { return ResultNumber(*n); }

double MuValue(double n) { return ValueNumber(n); }
double MuIndex(double n) { return IndexNumber(n); }
double MuItemData(double n) { return ItemDataNumber(n); }
double MuReadReg(double) { return kRegister; }
double MuResult(double n) { return ResultNumber(n); }
double MuRound(double x) { return static_cast<double>(static_cast<long long>(x + 0.5)); }

void InstallFormulonHost() {
  SetValueFun(FormulonValue);
  SetIndexFun(FormulonIndex);
  SetGetCurSelItemDataFun(FormulonItemData);
  SetReadRegFun(FormulonReadReg);
  SetResultFun(FormulonResult);
}

void InstallPeerHost(FunctionParser& parser) {
  parser.AddFunction("Value", PeerValue, 1);
  parser.AddFunction("Index", PeerIndex, 1);
  parser.AddFunction("GetCurSelItemData", PeerItemData, 1);
  parser.AddFunction("ReadReg", PeerReadReg, 1);
  parser.AddFunction("Result", PeerResult, 1);
}

void InstallPeerHost(mu::Parser& parser) {
  parser.DefineFun("Value", MuValue);
  parser.DefineFun("Index", MuIndex);
  parser.DefineFun("GetCurSelItemData", MuItemData);
  parser.DefineFun("ReadReg", MuReadReg);
  parser.DefineFun("Result", MuResult);
  parser.DefineFun("Round", MuRound);
}

// One engine's one-shot call; false when the formula failed.
using OneShot = std::function<bool(const Row&)>;

bool FormulonOnce(const Row& row) {
  const bool ok = _Formulon(row.formulon) != 0;
  _expr result{};
  GetResultExpr(&result);
  ClearMemory();
  return ok;
}

FunctionParser g_fparser;
const std::string kNoVariables;
volatile double g_sink = 0;

bool FparserOnce(const Row& row) {
  if (g_fparser.Parse(row.fparser, kNoVariables) >= 0) return false;
  g_sink = g_fparser.Eval(nullptr);
  return true;
}

bool MuParserNewOnce(const Row& row) {
  try {
    mu::Parser parser;
    InstallPeerHost(parser);
    parser.SetExpr(row.muparser);
    g_sink = parser.Eval();
    return true;
  } catch (const mu::Parser::exception_type&) {
    return false;
  }
}

mu::Parser g_muParser;

bool MuParserReusedOnce(const Row& row) {
  try {
    g_muParser.SetExpr(row.muparser);
    g_sink = g_muParser.Eval();
    return true;
  } catch (const mu::Parser::exception_type&) {
    return false;
  }
}

struct Engine {
  const char* name;
  OneShot once;
  int calls;  // per timed batch, about a millisecond's worth
};

double MicrosecondsPerCall(const Engine& engine, const Row& row) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < engine.calls; ++i) engine.once(row);
  const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / engine.calls;
}

double Median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

long ResidentKiB() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * 4;
}

double LoadAverage() {
  double load = 0;
  if (FILE* file = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(file, "%lf", &load) != 1) load = 0;
    std::fclose(file);
  }
  return load;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 31;
  InstallFormulonHost();
  InstallPeerHost(g_fparser);
  InstallPeerHost(g_muParser);

  const Engine engines[] = {
      {"Formulon", FormulonOnce, 2000},
      {"fparser", FparserOnce, 2000},
      {"muParser new", MuParserNewOnce, 50},
      {"muParser reused", MuParserReusedOnce, 100},
  };
  constexpr std::size_t kEngines = std::size(engines);
  constexpr std::size_t kFormulas = std::size(kRows);

  for (const Row& row : kRows)
    for (const Engine& engine : engines)
      if (!engine.once(row)) {
        std::fprintf(stderr, "%s cannot evaluate %s\n", engine.name, row.formulon);
        return 1;
      }

  std::vector<std::array<std::vector<double>, kEngines>> samples(kFormulas);
  std::vector<double> ratios[kFormulas];
  const double loadBefore = LoadAverage();
  for (int round = 0; round < rounds; ++round)
    for (std::size_t f = 0; f < kFormulas; ++f) {
      std::array<double, kEngines> times{};
      for (std::size_t e = 0; e < kEngines; ++e) {
        times[e] = MicrosecondsPerCall(engines[e], kRows[f]);
        samples[f][e].push_back(times[e]);
      }
      ratios[f].push_back(times[0] / times[1]);
    }

  std::printf("One-shot parse + evaluate + clear, median of %d interleaved rounds, µs per call "
              "(load average %.2f before, %.2f after)\n\n",
              rounds, loadBefore, LoadAverage());
  std::printf("| formula | Formulon | fparser | muParser new / reused | Formulon/fparser | allocations |\n");
  std::printf("|---|---|---|---|---|---|\n");
  int slower = 0;
  for (std::size_t f = 0; f < kFormulas; ++f) {
    const Row& row = kRows[f];
    g_allocations = 0;
    g_counting = true;
    FormulonOnce(row);
    g_counting = false;
    const double ratio = Median(ratios[f]);
    if (ratio > 1.0) ++slower;
    std::printf("| `%s`%s%s%s | %.3f | %.3f | %.2f / %.2f | %.2f | %ld |\n", row.formulon,
                row.equivalent ? " (peers: `" : "", row.equivalent ? row.fparser : "", row.equivalent ? "`)" : "",
                Median(samples[f][0]), Median(samples[f][1]), Median(samples[f][2]), Median(samples[f][3]), ratio,
                g_allocations);
  }
  std::printf("\nFormulon/fparser is the median of the per-round ratios; allocations are Formulon's heap "
              "allocations in one call. The peers have no strings: for the text they read one number literal "
              "of the same length, their cheapest one-token formula of that size.\n");

  // Memory must stay flat when the host clears after every evaluation.
  for (int i = 0; i < 10000; ++i) FormulonOnce(kRows[i % kFormulas]);
  const long before = ResidentKiB();
  for (int i = 0; i < 1000000; ++i) FormulonOnce(kRows[i % kFormulas]);
  const long after = ResidentKiB();
  std::printf("Resident memory over 10^6 Formulon calls: %ld KiB before, %ld KiB after\n", before, after);
  std::printf("Formulas where Formulon is slower than fparser: %d of %zu\n", slower, kFormulas);
  return 0;
}
