/*
 * Formulon, the expression engine of the device description files.
 *
 * This is the one header the engine and its host share. The engine is a
 * shared library with a flat C interface: the host evaluates a formula with
 * _Formulon or solves it for one parameter with _ReverseExpr, copies the
 * result record out with GetResultExpr and releases everything with
 * ClearMemory. The engine reaches parameter values, tables and the register
 * image only through the callbacks the host registers with the twelve
 * setters. One evaluation runs at a time; callbacks run inside it on the
 * caller's thread and must not start another evaluation.
 *
 * Ownership: input texts belong to the caller and are only read during the
 * call. Texts a result record points to belong to the engine until the next
 * ClearMemory. The error text belongs to the engine until the next
 * evaluation. Buffers handed to callbacks are valid during the callback only.
 */
#ifndef FORMULON_H
#define FORMULON_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(FORMULON_BUILDING)
#    define FORMULON_API __declspec(dllexport)
#  else
#    define FORMULON_API __declspec(dllimport)
#  endif
#else
#  define FORMULON_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Values of _expr.type. */
enum {
  FORMULON_INTEGER = 0,
  FORMULON_FLOAT = 1,
  FORMULON_STRING = 2,
  FORMULON_NAME = 3
};

/* Values of _expr.xKind: which built-in stood for the solved variable. */
enum {
  FORMULON_X_INDEX = 0,
  FORMULON_X_VALUE = 1,
  FORMULON_X_ITEM_DATA = 2
};

/* Sizes of the text buffers the engine hands to callbacks, NUL included. */
enum {
  FORMULON_VALUE_BUFFER_SIZE = 1024,
  FORMULON_RESULT_BUFFER_SIZE = 4096,
  FORMULON_SYNC_WORD_SIZE = 4
};

/*
 * The value record every evaluation yields. Its layout is part of the
 * interface: 32 bytes, type@0, isConst@4, value@8, text@16, hasX@24,
 * xKind@28.
 */
typedef struct _expr {
  int32_t type;    /* FORMULON_INTEGER, _FLOAT, _STRING or _NAME */
  int32_t isConst; /* 1 for an evaluated value, 0 for a bare identifier */
  union {
    int64_t i;     /* FORMULON_INTEGER */
    double f;      /* FORMULON_FLOAT */
    const char* s; /* FORMULON_STRING and FORMULON_NAME */
  } value;
  const char* text; /* textual form of the value */
  int32_t hasX;     /* only inside an inversion */
  int32_t xKind;    /* FORMULON_X_*, meaningful after _ReverseExpr */
} _expr;

#ifdef __cplusplus
static_assert(sizeof(_expr) == 32, "_expr crosses the library boundary as 32 bytes");
#else
_Static_assert(sizeof(_expr) == 32, "_expr crosses the library boundary as 32 bytes");
#endif

/* Callbacks. Every int result is non-zero on success unless noted. */
typedef int (*FormulonValueFun)(int index, char* text /* FORMULON_VALUE_BUFFER_SIZE */);
typedef int (*FormulonIndexFun)(int index); /* -1: illegal */
typedef int (*FormulonItemDataFun)(int index, int* data);
typedef int (*FormulonResultFun)(int index, char* text /* FORMULON_RESULT_BUFFER_SIZE */);
typedef int (*FormulonTableCountFun)(int table); /* 0 or less: no such table */
typedef int (*FormulonLagrangeTableFun)(int table, double* xs, double* ys);
typedef int (*FormulonCRCTableFun)(int table, unsigned char* bytes);
typedef int (*FormulonBCHEncodeFun)(int value, unsigned char* bytes /* 4 */); /* result ignored */
typedef int (*FormulonBCHDecodeFun)(int b0, int b1, int b2, int b3);
typedef int (*FormulonReadRegFun)(int address, int* byte);
typedef int (*FormulonIsCtrlEnableFun)(int index, int* enabled);

/* Evaluates the formula; 1 on success, 0 with the reason in GetErrMsg. */
FORMULON_API int _Formulon(const char* expression);
/* Solves the formula for parameter `index` given its result as text. */
FORMULON_API int _ReverseExpr(const char* expression, const char* value, int index);
/* Copies the last successful result record into *record. */
FORMULON_API void GetResultExpr(_expr* record);
/* Releases every text and list of the evaluations since the last call. */
FORMULON_API void ClearMemory(void);
/* Address of the cell that holds the address of the current error text. */
FORMULON_API const char* const* GetErrMsg(void);

/* Each setter stores its callback (replacing the previous one) and returns it. */
FORMULON_API FormulonValueFun SetValueFun(FormulonValueFun fun);
FORMULON_API FormulonIndexFun SetIndexFun(FormulonIndexFun fun);
FORMULON_API FormulonItemDataFun SetGetCurSelItemDataFun(FormulonItemDataFun fun);
FORMULON_API FormulonResultFun SetResultFun(FormulonResultFun fun);
FORMULON_API FormulonTableCountFun SetGetTableItemCountFun(FormulonTableCountFun fun);
FORMULON_API FormulonLagrangeTableFun SetGetLagrangeTableFun(FormulonLagrangeTableFun fun);
FORMULON_API FormulonTableCountFun SetGetCRCTableItemCountFun(FormulonTableCountFun fun);
FORMULON_API FormulonCRCTableFun SetGetCRCTableFun(FormulonCRCTableFun fun);
FORMULON_API FormulonBCHEncodeFun SetGetBCHEncodeFun(FormulonBCHEncodeFun fun);
FORMULON_API FormulonBCHDecodeFun SetBCHDecodeFun(FormulonBCHDecodeFun fun);
FORMULON_API FormulonReadRegFun SetReadRegFun(FormulonReadRegFun fun);
FORMULON_API FormulonIsCtrlEnableFun SetIsCtrlEnableFun(FormulonIsCtrlEnableFun fun);

#ifdef __cplusplus
}
#endif

#endif /* FORMULON_H */
