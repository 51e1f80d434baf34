/*
 * Binds the Formulon engine's exports and answers its callbacks on the program's behalf. The
 * engine calls plain static functions, so BridgeCallbacks reaches the live bridge through
 * g_bridge, and each answer comes from whichever CExprHost the bridge currently points at, from
 * the current device file's Lagrange sections, or from the codec. Load must run before any
 * callback can fire, since it sets g_bridge and registers them. Parse and Reverse swap in the
 * caller's host for the length of one call through AskedHost, which restores the previous one
 * afterwards.
 */
#include "bridge/expr_bridge.h"

#include "devices/device_file.h"
#include "platform/number_text.h"
#include "platform/profile.h"
#include "shell/app_state.h"
#include "shell/message_sink.h"

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// The engine keeps its callbacks in globals, so they find their bridge here.
CExprBridge* g_bridge = nullptr;
// The bridge's host whenever no evaluation is running; its base-class answers make every control
// lookup report "no such parameter".
CExprHost g_noParameters;

// Both tables are read with buffers of this size, the terminator included.
constexpr int kLagrangeListBuffer = 4096;

// Truncates to bufferSize - 1 bytes and always terminates, so bufferSize must be at least 1; for
// example, 5 bytes into a 4-byte buffer become 3 bytes and a NUL.
void CopyText(const QByteArray& text, char* buffer, int bufferSize) {
    const qsizetype length = std::min<qsizetype>(text.size(), bufferSize - 1);
    std::memcpy(buffer, text.constData(), static_cast<std::size_t>(length));
    buffer[length] = '\0';
}

// A piece of a Lagrange list: a number at its start, 0 when there is none.
double LeadingNumber(const QString& piece) {
    // For example, " +2.5V" trims to "+2.5V", the sign is skipped and parsing stops at 'V', giving
    // 2.5; "abc" leaves the value at 0.
    const QByteArray text = piece.trimmed().toLatin1();
    const char* begin = text.constData();
    // std::from_chars refuses a leading '+', so it is stepped over; on a parse failure `value`
    // keeps its 0.
    if (*begin == '+')
        ++begin;
    double value = 0.0;
    std::from_chars(begin, text.constData() + text.size(), value);
    return value;
}

}  // namespace

// Static functions with the signatures the engine's setters take; as a friend they read the host,
// state and codec of g_bridge, so none may run before Load has set it.
struct BridgeCallbacks {
    static CExprHost& Host() { return *g_bridge->m_host; }
    static bool HasControl(int n) { return Host().ControlKind(n) != CExprHost::Control::None; }

    // Returns 1 with the text copied and n marked as referenced, or 0 without touching `text` when
    // n has no control.
    static int Value(int n, char* text) {
        if (!HasControl(n))
            return 0;
        CopyText(Host().ValueText(n).toUtf8(), text, FORMULON_VALUE_BUFFER_SIZE);
        Host().Reference(n);
        return 1;
    }
    // The check-mode variant returns a fixed "1" so a formula can run without real values, yet it
    // still records the reference.
    static int CheckValue(int n, char* text) {
        if (!HasControl(n))
            return 0;
        CopyText("1", text, FORMULON_VALUE_BUFFER_SIZE);
        Host().Reference(n);
        return 1;
    }

    // The reference is recorded before the index is read, and -1 signals both a missing control
    // and, through SelectedIndex, no selection.
    static int Index(int n) {
        if (!HasControl(n))
            return -1;
        Host().Reference(n);
        return Host().SelectedIndex(n);
    }
    static int CheckIndex(int n) {
        if (!HasControl(n))
            return -1;
        Host().Reference(n);
        return 1;
    }

    // The item data is a dependency like any other value of the control, so
    // it is recorded too: a formula reading it must be refreshed with it.
    static int ItemData(int n, int* data) {
        if (Host().ControlKind(n) != CExprHost::Control::DropDown)
            return 0;
        Host().Reference(n);
        // An empty item-data text returns 0 and leaves `*data` untouched; otherwise the number
        // text is parsed and narrowed to int.
        const QString text = Host().SelectedItemData(n).trimmed();
        if (text.isEmpty())
            return 0;
        *data = static_cast<int>(platform::ParseNumberText(text));
        return 1;
    }
    static int CheckItemData(int n, int*) {
        if (Host().ControlKind(n) != CExprHost::Control::DropDown)
            return 0;
        Host().Reference(n);
        return 1;
    }

    static int Result(int n, char* text) {
        if (!HasControl(n))
            return 0;
        // In read-back mode the answer is the value stored in the register image; without an image
        // or a readable value the callback returns 0.
        if (Host().ReadBackMode()) {
            if (!Host().RegisterImage())
                return 0;
            // For example, 0xFFFFFFFF becomes "-1" and 0x100000005 becomes "5".
            const auto value = Host().ReadBack(n);
            if (!value)
                return 0;
            // "%ld" of the engine's 32-bit target: the low 32 bits, signed.
            CopyText(QByteArray::number(static_cast<std::int32_t>(static_cast<std::uint32_t>(*value))), text,
                     FORMULON_RESULT_BUFFER_SIZE);
            return 1;
        }
        // Outside read-back mode the engine receives the formula itself, wrapped in parentheses so
        // it stays grouped as one term.
        CopyText("(" + Host().ResultFormula(n).toUtf8() + ")", text, FORMULON_RESULT_BUFFER_SIZE);
        return 1;
    }

    // Empty when no device is current, so both Lagrange callbacks then answer 0.
    static QString DeviceFile() {
        const AppState& state = g_bridge->m_state;
        if (state.CurrentDevice.isEmpty())
            return {};
        return DeviceFilePath(state.folders.DeviceFolders, state.CurrentDevice);
    }
    static QString LagrangeSection(int table) { return QStringLiteral("Lagrange_%1").arg(table); }
    static int TableCount(const QString& file, int table) {
        const QString num = platform::ReadProfileString(file, LagrangeSection(table), QStringLiteral("num"));
        // A missing "num" counts as 0; otherwise only its leading decimal digits count.
        return num.isEmpty() ? 0 : platform::ReadDecimalPrefix(num);
    }

    static int LagrangeCount(int table) {
        const QString file = DeviceFile();
        return file.isEmpty() ? 0 : TableCount(file, table);
    }
    // The engine's arrays hold exactly "num" points, so lists of any other
    // length are refused rather than written past the arrays or left short.
    static int LagrangeTable(int table, double* xs, double* ys) {
        const QString file = DeviceFile();
        if (file.isEmpty())
            return 0;
        const QString section = LagrangeSection(table);
        const QString x = platform::ReadProfileString(file, section, QStringLiteral("x"), {}, kLagrangeListBuffer);
        const QString y = platform::ReadProfileString(file, section, QStringLiteral("y"), {}, kLagrangeListBuffer);
        if (x.isEmpty() || y.isEmpty())
            return 0;
        // For example, x "1,2,3", y "10,20,30" and num 3 fill xs[0..2] and ys[0..2]; num 4, or a y
        // list with two pieces, returns 0 and writes nothing.
        const QStringList xPieces = x.split(QLatin1Char(','));
        const QStringList yPieces = y.split(QLatin1Char(','));
        if (xPieces.size() != yPieces.size() || xPieces.size() != TableCount(file, table))
            return 0;
        for (qsizetype i = 0; i < xPieces.size(); ++i) {
            xs[i] = LeadingNumber(xPieces[i]);
            ys[i] = LeadingNumber(yPieces[i]);
        }
        return 1;
    }

    static int CrcCount(int table) {
        // 0 when the host has no table n, which is also the size the engine then reserves.
        const auto addresses = Host().CrcTable(table);
        return addresses ? static_cast<int>(addresses->size()) : 0;
    }
    static int CrcTable(int table, unsigned char* bytes) {
        // The current image only sets the size; the bytes are taken from a fresh image built from
        // the controls.
        const QByteArray* current = Host().RegisterImage();
        const auto addresses = Host().CrcTable(table);
        if (!current || !addresses)
            return 0;
        QByteArray image(current->size(), '\0');
        if (!Host().BuildRegisterImage(image))
            return 0;
        for (std::size_t i = 0; i < addresses->size(); ++i) {
            const int address = (*addresses)[i];
            if (address < 0 || address >= image.size())
                return 0;  // a table that points outside the image has no CRC
            bytes[i] = static_cast<unsigned char>(image[address]);
        }
        return 1;
    }

    static int Encode(int value, unsigned char* bytes) {
        // Always returns 1 and writes exactly four bytes.
        const auto word = g_bridge->m_codec.Encode(value);
        std::copy(word.begin(), word.end(), bytes);
        return 1;
    }
    static int Decode(int b0, int b1, int b2, int b3) { return g_bridge->m_codec.Decode(b0, b1, b2, b3); }

    // Reads the current image as it stands, without rebuilding it; addresses outside it return 0
    // and leave `*byte` unset.
    static int ReadReg(int address, int* byte) {
        const QByteArray* image = Host().RegisterImage();
        if (!image || address < 0 || address >= image->size())
            return 0;
        *byte = static_cast<unsigned char>((*image)[address]);
        return 1;
    }

    static int IsCtrlEnable(int n, int* enabled) {
        if (!HasControl(n))
            return 0;
        *enabled = Host().IsEnabled(n) ? 1 : 0;
        Host().Reference(n);
        return 1;
    }
};

// Starts on the no-parameters host, so callbacks fired before any Parse or Reverse find no
// controls.
CExprBridge::CExprBridge(const AppState& state, MessageSink& sink)
    : m_state(state), m_sink(sink), m_host(&g_noParameters) {}

// The global is cleared only when it still points here, so it is never cleared on behalf of a
// different bridge.
CExprBridge::~CExprBridge() {
    m_library.Unload();
    if (g_bridge == this)
        g_bridge = nullptr;
}

bool CExprBridge::Load() {
    // Set before the library loads, so g_bridge names this bridge even when Load fails.
    g_bridge = this;
    const QString path =
        m_state.folders.ProgramFolder + QLatin1Char('/') + platform::PlatformLibraryName(QStringLiteral("Formulon"));
    auto tell = [this](const QString& key, platform::TextArgs args = {}) {
        m_sink.Show(Message{key, std::move(args), kErrorCaption, MessageButtons::Ok});
    };
    if (!m_library.Load(path)) {
        tell(QStringLiteral("S_Err11"));
        return false;
    }

    bool complete = true;
    // Resolves one export into `entry`, reports it under `shownName` when that is given, and
    // returns whether it was found, so each setter below is called only when it exists.
    auto bind = [&](auto& entry, const char* exportName, const char* shownName = nullptr) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(m_library.Resolve(exportName));
        if (!entry) {
            complete = false;
            tell(QStringLiteral("S_Err12"), {QString::fromLatin1(shownName ? shownName : exportName)});
        }
        return entry != nullptr;
    };
    using C = BridgeCallbacks;
    bind(m_pfFormulon, "_Formulon");
    bind(m_pfReverseExpr, "_ReverseExpr");
    if (bind(m_pfSetGetCurSelItemDataFun, "SetGetCurSelItemDataFun", "m_pfSetGetCurSelItemDataFun"))
        m_pfSetGetCurSelItemDataFun(C::ItemData);
    bind(m_pfClearMemory, "ClearMemory");
    bind(m_pfGetResultExpr, "GetResultExpr");
    if (bind(m_pfSetValueFun, "SetValueFun"))
        m_pfSetValueFun(C::Value);
    if (bind(m_pfSetResultFun, "SetResultFun"))
        m_pfSetResultFun(C::Result);
    if (bind(m_pfSetIndexFun, "SetIndexFun"))
        m_pfSetIndexFun(C::Index);
    if (bind(m_pfSetGetTableItemCountFun, "SetGetTableItemCountFun"))
        m_pfSetGetTableItemCountFun(C::LagrangeCount);
    if (bind(m_pfSetGetLagrangeTableFun, "SetGetLagrangeTableFun"))
        m_pfSetGetLagrangeTableFun(C::LagrangeTable);
    if (bind(m_pfSetGetCRCTableItemCountFun, "SetGetCRCTableItemCountFun"))
        m_pfSetGetCRCTableItemCountFun(C::CrcCount);
    if (bind(m_pfSetGetCRCTableFun, "SetGetCRCTableFun"))
        m_pfSetGetCRCTableFun(C::CrcTable);
    if (bind(m_pfSetGetBCHEncodeFun, "SetGetBCHEncodeFun"))
        m_pfSetGetBCHEncodeFun(C::Encode);
    // The codec is configured on every Load, whether or not the exports around it were found.
    m_codec.Configure(0);
    bind(m_pfGetErrMsg, "GetErrMsg");
    if (bind(m_pfSetBCHDecodeFun, "SetBCHDecodeFun"))
        m_pfSetBCHDecodeFun(C::Decode);
    if (bind(m_pfSetReadRegFun, "SetReadRegFun"))
        m_pfSetReadRegFun(C::ReadReg);
    if (bind(m_pfSetIsCtrlEnableFun, "SetIsCtrlEnableFun"))
        m_pfSetIsCtrlEnableFun(C::IsCtrlEnable);
    // Every export is still attempted after a failure, so the user hears about all missing ones at
    // once.
    return complete;
}

// Only the value, index and item-data callbacks are swapped; result, table, register and enable
// callbacks answer as usual in both modes.
void CExprBridge::SetCheckMode(bool on) {
    using C = BridgeCallbacks;
    if (m_pfSetValueFun)
        m_pfSetValueFun(on ? C::CheckValue : C::Value);
    if (m_pfSetIndexFun)
        m_pfSetIndexFun(on ? C::CheckIndex : C::Index);
    if (m_pfSetGetCurSelItemDataFun)
        m_pfSetGetCurSelItemDataFun(on ? C::CheckItemData : C::ItemData);
}

// The host asked for the length of one evaluation; an evaluation inside a
// callback gets the outer host back when it ends.
class CExprBridge::AskedHost {
public:
    // Keeps the previous host so that a Parse nested inside a callback hands the outer host back
    // when it ends.
    AskedHost(CExprBridge& bridge, CExprHost& host) : m_bridge(bridge), m_previous(bridge.m_host) {
        bridge.m_host = &host;
    }
    ~AskedHost() { m_bridge.m_host = m_previous; }
    AskedHost(const AskedHost&) = delete;
    AskedHost& operator=(const AskedHost&) = delete;

private:
    CExprBridge& m_bridge;
    CExprHost* m_previous;
};

// Returns 0 when the engine is not bound; the UTF-8 buffer lives until the engine returns.
int CExprBridge::Parse(CExprHost& host, const QString& expression) {
    if (!m_pfFormulon)
        return 0;
    const AskedHost asked(*this, host);
    const QByteArray text = expression.toUtf8();
    return m_pfFormulon(text.constData());
}

int CExprBridge::Reverse(CExprHost& host, const QString& expression, const QString& valueText, int index) {
    if (!m_pfReverseExpr)
        return 0;
    const AskedHost asked(*this, host);
    const QByteArray text = expression.toUtf8();
    const QByteArray value = valueText.toUtf8();
    return m_pfReverseExpr(text.constData(), value.constData(), index);
}

// Leaves `record` unchanged when the export is missing.
void CExprBridge::GetResult(_expr& record) const {
    if (m_pfGetResultExpr)
        m_pfGetResultExpr(&record);
}

// The engine hands back a pointer to its message pointer; a null cell or a null message both give
// an empty string.
QString CExprBridge::GetError() const {
    if (!m_pfGetErrMsg)
        return {};
    const char* const* cell = m_pfGetErrMsg();
    return cell && *cell ? QString::fromUtf8(*cell) : QString();
}

// Does nothing when unbound; call it only once the result and its strings are no longer read.
void CExprBridge::Clear() {
    if (m_pfClearMemory)
        m_pfClearMemory();
}
