#include "engine.h"

#include <cstring>
#include <locale.h>
#include <new>

#include "evaluation.h"

namespace formulon {

// Number texts in formulas and in the host's answers always use a point: a
// host that switched the process to a locale with a decimal comma must not
// change what a formula means. Every export runs in the classic locale.
CEngine::CEngine()
    : m_errorCell(m_error.c_str()), m_classic(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0))) {}

CEngine::~CEngine() {
  if (m_classic) freelocale(m_classic);
}

void CEngine::SetError(std::string_view message) {
  if (message.empty()) m_error.clear();  // every evaluation starts so: the cheap way
  else m_error.assign(message);
  m_errorCell = m_error.c_str();
}

CEvaluation& CEngine::EvaluationAt(int depth) {
  if (m_evaluations.size() <= static_cast<std::size_t>(depth)) m_evaluations.resize(static_cast<std::size_t>(depth) + 1);
  auto& evaluation = m_evaluations[static_cast<std::size_t>(depth)];
  if (!evaluation) evaluation = std::make_unique<CEvaluation>(*this, depth);
  return *evaluation;
}

bool CEngine::Evaluate(const char* text, int variable, int depth, _expr& result) {
  if (!text || !*text) return Fail("Empty expression");
  return EvaluationAt(depth).Run(text, variable, result);
}

bool CEngine::Invert(const char* expression, const char* value, int index, int depth, _expr& result) {
  SetError("");
  if (!expression || !*expression) return Fail("Empty expression");
  if (!value || !*value) return Fail("Value can not be empty");
  if (index < 0) return Fail("Invalid Index");

  _expr formula{};
  if (!Evaluate(expression, index, depth, formula)) return false;
  if (!formula.hasX) return Fail("can not find the 'x' Variable");
  std::string solution(formula.text);
  const std::size_t placeholder = solution.find("%s");
  if (placeholder == std::string::npos) return Fail("failed to reverse the expression");
  solution.replace(placeholder, 2, value);
  const char* text = m_memory.Copy(solution);

  SetError("");
  if (!Evaluate(text, -1, depth, result)) return false;
  result.xKind = formula.xKind;
  return true;
}

// Runs one export: one at a time (a callback that calls back into the
// engine is turned away), in the classic locale, and with every fault kept
// inside the library.
template <class Body>
int CEngine::Guarded(Body&& body) {
  if (m_busy) {
    SetError("the expression engine is busy with another evaluation");
    return 0;
  }
  m_busy = true;
  const locale_t previous = m_classic ? uselocale(m_classic) : static_cast<locale_t>(0);
  int ok = 0;
  try {
    ok = body() ? 1 : 0;
  } catch (const std::bad_alloc&) {
    m_evaluations.clear();  // their scanners may have stopped halfway
    SetError("out of memory");
  }
  if (m_classic) uselocale(previous);
  m_busy = false;
  return ok;
}

int CEngine::Formulon(const char* expression) {
  return Guarded([&] {
    SetError("");
    _expr result{};
    if (!Evaluate(expression, -1, 0, result)) return false;
    m_result = result;
    return true;
  });
}

int CEngine::ReverseExpr(const char* expression, const char* value, int index) {
  return Guarded([&] {
    _expr result{};
    if (!Invert(expression, value, index, 0, result)) return false;
    m_result = result;
    return true;
  });
}

void CEngine::GetResult(_expr* record) const {
  if (record) std::memcpy(record, &m_result, sizeof m_result);
}

void CEngine::ClearMemory() {
  // Clearing from inside a callback would pull the texts from under the
  // running evaluation.
  if (!m_busy) m_memory.Release();
}

}  // namespace formulon
