#pragma once
// CExprBridge: the program's side of the expression engine.
//
// It owns the Formulon library, loaded by absolute path from the program
// folder, and one entry point per export. Load binds them and registers the
// engine's callbacks, which answer from one CExprHost (the parameters model;
// until one is set, "no such parameter"), from the device file's Lagrange
// tables and from the sync-word codec. The pages evaluate through Parse or
// Reverse, then GetResult or GetError, then Clear once the result (and any
// string it points to) is no longer needed.
//
// One instance per process, as the engine itself is one per process; used on
// the UI thread only. Callbacks run inside Parse and Reverse on that thread.

#include "bridge/expr_host.h"
#include "bridge/sync_word_codec.h"
#include "platform/library.h"

#include "formulon.h"

#include <QString>

struct AppState;
class MessageSink;

class CExprBridge {
public:
    // `state` gives the program folder, the device folder and the current
    // device; it and `sink` must outlive the bridge.
    CExprBridge(const AppState& state, MessageSink& sink);
    ~CExprBridge();
    CExprBridge(const CExprBridge&) = delete;
    CExprBridge& operator=(const CExprBridge&) = delete;

    // Loads the engine and binds every export, telling the user about each
    // missing one; true when all were found.
    bool Load();

    // On: Value, Index and GetCurSelItemData answer without reading real
    // values, to test a formula and learn which parameters it refers to.
    void SetCheckMode(bool on);

    // Each evaluation names the model its callbacks ask (its parameters,
    // their values, the register image), so two parameter sets of one device
    // can evaluate side by side on the one engine.
    int Parse(CExprHost& host, const QString& expression);
    int Reverse(CExprHost& host, const QString& expression, const QString& valueText, int index);
    void GetResult(_expr& record) const;
    QString GetError() const;
    void Clear();

    const CSyncWordCodec& Codec() const { return m_codec; }

private:
    friend struct BridgeCallbacks;
    class AskedHost;

    const AppState& m_state;
    MessageSink& m_sink;
    CExprHost* m_host;
    CSyncWordCodec m_codec;
    platform::SharedLibrary m_library;

    decltype(&::_Formulon) m_pfFormulon = nullptr;
    decltype(&::_ReverseExpr) m_pfReverseExpr = nullptr;
    decltype(&::ClearMemory) m_pfClearMemory = nullptr;
    decltype(&::GetResultExpr) m_pfGetResultExpr = nullptr;
    decltype(&::GetErrMsg) m_pfGetErrMsg = nullptr;
    decltype(&::SetValueFun) m_pfSetValueFun = nullptr;
    decltype(&::SetIndexFun) m_pfSetIndexFun = nullptr;
    decltype(&::SetGetCurSelItemDataFun) m_pfSetGetCurSelItemDataFun = nullptr;
    decltype(&::SetResultFun) m_pfSetResultFun = nullptr;
    decltype(&::SetGetTableItemCountFun) m_pfSetGetTableItemCountFun = nullptr;
    decltype(&::SetGetLagrangeTableFun) m_pfSetGetLagrangeTableFun = nullptr;
    decltype(&::SetGetCRCTableItemCountFun) m_pfSetGetCRCTableItemCountFun = nullptr;
    decltype(&::SetGetCRCTableFun) m_pfSetGetCRCTableFun = nullptr;
    decltype(&::SetGetBCHEncodeFun) m_pfSetGetBCHEncodeFun = nullptr;
    decltype(&::SetBCHDecodeFun) m_pfSetBCHDecodeFun = nullptr;
    decltype(&::SetReadRegFun) m_pfSetReadRegFun = nullptr;
    decltype(&::SetIsCtrlEnableFun) m_pfSetIsCtrlEnableFun = nullptr;
};
