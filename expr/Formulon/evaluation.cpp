#include "evaluation.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine.h"
#include "parser.hh"
#include "precedence_parser.h"

namespace formulon {

namespace {

// Bounds of the Result(n) substitution, which is a textual macro: a
// formula whose Result texts refer to each other would otherwise expand
// for ever, and one that fans out would grow without limit.
constexpr std::size_t kMaxResultNesting = 32;
constexpr int kMaxResultSubstitutions = 4096;
constexpr std::size_t kMaxResultGrowth = 64 * 1024;
// The work buffer of a string literal holds 1023 characters and the NUL.
constexpr std::size_t kMaxStringLength = 1023;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool IsOctal(char c) { return c >= '0' && c <= '7'; }
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
bool IsIntegerSuffix(char c) { return c == 'u' || c == 'U' || c == 'l' || c == 'L'; }

}  // namespace

CEvaluation::CEvaluation(CEngine& engine, int depth) : m_engine(engine), m_depth(depth) {}

void CEvaluation::ResetScanner(const char* text) {
  m_text = text;
  m_cursor = text;
  m_reading = -1;
  m_regions.clear();
  m_substitutions = 0;
}

// After a fault the text ends here for the parser.
void CEvaluation::StopScanning() { m_cursor = ""; }

bool CEvaluation::Run(const char* text, int variable, _expr& result) {
  Begin(text, variable);
  int status = CPrecedenceParser(*this).Parse();
  if (status == CPrecedenceParser::kUndecided) {
    // Everything done so far is done again, in the same order, on the way
    // to the syntax error.
    Begin(text, variable);
    status = formulon_yyparse(*this);
  }
  return Finish(status, result);
}

void CEvaluation::Begin(const char* text, int variable) {
  m_variable = variable;
  m_fault = false;
  m_skipping = false;
  m_resultSet = false;
  m_nameOnTop = false;
  ResetScanner(text);
}

bool CEvaluation::Finish(int status, _expr& result) {
  if (m_fault) return false;
  if (status == 0 && m_nameOnTop && !m_skipping) return m_engine.Fail("Expected an constant expression");
  if (status != 0 || !m_resultSet) return false;
  result = m_result;
  return true;
}

// The scanner ends the text after a fault; the parser only winds down.
bool CEvaluation::Fault(std::string_view message) {
  m_fault = true;
  m_skipping = true;
  return m_engine.Fail(message);
}

void CEvaluation::Diagnose(std::string_view format, std::string_view token) {
  std::string message(format);
  message.replace(message.find("%s"), 2, token);
  m_engine.SetError(message);
}

void CEvaluation::Constant(int type, std::string_view token, _expr& value) {
  value = _expr{};
  value.type = type;
  value.isConst = 1;
  value.text = m_engine.Memory().Copy(token);
}

void CEvaluation::Identifier(std::string_view name, _expr& value) {
  value = _expr{};
  value.type = FORMULON_NAME;
  value.text = m_engine.Memory().Copy(name);
  value.value.s = value.text;
}

void CEvaluation::DecimalConstant(std::string_view token, _expr& value) {
  uint32_t number = 0;
  for (char c : token) {
    if (IsIntegerSuffix(c)) break;
    const uint32_t digit = static_cast<uint32_t>(c - '0');
    if (number > (UINT32_MAX - digit) / 10) {
      Diagnose("overflow in constant %s", token);
      break;
    }
    number = number * 10 + digit;
  }
  Constant(FORMULON_INTEGER, token, value);
  value.value.i = number;
}

void CEvaluation::OctalConstant(std::string_view token, _expr& value) {
  uint32_t number = 0;
  for (char c : token) {
    if (IsIntegerSuffix(c)) break;
    if (!IsOctal(c)) {
      Diagnose("invalid octal constant %s", token);
      break;
    }
    if (number >= (1u << 29)) {
      Diagnose("overflow in constant %s", token);
      break;
    }
    number = number * 8 + static_cast<uint32_t>(c - '0');
  }
  Constant(FORMULON_INTEGER, token, value);
  value.value.i = number;
}

void CEvaluation::HexConstant(std::string_view token, _expr& value) {
  uint64_t number = 0;
  bool overflow = false;
  for (char c : token.substr(2)) {
    const int digit = HexDigit(c);
    if (digit < 0) break;  // the suffix
    if (number >= (uint64_t{1} << 60)) {
      overflow = true;
      continue;
    }
    number = number * 16 + static_cast<uint64_t>(digit);
  }
  if (overflow) Diagnose("overflow in constant %s", token);
  Constant(FORMULON_INTEGER, token, value);
  value.value.i = static_cast<int64_t>(number);
}

void CEvaluation::FloatConstant(std::string_view token, _expr& value) {
  double number = 0.0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), number);
  if (error == std::errc::result_out_of_range) {
    // Keep what strtod gives for a value beyond the range of a double.
    number = std::strtod(std::string(token).c_str(), nullptr);
  }
  if (end != token.data() + token.size()) Diagnose("invalid float constant %s", token);
  Constant(FORMULON_FLOAT, token, value);
  value.value.f = number;
}

bool CEvaluation::StringConstant(std::string_view raw, _expr& value) {
  // Decoded in place in the release list: every character taken consumes
  // at least one of the literal, so the text never outgrows it.
  char* text = m_engine.Memory().AllocateArray<char>(raw.size() + 1);
  std::size_t length = 0;
  auto put = [text, &length](unsigned char c) {
    if (c != 0) text[length++] = static_cast<char>(c);  // a NUL would end the text
  };
  std::size_t i = 0;
  while (i < raw.size()) {
    const char c = raw[i++];
    if (c != '\\') {
      put(static_cast<unsigned char>(c));
      continue;
    }
    const char e = raw[i++];  // the scanner never ends a literal on a backslash
    switch (e) {
      case '"': case '\'': case '?': case '\\': put(static_cast<unsigned char>(e)); break;
      case 'a': put(7); break;
      case 'b': put(8); break;
      case 'f': put(12); break;
      case 'n': put(10); break;
      case 'r': put(13); break;
      case 't': put(9); break;
      case 'v': put(11); break;
      case 'x': {
        if (i >= raw.size() || HexDigit(raw[i]) < 0) {
          m_engine.SetError("ill-formed hexadecimal escape sequence");
          if (i < raw.size() && raw[i] != '\n') ++i;  // a closing newline stays
          break;
        }
        unsigned byte = 0;
        while (i < raw.size() && HexDigit(raw[i]) >= 0) byte = (byte * 16 + static_cast<unsigned>(HexDigit(raw[i++]))) & 0xFF;
        put(static_cast<unsigned char>(byte));
        break;
      }
      default:
        if (IsOctal(e)) {
          unsigned byte = static_cast<unsigned>(e - '0');
          for (int n = 1; n < 3 && i < raw.size() && IsOctal(raw[i]); ++n) byte = byte * 8 + static_cast<unsigned>(raw[i++] - '0');
          put(static_cast<unsigned char>(byte & 0xFF));
        } else {
          m_engine.SetError("unrecognized character escape sequence");
          put(static_cast<unsigned char>(e));
        }
    }
  }
  if (length > kMaxStringLength) return Fault("string constant longer than 1023 characters");
  text[length] = '\0';
  value = _expr{};
  value.type = FORMULON_STRING;
  value.isConst = 1;
  value.text = text;
  value.value.s = value.text;
  return true;
}

bool CEvaluation::SubstituteResult(const char* match, std::size_t length) {
  const char* const following = match + length;
  const std::size_t rest = std::strlen(following);
  if (m_substitutions == 0) m_inputLimit = std::strlen(m_text) + kMaxResultGrowth;

  // Substitutions that the scanner has read past are closed; the ones left
  // open contain this one.
  while (!m_regions.empty() && m_regions.back() > rest) m_regions.pop_back();
  if (m_regions.size() >= kMaxResultNesting) return Fault("build-in function 'Result' refers to itself or nests too deeply");
  if (++m_substitutions > kMaxResultSubstitutions) return Fault("build-in function 'Result' is substituted too many times");

  // The number between the parentheses, read like strtol with base 0 on
  // a 32-bit long.
  const char* digits = std::strchr(match, '(') + 1;
  while (IsBlank(*digits)) ++digits;
  const std::string number(digits, following - 1);
  char* after = nullptr;
  errno = 0;
  long long n = std::strtoll(number.c_str(), &after, 0);
  if (errno == ERANGE || n > INT32_MAX) n = INT32_MAX;
  while (IsBlank(*after)) ++after;

  // The host's text ends with its NUL and nothing past it is read, so only
  // the first byte (an answer of nothing) and the last (a host that forgets
  // the NUL) are cleared, not all 4 KB on every substitution.
  char replacement[FORMULON_RESULT_BUFFER_SIZE];
  if (*after != '\0') {
    m_engine.SetError("build-in function 'Result' missing ')'");
    std::strcpy(replacement, "1");
  } else {
    const FormulonResultFun host = m_engine.Hooks().result;
    replacement[0] = '\0';
    if (!host || !host(static_cast<int>(n), replacement)) {
      m_engine.SetError("faild to call build-in function 'Result'");
      std::strcpy(replacement, "1");
    }
    replacement[sizeof replacement - 1] = '\0';
  }

  const std::size_t size = std::strlen(replacement);
  if (size + rest > m_inputLimit) return Fault("the text of build-in function 'Result' is too long");
  const int next = m_reading == 0 ? 1 : 0;
  std::string& input = m_buffers[next];
  input.assign(replacement, size);
  input.append(following, rest);
  m_regions.push_back(rest);
  m_reading = next;
  m_cursor = input.c_str();
  return true;
}

}  // namespace formulon
