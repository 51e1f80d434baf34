// The 14 built-in functions: the only way a formula reaches the host.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "crc16.h"
#include "engine.h"
#include "evaluation.h"
#include "spline.h"

namespace formulon {

namespace {

// What an argument must be, as Fits tests it: Integer accepts only an integer, Number an integer
// or a float, Float only a float, and String a string.
enum class Kind { Integer, Number, Float, String };

// Tables larger than this are a fault of the device file, not a table.
constexpr int kMaxTableSize = 1 << 20;
// ReverseExpr inside a formula that ReverseExpr solves, and so on.
constexpr int kMaxNesting = 8;

// The enumerators follow the order of kBuiltins, so the table index Dispatch finds is also the
// case it switches on.
enum Builtin {
  kValue, kIndex, kRound, kPow, kGetInt, kGetFloat, kLagrange, kCRC,
  kBCHEncode, kReadReg, kBCHDecode, kReverseExpr, kIsCtrlEnable, kGetCurSelItemData
};

bool Fits(const _expr& v, Kind kind) {
  switch (kind) {
    case Kind::Integer: return v.type == FORMULON_INTEGER;
    case Kind::Number: return v.type == FORMULON_INTEGER || v.type == FORMULON_FLOAT;
    case Kind::Float: return v.type == FORMULON_FLOAT;
    default: return v.type == FORMULON_STRING;
  }
}

// The low 32 bits of the integer, read as signed: 0x1FFFFFFFF gives -1.
int Low32(const _expr& v) { return static_cast<int>(static_cast<uint32_t>(v.value.i)); }
double AsDouble(const _expr& v) { return v.type == FORMULON_INTEGER ? static_cast<double>(v.value.i) : v.value.f; }

// A double truncated toward zero the way the x87/SSE conversion does it:
// out of range (and NaN) gives the "integer indefinite", the most negative
// value, instead of undefined behaviour.
int64_t Truncated64(double d) {
  // The range test is negated so that NaN, for which every comparison is false, also gives
  // INT64_MIN. The upper bound is exclusive because 2^63 does not fit.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
  return static_cast<int64_t>(d);
}
int32_t Truncated32(double d) {
  // Each bound lies one past the int32 range, so -2147483648.9 still truncates to INT32_MIN and
  // 2147483647.9 to INT32_MAX.
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(d);
}

// A short plain decimal ("433.92": at most 15 digits and a point, nothing
// else) is its digits as an integer divided by a power of ten. Both are
// exact in a double, so the one rounding of the division gives the
// correctly rounded value, as strtod would.
bool ShortDecimal(std::string_view text, double& number) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  uint64_t digits = 0;
  int count = 0;
  int fraction = -1;  // digits after the point, or -1 before it
  for (const char c : text) {
    // Only the first point is taken as the point; a second one reaches the digit test and fails
    // it.
    if (c == '.' && fraction < 0) {
      fraction = 0;
      continue;
    }
    // At most 15 digits, counted on both sides of the point, so digits stays below 10^15 and below
    // 2^53, where a double is exact.
    if (c < '0' || c > '9' || ++count > 15) return false;
    digits = digits * 10 + static_cast<uint64_t>(c - '0');
    if (fraction >= 0) ++fraction;
  }
  // Text without a digit, such as an empty string or "." alone, goes to the slow path.
  if (count == 0) return false;
  // Example: "433.92" gives digits 43392 and fraction 2, so 43392 / 1e2. A trailing point, as in
  // "5.", leaves fraction at 0 and divides by 1.
  number = static_cast<double>(digits) / kPowersOfTen[fraction < 0 ? 0 : fraction];
  return true;
}

// strtod, whose general case is slow, for the plain decimal numbers hosts
// answer with; leading blanks or a sign, hexadecimal, a value out of range,
// a NaN (with its payload) and anything else unusual go to strtod itself.
// `text` is followed by its NUL.
double ParsedDouble(std::string_view text, char** end) {
  double number = 0.0;
  if (ShortDecimal(text, number)) {
    *end = const_cast<char*>(text.data() + text.size());
    return number;
  }
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // from_chars accepts neither leading blanks nor '+', so such text errors here and reaches
  // strtod. A stop at 'x' means from_chars read only the 0 of "0x1A". A NaN is parsed again so
  // that strtod decides its payload.
  if (error != std::errc{} || *stop == 'x' || *stop == 'X' || std::isnan(number)) return std::strtod(text.data(), end);
  *end = const_cast<char*>(stop);
  return number;
}

// strtoll in base 10 likewise: leading blanks, a plus sign and a value out
// of range (which strtoll saturates) go to strtoll itself.
int64_t ParsedInteger(std::string_view text, char** end) {
  long long number = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // On error strtoll parses again from the start and sets end. end stays at the buffer's start
  // when nothing was read, which is what Parameter tests.
  if (error != std::errc{}) return std::strtoll(text.data(), end, 10);
  *end = const_cast<char*>(stop);
  return number;
}

// Puts name in place of the first %s in format.
std::string Named(const char* format, const char* name) {
  std::string message(format);
  message.replace(message.find("%s"), 2, name);
  return message;
}

}  // namespace

struct BuiltinSignature {
  const char* name;
  int count;
  bool invertible;  // passes the variable x on, or is it
  Kind kinds[4];
  const char* kindMessages[4];
};

namespace {

// In the order the dispatcher compares the names.
const BuiltinSignature kBuiltins[] = {
    {"Value", 1, true, {Kind::Integer}, {"the parameter of 'Value' must be an integral constant expression"}},
    {"Index", 1, true, {Kind::Integer}, {"the parameter of 'Index' must be an integral constant expression"}},
    {"Round", 1, true, {Kind::Number}, {"the parameter of 'Round' must be an integral/float constant expression"}},
    {"Pow", 2, false, {Kind::Number, Kind::Number},
     {"the parameter of 'Pow' must be an integral/float constant expression",
      "the parameter of 'Pow' must be an integral/float constant expression"}},
    {"GetInt", 1, true, {Kind::Number}, {"the parameter of 'GetInt' must be an integral/float constant expression"}},
    {"GetFloat", 1, true, {Kind::Float}, {"the parameter of 'GetFloat' must be an floating-point expression"}},
    {"Lagrange", 2, false, {Kind::Integer, Kind::Number},
     {"the first parameter of 'Lagrange' must be an integral constant expression",
      "the second parameter of 'Lagrange' must be an integral/float constant expression"}},
    {"CRC", 1, false, {Kind::Integer}, {"the first parameter of 'CRC' must be an integral constant expression"}},
    {"BCHEncode", 2, false, {Kind::Integer, Kind::Integer},
     {"the first parameter of 'BCHEncode' must be an integral constant expression",
      "the second parameter of 'BCHEncode' must be an integral constant expression"}},
    {"ReadReg", 1, false, {Kind::Integer}, {"the parameter of 'ReadReg' must be an integral constant expression"}},
    {"BCHDecode", 4, false, {Kind::Integer, Kind::Integer, Kind::Integer, Kind::Integer},
     {"the first parameter of 'BCHDecode' must be an integral constant expression",
      "the second parameter of 'BCHDecode' must be an integral constant expression",
      "the Third parameter of 'BCHDecode' must be an integral constant expression",
      "the fourth parameter of 'BCHDecode' must be an integral constant expression"}},
    {"ReverseExpr", 3, false, {Kind::String, Kind::Number, Kind::Integer},
     {"the first parameter of 'ReverseExpr' must be an string constant expression",
      "the second parameter of 'ReverseExpr' must be an integral/float constant expression",
      "the Third parameter of 'ReverseExpr' must be an integral constant expression"}},
    {"IsCtrlEnable", 1, false, {Kind::Integer}, {"the parameter of 'IsCtrlEnable' must be an integral constant expression"}},
    {"GetCurSelItemData", 1, true, {Kind::Integer},
     {"the parameter of 'GetCurSelItemData' must be an integral constant expression"}},
};

}  // namespace

// The checks run in a fixed order: count, then constness of every argument, then kinds, then x.
// The message reported is the first rule broken. A null list counts as zero arguments, which no
// signature accepts.
bool CEvaluation::CheckArguments(const BuiltinSignature& signature, const ArgumentList* arguments) {
  const int count = arguments ? arguments->count : 0;
  if (!arguments || count != signature.count)
    return m_engine.Fail(Named("Build-in function '%s' have Wrong number parameters", signature.name));
  for (int i = 0; i < count; ++i)
    if (!arguments->items[i].isConst)
      return m_engine.Fail(Named("the parameter of '%s' must be an constant expression", signature.name));
  for (int i = 0; i < count; ++i)
    if (!Fits(arguments->items[i], signature.kinds[i])) return m_engine.Fail(signature.kindMessages[i]);
  // Only built-ins marked invertible may receive an argument that carries x.
  if (!signature.invertible)
    for (int i = 0; i < count; ++i)
      if (arguments->items[i].hasX)
        return m_engine.Fail(Named("not support Inverse '%s' expression", signature.name));
  return true;
}

bool CEvaluation::Dispatch(const char* name, const ArgumentList* arguments, _expr& value) {
  // A linear, case-sensitive search by exact name.
  int which = 0;
  while (which < static_cast<int>(std::size(kBuiltins)) && std::strcmp(kBuiltins[which].name, name) != 0) ++which;
  if (which == static_cast<int>(std::size(kBuiltins))) return m_engine.Fail(Named("%s is not a build-in function", name));
  if (!CheckArguments(kBuiltins[which], arguments)) return false;

  const Callbacks& hooks = m_engine.Hooks();
  // items[0] exists here because CheckArguments required the signature's count, which is at least
  // one for every entry.
  const _expr& a = arguments->items[0];
  switch (which) {
    case kValue:
    case kIndex:
    case kGetCurSelItemData:
      return Parameter(which, a, value);
    case kRound:
      if (a.hasX) return PassX(a, "(%s)", FORMULON_INTEGER, 1.0, value);
      // A float rounds by adding 0.5 and truncating toward zero: 2.5 gives 3, -2.5 gives -2.
      value = Computed(a.type == FORMULON_INTEGER ? a.value.i : Truncated64(a.value.f + 0.5));
      return true;
    case kPow: {
      const _expr& b = arguments->items[1];
      const double power = std::pow(AsDouble(a), AsDouble(b));
      // The result is a float if either side is one; two integers give the power truncated toward
      // zero, so Pow(2, -1) is 0.
      if (a.type == FORMULON_FLOAT || b.type == FORMULON_FLOAT) value = Computed(power);
      else value = Computed(Truncated64(power));
      return true;
    }
    case kGetInt:
      if (a.hasX) return PassX(a, "(%s)", FORMULON_INTEGER, 1.0, value);
      // A float is truncated within 32 bits: 3.9 gives 3, and 3e9 is out of range and gives
      // INT32_MIN.
      value = Computed(a.type == FORMULON_INTEGER ? a.value.i : int64_t{Truncated32(a.value.f)});
      return true;
    case kGetFloat: {
      if (a.hasX) return PassX(a, "(%s)", FORMULON_FLOAT, 0.1, value);
      double whole = 0.0;
      // modf keeps the fraction with the argument's sign: 2.75 gives 0.75, -2.75 gives -0.75.
      value = Computed(std::modf(a.value.f, &whole));
      return true;
    }
    case kLagrange:
      return Lagrange(a, arguments->items[1], value);
    case kCRC:
      return Crc(a, value);
    case kBCHEncode: {
      const int64_t i = arguments->items[1].value.i;
      // The index picks one byte of the encoded word, so it is checked before the callback is
      // called.
      if (i < 0 || i >= 4) return m_engine.Fail("The value of the second parameter must be between 0 and 3");
      unsigned char bytes[FORMULON_SYNC_WORD_SIZE] = {};
      if (!hooks.bchEncode) return m_engine.Fail("faild to call build-in function 'BCHEncode'");
      hooks.bchEncode(Low32(a), bytes);
      value = Computed(int64_t{bytes[i]});
      return true;
    }
    case kReadReg: {
      int byte = 0;
      // A missing callback and one that reports failure give the same message.
      if (!hooks.readReg || !hooks.readReg(Low32(a), &byte)) return m_engine.Fail("fail to read the value of register");
      value = Computed(int64_t{byte});
      return true;
    }
    case kBCHDecode: {
      if (!hooks.bchDecode) return m_engine.Fail("faild to call build-in function 'BCHDecode'");
      int b[4];
      // Only the low byte of each argument is passed on: 0x1FF gives 0xFF.
      for (int i = 0; i < 4; ++i) b[i] = static_cast<int>(arguments->items[i].value.i & 0xFF);
      // The callback's answer is read as unsigned 32 bits, so -1 becomes 4294967295, never a
      // negative integer.
      value = Computed(int64_t{static_cast<uint32_t>(hooks.bchDecode(b[0], b[1], b[2], b[3]))});
      return true;
    }
    case kReverseExpr:
      return Reverse(*arguments, value);
    default: {  // kIsCtrlEnable
      int enabled = 0;
      if (!hooks.isCtrlEnable || !hooks.isCtrlEnable(Low32(a), &enabled))
        return m_engine.Fail("IsCtrlEnable failed,may be the requested control is not displayed on UI");
      // Any nonzero answer from the host becomes exactly 1.
      value = Computed(int64_t{enabled != 0});
      return true;
    }
  }
}

// Value, Index and GetCurSelItemData: a parameter's state, or the variable x.
bool CEvaluation::Parameter(int which, const _expr& n, _expr& value) {
  // A parameter number that depends on x has no inverse.
  if (n.hasX) return m_engine.Fail("failed to reverse the expression");
  const int index = Low32(n);
  // The parameter being solved for (m_variable, which is non-negative only in an inversion's first
  // pass) is not read from the host. The result becomes x itself: integer 1 with the text "%s" and
  // hasX set. Invert later puts the known value in place of "%s".
  if (m_variable >= 0 && index == m_variable) {
    value = _expr{};
    value.type = FORMULON_INTEGER;
    value.isConst = 1;
    value.value.i = 1;
    value.text = "%s";
    value.hasX = 1;
    // Records which built-in read x, so that Invert can copy it onto the solved result.
    value.xKind = which == kValue ? FORMULON_X_VALUE : which == kIndex ? FORMULON_X_INDEX : FORMULON_X_ITEM_DATA;
    return true;
  }

  const Callbacks& hooks = m_engine.Hooks();
  if (which == kIndex) {
    // A missing callback counts as an answer of -1, the illegal value.
    const int result = hooks.index ? hooks.index(index) : -1;
    if (result == -1) return m_engine.Fail("Build-in function 'Index' return a illegal value");
    value = Computed(int64_t{result});
    return true;
  }
  if (which == kGetCurSelItemData) {
    int data = 0;
    if (!hooks.itemData || !hooks.itemData(index, &data))
      return m_engine.Fail(
          "Build-in function 'GetCurSelItemData' return a illegal value,the function can only be used for combobx");
    value = Computed(int64_t{data});
    return true;
  }

  // Like the Result text: only the first byte (an answer of nothing) and
  // the last (a host that forgets the NUL) are cleared, not all 1 KB.
  char buffer[FORMULON_VALUE_BUFFER_SIZE];
  buffer[0] = '\0';
  if (!hooks.value || !hooks.value(index, buffer)) return m_engine.Fail("faild to call build-in function 'Value'");
  buffer[sizeof buffer - 1] = '\0';
  const std::string_view text(buffer);
  value = _expr{};
  value.isConst = 1;
  // The answer's text is copied into the engine's release list, so it outlives buffer.
  value.text = m_engine.Memory().Copy(text);
  char* end = nullptr;
  // A point anywhere decides the kind: "12" parses as an integer and "12.0" as a float. The parse
  // may stop early; only reading nothing at all fails.
  if (text.find('.') != std::string_view::npos) {
    value.type = FORMULON_FLOAT;
    value.value.f = ParsedDouble(text, &end);
    if (end == buffer) return m_engine.Fail("the return value of build-in function 'Value' is Illegal float");
  } else {
    value.type = FORMULON_INTEGER;
    value.value.i = ParsedInteger(text, &end);
    if (end == buffer) return m_engine.Fail("the return value of build-in function 'Value' is Illegal Integer");
  }
  return true;
}

bool CEvaluation::Lagrange(const _expr& table, const _expr& at, _expr& value) {
  const Callbacks& hooks = m_engine.Hooks();
  // A missing count callback counts as zero entries and is reported as a missing table.
  const int count = hooks.lagrangeCount ? hooks.lagrangeCount(Low32(table)) : 0;
  if (count <= 0) return m_engine.Fail("the Lagrange table is not exist");
  if (count > kMaxTableSize || !hooks.lagrangeTable) return m_engine.Fail("fail to get the Lagrange table");
  // The host fills both arrays, count entries each.
  std::vector<double> xs(static_cast<std::size_t>(count)), ys(static_cast<std::size_t>(count));
  if (!hooks.lagrangeTable(Low32(table), xs.data(), ys.data())) return m_engine.Fail("fail to get the Lagrange table");
  double result = 0.0;
  // The result comes from CCubicSplineInterpolation over the count points, evaluated at the
  // position widened to double.
  CCubicSplineInterpolation(count, xs.data(), ys.data()).Evaluate(AsDouble(at), result);
  value = Computed(result);
  return true;
}

bool CEvaluation::Crc(const _expr& table, _expr& value) {
  const Callbacks& hooks = m_engine.Hooks();
  const int count = hooks.crcCount ? hooks.crcCount(Low32(table)) : 0;
  if (count <= 0) return m_engine.Fail("the CRC table is not exist");
  if (count > kMaxTableSize || !hooks.crcTable) return m_engine.Fail("fail to get the CRC table");
  std::vector<unsigned char> bytes(static_cast<std::size_t>(count));
  if (!hooks.crcTable(Low32(table), bytes.data())) return m_engine.Fail("fail to get the CRC table");
  // The CRC covers all count bytes the host supplied.
  value = Computed(int64_t{Crc16(bytes.data(), bytes.size())});
  return true;
}

bool CEvaluation::Reverse(const ArgumentList& arguments, _expr& value) {
  const _expr& formula = arguments.items[0];
  const _expr& known = arguments.items[1];
  char text[512];
  // The known value becomes text because Invert writes it into the formula's text: integer 5 as
  // "5", float 2.5 as "2.500000", since %f keeps six decimals.
  if (known.type == FORMULON_INTEGER) std::snprintf(text, sizeof text, "%d", Low32(known));
  else std::snprintf(text, sizeof text, "%f", known.value.f);

  _expr solved{};
  // Nesting beyond kMaxNesting fails before Invert is entered. The inner inversion runs one level
  // deeper, with its own evaluation, so this evaluation's scanner keeps its place.
  if (m_depth + 1 > kMaxNesting ||
      !m_engine.Invert(formula.value.s, text, Low32(arguments.items[2]), m_depth + 1, solved))
    return m_engine.Fail("failed to execute build-in function 'ReverseExpr'");
  // A string result is refused; only a number may come back from ReverseExpr.
  if (solved.type == FORMULON_STRING)
    return m_engine.Fail("the result of build-in function 'ReverseExpr' must not be a type of string");
  value = solved;
  return true;
}

}  // namespace formulon
