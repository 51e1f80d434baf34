// An engine library that lacks one export, as an old or damaged build would.
#include "formulon.h"

extern "C" {
// _Formulon and _ReverseExpr report 0 whatever they are given, and GetResultExpr and ClearMemory
// leave everything as it was.
FORMULON_API int _Formulon(const char*) { return 0; }
FORMULON_API int _ReverseExpr(const char*, const char*, int) { return 0; }
FORMULON_API void GetResultExpr(_expr*) {}
FORMULON_API void ClearMemory(void) {}
// The text sits in a function-level static, so the pointer to it stays valid after the call
// returns. The text it holds is empty.
FORMULON_API const char* const* GetErrMsg(void) {
    static const char* const text = "";
    return &text;
}
// Each setter hands back the very function it was given. No callback is stored, so nothing
// installed earlier can come back.
FORMULON_API FormulonValueFun SetValueFun(FormulonValueFun f) { return f; }
FORMULON_API FormulonIndexFun SetIndexFun(FormulonIndexFun f) { return f; }
FORMULON_API FormulonResultFun SetResultFun(FormulonResultFun f) { return f; }
FORMULON_API FormulonTableCountFun SetGetTableItemCountFun(FormulonTableCountFun f) { return f; }
FORMULON_API FormulonLagrangeTableFun SetGetLagrangeTableFun(FormulonLagrangeTableFun f) { return f; }
FORMULON_API FormulonTableCountFun SetGetCRCTableItemCountFun(FormulonTableCountFun f) { return f; }
FORMULON_API FormulonCRCTableFun SetGetCRCTableFun(FormulonCRCTableFun f) { return f; }
FORMULON_API FormulonBCHEncodeFun SetGetBCHEncodeFun(FormulonBCHEncodeFun f) { return f; }
FORMULON_API FormulonBCHDecodeFun SetBCHDecodeFun(FormulonBCHDecodeFun f) { return f; }
FORMULON_API FormulonReadRegFun SetReadRegFun(FormulonReadRegFun f) { return f; }
FORMULON_API FormulonIsCtrlEnableFun SetIsCtrlEnableFun(FormulonIsCtrlEnableFun f) { return f; }
}
