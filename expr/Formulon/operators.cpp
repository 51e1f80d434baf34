// The value rules of the grammar's reductions: leaves in parentheses, the
// unary and binary operators with their type rules, argument lists, the
// top level, and the inversion templates the operators build when an
// operand depends on the variable x.
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <string>

#include "engine.h"
#include "evaluation.h"
#include "parser.hh"

namespace formulon {

namespace {

// A call's argument list is a record of this kind; it never leaves the parser.
constexpr int kArguments = 16;

std::string_view Symbol(int op) {
  switch (op) {
    case LEFT_OP: return "<<";
    case RIGHT_OP: return ">>";
    case LE_OP: return "<=";
    case GE_OP: return ">=";
    case EQ_OP: return "==";
    case NE_OP: return "!=";
    case AND_OP: return "&&";
    case OR_OP: return "||";
    default: {
      static const char kSingles[] = "+-*/%<>&^|~!";
      const char* at = std::strchr(kSingles, op);
      return {at, 1};
    }
  }
}

// Only a failure spells the operator out.
std::string Message(std::string_view format, int op) {
  std::string message(format);
  message.replace(message.find("%s"), 2, Symbol(op));
  return message;
}

bool IsInteger(const _expr& v) { return v.type == FORMULON_INTEGER; }
double AsDouble(const _expr& v) { return IsInteger(v) ? static_cast<double>(v.value.i) : v.value.f; }
bool IsTrue(const _expr& v) { return IsInteger(v) ? v.value.i != 0 : v.value.f != 0.0; }
bool IsZero(const _expr& v) { return !IsTrue(v); }

int64_t Wrap(uint64_t v) { return static_cast<int64_t>(v); }
uint64_t Bits(int64_t v) { return static_cast<uint64_t>(v); }

std::string Concat(std::initializer_list<std::string_view> parts) {
  std::string text;
  std::size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  text.reserve(size);
  for (std::string_view part : parts) text.append(part);
  return text;
}

// The template `tmpl` with `step` in place of its placeholder.
std::string Substituted(std::string_view tmpl, std::string_view step) {
  std::string text(tmpl);
  const std::size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, step);
  return text;
}

}  // namespace

_expr CEvaluation::Empty() {
  _expr value{};
  value.type = FORMULON_NAME;  // a name without a text: nothing was written
  return value;
}

_expr CEvaluation::Operator(int op) {
  _expr value{};
  value.type = op;
  return value;
}

_expr CEvaluation::NoArguments() {
  _expr value{};
  value.type = kArguments;
  return value;
}

// A fault's message is the one that stands.
void CEvaluation::SyntaxError() {
  m_skipping = true;
  if (!m_fault) m_engine.SetError("parse error");
}

void CEvaluation::StackOverflow() {
  if (!m_fault) m_engine.SetError("parser stack overflow");
}

void CEvaluation::IllegalExpression() {
  m_skipping = true;
  if (!m_fault) m_engine.SetError("Illegal expression");
}

bool CEvaluation::TopLevel(const _expr& value) {
  if (value.type == FORMULON_NAME && !value.text) return m_engine.Fail("Empty expression");
  if (!value.isConst) {
    // Reported when the parse ends: a syntax error after the name is the
    // better explanation ("abc = 5" lost its '=' to the scanner).
    m_nameOnTop = true;
    return true;
  }
  m_result = value;
  if (IsUnprinted(value)) {
    m_result.text = Printed(value, value.xKind);
    m_result.xKind = 0;
  }
  m_resultSet = true;
  return true;
}

bool CEvaluation::Parenthesized(const _expr& inner, _expr& value) {
  if (inner.type == FORMULON_NAME && !inner.text) return m_engine.Fail("Empty expression");
  value = inner;
  if (inner.hasX) return true;
  if (IsUnprinted(inner)) ++value.xKind;
  else value.text = m_engine.Memory().Copy(Concat({"(", inner.text, ")"}));
  return true;
}

// A computed number is printed only if its text is ever read: as the
// result, or as an operand of an inversion step. Most are consumed by the
// next operator, and printing a double costs more than the whole operation.
// Until then its text is null and xKind, which means nothing on a record
// without x, counts the parentheses written around it.
bool CEvaluation::IsUnprinted(const _expr& value) {
  return !value.text && (value.type == FORMULON_INTEGER || value.type == FORMULON_FLOAT);
}

const char* CEvaluation::Printed(const _expr& value, int parentheses) {
  // "%ld" on the engine's original 32-bit target: the low 32 bits, signed;
  // "%f" for a double, which to_chars with six fixed decimals prints alike.
  char number[512];
  const std::to_chars_result printed =
      IsInteger(value)
          ? std::to_chars(number, number + sizeof number, static_cast<int32_t>(static_cast<uint32_t>(value.value.i)))
          : std::to_chars(number, number + sizeof number, value.value.f, std::chars_format::fixed, 6);
  const std::size_t length = static_cast<std::size_t>(printed.ptr - number);
  const std::size_t pairs = static_cast<std::size_t>(parentheses);
  char* text = m_engine.Memory().AllocateArray<char>(length + 2 * pairs + 1);
  std::memset(text, '(', pairs);
  std::memcpy(text + pairs, number, length);
  std::memset(text + pairs + length, ')', pairs);
  text[length + 2 * pairs] = '\0';
  return text;
}

_expr CEvaluation::Computed(int64_t i) {
  _expr value{};
  value.type = FORMULON_INTEGER;
  value.isConst = 1;
  value.value.i = i;
  return value;
}

_expr CEvaluation::Computed(double f) {
  _expr value{};
  value.type = FORMULON_FLOAT;
  value.isConst = 1;
  value.value.f = f;
  return value;
}

// A record built on the x record `x`: its template is x's with `step` in
// place of the placeholder, its value a placeholder of kind `type`.
bool CEvaluation::PassX(const _expr& x, std::string_view step, int type, double placeholder, _expr& value) {
  const char* text = m_engine.Memory().Copy(Substituted(x.text, step));
  const int32_t xKind = x.xKind;  // x may be the record written here
  value = _expr{};
  value.type = type;
  value.isConst = 1;
  if (type == FORMULON_FLOAT) value.value.f = placeholder;
  else value.value.i = 1;
  value.hasX = 1;
  value.xKind = xKind;
  value.text = text;
  return true;
}

// The step "(" before c after ")" with the other operand's printed value c.
bool CEvaluation::Step(const _expr& x, const _expr& other, std::string_view before, std::string_view after,
                       int type, _expr& value) {
  const std::string step = Concat({"(", before, Printed(other), after, ")"});
  return PassX(x, step, type, 1.0, value);
}

bool CEvaluation::Unary(int op, const _expr& operand, _expr& value) {
  if (!operand.isConst) {
    if (op == '-') return m_engine.Fail("the operator of '-'(negative) must be an constant expression");
    if (op == '+') return m_engine.Fail("the operator of '+'(positive) must be an constant expression");
    return m_engine.Fail(Message("the operator of '%s' must be an constant expression", op));
  }
  if (op == '+') {
    value = operand;
    return true;
  }
  if ((op == '-' || op == '!') && operand.type == FORMULON_STRING)
    return m_engine.Fail(Message("operands of '%s' have illegal types", op));
  if (operand.hasX) {
    const int type = op == '!' ? FORMULON_INTEGER : operand.type;
    return PassX(operand, Concat({"(", Symbol(op), "(%s))"}), type, 1.0, value);
  }
  switch (op) {
    case '-':
      value = IsInteger(operand) ? Computed(Wrap(0 - Bits(operand.value.i))) : Computed(-operand.value.f);
      return true;
    case '~':
      if (!IsInteger(operand)) return m_engine.Fail("the operator of '~' must be an integral constant expression");
      value = Computed(static_cast<int64_t>(~operand.value.i));
      return true;
    default:  // '!'
      value = Computed(int64_t{!IsTrue(operand)});
      return true;
  }
}

bool CEvaluation::Binary(int op, const _expr& left, const _expr& right, _expr& value) {
  if (!left.isConst || !right.isConst)
    return m_engine.Fail(Message("the operator of '%s' must be an constant expression", op));
  const bool integral = op == '%' || op == LEFT_OP || op == RIGHT_OP || op == '&' || op == '|';
  const bool bothIntegers = IsInteger(left) && IsInteger(right);
  if ((integral && !bothIntegers) || left.type == FORMULON_STRING || right.type == FORMULON_STRING)
    return m_engine.Fail(Message("operands of '%s' have illegal types", op));
  if (op == '/' && !right.hasX && IsZero(right)) return m_engine.Fail("division by zero");
  if (op == '%' && IsZero(right)) return m_engine.Fail("mod by zero");

  if (left.hasX || right.hasX) {
    // x may occur once only: the inverse of a formula that uses it twice is
    // no longer one chain of steps.
    if (left.hasX && right.hasX) return m_engine.Fail("failed to reverse the expression");
    const bool xLeft = left.hasX != 0;
    const _expr& x = xLeft ? left : right;
    const _expr& other = xLeft ? right : left;
    switch (op) {
      case '+': return Step(x, other, "%s-", "", other.type, value);
      case '-': return xLeft ? Step(x, other, "%s+", "", other.type, value) : Step(x, other, "", "-(%s)", other.type, value);
      case '*': return Step(x, other, "%s/", "", other.type, value);
      case '/': return xLeft ? Step(x, other, "%s*", "", other.type, value) : Step(x, other, "", "/(%s)", other.type, value);
      case '^': return Step(x, other, "%s^", "", other.type, value);
      default: return m_engine.Fail(Message("not support Inverse '%s' expression", op));
    }
  }
  if (op == '^' && !bothIntegers) return m_engine.Fail(Message("operands of '%s' have illegal types", op));

  if (!bothIntegers) {
    const double l = AsDouble(left);
    const double r = AsDouble(right);
    switch (op) {
      case '+': value = Computed(l + r); return true;
      case '-': value = Computed(l - r); return true;
      case '*': value = Computed(l * r); return true;
      case '/': value = Computed(l / r); return true;
      case '<': value = Computed(int64_t{l < r}); return true;
      case '>': value = Computed(int64_t{l > r}); return true;
      case LE_OP: value = Computed(int64_t{l <= r}); return true;
      case GE_OP: value = Computed(int64_t{l >= r}); return true;
      case EQ_OP: value = Computed(int64_t{l == r}); return true;
      case NE_OP: value = Computed(int64_t{l != r}); return true;
      case AND_OP: value = Computed(int64_t{IsTrue(left) && IsTrue(right)}); return true;
      default: value = Computed(int64_t{IsTrue(left) || IsTrue(right)}); return true;  // OR_OP
    }
  }

  const int64_t l = left.value.i;
  const int64_t r = right.value.i;
  const unsigned count = static_cast<unsigned>(r & 0xFF);
  switch (op) {
    case '+': value = Computed(Wrap(Bits(l) + Bits(r))); return true;
    case '-': value = Computed(Wrap(Bits(l) - Bits(r))); return true;
    case '*': value = Computed(Wrap(Bits(l) * Bits(r))); return true;
    // The one quotient that overflows wraps like the rest of the arithmetic.
    case '/': value = Computed(r == -1 ? Wrap(0 - Bits(l)) : l / r); return true;
    case '%': value = Computed(r == -1 ? int64_t{0} : l % r); return true;
    case LEFT_OP: value = Computed(count >= 64 ? int64_t{0} : Wrap(Bits(l) << count)); return true;
    case RIGHT_OP: value = Computed(count >= 64 ? (l < 0 ? int64_t{-1} : int64_t{0}) : l >> count); return true;
    case '<': value = Computed(int64_t{l < r}); return true;
    case '>': value = Computed(int64_t{l > r}); return true;
    case LE_OP: value = Computed(int64_t{l <= r}); return true;
    case GE_OP: value = Computed(int64_t{l >= r}); return true;
    case EQ_OP: value = Computed(int64_t{l == r}); return true;
    case NE_OP: value = Computed(int64_t{l != r}); return true;
    case '&': value = Computed(l & r); return true;
    case '^': value = Computed(l ^ r); return true;
    case '|': value = Computed(l | r); return true;
    case AND_OP: value = Computed(int64_t{l != 0 && r != 0}); return true;
    default: value = Computed(int64_t{l != 0 || r != 0}); return true;  // OR_OP
  }
}

// The list and room for its first arguments come in one block: a formula's
// calls rarely take more than four.
bool CEvaluation::FirstArgument(const _expr& argument, _expr& list) {
  constexpr int kFirstCapacity = 4;
  static_assert(alignof(ArgumentList) >= alignof(_expr) && sizeof(ArgumentList) % alignof(_expr) == 0);
  void* block = m_engine.Memory().Allocate(sizeof(ArgumentList) + kFirstCapacity * sizeof(_expr), alignof(ArgumentList));
  auto* arguments = static_cast<ArgumentList*>(block);
  *arguments = ArgumentList{0, kFirstCapacity, reinterpret_cast<_expr*>(arguments + 1)};
  list = NoArguments();
  list.value.s = reinterpret_cast<const char*>(arguments);
  return NextArgument(list, argument, list);
}

bool CEvaluation::NextArgument(const _expr& list, const _expr& argument, _expr& value) {
  auto* arguments = reinterpret_cast<ArgumentList*>(const_cast<char*>(list.value.s));
  if (arguments->count == arguments->capacity) {
    // Arena blocks never move, so the list grows into a new block.
    const int capacity = arguments->capacity * 2;
    _expr* items = m_engine.Memory().AllocateArray<_expr>(static_cast<std::size_t>(capacity));
    std::memcpy(items, arguments->items, sizeof(_expr) * static_cast<std::size_t>(arguments->count));
    arguments->items = items;
    arguments->capacity = capacity;
  }
  arguments->items[arguments->count++] = argument;
  value = list;
  return true;
}

bool CEvaluation::Call(const _expr& callee, const _expr& arguments, _expr& value) {
  if (callee.type != FORMULON_NAME || !callee.value.s) return m_engine.Fail("Expected an identifier");
  return Dispatch(callee.value.s, reinterpret_cast<const ArgumentList*>(arguments.value.s), value);
}

}  // namespace formulon
