// The built-in functions: their argument checks, their results and how they
// use the host's callbacks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fake_host.h"

namespace {

// Every row of the three tables runs against the same host tables, which are set up here and
// cleared afterwards.
class Builtins : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    FakeHost& host = FakeHost::Install();
    // The number texts are: plain, with a point, hex-looking, non-numeric, a point without digits,
    // and a leading space with a trailing unit.
    host.values = {{1, "4"}, {3, "12.50"}, {4, "0x10"}, {5, "abc"}, {6, ".x"}, {7, " -42kHz"}};
    // Index 8 maps to -1, which Index rejects as an illegal value.
    host.indices = {{2, 5}, {8, -1}};
    // 0x30 gives 48, and -7 shows that item data keeps its sign.
    host.itemData = {{2, 0x30}, {3, -7}};
    // Control 7 has no entry, so IsCtrlEnable(7) fails even though Value(7) has a text.
    host.enabled = {{5, true}, {6, false}};
    // Table 0 runs through (0,0), (1,1) and (2,0), and table 3 is the straight line y = x.
    host.lagrange[0] = {{0, 1, 2}, {0, 1, 0}};
    host.lagrange[1] = {{0, 1}, {0, 1}};
    // The fake refuses lists of unequal length, so Lagrange on table 2 gives the table failure.
    host.lagrange[2] = {{0, 1, 2}, {0, 1}};  // three x values, two y values
    host.lagrange[3] = {{0, 1, 2}, {0, 1, 2}};
    // The CRC tables are nine digit characters, three letters and one zero byte. The expected CRC
    // results in kNumeric are pinned values.
    host.crc[0] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    host.crc[1] = {'a', 'b', 'c'};
    host.crc[2] = {0x00};
    // There are four registers, so ReadReg accepts only addresses 0 to 3; 4 and -1 fail.
    host.registers = {0x10, 0x20, 0xFF, 0x00};
  }
  // Engine memory is cleared after each case, so no result carries into the next one.
  void TearDown() override { ClearMemory(); }
};

// Each row's formula is evaluated once and checked against the type, value, text and error the row
// expects.
TEST_P(Builtins, Evaluate) { ExpectOutcome(GetParam(), Evaluate(GetParam().formula)); }

// Value reads the host's text. A point makes the result a float that keeps the host text;
// otherwise the text is parsed as decimal, so "0x10" gives 0 and " -42kHz" gives -42. The argument
// count is checked before constness, and constness before argument kinds, as Value(a,b) and
// Pow(1.0,a) show. Value(0x100000001) uses only the low 32 bits, 1, so it reads the text "4".
const Row kParameters[] = {
    {"ValueFloatKeepsHostText", "Value(3)", Want::Float, 0, 12.5, "12.50"},
    {"ValueIsDecimal", "Value(4)", Want::Int, 0, 0, "0x10"},
    {"ValueIgnoresTrailingText", "Value(7)", Want::Int, -42, 0, " -42kHz"},
    {"ValueIllegalInteger", "Value(5)", Want::Failure, 0, 0, nullptr,
     "the return value of build-in function 'Value' is Illegal Integer"},
    {"ValueIllegalFloat", "Value(6)", Want::Failure, 0, 0, nullptr,
     "the return value of build-in function 'Value' is Illegal float"},
    {"ValueHostFails", "Value(9)", Want::Failure, 0, 0, nullptr, "faild to call build-in function 'Value'"},
    {"ValueOfFloat", "Value(1.0)", Want::Failure, 0, 0, nullptr,
     "the parameter of 'Value' must be an integral constant expression"},
    {"ValueOfString", "Value(\"1\")", Want::Failure, 0, 0, nullptr,
     "the parameter of 'Value' must be an integral constant expression"},
    {"ValueWithoutArguments", "Value()", Want::Failure, 0, 0, nullptr,
     "Build-in function 'Value' have Wrong number parameters"},
    {"ValueWithTwoArguments", "Value(1,2)", Want::Failure, 0, 0, nullptr,
     "Build-in function 'Value' have Wrong number parameters"},
    {"ValueOfName", "Value(a)", Want::Failure, 0, 0, nullptr, "the parameter of 'Value' must be an constant expression"},
    {"CountBeforeConstness", "Value(a,b)", Want::Failure, 0, 0, nullptr,
     "Build-in function 'Value' have Wrong number parameters"},
    {"ConstnessBeforeKinds", "Pow(1.0,a)", Want::Failure, 0, 0, nullptr, "the parameter of 'Pow' must be an constant expression"},
    {"ValueTakesLow32Bits", "Value(0x100000001)", Want::Int, 4},
    {"Index", "Index(2)", Want::Int, 5, 0, "5"},
    {"IndexIllegal", "Index(8)", Want::Failure, 0, 0, nullptr, "Build-in function 'Index' return a illegal value"},
    {"ItemData", "GetCurSelItemData(2)", Want::Int, 48},
    {"ItemDataSignExtended", "GetCurSelItemData(3)", Want::Int, -7},
    {"ItemDataRefused", "GetCurSelItemData(9)", Want::Failure, 0, 0, nullptr,
     "Build-in function 'GetCurSelItemData' return a illegal value,the function can only be used for combobx"},
    {"ItemDataOfFloat", "GetCurSelItemData(1.5)", Want::Failure, 0, 0, nullptr,
     "the parameter of 'GetCurSelItemData' must be an integral constant expression"},
    {"Enabled", "IsCtrlEnable(5)", Want::Int, 1},
    {"Disabled", "IsCtrlEnable(6)", Want::Int, 0},
    {"NoControl", "IsCtrlEnable(7)", Want::Failure, 0, 0, nullptr,
     "IsCtrlEnable failed,may be the requested control is not displayed on UI"},
    {"ReadReg", "ReadReg(2)", Want::Int, 255},
    {"ReadRegAtSize", "ReadReg(4)", Want::Failure, 0, 0, nullptr, "fail to read the value of register"},
    {"ReadRegNegative", "ReadReg(-1)", Want::Failure, 0, 0, nullptr, "fail to read the value of register"},
    {"ReadRegOfFloat", "ReadReg(1.0)", Want::Failure, 0, 0, nullptr,
     "the parameter of 'ReadReg' must be an integral constant expression"},
};
// Each instantiated case is named after its row's name field.
INSTANTIATE_TEST_SUITE_P(Parameters, Builtins, ::testing::ValuesIn(kParameters),
                         [](const auto& info) { return RowName(info.param); });

// The host's number texts mean what strtod (with a point) and strtoll make
// of them, whichever way the engine reads them.
TEST(BuiltinsHostNumbers, ValueReadsTheHostTextAsStrtodOrStrtollDoes) {
  // Each text is fed to Value(1) in turn, and engine memory is cleared after each one.
  FakeHost& host = FakeHost::Install();
  const char* const texts[] = {
      "433.92", "0.1", "2.5", "5.", ".5", "0.0", "123456789012345.", "99999999999999.95", "0.000000000000001",
      "1234567890123456.7", "0.30000000000000004", "-12.5", "+4.25", " 7.5", "1e3.5", "12.5kHz", "0x1.8p1",
      "5", "-7", "+7", " 12", "007", "12abc", "9223372036854775807", "9223372036854775808",
      "-9223372036854775809"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    host.values[1] = text;
    const Outcome outcome = Evaluate("Value(1)");
    ASSERT_TRUE(outcome.ok) << outcome.error;
    // A point anywhere in the text selects the float reading, as Value(3) and Value(6) do in the
    // parameter table.
    if (std::strchr(text, '.')) {
      ASSERT_EQ(outcome.record.type, FORMULON_FLOAT);
      const double expected = std::strtod(text, nullptr);
      // The comparison is by bytes, so the engine must produce exactly strtod's double. For
      // example, "0x1.8p1" must give strtod's 3.0, and "99999999999999.95" must round to the same
      // last bit.
      EXPECT_EQ(std::memcmp(&outcome.record.value.f, &expected, sizeof expected), 0)
          << outcome.record.value.f << " instead of " << expected;
    } else {
      ASSERT_EQ(outcome.record.type, FORMULON_INTEGER);
      // The texts are read in base 10 as strtoll reads them: "007" is 7, "12abc" is 12, and
      // "9223372036854775808" clamps to the largest long long.
      EXPECT_EQ(outcome.record.value.i, std::strtoll(text, nullptr, 10));
    }
    ClearMemory();
  }
}

const Row kNumeric[] = {
    {"RoundHalfUp", "Round(2.5)", Want::Int, 3, 0, "3"},
    {"RoundDown", "Round(2.49)", Want::Int, 2},
    {"RoundNegativeHalf", "Round(-2.5)", Want::Int, -2},
    {"RoundNegativeTowardZero", "Round(-2.7)", Want::Int, -2},
    {"RoundInteger", "Round(7)", Want::Int, 7},
    {"RoundOutOfRange", "Round(1e300)", Want::Int, INT64_MIN},
    {"RoundOfString", "Round(\"a\")", Want::Failure, 0, 0, nullptr,
     "the parameter of 'Round' must be an integral/float constant expression"},
    {"PowIntegers", "Pow(2, 10)", Want::Int, 1024},
    {"PowSquareRoot", "Pow(2, 0.5)", Want::Float, 0, 1.4142135623730951, "1.414214"},
    {"PowNegativeExponent", "Pow(2, -1)", Want::Int, 0},
    {"PowFloatBase", "Pow(2.0, 2)", Want::Float, 0, 4.0},
    {"PowOfString", "Pow(2, \"a\")", Want::Failure, 0, 0, nullptr,
     "the parameter of 'Pow' must be an integral/float constant expression"},
    {"GetIntTruncates", "GetInt(-3.9)", Want::Int, -3},
    {"GetIntOfInteger", "GetInt(0x100000000)", Want::Int, 0x100000000LL},
    {"GetIntBeyond32Bits", "GetInt(1e10)", Want::Int, INT32_MIN},
    {"GetFloat", "GetFloat(3.25)", Want::Float, 0, 0.25, "0.250000"},
    {"GetFloatKeepsSign", "GetFloat(-2.75)", Want::Float, 0, -0.75},
    {"GetFloatOfInteger", "GetFloat(3)", Want::Failure, 0, 0, nullptr,
     "the parameter of 'GetFloat' must be an floating-point expression"},
    {"SplineThroughPeak", "Lagrange(0, 1)", Want::Float, 0, 1.0},
    {"SplineAtFirstPoint", "Lagrange(0, 0)", Want::Float, 0, 0.0},
    {"SplineAtLastPoint", "Lagrange(0, 2)", Want::Float, 0, 0.0},
    {"SplineBetweenPoints", "Lagrange(0, 0.5)", Want::Float, 0, 0.6875},
    {"SplineOfLine", "Lagrange(3, 1.5)", Want::Float, 0, 1.5},
    {"SplineExtrapolates", "Lagrange(3, 3)", Want::Float, 0, 3.0},
    {"SplineBeforeTable", "Lagrange(3, -1)", Want::Float, 0, -1.0},
    {"SplineTwoPoints", "Lagrange(1, 1)", Want::Float, 0, 0.0},
    {"LagrangeUnequalLists", "Lagrange(2, 1)", Want::Failure, 0, 0, nullptr, "fail to get the Lagrange table"},
    {"LagrangeNoTable", "Lagrange(9, 1)", Want::Failure, 0, 0, nullptr, "the Lagrange table is not exist"},
    {"LagrangeTableOfFloat", "Lagrange(1.0, 1)", Want::Failure, 0, 0, nullptr,
     "the first parameter of 'Lagrange' must be an integral constant expression"},
    {"LagrangeAtString", "Lagrange(0, \"a\")", Want::Failure, 0, 0, nullptr,
     "the second parameter of 'Lagrange' must be an integral/float constant expression"},
    {"CrcDigits", "CRC(0)", Want::Int, 0xECD2},
    {"CrcLetters", "CRC(1)", Want::Int, 0x92EA},
    {"CrcZeroByte", "CRC(2)", Want::Int, 0xFD02},
    {"CrcNoTable", "CRC(9)", Want::Failure, 0, 0, nullptr, "the CRC table is not exist"},
    {"CrcOfFloat", "CRC(1.5)", Want::Failure, 0, 0, nullptr,
     "the first parameter of 'CRC' must be an integral constant expression"},
    {"SyncByteFirst", "BCHEncode(0x12345678, 0)", Want::Int, 0x12},
    {"SyncByteLast", "BCHEncode(0x12345678, 3)", Want::Int, 0x78},
    {"SyncByteTooHigh", "BCHEncode(1, 4)", Want::Failure, 0, 0, nullptr,
     "The value of the second parameter must be between 0 and 3"},
    {"SyncByteNegative", "BCHEncode(1, -1)", Want::Failure, 0, 0, nullptr,
     "The value of the second parameter must be between 0 and 3"},
    {"SyncByteHugeIndex", "BCHEncode(1, 0x100000000)", Want::Failure, 0, 0, nullptr,
     "The value of the second parameter must be between 0 and 3"},
    {"SyncOfFloat", "BCHEncode(1.0, 0)", Want::Failure, 0, 0, nullptr,
     "the first parameter of 'BCHEncode' must be an integral constant expression"},
    {"SyncIndexOfFloat", "BCHEncode(1, 0.0)", Want::Failure, 0, 0, nullptr,
     "the second parameter of 'BCHEncode' must be an integral constant expression"},
    {"DecodeZeroExtends", "BCHDecode(0x1FF, 0, 0, 0)", Want::Int, 0xF00000FFLL},
    {"DecodeThreeArguments", "BCHDecode(1, 2, 3)", Want::Failure, 0, 0, nullptr,
     "Build-in function 'BCHDecode' have Wrong number parameters"},
    {"DecodeThirdOfFloat", "BCHDecode(1, 2, 1.0, 4)", Want::Failure, 0, 0, nullptr,
     "the Third parameter of 'BCHDecode' must be an integral constant expression"},
    {"DecodeFourthOfFloat", "BCHDecode(1, 2, 3, 4.0)", Want::Failure, 0, 0, nullptr,
     "the fourth parameter of 'BCHDecode' must be an integral constant expression"},
};
// The numeric rows run under the same fixture and host tables as the parameter rows.
INSTANTIATE_TEST_SUITE_P(Numeric, Builtins, ::testing::ValuesIn(kNumeric),
                         [](const auto& info) { return RowName(info.param); });

// ReverseExpr solves its formula for the parameter at the given index: Value(0)*2 = 10 gives 5, or
// 5.0 when the value is 10.0. Parsing continues after the call, so adding 1 gives 6. Value(1)*2
// has no parameter at index 0, and that inner failure comes out only as the generic ReverseExpr
// failure.
const Row kReverse[] = {
    {"Solves", "ReverseExpr(\"Value(0)*2\", 10, 0)", Want::Int, 5},
    {"SolvesWithFloat", "ReverseExpr(\"Value(0)*2\", 10.0, 0)", Want::Float, 0, 5.0},
    {"TextAfterTheCallIsRead", "ReverseExpr(\"Value(0)*2\", 10, 0)+1", Want::Int, 6},
    {"NestedFailureReplaced", "ReverseExpr(\"Value(1)*2\", 10, 0)", Want::Failure, 0, 0, nullptr,
     "failed to execute build-in function 'ReverseExpr'"},
    {"NegativeIndex", "ReverseExpr(\"Value(0)\", 10, -1)", Want::Failure, 0, 0, nullptr,
     "failed to execute build-in function 'ReverseExpr'"},
    {"FormulaNotString", "ReverseExpr(1, 10, 0)", Want::Failure, 0, 0, nullptr,
     "the first parameter of 'ReverseExpr' must be an string constant expression"},
    {"ValueOfString", "ReverseExpr(\"Value(0)\", \"1\", 0)", Want::Failure, 0, 0, nullptr,
     "the second parameter of 'ReverseExpr' must be an integral/float constant expression"},
    {"IndexOfFloat", "ReverseExpr(\"Value(0)\", 1, 0.0)", Want::Failure, 0, 0, nullptr,
     "the Third parameter of 'ReverseExpr' must be an integral constant expression"},
    {"TwoArguments", "ReverseExpr(\"Value(0)\", 1)", Want::Failure, 0, 0, nullptr,
     "Build-in function 'ReverseExpr' have Wrong number parameters"},
};
// The ReverseExpr rows also run under the shared fixture.
INSTANTIATE_TEST_SUITE_P(Reverse, Builtins, ::testing::ValuesIn(kReverse),
                         [](const auto& info) { return RowName(info.param); });

// Only each argument's low byte reaches the callback: 0x1FF gives 0xFF, 0x100 gives 0x00 and -1
// gives 0xFF.
TEST(BuiltinCallbacks, DecodePassesLowBytes) {
  FakeHost& host = FakeHost::Install();
  ASSERT_TRUE(Evaluate("BCHDecode(0x1FF, 0x100, -1, 0x7F)").ok);
  EXPECT_EQ(host.bchDecodeBytes, (std::vector<int>{0xFF, 0x00, 0xFF, 0x7F}));
  ClearMemory();
}

TEST(BuiltinCallbacks, SelfReferringReverseExprEnds) {
  FakeHost& host = FakeHost::Install();
  // Result(1)'s text calls ReverseExpr on a formula that reads Result(1) again, so evaluation
  // would recurse into itself; it must instead end in the generic failure.
  host.results[1] = "(ReverseExpr(\"Value(0)+Result(1)\", 1, 0))";
  const Outcome outcome = Evaluate("Result(1)");
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, "failed to execute build-in function 'ReverseExpr'");
  ClearMemory();
}

TEST(BuiltinCallbacks, MissingCallbacksFailTheBuiltin) {
  FakeHost::Install();
  // With these callbacks unset, each built-in that needs one fails with its own message. Result is
  // the exception: it succeeds with 1 and leaves its message as a diagnostic.
  SetValueFun(nullptr);
  SetIndexFun(nullptr);
  SetGetCurSelItemDataFun(nullptr);
  SetResultFun(nullptr);
  SetGetTableItemCountFun(nullptr);
  SetGetCRCTableFun(nullptr);
  SetGetBCHEncodeFun(nullptr);
  SetBCHDecodeFun(nullptr);
  SetReadRegFun(nullptr);
  SetIsCtrlEnableFun(nullptr);
  const Row rows[] = {
      {"Value", "Value(1)", Want::Failure, 0, 0, nullptr, "faild to call build-in function 'Value'"},
      {"Index", "Index(1)", Want::Failure, 0, 0, nullptr, "Build-in function 'Index' return a illegal value"},
      {"ItemData", "GetCurSelItemData(1)", Want::Failure, 0, 0, nullptr,
       "Build-in function 'GetCurSelItemData' return a illegal value,the function can only be used for combobx"},
      {"Result", "Result(1)", Want::Int, 1, 0, nullptr, "faild to call build-in function 'Result'"},
      {"Lagrange", "Lagrange(0, 1)", Want::Failure, 0, 0, nullptr, "the Lagrange table is not exist"},
      {"CrcTable", "CRC(0)", Want::Failure, 0, 0, nullptr, "the CRC table is not exist"},
      {"Encode", "BCHEncode(1, 0)", Want::Failure, 0, 0, nullptr, "faild to call build-in function 'BCHEncode'"},
      {"Decode", "BCHDecode(1, 2, 3, 4)", Want::Failure, 0, 0, nullptr, "faild to call build-in function 'BCHDecode'"},
      {"ReadReg", "ReadReg(0)", Want::Failure, 0, 0, nullptr, "fail to read the value of register"},
      {"IsCtrlEnable", "IsCtrlEnable(0)", Want::Failure, 0, 0, nullptr,
       "IsCtrlEnable failed,may be the requested control is not displayed on UI"},
  };
  // Every row is checked the same way as the table-driven cases, including the exact error text.
  for (const Row& row : rows) ExpectOutcome(row, Evaluate(row.formula));
  // The fake callbacks are reinstalled, so later tests do not run with the null ones.
  FakeHost::Install();
  ClearMemory();
}

TEST(BuiltinCallbacks, SettersReturnTheCallback) {
  FakeHost::Install();
  const FormulonIndexFun fun = [](int) { return 3; };
  // The setter gives back the callback it was passed, and the next evaluation calls that callback.
  EXPECT_EQ(SetIndexFun(fun), fun);
  EXPECT_EQ(Evaluate("Index(0)").record.value.i, 3);
  // The fake Index callback is restored for the tests that follow.
  FakeHost::Install();
  ClearMemory();
}

}  // namespace
