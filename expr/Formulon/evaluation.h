#ifndef FORMULON_EVALUATION_H
#define FORMULON_EVALUATION_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formulon.h"

namespace formulon {

class CEngine;
struct BuiltinSignature;

// A call's arguments: copies of their records, in the release list.
struct ArgumentList {
  int count;
  int capacity;
  _expr* items;
};

// A scanner and a parser that read a formula and compute its value while
// they parse it: every reduction of the grammar calls one of the
// operations below, no tree is built. The engine keeps one per nesting
// level and reuses it, so its buffers outlive single evaluations.
//
// The scanner (scanner.cpp) makes the leaf records and performs the
// Result(n) substitution. A precedence parser (precedence_parser.cpp) reads
// every formula first; one with a syntax error, or nested too deeply for it,
// is read again from the start by the grammar's own parser (parser.y), whose
// error recovery decides what such a formula means (the host then answers
// the calls read before the error twice). Both call the operators,
// the calls and the top-level rule in the same order; the operations report
// failures through the engine's error text and return false, which aborts
// the parse.
class CEvaluation {
 public:
  CEvaluation(CEngine& engine, int depth);
  CEvaluation(const CEvaluation&) = delete;
  CEvaluation& operator=(const CEvaluation&) = delete;

  // Scans, parses and evaluates `text`; on success `result` holds the value.
  bool Run(const char* text, int variable, _expr& result);
  // Run's steps: a parse between them returns 0 (accepted) or 1 (aborted).
  void Begin(const char* text, int variable);
  bool Finish(int status, _expr& result);

  // Scanner side (scanner.cpp).
  enum class LeafKind : unsigned char { None, Name, Hex, Octal, Decimal, Float, String };
  // The next token; a name, number or string is a leaf, whose record
  // MakeLeaf writes, before the next Scan. 0 at the end of the text or
  // after a fault.
  int Scan();
  void MakeLeaf(_expr& value);
  // Each writes its record into `value` itself: a record returned by value
  // and copied costs a stall on every token.
  void Identifier(std::string_view name, _expr& value);
  void DecimalConstant(std::string_view token, _expr& value);
  void OctalConstant(std::string_view token, _expr& value);
  void HexConstant(std::string_view token, _expr& value);
  void FloatConstant(std::string_view token, _expr& value);
  // `raw` is the literal without its opening quote; a closing quote is not
  // part of it, a closing newline is.
  bool StringConstant(std::string_view raw, _expr& value);
  // Replaces `match` ("Result(n)") by the host's text; the scanner goes on
  // at the start of that text, followed by the rest of the input.
  bool SubstituteResult(const char* match, std::size_t length);

  // Parser side (precedence_parser.cpp, parser.y).
  // Scan and, for a leaf, MakeLeaf.
  int NextToken(_expr& value);
  static _expr Empty();
  static _expr Operator(int op);
  bool Skipping() const { return m_skipping; }
  void SyntaxError();
  void StackOverflow();
  void IllegalExpression();
  bool TopLevel(const _expr& value);
  bool Parenthesized(const _expr& inner, _expr& value);
  bool Unary(int op, const _expr& operand, _expr& value);
  // `value` may be `left` itself, and in Call `callee`: the parsers then
  // save a copy of every intermediate record.
  bool Binary(int op, const _expr& left, const _expr& right, _expr& value);
  bool FirstArgument(const _expr& argument, _expr& list);
  bool NextArgument(const _expr& list, const _expr& argument, _expr& value);
  static _expr NoArguments();
  bool Call(const _expr& callee, const _expr& arguments, _expr& value);

 private:
  bool Fault(std::string_view message);
  void Diagnose(std::string_view format, std::string_view token);
  void ResetScanner(const char* text);
  void StopScanning();
  void Constant(int type, std::string_view token, _expr& value);

  // Printed forms ("%ld" of the low 32 bits, "%f") and inversion templates.
  static bool IsUnprinted(const _expr& value);
  const char* Printed(const _expr& value, int parentheses = 0);
  static _expr Computed(int64_t i);
  static _expr Computed(double f);
  bool Step(const _expr& x, const _expr& other, std::string_view before, std::string_view after,
            int type, _expr& value);
  bool PassX(const _expr& x, std::string_view step, int type, double placeholder, _expr& value);

  // Built-ins (builtins.cpp).
  bool CheckArguments(const BuiltinSignature& signature, const ArgumentList* arguments);
  bool Dispatch(const char* name, const ArgumentList* arguments, _expr& value);
  bool Parameter(int which, const _expr& n, _expr& value);
  bool Lagrange(const _expr& table, const _expr& at, _expr& value);
  bool Crc(const _expr& table, _expr& value);
  bool Reverse(const ArgumentList& arguments, _expr& value);

  CEngine& m_engine;
  const int m_depth;

  // The scanner reads the formula's own text until a Result(n)
  // substitution builds the rest of the input anew in a buffer; the next
  // one builds it in the other buffer, so the text read stays unchanged.
  const char* m_text = "";
  const char* m_cursor = "";
  std::string m_buffers[2];
  int m_reading = -1;  // the buffer read, or -1 for the formula's text
  LeafKind m_leafKind = LeafKind::None;
  std::string_view m_leafText;  // a name's or number's text in the input
  _expr m_string{};             // a string's record, decoded as it is read
  std::size_t m_inputLimit = 0;  // set by the first substitution
  std::vector<std::size_t> m_regions;  // characters after each open substitution
  int m_substitutions = 0;

  int m_variable = -1;
  bool m_fault = false;
  bool m_skipping = false;
  bool m_resultSet = false;
  bool m_nameOnTop = false;
  _expr m_result{};
};

}  // namespace formulon

#endif
