// The exports: C calls over tapwire::Device. The only symbols the library
// shows; everything else is hidden.

#include "tapwire/tapwire.h"

#include "tapwire/device.h"
#include "writer/writer_protocol.h"

#include <cstring>
#include <mutex>
#include <string>

namespace {

// Guards g_openPath, which each successful QV_OpenDeviceI overwrites from whatever thread it runs
// on.
std::mutex g_pathLock;
std::string g_openPath;  // of the device opened last

tapwire::Device* AsDevice(void* device) { return static_cast<tapwire::Device*>(device); }

}  // namespace

extern "C" {

void* QV_OpenDeviceI(int vendorId, int productId) {
    if (vendorId != writer_protocol::kVendorId)
        return nullptr;
    tapwire::Device* device = tapwire::Device::Open(productId);
    if (device) {
        std::lock_guard guard(g_pathLock);
        g_openPath = device->Path();
    }
    return device;
}

void QV_CloseDevice(void* device) { delete AsDevice(device); }

int QV_SetUSBCmd(void* device, int length, const unsigned char* command) {
    // A null handle gives 0; the bool result becomes 1 or 0.
    return device && AsDevice(device)->Command(command, length);
}

int QV_GetUSBAck(void* device, int length, unsigned char* reply) {
    return device && AsDevice(device)->Ack(reply, length);
}

int QV_ReadUSB(void* device, unsigned char* buffer, int length) {
    return device && AsDevice(device)->Read(buffer, length);
}

int QV_WriteUSB(void* device, const unsigned char* data, int length) {
    return device && AsDevice(device)->Write(data, length);
}

const char* QV_GetOpenDevicePath(void) {
    std::lock_guard guard(g_pathLock);
    // The pointer outlives the lock and stays valid only until the next open replaces the string.
    return g_openPath.c_str();
}

int QV_ListDevices(int vendorId, int productId, char* paths, int size) {
    if (vendorId != writer_protocol::kVendorId)
        return 0;
    const std::vector<std::string> present = tapwire::Device::List(productId);
    std::size_t needed = 0;
    for (const std::string& path : present)
        needed += path.size() + 1;
    // The total size, terminators included, is checked before anything is copied: "/r/a.sock" and
    // "/r/b.sock" need 20 bytes. With no devices the call returns 0, even when the buffer is null.
    if (needed > 0 && (!paths || size < 0 || needed > std::size_t(size)))
        return -1;
    for (const std::string& path : present) {
        std::memcpy(paths, path.c_str(), path.size() + 1);
        paths += path.size() + 1;
    }
    return int(present.size());
}

void* QV_OpenDevicePath(int vendorId, int productId, const char* path) {
    if (vendorId != writer_protocol::kVendorId || !path)
        return nullptr;
    // A null path is refused first, because building a std::string from null is undefined.
    return tapwire::Device::OpenPath(path, productId);
}

}  // extern "C"
