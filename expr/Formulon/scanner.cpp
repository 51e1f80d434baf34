// The scanner: the formula's tokens, read straight from its text. Where two
// patterns could take the same text, the longer match wins, and of two
// equally long ones the one listed first in the language's token table:
// "<=" over "<", a float over the integer it starts with, "Result(n)" over
// the name Result. A character no token starts with is skipped.
#include <cstring>

#include "evaluation.h"
#include "parser.hh"

namespace formulon {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsHexDigit(char c) { return IsDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::size_t DigitsAt(const char* p) {
  std::size_t n = 0;
  while (IsDigit(p[n])) ++n;
  return n;
}

// An integer suffix: u, l, ul or lu in either case.
std::size_t IntegerSuffixAt(const char* p) {
  const char c = static_cast<char>(p[0] | 0x20);
  if (c != 'u' && c != 'l') return 0;
  const char d = static_cast<char>(p[1] | 0x20);
  return (d == 'u' || d == 'l') && d != c ? 2 : 1;
}

std::size_t FloatSuffixAt(const char* p) {
  const char c = static_cast<char>(p[0] | 0x20);
  return c == 'f' || c == 'l' ? 1 : 0;
}

// An exponent: e, an optional sign and at least one digit.
std::size_t ExponentAt(const char* p) {
  if ((p[0] | 0x20) != 'e') return 0;
  const std::size_t sign = p[1] == '+' || p[1] == '-' ? 1 : 0;
  const std::size_t digits = DigitsAt(p + 1 + sign);
  return digits ? 1 + sign + digits : 0;
}

using Leaf = CEvaluation::LeafKind;

struct Number {
  Leaf kind;
  std::size_t length;
};

// The longest number at `p` (a digit or a point).
Number NumberAt(const char* p) {
  if (p[0] == '0' && (p[1] | 0x20) == 'x' && IsHexDigit(p[2])) {
    std::size_t n = 3;
    while (IsHexDigit(p[n])) ++n;
    return {Leaf::Hex, n + IntegerSuffixAt(p + n)};
  }
  const std::size_t digits = DigitsAt(p);
  Number integer{Leaf::None, 0};
  if (digits >= 2 && p[0] == '0') integer = {Leaf::Octal, digits + IntegerSuffixAt(p + digits)};
  else if (digits) {
    const std::size_t whole = p[0] == '0' ? 1 : digits;
    integer = {Leaf::Decimal, whole + IntegerSuffixAt(p + whole)};
  }
  std::size_t real = 0;
  if (p[digits] == '.') {
    const std::size_t fraction = DigitsAt(p + digits + 1);
    if (digits || fraction) real = digits + 1 + fraction;
  } else if (digits && ExponentAt(p + digits)) {
    real = digits;
  }
  if (real) {
    real += ExponentAt(p + real);
    real += FloatSuffixAt(p + real);
  }
  if (real > integer.length) return {Leaf::Float, real};
  return integer;
}

// The length of "Result(n)" at `p`, which starts with the name: blanks, a
// parenthesis, blanks, a digit and at most 98 characters more up to the
// first closing parenthesis. 0 when the text is the name alone.
std::size_t ResultCallAt(const char* p) {
  std::size_t n = 6;  // "Result"
  while (IsBlank(p[n])) ++n;
  if (p[n] != '(') return 0;
  ++n;
  while (IsBlank(p[n])) ++n;
  if (!IsDigit(p[n])) return 0;
  ++n;
  for (std::size_t more = 0; more <= 98; ++more, ++n) {
    if (p[n] == ')') return n + 1;
    if (p[n] == '\0') return 0;
  }
  return 0;
}

// The length of a string literal at `p` (its opening quote) with its
// closing quote or newline, or 0 when it is not closed before the text ends.
std::size_t StringAt(const char* p) {
  std::size_t n = 1;
  for (;;) {
    const char c = p[n];
    if (c == '"' || c == '\n') return n + 1;
    if (c == '\0') return 0;
    if (c == '\\') {
      if (p[n + 1] == '\n' || p[n + 1] == '\0') return 0;
      n += 2;
    } else {
      ++n;
    }
  }
}

std::string_view Span(const char* p, std::size_t length) { return {p, length}; }

}  // namespace

int CEvaluation::NextToken(_expr& value) {
  const int token = Scan();
  if (token == IDENTIFIER || token == CONSTANT || token == STRING) MakeLeaf(value);
  else value = _expr{};
  return token;
}

void CEvaluation::MakeLeaf(_expr& value) {
  switch (m_leafKind) {
    case Leaf::Name: Identifier(m_leafText, value); break;
    case Leaf::Hex: HexConstant(m_leafText, value); break;
    case Leaf::Octal: OctalConstant(m_leafText, value); break;
    case Leaf::Decimal: DecimalConstant(m_leafText, value); break;
    case Leaf::Float: FloatConstant(m_leafText, value); break;
    default: value = m_string; break;
  }
}

int CEvaluation::Scan() {
  for (;;) {
    const char* p = m_cursor;
    const char c = *p;
    const char d = c ? p[1] : '\0';
    auto token = [this, p](int kind, std::size_t length) {
      m_cursor = p + length;
      return kind;
    };
    switch (c) {
      case '\0':
        return 0;
      case '>':
        return d == '>' ? token(RIGHT_OP, 2) : d == '=' ? token(GE_OP, 2) : token('>', 1);
      case '<':
        return d == '<' ? token(LEFT_OP, 2) : d == '=' ? token(LE_OP, 2) : token('<', 1);
      case '&':
        return d == '&' ? token(AND_OP, 2) : token('&', 1);
      case '|':
        return d == '|' ? token(OR_OP, 2) : token('|', 1);
      case '!':
        return d == '=' ? token(NE_OP, 2) : token('!', 1);
      case '=':
        if (d == '=') return token(EQ_OP, 2);
        break;
      case '(': case ')': case '~': case '-': case '+': case '*': case '/': case '%': case '^': case ',':
        return token(c, 1);
      case '"': {
        const std::size_t length = StringAt(p);
        if (!length) break;  // an unclosed quote is skipped like any stray character
        m_cursor = p + length;
        const bool quoted = p[length - 1] == '"';
        if (!StringConstant(Span(p + 1, length - (quoted ? 2 : 1)), m_string)) {
          StopScanning();
          return 0;
        }
        m_leafKind = Leaf::String;
        return STRING;
      }
      default:
        if (IsLetter(c)) {
          std::size_t length = 1;
          while (IsLetter(p[length]) || IsDigit(p[length])) ++length;
          if (length == 6 && std::memcmp(p, "Result", 6) == 0) {
            if (const std::size_t call = ResultCallAt(p)) {
              if (!SubstituteResult(p, call)) {
                StopScanning();
                return 0;
              }
              continue;
            }
          }
          m_leafKind = Leaf::Name;
          m_leafText = Span(p, length);
          return token(IDENTIFIER, length);
        }
        if (IsDigit(c) || (c == '.' && IsDigit(d))) {
          const Number number = NumberAt(p);
          m_leafKind = number.kind;
          m_leafText = Span(p, number.length);
          return token(CONSTANT, number.length);
        }
        if (IsBlank(c)) {
          while (IsBlank(*++p)) {
          }
          m_cursor = p;
          continue;
        }
        break;
    }
    m_cursor = p + 1;  // a character no token starts with
  }
}

}  // namespace formulon
