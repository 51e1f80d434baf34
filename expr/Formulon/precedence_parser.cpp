#include "precedence_parser.h"

#include "evaluation.h"
#include "parser.hh"

namespace formulon {

namespace {

// Deeper nesting is rare and left to the grammar's parser, which has a
// stack of its own for it; this one recurses on the thread's stack.
constexpr int kMaxDepth = 32;

// The binary operators' binding, loosest first; 0 for any other token.
int Precedence(int token) {
  switch (token) {
    case OR_OP: return 1;
    case AND_OP: return 2;
    case '|': return 3;
    case '^': return 4;
    case '&': return 5;
    case EQ_OP: case NE_OP: return 6;
    case '<': case '>': case LE_OP: case GE_OP: return 7;
    case LEFT_OP: case RIGHT_OP: return 8;
    case '+': case '-': return 9;
    case '*': case '/': case '%': return 10;
    default: return 0;
  }
}

bool IsUnaryOperator(int token) { return token == '+' || token == '-' || token == '~' || token == '!'; }

}  // namespace

int CPrecedenceParser::Peek() {
  if (m_token == kNone) m_token = m_evaluation.Scan();
  return m_token;
}

bool CPrecedenceParser::Undecided() {
  m_status = kUndecided;
  return false;
}

int CPrecedenceParser::Parse() {
  _expr value = CEvaluation::Empty();
  if (Peek() != 0 && !Operand(1, value)) return m_status;
  if (Peek() != 0) return kUndecided;
  return Applied([&] { return m_evaluation.TopLevel(value); }) ? 0 : 1;
}

// Binary operators binding at least as tightly as `precedence`, left to right.
bool CPrecedenceParser::Operand(int precedence, _expr& value) {
  if (!Unit(value)) return false;
  for (;;) {
    const int op = Peek();
    const int binding = Precedence(op);
    if (binding == 0 || binding < precedence) return true;
    Take();
    _expr right;
    if (!Operand(binding + 1, right) || !Applied([&] { return m_evaluation.Binary(op, value, right, value); })) return false;
  }
}

// A leaf or a parenthesized expression with the calls that follow it, or a
// unary operator on one: calls bind more tightly than unary operators.
bool CPrecedenceParser::Unit(_expr& value) {
  if (m_depth == kMaxDepth) return Undecided();
  struct Level {
    int& depth;
    explicit Level(int& d) : depth(++d) {}
    ~Level() { --depth; }
  } level(m_depth);

  const int token = Peek();
  if (IsUnaryOperator(token)) {
    Take();
    _expr operand;
    if (!Unit(operand)) return false;
    return Applied([&] { return m_evaluation.Unary(token, operand, value); });
  }
  switch (token) {
    case IDENTIFIER:
    case CONSTANT:
    case STRING:
      // Its record is made now, straight into place.
      m_evaluation.MakeLeaf(value);
      Take();
      break;
    case '(': {
      Take();
      _expr inner = CEvaluation::Empty();
      if (Peek() != ')' && !Operand(1, inner)) return false;
      if (Peek() != ')') return Undecided();
      Take();
      if (!Applied([&] { return m_evaluation.Parenthesized(inner, value); })) return false;
      break;
    }
    default:
      return Undecided();
  }
  while (Peek() == '(') {
    Take();
    _expr arguments;
    if (!Arguments(arguments) || !Applied([&] { return m_evaluation.Call(value, arguments, value); })) return false;
  }
  return true;
}

// A call's arguments after its opening parenthesis, up to and with the closing one.
bool CPrecedenceParser::Arguments(_expr& list) {
  if (Peek() == ')') {
    Take();
    list = CEvaluation::NoArguments();
    return true;
  }
  _expr argument;
  if (!Operand(1, argument) || !Applied([&] { return m_evaluation.FirstArgument(argument, list); })) return false;
  while (Peek() == ',') {
    Take();
    if (!Operand(1, argument) || !Applied([&] { return m_evaluation.NextArgument(list, argument, list); })) return false;
  }
  if (Peek() != ')') return Undecided();
  Take();
  return true;
}

}  // namespace formulon
