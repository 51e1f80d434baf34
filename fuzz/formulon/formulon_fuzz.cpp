// Feeds arbitrary text to the engine's two entry points. The input's first
// line is the formula; the following lines are the host's Result(n) texts
// for n = 1, 2, ..., so that substitutions can refer to each other.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "formulon.h"

namespace {

std::vector<std::string> g_results;

void Put(char* buffer, std::size_t size, const std::string& text) {
  const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

int Value(int n, char* text) {
  switch (n & 3) {
    case 0: Put(text, FORMULON_VALUE_BUFFER_SIZE, "12.50"); return 1;
    case 1: Put(text, FORMULON_VALUE_BUFFER_SIZE, std::to_string(n)); return 1;
    case 2: Put(text, FORMULON_VALUE_BUFFER_SIZE, "abc"); return 1;
    default: return 0;
  }
}
int Index(int n) { return n % 7 == 6 ? -1 : n % 7; }
// The parameter number is any integer a formula writes, so the stand-in
// works in unsigned arithmetic: an overflow here is the harness's own and
// would end every run before the engine's faults are reached.
int ItemData(int n, int* data) {
  *data = static_cast<int>(static_cast<unsigned>(n) * 16u);
  return n & 1;
}
int Result(int n, char* text) {
  if (n < 1 || static_cast<std::size_t>(n) > g_results.size()) return 0;
  Put(text, FORMULON_RESULT_BUFFER_SIZE, g_results[static_cast<std::size_t>(n) - 1]);
  return 1;
}
int TableCount(int t) { return t >= 0 && t < 8 ? t : 0; }
int LagrangeTable(int t, double* xs, double* ys) {
  for (int i = 0; i < t; ++i) {
    xs[i] = i * 1.5;
    ys[i] = (i * 7) % 5;
  }
  return t != 5;
}
int CrcTable(int t, unsigned char* bytes) {
  for (int i = 0; i < t; ++i) bytes[i] = static_cast<unsigned char>(i * 37);
  return 1;
}
int Encode(int value, unsigned char* bytes) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(static_cast<unsigned>(value) >> (8 * i));
  return 1;
}
int Decode(int b0, int b1, int b2, int b3) {
  const unsigned word = (static_cast<unsigned>(b0) << 24) ^ (static_cast<unsigned>(b1) << 16) ^
                        (static_cast<unsigned>(b2) << 8) ^ static_cast<unsigned>(b3);
  return static_cast<int>(word);
}
int ReadReg(int address, int* byte) {
  if (address < 0 || address >= 16) return 0;
  *byte = address * 13 & 0xFF;
  return 1;
}
int IsCtrlEnable(int n, int* enabled) {
  *enabled = n & 1;
  return n >= 0 && n < 10;
}

void Install() {
  SetValueFun(Value);
  SetIndexFun(Index);
  SetGetCurSelItemDataFun(ItemData);
  SetResultFun(Result);
  SetGetTableItemCountFun(TableCount);
  SetGetLagrangeTableFun(LagrangeTable);
  SetGetCRCTableItemCountFun(TableCount);
  SetGetCRCTableFun(CrcTable);
  SetGetBCHEncodeFun(Encode);
  SetBCHDecodeFun(Decode);
  SetReadRegFun(ReadReg);
  SetIsCtrlEnableFun(IsCtrlEnable);
}

// Touches everything the result record points to, so that ASan sees a
// pointer that outlived its block.
void Touch(const _expr& r) {
  std::size_t length = std::strlen(*GetErrMsg());
  if (r.text) length += std::strlen(r.text);
  if (r.type == FORMULON_STRING && r.value.s) length += std::strlen(r.value.s);
  volatile std::size_t sink = length;
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool installed = (Install(), true);
  (void)installed;

  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t firstLine = input.find('\n');
  const std::string formula = input.substr(0, firstLine).c_str();  // a NUL ends the formula
  g_results.clear();
  for (std::size_t at = firstLine; at != std::string::npos && at < input.size();) {
    const std::size_t next = input.find('\n', at + 1);
    g_results.push_back(input.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
    at = next;
  }

  _expr first{};
  if (_Formulon(formula.c_str())) GetResultExpr(&first);
  Touch(first);
  // A second evaluation without ClearMemory must leave the first result whole.
  _expr solved{};
  if (_ReverseExpr(formula.c_str(), "5", static_cast<int>(size % 3))) GetResultExpr(&solved);
  Touch(first);
  Touch(solved);
  ClearMemory();
  return 0;
}
