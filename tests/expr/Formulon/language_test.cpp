// How formulas are cut into tokens and grouped, and what the scanner and the
// parser report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fake_host.h"

namespace {

// Parameterised over Row: each instance gets a freshly installed FakeHost in SetUp, and TearDown
// calls ClearMemory so the memory behind one row's result strings is released before the next row
// runs.
class Language : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override { FakeHost::Install(); }
  void TearDown() override { ClearMemory(); }
};

// One body serves every table instantiated below; ExpectOutcome compares what Evaluate returned
// for the row's own formula with the row's expectations.
TEST_P(Language, Evaluates) { ExpectOutcome(GetParam(), Evaluate(GetParam().formula)); }

// Precedence and associativity, traced: 1-2-3 is (1-2)-3 = -4; 2*3%4 is 6%4 = 2; 1<<2+1 is 1<<3 =
// 8; 1<<1<2 is 2<2 = 0; 1|2^3&4 is 1|(2^(3&4)) = 1|2 = 3; 2^3==3 is 2^1 = 3; !0==2 is 1==2 = 0. In
// 8>>=1 the '=' is skipped just as ';', '#' or '[' are, which leaves 8>>1 = 4. The text entries
// show parentheses kept around a computed inner result, so ((1+2)) gives ((3)), and a unary plus
// keeping its operand's text as written.
const Row kGrouping[] = {
    {"MulBeforeAdd", "1+2*3", Want::Int, 7, 0, "7"},
    {"Parentheses", "(1+2)*3", Want::Int, 9},
    {"SubtractionLeftAssoc", "1-2-3", Want::Int, -4},
    {"MulModLeftAssoc", "2*3%4", Want::Int, 2},
    {"ShiftBelowAdd", "1<<2+1", Want::Int, 8},
    {"ShiftLeftAssoc", "8>>1>>1", Want::Int, 2},
    {"ShiftThenSkippedEquals", "8>>=1", Want::Int, 4},
    {"ShiftAboveCompare", "1<<1<2", Want::Int, 0},
    {"BitwiseLevels", "1|2^3&4", Want::Int, 3},
    {"XorBelowEquality", "2^3==3", Want::Int, 3},
    {"AndBeforeOr", "1||0&&0", Want::Int, 1},
    {"NotBindsTighter", "!0==2", Want::Int, 0},
    {"NegateProduct", "-2*3", Want::Int, -6},
    {"DoubleMinus", "--5", Want::Int, 5},
    {"DoubleMinusBlank", "- -5", Want::Int, 5},
    {"NotOfComplement", "!~0", Want::Int, 0},
    {"ParenthesesText", "(5)", Want::Int, 5, 0, "(5)"},
    {"NestedParenthesesText", "((1+2))", Want::Int, 3, 0, "((3))"},
    {"UnaryPlusKeepsText", "+0x1F", Want::Int, 31, 0, "0x1F"},
    {"BlanksEverywhere", " \t1 +\v2\f", Want::Int, 3},
    {"OtherCharactersSkipped", "=5;#$[]", Want::Int, 5},
    {"NewlineAndCarriageReturnSkipped", "1\r\n+2", Want::Int, 3},
    {"HighBytesSkipped", "\xC3\xA9" "4", Want::Int, 4},
};
// RowName turns each row's first entry into the test's name, so a failure names its row.
INSTANTIATE_TEST_SUITE_P(Grouping, Language, ::testing::ValuesIn(kGrouping),
                         [](const auto& info) { return RowName(info.param); });

// Decimal and octal constants go up to 4294967295; past it the rows expect the value read before
// the last digit: 429496729 for 4294967296, and 536870912 (04000000000) for 040000000000.
// Hexadecimal takes 64 bits, with leading zeros not counted, and is read as signed, so sixteen F
// digits give -1. Octal digits stop at 8 or 9, so 0179 yields 017 = 15 with an error, yet 09.5 is
// a float. A constant ends where its form ends, leaving the rest of 1e+, 1uu, 0x1.5 or 1.5.5 as a
// surplus token, hence Illegal expression.
const Row kLiterals[] = {
    {"Hex", "0x10", Want::Int, 16, 0, "0x10"},
    {"Octal", "010", Want::Int, 8},
    {"LongSuffix", "10L", Want::Int, 10, 0, "10L"},
    {"UnsignedLongSuffix", "10UL", Want::Int, 10},
    {"LowerLongUnsigned", "10lu", Want::Int, 10},
    {"OctalWithEight", "08", Want::Int, 0, 0, "08", "invalid octal constant 08"},
    {"OctalStopsAtNine", "0179", Want::Int, 15, 0, nullptr, "invalid octal constant 0179"},
    {"LargestDecimal", "4294967295", Want::Int, 4294967295LL, 0, "4294967295"},
    {"DecimalOverflow", "4294967296", Want::Int, 429496729, 0, nullptr, "overflow in constant 4294967296"},
    {"LargestOctal", "037777777777", Want::Int, 4294967295LL},
    {"OctalOverflow", "040000000000", Want::Int, 536870912, 0, nullptr, "overflow in constant 040000000000"},
    {"SixteenHexDigits", "0xFFFFFFFFFFFFFFFF", Want::Int, -1},
    {"SeventeenHexDigits", "0x1FFFFFFFFFFFFFFFF", Want::Int, 0x1FFFFFFFFFFFFFFFLL, 0, nullptr,
     "overflow in constant 0x1FFFFFFFFFFFFFFFF"},
    {"HexLeadingZeros", "0x00000000000000000001", Want::Int, 1},
    {"HexNegative", "0x8000000000000000", Want::Int, INT64_MIN},
    {"FloatSuffix", "1.5f", Want::Float, 0, 1.5, "1.5f", "invalid float constant 1.5f"},
    {"FloatLeadingPoint", ".5", Want::Float, 0, 0.5},
    {"FloatTrailingPoint", "5.", Want::Float, 0, 5.0, "5."},
    {"FloatExponent", "5E2", Want::Float, 0, 500.0},
    {"FloatNegativeExponent", "25e-1", Want::Float, 0, 2.5},
    {"FloatPointExponent", "1.5e3", Want::Float, 0, 1500.0, "1.5e3"},
    {"FloatBeyondDouble", "1e999", Want::Float, 0, HUGE_VAL},
    {"ZeroXWithoutDigits", "0x", Want::Int, 0, 0, nullptr, "Illegal expression"},
    {"ZeroWithExponent", "0e2", Want::Float, 0, 0.0, "0e2"},
    {"PointThenExponent", "1.e2", Want::Float, 0, 100.0, "1.e2"},
    {"LeadingZeroFloat", "09.5", Want::Float, 0, 9.5, "09.5"},
    {"ExponentNeedsDigits", "1e+", Want::Int, 1, 0, "1", "Illegal expression"},
    {"SuffixTakenOnce", "1uu", Want::Int, 1, 0, "1u", "Illegal expression"},
    {"HexHasNoFraction", "0x1.5", Want::Int, 1, 0, "0x1", "Illegal expression"},
    {"SecondPointEndsFloat", "1.5.5", Want::Float, 0, 1.5, "1.5", "Illegal expression"},
};
INSTANTIATE_TEST_SUITE_P(Literals, Language, ::testing::ValuesIn(kLiterals),
                         [](const auto& info) { return RowName(info.param); });

// \x takes every hex digit that follows and keeps the low 8 bits, so \x41b is 0x41B, stored as
// 0x1B, and \x141 wraps to 0x41. An octal escape takes at most three digits, so \1011 is \101
// followed by '1'. A zero made by \0 or \x00 is left out of the string. An unknown escape keeps
// its character and sets a message. A newline ends a literal and stays in it. A quote with no
// closing quote or newline is skipped like any other character, which leaves the number 12.
const Row kStrings[] = {
    {"Plain", "\"abc\"", Want::String, 0, 0, "abc"},
    {"HexEscape", "\"a\\x41g\"", Want::String, 0, 0, "aAg"},
    {"HexEscapeTakesEveryHexDigit", "\"a\\x41b\"", Want::String, 0, 0, "a\x1B"},
    {"HexEscapeWraps", "\"\\x141\"", Want::String, 0, 0, "A"},
    {"OctalEscape", "\"\\101\\60\"", Want::String, 0, 0, "A0"},
    {"OctalEscapeThreeDigitsOnly", "\"\\1011\"", Want::String, 0, 0, "A1"},
    {"NulDropped", "\"a\\0b\\x00z\"", Want::String, 0, 0, "abz"},
    {"SimpleEscapes", "\"\\\"\\'\\?\\\\\\a\\b\\f\\n\\r\\t\\v\"", Want::String, 0, 0, "\"'?\\\a\b\f\n\r\t\v"},
    {"UnknownEscape", "\"a\\qb\"", Want::String, 0, 0, "aqb", "unrecognized character escape sequence"},
    {"HexEscapeWithoutDigits", "\"\\xg1\"", Want::String, 0, 0, "1", "ill-formed hexadecimal escape sequence"},
    {"HexEscapeAtEnd", "\"a\\x\"", Want::String, 0, 0, "a", "ill-formed hexadecimal escape sequence"},
    {"EndedByNewline", "\"ab\n", Want::String, 0, 0, "ab\n"},
    {"UnterminatedIsSkippedQuote", "\"12", Want::Int, 12},
    {"Empty", "\"\"", Want::String, 0, 0, ""},
};
INSTANTIATE_TEST_SUITE_P(Strings, Language, ::testing::ValuesIn(kStrings),
                         [](const auto& info) { return RowName(info.param); });

// An empty operand, whether the whole text, only blanks, or (), reports Empty expression. Text
// left after a complete expression gives Illegal expression, and the row still expects the value
// of the leading expression. In 5 Value(99) the row expects that message, not a failed host call
// for 99. The '=' in abc = 5 is skipped, which leaves two operands. A name may be called even
// inside parentheses, so (Round)(2.5) gives 3. Unary minus applies to the call's result. Only
// built-in names that match exactly, including case, are known.
const Row kSyntax[] = {
    {"EmptyText", "", Want::Failure, 0, 0, nullptr, "Empty expression"},
    {"OnlyBlanks", "  \t ", Want::Failure, 0, 0, nullptr, "Empty expression"},
    {"EmptyParentheses", "()", Want::Failure, 0, 0, nullptr, "Empty expression"},
    {"EmptyParenthesesInSum", "1+()", Want::Failure, 0, 0, nullptr, "Empty expression"},
    {"SurplusParenthesis", "1<2)", Want::Int, 1, 0, nullptr, "Illegal expression"},
    {"SurplusConstant", "5 6", Want::Int, 5, 0, nullptr, "Illegal expression"},
    {"SurplusCallNotEvaluated", "5 Value(99)", Want::Int, 5, 0, nullptr, "Illegal expression"},
    {"IncompleteSum", "1+)", Want::Failure, 0, 0, nullptr, "Illegal expression"},
    {"TrailingOperator", "1+", Want::Failure, 0, 0, nullptr, "Illegal expression"},
    {"UnclosedParenthesis", "(1+", Want::Failure, 0, 0, nullptr, "Illegal expression"},
    {"SurplusInsideParentheses", "(5 6)", Want::Failure, 0, 0, nullptr, "Illegal expression"},
    {"RecoveredInsideParentheses", "(1+)+2", Want::Failure, 0, 0, nullptr, "Illegal expression"},
    {"LoneClosingParenthesis", ")", Want::Failure, 0, 0, nullptr, "Illegal expression"},
    {"BareIdentifier", "abc", Want::Failure, 0, 0, nullptr, "Expected an constant expression"},
    {"IdentifierInParentheses", "(abc)", Want::Failure, 0, 0, nullptr, "Expected an constant expression"},
    {"IdentifierEqualsSkipped", "abc = 5", Want::Failure, 0, 0, nullptr, "Illegal expression"},
    {"IdentifierComparedWithConstant", "abc == 5", Want::Failure, 0, 0, nullptr,
     "the operator of '==' must be an constant expression"},
    {"CallOfConstant", "5(1)", Want::Failure, 0, 0, nullptr, "Expected an identifier"},
    {"SecondArgumentList", "Round(1)(2)", Want::Failure, 0, 0, nullptr, "Expected an identifier"},
    {"NamesAreCaseSensitive", "value(1)", Want::Failure, 0, 0, nullptr, "value is not a build-in function"},
    {"UnknownName", "Results(1)", Want::Failure, 0, 0, nullptr, "Results is not a build-in function"},
    {"CallOfParenthesisedName", "(Round)(2.5)", Want::Int, 3},
    {"BlankBeforeArguments", "Round (2.5)", Want::Int, 3},
    {"MinusBeforeCall", "-Round(2.5)", Want::Int, -3},
    {"TrailingComma", "Pow(2,)", Want::Failure, 0, 0, nullptr, "Illegal expression"},
};
INSTANTIATE_TEST_SUITE_P(Syntax, Language, ::testing::ValuesIn(kSyntax),
                         [](const auto& info) { return RowName(info.param); });

// No host is installed here; a null formula fails with the same message as empty text.
TEST(LanguageLimits, NullTextIsEmpty) {
  const Outcome outcome = Evaluate(nullptr);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, "Empty expression");
}

// This is a plain TEST, not a fixture, so it installs the host and calls ClearMemory itself; 20000
// nested levels must report parser stack overflow.
TEST(LanguageLimits, DeepParenthesesOverflowTheParserStack) {
  FakeHost::Install();
  const std::string deep = std::string(20000, '(') + "1" + std::string(20000, ')');
  const Outcome overflow = Evaluate(deep.c_str());
  EXPECT_FALSE(overflow.ok);
  EXPECT_EQ(overflow.error, "parser stack overflow");

  // This runs after the overflow, so 3000 levels must still parse: the limit lies between 3000 and
  // 20000, and the failed run leaves the engine usable.
  const std::string fits = std::string(3000, '(') + "1" + std::string(3000, ')');
  EXPECT_TRUE(Evaluate(fits.c_str()).ok);
  ClearMemory();
}

// With Value(1)=4, Value(2)=5 and Index(3)=2, the formula is 4 + 5*(2==2) - Round(-4) = 4 + 5 + 4
// = 13. host.asked lists each question's argument in order; Value(1) appears twice because it is
// written twice, so nothing is reused between references.
TEST(LanguageHost, EachReferenceAsksTheHostOnce) {
  FakeHost& host = FakeHost::Install();
  host.values = {{1, "4"}, {2, "5"}};
  host.indices[3] = 2;
  const Outcome outcome = Evaluate("Value(1)+Value(2)*(Index(3)==2)-Round(-Value(1))");
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(outcome.record.value.i, 13);
  EXPECT_EQ(host.asked, (std::vector<int>{1, 2, 3, 1}));
  ClearMemory();
}

// A literal of 1023 characters is accepted, and its value.s holds every one of them.
TEST(LanguageLimits, StringLiteralHoldsAtMost1023Characters) {
  FakeHost::Install();
  const std::string fits = "\"" + std::string(1023, 'a') + "\"";
  const Outcome ok = Evaluate(fits.c_str());
  ASSERT_TRUE(ok.ok);
  EXPECT_EQ(std::string(ok.record.value.s).size(), 1023u);

  // Escapes count after they are replaced.
  std::string escaped = "\"";
  for (int i = 0; i < 1024; ++i) escaped += "\\x41";
  // 1024 decoded characters is one over the limit, and the whole evaluation fails with the length
  // message.
  const Outcome tooLong = Evaluate((escaped + "\"").c_str());
  EXPECT_FALSE(tooLong.ok);
  EXPECT_EQ(tooLong.error, "string constant longer than 1023 characters");
  ClearMemory();
}

// The Result(n) substitution reads the host's text as if it stood in place.
class ResultSubstitution : public ::testing::Test {
 protected:
  // Value(3) is "21" and Result(3)'s text is "(Value(3)*2)", so Result(3) reads as that
  // parenthesised product, 42, with record text (42).
  void SetUp() override {
    host.values[3] = "21";
    host.results[3] = "(Value(3)*2)";
  }
  void TearDown() override { ClearMemory(); }
  // Initialised in the constructor, before SetUp runs, so SetUp and each test fill in the same
  // host that Evaluate will ask.
  FakeHost& host = FakeHost::Install();
};

// Only Result followed by '(', a number in any base and ')' is substituted, and blanks are allowed
// between them. Without the parenthesis, or with a non-digit inside it, Result stays a name and
// fails as one; Result2 is a different identifier. Once a number follows, 3+1 fails on the missing
// ')', while text that ends at Result(3 reads as an unclosed call. A number the host refuses, 7,
// fails the call.
TEST_F(ResultSubstitution, ReadsTheHostTextInPlace) {
  const Row rows[] = {
      {"Plain", "Result(3)", Want::Int, 42, 0, "(42)"},
      {"InSum", "Result(3)+1", Want::Int, 43},
      {"HexNumberAndBlanks", "Result ( 0x03 )", Want::Int, 42},
      {"OctalNumber", "Result(03)", Want::Int, 42},
      {"NotANumber", "Result(3+1)", Want::Int, 1, 0, nullptr, "build-in function 'Result' missing ')'"},
      {"HostRefuses", "Result(7)+1", Want::Int, 2, 0, nullptr, "faild to call build-in function 'Result'"},
      {"WithoutParenthesisIsName", "Result + 1", Want::Failure, 0, 0, nullptr,
       "the operator of '+' must be an constant expression"},
      {"WithoutDigitIsName", "Result(x)", Want::Failure, 0, 0, nullptr, "Result is not a build-in function"},
      {"UnclosedIsName", "Result(3", Want::Failure, 0, 0, nullptr, "Illegal expression"},
      {"LongerNameIsIdentifier", "Result2(3)", Want::Failure, 0, 0, nullptr, "Result2 is not a build-in function"},
  };
  for (const Row& row : rows) ExpectOutcome(row, Evaluate(row.formula));
}

// The substituted text is not bracketed; it joins the text around it. A 1 followed by 2 reads as
// 12. Result(6) gives Result(4), which is substituted again to 1. Res followed by ult(3) forms
// Result(3), which is 42.
TEST_F(ResultSubstitution, ReplacementJoinsTheTextAroundIt) {
  host.results[4] = "1";
  host.results[5] = "Res";
  host.results[6] = "Result(4)";
  ExpectOutcome({"Digits", "Result(4)2", Want::Int, 12}, Evaluate("Result(4)2"));
  ExpectOutcome({"Chain", "Result(6)*5", Want::Int, 5}, Evaluate("Result(6)*5"));
  EXPECT_EQ(Evaluate("Result(5)ult(3)").record.value.i, 42);
}

// Result(1) and Result(2) refer to each other, so the substitution would never end without a depth
// limit.
TEST_F(ResultSubstitution, CyclesAndFanOutFailInsteadOfLooping) {
  host.results[1] = "(Result(2)+1)";
  host.results[2] = "(Result(1)+1)";
  Outcome cycle = Evaluate("Result(1)");
  EXPECT_FALSE(cycle.ok);
  EXPECT_EQ(cycle.error, "build-in function 'Result' refers to itself or nests too deeply");

  // Each level doubles the work: 2^20 substitutions if nothing stopped it.
  for (int n = 10; n < 30; ++n) host.results[n] = "(Result(" + std::to_string(n + 1) + ")+Result(" + std::to_string(n + 1) + "))";
  // Result(30) is a plain 1, so the fan-out would finish if it were allowed. The expected message
  // is the count one, so 21 nested levels stay within the depth that is allowed.
  host.results[30] = "1";
  Outcome fanOut = Evaluate("Result(10)");
  EXPECT_FALSE(fanOut.ok);
  EXPECT_EQ(fanOut.error, "build-in function 'Result' is substituted too many times");

  // Only 1 + 2 + 4×18 = 75 substitutions happen here, but each level adds 4000 blanks, so the text
  // being read goes past its own limit before the count limit or the absent Result(80) decides the
  // outcome.
  host.results[60] = "Result(61)" + std::string(4000, ' ') + "+Result(61)";
  host.results[61] = "Result(62)" + std::string(4000, ' ') + "+Result(62)";
  for (int n = 62; n < 80; ++n) host.results[n] = "Result(" + std::to_string(n + 1) + ")" + std::string(4000, ' ');
  Outcome wide = Evaluate("Result(60)");
  EXPECT_FALSE(wide.ok);
  EXPECT_EQ(wide.error, "the text of build-in function 'Result' is too long");

  // The engine is whole again afterwards.
  EXPECT_EQ(Evaluate("Result(3)").record.value.i, 42);
}

// The token after an operand is read before its operator is applied; a
// fault while reading it ends the evaluation with its own message.
TEST_F(ResultSubstitution, AFaultWhileReadingAheadStandsOverThePendingOperator) {
  // With a plain token after def, the formula would fail on '-' because its operands are names.
  // Result(1) names itself, and the error from that substitution, hit while reading past def, is
  // the expected message.
  host.results[1] = "Result(1)";
  const Outcome outcome = Evaluate("abc - def Result(1)");
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, "build-in function 'Result' refers to itself or nests too deeply");
}

// Two hundred Result(3) references, each substituted and finished before the next one is read,
// pass both the nesting limit and the substitution-count limit: 0 + 200×42 = 8400.
TEST_F(ResultSubstitution, SequentialSubstitutionsAreNotNesting) {
  std::string sum = "0";
  for (int i = 0; i < 200; ++i) sum += "+Result(3)";
  const Outcome outcome = Evaluate(sum.c_str());
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_EQ(outcome.record.value.i, 200 * 42);
}

}  // namespace
