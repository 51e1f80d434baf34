// The engine reads a formula with its precedence parser and leaves one with
// a syntax error to the grammar's parser. That is only sound if, wherever
// the precedence parser decides, it decides as the grammar's parser does:
// the same outcome, message and record (a fault may end one parse as
// accepted and the other as aborted; it fails both), with the host asked the same
// questions in the same order. Thousands of generated formulas, most of them
// well formed, some with a stray token, check it.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine.h"
#include "evaluation.h"
#include "parser.hh"
#include "precedence_parser.h"

namespace {

using formulon::CEngine;
using formulon::CEvaluation;
using formulon::CPrecedenceParser;

// Read clears g_asked before each parse and copies it afterwards, so each reading carries only its
// own questions.
std::vector<std::string> g_asked;    // every host question, in order
std::vector<std::string> g_results;  // the Result(n) texts, n = 1, 2, ...

// Copies at most size-1 bytes and always writes a terminator, so a long text is cut to fit the
// host's buffer.
void Put(char* buffer, std::size_t size, const std::string& text) {
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

// Refuses any n with n % 11 == 10, such as 10 and 21. Otherwise the text cycles with n % 8 through
// integers, floats, a non-number, a leading blank, a float beyond double and hex, so Value(3) is "
// -3". The unsigned cast keeps a negative n inside the table.
int Value(int n, char* text) {
  g_asked.push_back("Value " + std::to_string(n));
  static const char* const kTexts[] = {"12.50", "7", "abc", " -3", "1e400", "0x10", "433.92", "-0.5"};
  if (n % 11 == 10) return 0;
  Put(text, FORMULON_VALUE_BUFFER_SIZE, kTexts[static_cast<unsigned>(n) % 8]);
  return 1;
}
// Answers n % 7 but refuses 6 by returning -1; a negative n gives its negative remainder
// unchanged.
int Index(int n) {
  g_asked.push_back("Index " + std::to_string(n));
  return n % 7 == 6 ? -1 : n % 7;
}
// Writes n*16, wrapping as unsigned, and succeeds only for odd n.
int ItemData(int n, int* data) {
  g_asked.push_back("ItemData " + std::to_string(n));
  *data = static_cast<int>(static_cast<unsigned>(n) * 16u);
  return n & 1;
}
// Result(n) maps to g_results[n-1]; any n outside 1 to the table's size is refused.
int Result(int n, char* text) {
  g_asked.push_back("Result " + std::to_string(n));
  if (n < 1 || static_cast<std::size_t>(n) > g_results.size()) return 0;
  Put(text, FORMULON_RESULT_BUFFER_SIZE, g_results[static_cast<std::size_t>(n) - 1]);
  return 1;
}
// The byte, address*13 cut to 8 bits, is written even when the address is outside 0..15 and the
// read fails.
int ReadReg(int address, int* byte) {
  g_asked.push_back("ReadReg " + std::to_string(address));
  *byte = static_cast<int>(static_cast<unsigned>(address) * 13u & 0xFFu);
  return address >= 0 && address < 16;
}

// Formulas of every construct of the language, built at random from a seed.
class Formulas {
 public:
  explicit Formulas(unsigned seed) : m_random(seed) {}

  // One formula in eight gets a stray token inserted at any position, the end included, and it may
  // land inside a number, a name or a string.
  std::string Next() {
    std::string formula = Expression(0);
    if (Pick(8) == 0) {
      static const char* const kStray[] = {"(", ")", ",", "\"", "1", "x", "+", "*", "Value", "~", "()", "1 2"};
      formula.insert(static_cast<std::size_t>(Pick(static_cast<int>(formula.size()) + 1)), kStray[Pick(12)]);
    }
    return formula;
  }

  // A third of the Result texts are bare numbers from 0 to 19, whose substitution yields a plain
  // constant; the rest start at depth 3, which keeps them small.
  std::string ResultText() { return Pick(3) == 0 ? std::to_string(Pick(20)) : Expression(3); }

 private:
  int Pick(int n) { return static_cast<int>(m_random() % static_cast<unsigned>(n)); }

  // Case 3 can put 8 or 9 after the leading 0, an invalid octal. Cases 6 and 8 overflow. Case 2
  // writes decimal digits after 0x, sometimes followed by a u suffix.
  std::string Number() {
    switch (Pick(9)) {
      case 0: return std::to_string(Pick(10));
      case 1: return std::to_string(Pick(100000));
      case 2: return "0x" + std::to_string(Pick(1000)) + (Pick(3) ? "" : "u");
      case 3: return "0" + std::to_string(Pick(800));
      case 4: return std::to_string(Pick(100)) + "." + std::to_string(Pick(1000));
      case 5: return "." + std::to_string(Pick(100)) + "e" + std::to_string(Pick(40) - 20);
      case 6: return "4294967296";
      case 7: return std::to_string(Pick(100)) + "L";
      default: return "0x1FFFFFFFFFFFFFFFF";
    }
  }

  // One call in twelve is a ReverseExpr over a quoted formula. Otherwise it is one of ten names,
  // foo being unknown, with a blank-spaced parenthesis one time in six, and, one time in eight, 0,
  // 2 or 4 arguments instead of one.
  std::string Call(int depth) {
    static const char* const kNames[] = {"Value", "Index", "GetCurSelItemData", "ReadReg", "Round",
                                         "Pow",   "GetInt", "GetFloat",         "IsCtrlEnable", "foo"};
    if (Pick(12) == 0) return "ReverseExpr(\"Value(" + std::to_string(Pick(4)) + ")*2+1\"," + Number() + ",0)";
    std::string call = std::string(kNames[Pick(10)]) + (Pick(6) ? "(" : " ( ");
    const int count = Pick(8) ? 1 : Pick(3) * 2;
    for (int i = 0; i < count; ++i) call += (i ? "," : "") + Expression(depth + 1);
    return call + ")";
  }

  // Past depth 5 only cases 0 to 2 are drawn, so from there nesting grows only through call
  // arguments.
  std::string Expression(int depth) {
    static const char* const kBinary[] = {"+", "-", "*", "/", "%",  "<<", ">>", "<",  ">",
                                          "<=", ">=", "==", "!=", "&", "^",  "|",  "&&", "||"};
    static const char* const kUnary[] = {"-", "+", "~", "!"};
    switch (depth > 5 ? Pick(3) : Pick(11)) {
      case 0: return Number();
      case 1: return Pick(3) ? "Value(" + std::to_string(Pick(12)) + ")" : Call(depth);
      case 2: return Pick(8) ? "Result(" + std::to_string(Pick(6) + 1) + ")" : "\"s\\x41\"";
      case 3: case 4: case 5:
        return Expression(depth + 1) + (Pick(3) ? "" : " ") + kBinary[Pick(18)] + Expression(depth + 1);
      case 6: return kUnary[Pick(4)] + Expression(depth + 1);
      case 7: return "(" + Expression(depth + 1) + ")";
      case 8: return Pick(4) ? Call(depth) : "abc";
      case 9: return Pick(10) ? Call(depth) : "()";
      default: return Pick(2) ? "Index(" + std::to_string(Pick(8)) + ")" : "ReadReg(" + std::to_string(Pick(20)) + ")";
    }
  }

  std::mt19937 m_random;
};

// ok and record are filled only for a decided status; an undecided reading keeps ok false.
struct Reading {
  int status;
  bool ok = false;
  _expr record{};
  std::string error;
  std::vector<std::string> asked;
};

// The error text and the question log are cleared first, so both readings of a formula start
// alike; Finish turns the parser's status into ok and the record.
Reading Read(CEngine& engine, const std::string& formula, int variable, bool byGrammar) {
  engine.SetError("");
  g_asked.clear();
  CEvaluation evaluation(engine, 0);
  evaluation.Begin(formula.c_str(), variable);
  Reading reading;
  reading.status = byGrammar ? formulon_yyparse(evaluation) : CPrecedenceParser(evaluation).Parse();
  if (reading.status != CPrecedenceParser::kUndecided) reading.ok = evaluation.Finish(reading.status, reading.record);
  reading.error = *engine.ErrorCell();
  reading.asked = g_asked;
  return reading;
}

std::string Text(const char* text) { return text ? text : "(none)"; }

// Strings and names are compared by content, since their pointers differ between runs; every other
// kind compares the value's bytes, so floats must match bit for bit.
void ExpectSameRecord(const _expr& precedence, const _expr& grammar) {
  EXPECT_EQ(precedence.type, grammar.type);
  EXPECT_EQ(precedence.isConst, grammar.isConst);
  EXPECT_EQ(precedence.hasX, grammar.hasX);
  EXPECT_EQ(precedence.xKind, grammar.xKind);
  EXPECT_EQ(Text(precedence.text), Text(grammar.text));
  if (grammar.type == FORMULON_STRING || grammar.type == FORMULON_NAME)
    EXPECT_EQ(Text(precedence.value.s), Text(grammar.value.s));
  else
    EXPECT_EQ(std::memcmp(&precedence.value, &grammar.value, sizeof grammar.value), 0);
}

TEST(ParsersAgree, WhereverThePrecedenceParserDecides) {
  CEngine engine;
  formulon::Callbacks& hooks = engine.Hooks();
  hooks.value = Value;
  hooks.index = Index;
  hooks.itemData = ItemData;
  hooks.result = Result;
  hooks.readReg = ReadReg;

  Formulas formulas(20261217);
  constexpr int kFormulas = 20000;
  int decided = 0;
  for (int i = 0; i < kFormulas; ++i) {
    // Every fifty formulas the six Result texts are drawn again, so substitutions meet different
    // texts over the run.
    if (i % 50 == 0) {
      g_results.clear();
      for (int n = 0; n < 6; ++n) g_results.push_back(formulas.ResultText());
    }
    const std::string formula = formulas.Next();
    // Every third formula passes i % 12, which is then 0, 3, 6 or 9; all others pass -1.
    const int variable = i % 3 == 0 ? i % 12 : -1;  // x in an inversion's first pass
    const Reading precedence = Read(engine, formula, variable, false);
    if (precedence.status != CPrecedenceParser::kUndecided) {
      ++decided;
      const Reading grammar = Read(engine, formula, variable, true);
      SCOPED_TRACE(formula + " with x = Value(" + std::to_string(variable) + ")");
      EXPECT_EQ(precedence.ok, grammar.ok);
      EXPECT_EQ(precedence.error, grammar.error);
      EXPECT_EQ(precedence.asked, grammar.asked);
      if (precedence.ok && grammar.ok) ExpectSameRecord(precedence.record, grammar.record);
      // Stops at the first disagreement so that one difference is not reported thousands of times.
      if (HasFailure()) return;
    }
    // Memory is released only after both readings, because the records of both are compared after
    // the second one.
    engine.ClearMemory();
  }
  // Most formulas are well formed; the precedence parser must have read them.
  EXPECT_GT(decided, kFormulas * 6 / 10);
}

}  // namespace
