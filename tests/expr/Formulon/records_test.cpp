// The result record, the error text and who owns the memory behind them.
#include <gtest/gtest.h>

#include <clocale>
#include <cstddef>
#include <string>

#include "fake_host.h"

namespace {

// These checks fix the record's size and each field's offset, so moving or resizing a field fails
// here.
TEST(Records, LayoutIsTheSharedOne) {
  EXPECT_EQ(sizeof(_expr), 32u);
  EXPECT_EQ(offsetof(_expr, type), 0u);
  EXPECT_EQ(offsetof(_expr, isConst), 4u);
  EXPECT_EQ(offsetof(_expr, value), 8u);
  EXPECT_EQ(offsetof(_expr, text), 16u);
  EXPECT_EQ(offsetof(_expr, hasX), 24u);
  EXPECT_EQ(offsetof(_expr, xKind), 28u);
}

// Pointers in earlier outcomes must still read back after 2000 further evaluations, until
// ClearMemory.
TEST(Records, StringsLiveUntilClearMemory) {
  FakeHost& host = FakeHost::Install();
  host.values[1] = "12.5";
  const Outcome first = Evaluate("\"first\"");
  const Outcome value = Evaluate("Value(1)");
  // Enough work in between to need more than one block of the release list.
  for (int i = 0; i < 2000; ++i) ASSERT_TRUE(Evaluate("\"some filler text to use memory\"").ok);
  const Outcome second = Evaluate("\"second\"");
  EXPECT_STREQ(first.record.value.s, "first");
  EXPECT_STREQ(value.record.text, "12.5");
  EXPECT_STREQ(second.record.value.s, "second");
  ClearMemory();
}

// A failed evaluation leaves the record holding the last successful result, here 5.
TEST(Records, FailureKeepsThePreviousResult) {
  FakeHost::Install();
  ASSERT_TRUE(Evaluate("5").ok);
  const Outcome failed = Evaluate("1/0");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.record.type, FORMULON_INTEGER);
  EXPECT_EQ(failed.record.value.i, 5);
  ClearMemory();
}

// GetErrMsg returns the same cell across evaluations, and a successful evaluation empties its
// text.
TEST(Records, ErrorTextIsEmptiedByEachEvaluation) {
  FakeHost::Install();
  const char* const* cell = GetErrMsg();
  EXPECT_EQ(Evaluate("08").error, "invalid octal constant 08");
  EXPECT_STREQ(*cell, "invalid octal constant 08");
  EXPECT_EQ(Evaluate("1").error, "");
  EXPECT_EQ(GetErrMsg(), cell);
  ClearMemory();
}

// Under a decimal-comma locale, the host text "2.5" and the literal 1.5 must still be read with a
// point, and the result must print with one. The locale is restored before the ASSERT so that a
// failure cannot leave it set.
TEST(Records, NumbersIgnoreTheProcessLocale) {
  FakeHost& host = FakeHost::Install();
  host.values[1] = "2.5";
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
    GTEST_SKIP() << "no locale with a decimal comma installed";
  const Outcome outcome = Evaluate("Value(1)+1.5");
  std::setlocale(LC_NUMERIC, previous.c_str());
  ASSERT_TRUE(outcome.ok);
  EXPECT_DOUBLE_EQ(outcome.record.value.f, 4.0);
  EXPECT_STREQ(outcome.record.text, "4.000000");
  ClearMemory();
}

// A callback that starts another evaluation is turned away, and the running
// one goes on unharmed.
int Reentering(int, char* text) {
  // If the nested evaluation were accepted, the callback refuses, which would fail the outer
  // Value(1).
  if (_Formulon("1+1")) return 0;
  text[0] = '7';
  text[1] = '\0';
  return 1;
}

TEST(Records, CallbacksCannotStartAnotherEvaluation) {
  FakeHost::Install();
  SetValueFun(Reentering);
  const Outcome outcome = Evaluate("Value(1)*2");
  ASSERT_TRUE(outcome.ok);
  // 7*2 = 14 shows that the outer evaluation still received its value.
  EXPECT_EQ(outcome.record.value.i, 14);
  // Installs the host again to replace the Reentering callback before the memory is cleared.
  FakeHost::Install();
  ClearMemory();
}

}  // namespace
