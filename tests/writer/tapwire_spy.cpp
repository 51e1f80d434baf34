#include "tests/writer/tapwire_spy.h"

#include "platform/library.h"
#include "tests/support/temp_tree.h"

namespace {

TapwireCalls g_real;

QByteArray Bytes(const unsigned char* data, int length) {
    return QByteArray(reinterpret_cast<const char*>(data), length);
}

int SetUSBCmd(void* device, int length, const unsigned char* command) {
    SpiedCalls().push_back({'C', Bytes(command, length)});
    return g_real.SetUSBCmd(device, length, command);
}

int GetUSBAck(void* device, int length, unsigned char* reply) {
    SpiedCalls().push_back({'A', QByteArray(length, '\0')});
    return g_real.GetUSBAck(device, length, reply);
}

int ReadUSB(void* device, unsigned char* buffer, int length) {
    SpiedCalls().push_back({'R', QByteArray(length, '\0')});
    return g_real.ReadUSB(device, buffer, length);
}

int WriteUSB(void* device, const unsigned char* data, int length) {
    SpiedCalls().push_back({'W', Bytes(data, length)});
    return g_real.WriteUSB(device, data, length);
}

}  // namespace

std::vector<SpiedCall>& SpiedCalls() {
    static std::vector<SpiedCall> calls;
    return calls;
}

TapwireCalls SpiedTapwireCalls() {
    static platform::SharedLibrary library;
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
