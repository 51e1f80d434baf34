// The library's C interface: the one engine instance behind flat exports.
#include "engine.h"
#include "formulon.h"

namespace {

// Made when the library is loaded, before any export can run, so no call
// pays for a first-use check.
formulon::CEngine g_engine;

// Every export goes through this accessor to the single static engine, so hooks, the last result,
// the error text and the memory are shared by all calls.
formulon::CEngine& Engine() { return g_engine; }

// Writes the callback into its hook slot, replacing the earlier one, and returns the new callback,
// not the replaced one: SetResultFun(f) gives back f.
template <class Fun>
Fun Store(Fun& slot, Fun fun) {
  slot = fun;
  return fun;
}

}  // namespace

extern "C" {

// The engine's answer passes through unchanged.
FORMULON_API int _Formulon(const char* expression) { return Engine().Formulon(expression); }

FORMULON_API int _ReverseExpr(const char* expression, const char* value, int index) {
  return Engine().ReverseExpr(expression, value, index);
}

FORMULON_API void GetResultExpr(_expr* record) { Engine().GetResult(record); }

FORMULON_API void ClearMemory(void) { Engine().ClearMemory(); }

// This is the address of a cell, not the text itself. The host reads through it after each
// evaluation to get the current message.
FORMULON_API const char* const* GetErrMsg(void) { return Engine().ErrorCell(); }

FORMULON_API FormulonValueFun SetValueFun(FormulonValueFun fun) { return Store(Engine().Hooks().value, fun); }
FORMULON_API FormulonIndexFun SetIndexFun(FormulonIndexFun fun) { return Store(Engine().Hooks().index, fun); }
FORMULON_API FormulonItemDataFun SetGetCurSelItemDataFun(FormulonItemDataFun fun) {
  return Store(Engine().Hooks().itemData, fun);
}
FORMULON_API FormulonResultFun SetResultFun(FormulonResultFun fun) { return Store(Engine().Hooks().result, fun); }
// The Lagrange and CRC counts share one callback type but fill separate slots, lagrangeCount and
// crcCount. Registering one leaves the other as it was.
FORMULON_API FormulonTableCountFun SetGetTableItemCountFun(FormulonTableCountFun fun) {
  return Store(Engine().Hooks().lagrangeCount, fun);
}
FORMULON_API FormulonLagrangeTableFun SetGetLagrangeTableFun(FormulonLagrangeTableFun fun) {
  return Store(Engine().Hooks().lagrangeTable, fun);
}
FORMULON_API FormulonTableCountFun SetGetCRCTableItemCountFun(FormulonTableCountFun fun) {
  return Store(Engine().Hooks().crcCount, fun);
}
FORMULON_API FormulonCRCTableFun SetGetCRCTableFun(FormulonCRCTableFun fun) { return Store(Engine().Hooks().crcTable, fun); }
FORMULON_API FormulonBCHEncodeFun SetGetBCHEncodeFun(FormulonBCHEncodeFun fun) {
  return Store(Engine().Hooks().bchEncode, fun);
}
FORMULON_API FormulonBCHDecodeFun SetBCHDecodeFun(FormulonBCHDecodeFun fun) { return Store(Engine().Hooks().bchDecode, fun); }
FORMULON_API FormulonReadRegFun SetReadRegFun(FormulonReadRegFun fun) { return Store(Engine().Hooks().readReg, fun); }
FORMULON_API FormulonIsCtrlEnableFun SetIsCtrlEnableFun(FormulonIsCtrlEnableFun fun) {
  return Store(Engine().Hooks().isCtrlEnable, fun);
}

}  // extern "C"
