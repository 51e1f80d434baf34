#ifndef FORMULON_ENGINE_H
#define FORMULON_ENGINE_H

#include <locale.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formulon.h"
#include "release_list.h"

namespace formulon {

class CEvaluation;

// The callbacks the host registered; a missing one makes the built-in that
// needs it fail with that built-in's own message instead of crashing.
struct Callbacks {
  FormulonValueFun value = nullptr;
  FormulonIndexFun index = nullptr;
  FormulonItemDataFun itemData = nullptr;
  FormulonResultFun result = nullptr;
  FormulonTableCountFun lagrangeCount = nullptr;
  FormulonLagrangeTableFun lagrangeTable = nullptr;
  FormulonTableCountFun crcCount = nullptr;
  FormulonCRCTableFun crcTable = nullptr;
  FormulonBCHEncodeFun bchEncode = nullptr;
  FormulonBCHDecodeFun bchDecode = nullptr;
  FormulonReadRegFun readReg = nullptr;
  FormulonIsCtrlEnableFun isCtrlEnable = nullptr;
};

// The engine's whole state: the registered callbacks, the release list, the
// last result record and the error text. The library holds exactly one
// instance behind its exports (exports.cpp), which call it from the host's
// thread one evaluation at a time.
//
// An evaluation scans, parses and evaluates in one pass (CEvaluation). The
// built-in ReverseExpr runs a complete inversion from inside an evaluation;
// it gets a scanner and parser of its own one level deeper, so the
// enclosing evaluation goes on reading its own text afterwards.
class CEngine {
 public:
  CEngine();
  ~CEngine();
  CEngine(const CEngine&) = delete;
  CEngine& operator=(const CEngine&) = delete;

  // The exports.
  int Formulon(const char* expression);
  int ReverseExpr(const char* expression, const char* value, int index);
  void GetResult(_expr* record) const;
  void ClearMemory();
  const char* const* ErrorCell() const { return &m_errorCell; }
  Callbacks& Hooks() { return m_hooks; }

  // For evaluations and built-ins.
  const Callbacks& Hooks() const { return m_hooks; }
  CReleaseList& Memory() { return m_memory; }
  // Records a message; it replaces the previous one.
  void SetError(std::string_view message);
  bool Fail(std::string_view message) {
    SetError(message);
    return false;
  }
  // Evaluates `text` on nesting level `depth`; `variable` is the parameter
  // that stands for x, or -1 outside the first pass of an inversion.
  bool Evaluate(const char* text, int variable, int depth, _expr& result);
  // Solves `expression` for parameter `index` given its result `value`.
  bool Invert(const char* expression, const char* value, int index, int depth, _expr& result);

 private:
  CEvaluation& EvaluationAt(int depth);
  template <class Body>
  int Guarded(Body&& body);

  Callbacks m_hooks;
  CReleaseList m_memory;
  _expr m_result{};
  std::string m_error;
  const char* m_errorCell;
  std::vector<std::unique_ptr<CEvaluation>> m_evaluations;  // by nesting depth
  bool m_busy = false;
  locale_t m_classic;
};

}  // namespace formulon

#endif
