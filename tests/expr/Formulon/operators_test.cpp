// The operators' arithmetic, their type rules and the order of their checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "fake_host.h"

namespace {

// Each row gets a freshly installed FakeHost whose Value(1) text is "4"; the rows call no other
// Value number except Value(9), which is expected to fail.
class Operators : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    FakeHost& host = FakeHost::Install();
    host.values[1] = "4";
  }
  void TearDown() override { ClearMemory(); }
};

TEST_P(Operators, Evaluate) { ExpectOutcome(GetParam(), Evaluate(GetParam().formula)); }

// Integer / truncates toward zero and % takes the left operand's sign: -7/2 is (-7)/2 = -3, 7%-2 =
// 1, -7%2 = -1. Integer arithmetic wraps in 64 bits, INT64_MIN/-1 included. An integer result's
// text is its low 32 bits read as signed, so 0xFFFFFFFF prints -1 and INT64_MIN prints 0; floats
// print with six decimals. A shift count uses its low 8 bits: 256 becomes 0, so 1<<256 = 1, and -1
// becomes 255, giving 0. A right shift of 64 or more fills with the sign bit.
const Row kArithmetic[] = {
    {"IntegerQuotientTruncates", "7/2", Want::Int, 3, 0, "3"},
    {"NegativeQuotientTruncates", "-7/2", Want::Int, -3},
    {"FloatQuotient", "7.0/2", Want::Float, 0, 3.5, "3.500000"},
    {"RemainderSignOfLeft", "7%-2", Want::Int, 1},
    {"NegativeRemainder", "-7%2", Want::Int, -1},
    {"MostNegativeByMinusOne", "(0x7FFFFFFFFFFFFFFF+1)/-1", Want::Int, INT64_MIN},
    {"MostNegativeModMinusOne", "(0x7FFFFFFFFFFFFFFF+1)%-1", Want::Int, 0},
    {"AdditionWraps", "0x7FFFFFFFFFFFFFFF+1", Want::Int, INT64_MIN, 0, "0"},
    {"MultiplicationWraps", "0x100000000*0x100000000", Want::Int, 0},
    {"NegationWraps", "-(0x7FFFFFFFFFFFFFFF+1)", Want::Int, INT64_MIN},
    {"TextIsLow32BitsSigned", "0xFFFFFFFF+0", Want::Int, 0xFFFFFFFFLL, 0, "-1"},
    {"MixedPromotes", "1+0.5", Want::Float, 0, 1.5, "1.500000"},
    {"ShiftBy64", "1<<64", Want::Int, 0},
    {"ArithmeticShift", "-8>>1", Want::Int, -4},
    {"ArithmeticShiftBy64", "-8>>64", Want::Int, -1},
    {"PositiveShiftBy64", "8>>64", Want::Int, 0},
    {"ShiftCountLow8Bits", "1<<256", Want::Int, 1},
    {"ShiftCountNegative", "1<<-1", Want::Int, 0},
    {"ShiftIntoSign", "1<<63", Want::Int, INT64_MIN},
    {"EqualAcrossKinds", "2==2.0", Want::Int, 1},
    {"GreaterAcrossKinds", "3>2.5", Want::Int, 1},
    {"SignedComparison", "0xFFFFFFFFFFFFFFFF<0", Want::Int, 1},
    {"NotEqual", "1!=2", Want::Int, 1},
    {"LessOrEqual", "2<=2", Want::Int, 1},
    {"GreaterOrEqual", "1>=2", Want::Int, 0},
    {"FloatOr", "0.0||0", Want::Int, 0},
    {"FloatAnd", "0.5&&2", Want::Int, 1},
    {"NotOfFloat", "!0.5", Want::Int, 0},
    {"NotOfZeroFloat", "!0.0", Want::Int, 1},
    {"Complement", "~0", Want::Int, -1},
    {"ComplementAllBits", "~0x00000000FFFFFFFF", Want::Int, static_cast<long long>(0xFFFFFFFF00000000ULL)},
    {"BitwiseOn64Bits", "0xF00000000|0x1", Want::Int, 0xF00000001LL},
    {"Xor", "6^3", Want::Int, 5},
    {"NegativeFloat", "-1.5", Want::Float, 0, -1.5, "-1.500000"},
    {"FloatOverflowIsInfinite", "1e308*10", Want::Float, 0, HUGE_VAL, "inf"},
    {"ValueOfHostInSum", "Value(1)*2+1", Want::Int, 9},
};
INSTANTIATE_TEST_SUITE_P(Arithmetic, Operators, ::testing::ValuesIn(kArithmetic),
                         [](const auto& info) { return RowName(info.param); });

// Names and operand kinds are checked before zero, so a/0 reports the name and 1.5%0 reports the
// float. Negative zero counts as zero. %, the shifts and the bitwise operators refuse floats; ~
// refuses them with its own message. A string is refused by every operator here except unary +,
// which passes it through. && and || evaluate both sides, so a failing Value(9) on the right fails
// the formula even when the left side already decides it.
const Row kRules[] = {
    {"DivisionByZero", "1/0", Want::Failure, 0, 0, nullptr, "division by zero"},
    {"DivisionByFloatZero", "1/0.0", Want::Failure, 0, 0, nullptr, "division by zero"},
    {"DivisionByNegativeZero", "1/-0.0", Want::Failure, 0, 0, nullptr, "division by zero"},
    {"ModByZero", "1%0", Want::Failure, 0, 0, nullptr, "mod by zero"},
    {"ModOfFloat", "1.5%2", Want::Failure, 0, 0, nullptr, "operands of '%' have illegal types"},
    {"ModKindBeforeZero", "1.5%0", Want::Failure, 0, 0, nullptr, "operands of '%' have illegal types"},
    {"ShiftOfFloat", "1<<1.0", Want::Failure, 0, 0, nullptr, "operands of '<<' have illegal types"},
    {"RightShiftOfFloat", "1.0>>1", Want::Failure, 0, 0, nullptr, "operands of '>>' have illegal types"},
    {"AndOfFloat", "1&1.0", Want::Failure, 0, 0, nullptr, "operands of '&' have illegal types"},
    {"OrOfFloat", "1.0|1", Want::Failure, 0, 0, nullptr, "operands of '|' have illegal types"},
    {"XorOfFloat", "1^1.0", Want::Failure, 0, 0, nullptr, "operands of '^' have illegal types"},
    {"ComplementOfFloat", "~1.0", Want::Failure, 0, 0, nullptr, "the operator of '~' must be an integral constant expression"},
    {"IdentifierInSum", "a+1", Want::Failure, 0, 0, nullptr, "the operator of '+' must be an constant expression"},
    {"IdentifierInDivision", "1/a", Want::Failure, 0, 0, nullptr, "the operator of '/' must be an constant expression"},
    {"IdentifierInShift", "a<<1", Want::Failure, 0, 0, nullptr, "the operator of '<<' must be an constant expression"},
    {"IdentifierInOr", "1||a", Want::Failure, 0, 0, nullptr, "the operator of '||' must be an constant expression"},
    {"IdentifierNegated", "-a", Want::Failure, 0, 0, nullptr, "the operator of '-'(negative) must be an constant expression"},
    {"IdentifierWithPlus", "+a", Want::Failure, 0, 0, nullptr, "the operator of '+'(positive) must be an constant expression"},
    {"IdentifierComplemented", "~a", Want::Failure, 0, 0, nullptr, "the operator of '~' must be an constant expression"},
    {"IdentifierNot", "!a", Want::Failure, 0, 0, nullptr, "the operator of '!' must be an constant expression"},
    {"ConstantCheckBeforeZero", "a/0", Want::Failure, 0, 0, nullptr, "the operator of '/' must be an constant expression"},
    {"StringSum", "\"a\"+1", Want::Failure, 0, 0, nullptr, "operands of '+' have illegal types"},
    {"StringDivision", "1/\"a\"", Want::Failure, 0, 0, nullptr, "operands of '/' have illegal types"},
    {"StringComparison", "\"a\"==\"a\"", Want::Failure, 0, 0, nullptr, "operands of '==' have illegal types"},
    {"StringLogical", "\"a\"&&1", Want::Failure, 0, 0, nullptr, "operands of '&&' have illegal types"},
    {"StringNegated", "-\"a\"", Want::Failure, 0, 0, nullptr, "operands of '-' have illegal types"},
    {"StringNot", "!\"a\"", Want::Failure, 0, 0, nullptr, "operands of '!' have illegal types"},
    {"StringComplement", "~\"a\"", Want::Failure, 0, 0, nullptr, "the operator of '~' must be an integral constant expression"},
    {"StringWithPlus", "+\"a\"", Want::String, 0, 0, "a"},
    {"NoShortCircuitAnd", "0&&Value(9)", Want::Failure, 0, 0, nullptr, "faild to call build-in function 'Value'"},
    {"NoShortCircuitOr", "1||Value(9)", Want::Failure, 0, 0, nullptr, "faild to call build-in function 'Value'"},
};
INSTANTIATE_TEST_SUITE_P(Rules, Operators, ::testing::ValuesIn(kRules),
                         [](const auto& info) { return RowName(info.param); });

}  // namespace
