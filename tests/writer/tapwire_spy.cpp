/*
 * Wraps the staged Tapwire library's four exchange calls so that each is appended to one shared
 * log before it goes to the real call, and any one of them can be made to fail. SpiedTapwireCalls
 * loads the library once, resolves every export into g_real, and returns a copy with the four
 * exchanges replaced; the open, close and path calls go straight to the library. FailSpiedCall
 * arms a countdown that Record decrements only for calls of the armed kind.
 */
#include "tests/writer/tapwire_spy.h"

#include "platform/library.h"
#include "tests/support/temp_tree.h"

namespace {

TapwireCalls g_real;
char g_failKind = 0;
int g_callsBeforeFailure = 0;

// Records the call; true when it is the one to fail.
bool Record(char kind, QByteArray bytes) {
    SpiedCalls().push_back({kind, std::move(bytes)});
    // Example: FailSpiedCall('W', 2) makes the second write return 0 without reaching the device;
    // the count then goes below zero, so later writes pass. No call has kind 0, so arming kind 0
    // fails nothing.
    return kind == g_failKind && --g_callsBeforeFailure == 0;
}

QByteArray Bytes(const unsigned char* data, int length) {
    return QByteArray(reinterpret_cast<const char*>(data), length);
}

int SetUSBCmd(void* device, int length, const unsigned char* command) {
    if (Record('C', Bytes(command, length)))
        return 0;
    return g_real.SetUSBCmd(device, length, command);
}

int GetUSBAck(void* device, int length, unsigned char* reply) {
    // Acks and reads log a zero-filled array of the requested length, not the reply.
    if (Record('A', QByteArray(length, '\0')))
        return 0;
    return g_real.GetUSBAck(device, length, reply);
}

int ReadUSB(void* device, unsigned char* buffer, int length) {
    if (Record('R', QByteArray(length, '\0')))
        return 0;
    return g_real.ReadUSB(device, buffer, length);
}

int WriteUSB(void* device, const unsigned char* data, int length) {
    if (Record('W', Bytes(data, length)))
        return 0;
    return g_real.WriteUSB(device, data, length);
}

}  // namespace

std::vector<SpiedCall>& SpiedCalls() {
    static std::vector<SpiedCall> calls;
    return calls;
}

void FailSpiedCall(char kind, int nth) {
    g_failKind = kind;
    g_callsBeforeFailure = nth;
}

TapwireCalls SpiedTapwireCalls() {
    static platform::SharedLibrary library;
    // The static library stays loaded for the rest of the run, so the exports are resolved only on
    // the first call.
    if (!library.IsLoaded()) {
        library.Load(StagedProgramFolder() + u'/' + platform::PlatformLibraryName(QStringLiteral("Tapwire")));
        g_real.OpenDeviceI = reinterpret_cast<decltype(g_real.OpenDeviceI)>(library.Resolve("QV_OpenDeviceI"));
        g_real.CloseDevice = reinterpret_cast<decltype(g_real.CloseDevice)>(library.Resolve("QV_CloseDevice"));
        g_real.SetUSBCmd = reinterpret_cast<decltype(g_real.SetUSBCmd)>(library.Resolve("QV_SetUSBCmd"));
        g_real.GetUSBAck = reinterpret_cast<decltype(g_real.GetUSBAck)>(library.Resolve("QV_GetUSBAck"));
        g_real.ReadUSB = reinterpret_cast<decltype(g_real.ReadUSB)>(library.Resolve("QV_ReadUSB"));
        g_real.WriteUSB = reinterpret_cast<decltype(g_real.WriteUSB)>(library.Resolve("QV_WriteUSB"));
        g_real.GetOpenDevicePath =
            reinterpret_cast<decltype(g_real.GetOpenDevicePath)>(library.Resolve("QV_GetOpenDevicePath"));
    }
    TapwireCalls spied = g_real;
    spied.SetUSBCmd = SetUSBCmd;
    spied.GetUSBAck = GetUSBAck;
    spied.ReadUSB = ReadUSB;
    spied.WriteUSB = WriteUSB;
    return spied;
}

std::vector<int> WrittenPieces() {
    std::vector<int> pieces;
    for (const SpiedCall& call : SpiedCalls())
        if (call.kind == 'W')
            pieces.push_back(int(call.bytes.size()));
    return pieces;
}
