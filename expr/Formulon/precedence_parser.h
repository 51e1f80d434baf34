#ifndef FORMULON_PRECEDENCE_PARSER_H
#define FORMULON_PRECEDENCE_PARSER_H

#include "evaluation.h"
#include "formulon.h"

namespace formulon {

// Reads a formula by operator precedence, calling the evaluation's
// operations exactly when the grammar's parser would: an operator once the
// token after its right operand is read, a call and a parenthesis as soon
// as they close. A name's or number's record is made when the parser takes
// it, in place; where the grammar allows one, that is right after reading
// it, as the grammar's scanner does.
//
// It knows no error recovery: at the first token the grammar does not
// allow there, or nested deeper than it goes, it gives up and the grammar's
// parser reads the formula instead. Most formulas have no syntax error, and
// for them it saves the table-driven parser's work per token.
class CPrecedenceParser {
 public:
  // What Parse returns besides the grammar parser's 0 (accepted) and 1
  // (aborted by a failed operation).
  static constexpr int kUndecided = -1;

  explicit CPrecedenceParser(CEvaluation& evaluation) : m_evaluation(evaluation) {}
  int Parse();

 private:
  // Each returns false when the parse ends; m_status then says how.
  bool Operand(int precedence, _expr& value);
  bool Unit(_expr& value);
  bool Arguments(_expr& list);
  // Runs an operation of the evaluation, unless a fault has ended the
  // text: the grammar's parser skips them all then.
  template <class Operation>
  bool Applied(Operation operation) {
    if (!m_evaluation.Skipping() && operation()) return true;
    m_status = 1;
    return false;
  }
  bool Undecided();

  int Peek();
  void Take() { m_token = kNone; }

  static constexpr int kNone = -1;
  CEvaluation& m_evaluation;
  int m_token = kNone;
  int m_depth = 0;
  int m_status = 0;
};

}  // namespace formulon

#endif
