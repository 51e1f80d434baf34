/*
 * Fake callbacks for the formula engine, each reading or writing the one global FakeHost that
 * Install resets and registers. A callback returns 0 to tell the engine the lookup failed.
 * Evaluate and Reverse each run one engine export and copy out the result record and error text,
 * however the call ended. ExpectOutcome then checks such an outcome against a table row.
 */
#include "fake_host.h"

#include <cstring>

namespace {

// All callbacks share this one state, and Install replaces it wholesale.
FakeHost g_host;

int Value(int n, char* text) {
  // The number is logged before the lookup, so failed lookups are recorded too.
  g_host.asked.push_back(n);
  const auto it = g_host.values.find(n);
  if (it == g_host.values.end()) return 0;
  // At most the buffer size less one byte is copied.
  std::strncpy(text, it->second.c_str(), FORMULON_VALUE_BUFFER_SIZE - 1);
  return 1;
}

int Index(int n) {
  g_host.asked.push_back(n);
  const auto it = g_host.indices.find(n);
  // A missing entry gives -1, which the engine reports as an illegal value.
  return it == g_host.indices.end() ? -1 : it->second;
}

int ItemData(int n, int* data) {
  g_host.asked.push_back(n);
  const auto it = g_host.itemData.find(n);
  if (it == g_host.itemData.end()) return 0;
  *data = it->second;
  return 1;
}

int Result(int n, char* text) {
  g_host.asked.push_back(n);
  const auto it = g_host.results.find(n);
  if (it == g_host.results.end()) return 0;
  std::strncpy(text, it->second.c_str(), FORMULON_RESULT_BUFFER_SIZE - 1);
  return 1;
}

int LagrangeCount(int t) {
  // An entry in lagrangeCounts wins over the real list size, so a test can report a count that
  // differs from the table.
  if (const auto it = g_host.lagrangeCounts.find(t); it != g_host.lagrangeCounts.end()) return it->second;
  const auto it = g_host.lagrange.find(t);
  return it == g_host.lagrange.end() ? 0 : static_cast<int>(it->second.first.size());
}

int LagrangeTable(int t, double* xs, double* ys) {
  const auto it = g_host.lagrange.find(t);
  // Lists of unequal length are refused; the unequal-table case in the builtin tests relies on
  // this.
  if (it == g_host.lagrange.end() || it->second.first.size() != it->second.second.size()) return 0;
  std::copy(it->second.first.begin(), it->second.first.end(), xs);
  std::copy(it->second.second.begin(), it->second.second.end(), ys);
  return 1;
}

int CrcCount(int t) {
  const auto it = g_host.crc.find(t);
  return it == g_host.crc.end() ? 0 : static_cast<int>(it->second.size());
}

int CrcTable(int t, unsigned char* bytes) {
  const auto it = g_host.crc.find(t);
  if (it == g_host.crc.end()) return 0;
  std::copy(it->second.begin(), it->second.end(), bytes);
  return 1;
}

// Big-endian bytes of the value, so that tests see which byte is which.
int Encode(int value, unsigned char* bytes) {
  const auto v = static_cast<unsigned>(value);
  // For example, 0x12345678 becomes 0x12, 0x34, 0x56, 0x78, in that order.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
  return 1;
}

int Decode(int b0, int b1, int b2, int b3) {
  g_host.bchDecodeBytes = {b0, b1, b2, b3};
  // The bytes are recorded, and their xor is returned with the top four bits set. For example,
  // 0xFF, 0, 0, 0 gives 0xF00000FF.
  return static_cast<int>(0xF0000000u | static_cast<unsigned>(b0 ^ b1 ^ b2 ^ b3));
}

int ReadReg(int address, int* byte) {
  // Addresses outside the register list fail, including negative ones.
  if (address < 0 || address >= static_cast<int>(g_host.registers.size())) return 0;
  *byte = g_host.registers[static_cast<std::size_t>(address)];
  return 1;
}

int IsCtrlEnable(int n, int* state) {
  g_host.asked.push_back(n);
  const auto it = g_host.enabled.find(n);
  if (it == g_host.enabled.end()) return 0;
  *state = it->second ? 1 : 0;
  return 1;
}

}  // namespace

FakeHost& FakeHost::Install() {
  // Resetting first means each test starts from empty tables and an empty log.
  g_host = FakeHost{};
  SetValueFun(Value);
  SetIndexFun(Index);
  SetGetCurSelItemDataFun(ItemData);
  SetResultFun(Result);
  SetGetTableItemCountFun(LagrangeCount);
  SetGetLagrangeTableFun(LagrangeTable);
  SetGetCRCTableItemCountFun(CrcCount);
  SetGetCRCTableFun(CrcTable);
  SetGetBCHEncodeFun(Encode);
  SetBCHDecodeFun(Decode);
  SetReadRegFun(ReadReg);
  SetIsCtrlEnableFun(IsCtrlEnable);
  return g_host;
}

Outcome Evaluate(const char* formula) {
  Outcome outcome{};
  // The record and error are read even after a failure, which lets tests see what a failed call
  // left behind.
  outcome.ok = _Formulon(formula) != 0;
  GetResultExpr(&outcome.record);
  outcome.error = *GetErrMsg();
  return outcome;
}

Outcome Reverse(const char* formula, const char* value, int index) {
  Outcome outcome{};
  outcome.ok = _ReverseExpr(formula, value, index) != 0;
  GetResultExpr(&outcome.record);
  outcome.error = *GetErrMsg();
  return outcome;
}

#include <gtest/gtest.h>

void ExpectOutcome(const Row& row, const Outcome& outcome) {
  SCOPED_TRACE(row.formula);
  // The error is compared in every case, so a success must leave exactly the row's diagnostic,
  // usually an empty one.
  EXPECT_EQ(outcome.error, row.error);
  if (row.want == Want::Failure) {
    EXPECT_FALSE(outcome.ok);
    return;
  }
  ASSERT_TRUE(outcome.ok);
  const _expr& r = outcome.record;
  switch (row.want) {
    case Want::Int:
      EXPECT_EQ(r.type, FORMULON_INTEGER);
      EXPECT_EQ(r.value.i, row.i);
      break;
    case Want::Float:
      EXPECT_EQ(r.type, FORMULON_FLOAT);
      EXPECT_DOUBLE_EQ(r.value.f, row.f);
      break;
    default:
      EXPECT_EQ(r.type, FORMULON_STRING);
      break;
  }
  // Every successful result must be constant and free of any unsolved parameter.
  EXPECT_EQ(r.isConst, 1);
  EXPECT_EQ(r.hasX, 0);
  if (row.text) {
    ASSERT_NE(r.text, nullptr);
    EXPECT_STREQ(r.text, row.text);
  }
  if (row.want == Want::String) {
    // A string result's value must point at the very text the record holds.
    EXPECT_EQ(r.value.s, r.text);
  }
}

std::string RowName(const Row& row) { return row.name; }
