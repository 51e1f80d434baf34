// Solving a formula for one parameter.
#include <gtest/gtest.h>

#include "fake_host.h"

namespace {

// One inversion case holds the formula, the target value as text, the index of the parameter
// solved for, and the expected result. xKind is the kind of call that held the solved parameter,
// defaulting to Value.
struct InversionRow {
  const char* name;
  const char* formula;
  const char* value;
  int index;
  Want want;
  long long i = 0;
  double f = 0;
  int xKind = FORMULON_X_VALUE;
  const char* error = "";
};

class Inversion : public ::testing::TestWithParam<InversionRow> {
 protected:
  void SetUp() override {
    FakeHost& host = FakeHost::Install();
    // Value(1) reads "4", so formulas that read a second parameter get a known number.
    host.values[1] = "4";
  }
  void TearDown() override { ClearMemory(); }
};

TEST_P(Inversion, Solves) {
  const InversionRow& row = GetParam();
  const Outcome outcome = Reverse(row.formula, row.value, row.index);
  // The error text is compared for successes too, so a solve must leave no diagnostic.
  EXPECT_EQ(outcome.error, row.error);
  if (row.want == Want::Failure) {
    EXPECT_FALSE(outcome.ok);
    return;
  }
  ASSERT_TRUE(outcome.ok);
  // A solved result must report which kind of call held the parameter and must no longer contain
  // it.
  EXPECT_EQ(outcome.record.xKind, row.xKind);
  EXPECT_EQ(outcome.record.hasX, 0);
  if (row.want == Want::Int) {
    EXPECT_EQ(outcome.record.type, FORMULON_INTEGER);
    EXPECT_EQ(outcome.record.value.i, row.i);
  } else {
    EXPECT_EQ(outcome.record.type, FORMULON_FLOAT);
    EXPECT_DOUBLE_EQ(outcome.record.value.f, row.f);
  }
}

// Each row solves formula = value for the parameter. Value(0)*2+5 = 15 gives (15-5)/2 = 5;
// 10/(Value(0)+1) = 2 gives 10/2-1 = 4; -Value(0)^3 = 6 gives 6^3 = 5, negated to -5. Division
// stays integral, so Value(0)*3 = 10 gives 3. Value(1) reads the host's "4" unless index 1 makes
// it the parameter. So Value(0)/Value(1) = 3 gives 12, while Value(1)*2 = 10 at index 1 gives 5.
// In Value(0)*0x100000001 = 6, only the constant's low 32 bits, 1, take part, giving 6.
const InversionRow kWorked[] = {
    {"Identity", "Value(0)", "7", 0, Want::Int, 7},
    {"Sum", "Value(0)+5", "12", 0, Want::Int, 7},
    {"ProductAndSum", "Value(0)*2+5", "15", 0, Want::Int, 5},
    {"SubtractedFrom", "100-Value(0)", "30", 0, Want::Int, 70},
    {"InDivisor", "10/(Value(0)+1)", "2", 0, Want::Int, 4},
    {"NegatedThenXor", "-Value(0)^3", "6", 0, Want::Int, -5},
    {"RoundOfQuotient", "Round(Value(0)/4)", "3", 0, Want::Int, 12},
    {"Index", "Index(0)+1", "5", 0, Want::Int, 4, 0, FORMULON_X_INDEX},
    {"ItemData", "GetCurSelItemData(0)*16", "48", 0, Want::Int, 3, 0, FORMULON_X_ITEM_DATA},
    {"IntegerDivision", "Value(0)*3", "10", 0, Want::Int, 3},
    {"FloatFactor", "Value(0)*2.5", "10", 0, Want::Float, 0, 4.0},
    {"OtherParameterRead", "Value(0)/Value(1)", "3", 0, Want::Int, 12},
    {"OtherIndexIsX", "Value(1)*2", "10", 1, Want::Int, 5},
    {"Subtraction", "Value(0)-100", "-5", 0, Want::Int, 95},
    {"NegativeConstant", "Value(0)+(-3)", "10", 0, Want::Int, 13},
    {"Complement", "~Value(0)", "-1", 0, Want::Int, 0},
    {"Not", "!Value(0)", "0", 0, Want::Int, 1},
    {"Parentheses", "+(Value(0))*2", "8", 0, Want::Int, 4},
    {"GetIntPassesX", "GetInt(Value(0))+1", "5", 0, Want::Int, 4},
    {"GetFloatPassesX", "GetFloat(Value(0)*1.5)", "3", 0, Want::Float, 0, 2.0},
    {"StepsPrintLow32Bits", "Value(0)*0x100000001", "6", 0, Want::Int, 6},
    {"FirstPassDiagnosticsDropped", "Value(0)+08", "5", 0, Want::Int, 5},
};
// Each worked case is named after its row's name.
INSTANTIATE_TEST_SUITE_P(Worked, Inversion, ::testing::ValuesIn(kWorked),
                         [](const auto& info) { return std::string(info.param.name); });

// Unsupported operators and built-ins are named in the error. A mod by zero is reported before the
// unsupported '%'. A parameter used twice, or used as another call's number, cannot be solved.
// 10/Value(0) = 0 would need 10/0. Empty input, a negative index and an unparsable value are
// rejected with their own messages.
const InversionRow kFailures[] = {
    {"Shift", "Value(0)<<2", "1", 0, Want::Failure, 0, 0, 0, "not support Inverse '<<' expression"},
    {"NoX", "Value(1)*2", "1", 0, Want::Failure, 0, 0, 0, "can not find the 'x' Variable"},
    {"Mod", "Value(0)%3", "1", 0, Want::Failure, 0, 0, 0, "not support Inverse '%' expression"},
    {"ModByZeroFirst", "Value(0)%0", "1", 0, Want::Failure, 0, 0, 0, "mod by zero"},
    {"And", "Value(0)&1", "1", 0, Want::Failure, 0, 0, 0, "not support Inverse '&' expression"},
    {"Or", "Value(0)|1", "1", 0, Want::Failure, 0, 0, 0, "not support Inverse '|' expression"},
    {"Equal", "Value(0)==1", "1", 0, Want::Failure, 0, 0, 0, "not support Inverse '==' expression"},
    {"LogicalAnd", "1&&Value(0)", "1", 0, Want::Failure, 0, 0, 0, "not support Inverse '&&' expression"},
    {"Pow", "Pow(Value(0), 2)", "1", 0, Want::Failure, 0, 0, 0, "not support Inverse 'Pow' expression"},
    {"IsCtrlEnable", "IsCtrlEnable(Value(0))", "1", 0, Want::Failure, 0, 0, 0,
     "not support Inverse 'IsCtrlEnable' expression"},
    {"ReverseExpr", "ReverseExpr(\"Value(0)\", Value(0), 0)", "1", 0, Want::Failure, 0, 0, 0,
     "not support Inverse 'ReverseExpr' expression"},
    {"TwiceInOneOperator", "Value(0)+Value(0)", "4", 0, Want::Failure, 0, 0, 0, "failed to reverse the expression"},
    {"AsParameterNumber", "Value(Value(0))", "4", 0, Want::Failure, 0, 0, 0, "failed to reverse the expression"},
    {"DivisorBecomesZero", "10/Value(0)", "0", 0, Want::Failure, 0, 0, 0, "division by zero"},
    {"DivisionByZeroConstant", "Value(0)/0", "1", 0, Want::Failure, 0, 0, 0, "division by zero"},
    {"NegativeIndex", "Value(0)", "1", -1, Want::Failure, 0, 0, 0, "Invalid Index"},
    {"EmptyValue", "Value(0)", "", 0, Want::Failure, 0, 0, 0, "Value can not be empty"},
    {"EmptyFormula", "", "1", 0, Want::Failure, 0, 0, 0, "Empty expression"},
    {"SecondPassSyntax", "Value(0)", "1+", 0, Want::Failure, 0, 0, 0, "Illegal expression"},
};
// Each failure case is named after its row's name.
INSTANTIATE_TEST_SUITE_P(Failures, Inversion, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InversionState, NullArgumentsAndAFailureKeepTheResult) {
  FakeHost::Install();
  // Value(0)+1 = 5 succeeds with 4; this is the result the later failed call must leave in place.
  ASSERT_TRUE(Reverse("Value(0)+1", "5", 0).ok);
  // A null formula and a null value are reported the same way as empty ones.
  EXPECT_EQ(Reverse(nullptr, "1", 0).error, "Empty expression");
  EXPECT_EQ(Reverse("Value(0)", nullptr, 0).error, "Value can not be empty");
  const Outcome failed = Reverse("Value(0)<<1", "5", 0);
  EXPECT_FALSE(failed.ok);
  // The failing shift keeps the earlier result: 4, solved from a Value parameter.
  EXPECT_EQ(failed.record.value.i, 4);
  EXPECT_EQ(failed.record.xKind, FORMULON_X_VALUE);
  ClearMemory();
}

TEST(InversionState, OutsideAnInversionNoParameterIsX) {
  FakeHost& host = FakeHost::Install();
  // After an inversion, Value(0) must read the host's 9 again rather than act as the solved
  // parameter.
  host.values[0] = "9";
  ASSERT_TRUE(Reverse("Value(0)", "1", 0).ok);
  const Outcome plain = Evaluate("Value(0)");
  ASSERT_TRUE(plain.ok);
  EXPECT_EQ(plain.record.value.i, 9);
  EXPECT_EQ(plain.record.hasX, 0);
  ClearMemory();
}

}  // namespace
