#pragma once
// What the two updater libraries share: Tapwire loaded from their own
// folder, and one whole update of a device through the loader exchange
// (writer/loader_protocol.h), reported step by step as status codes of
// fw_updaters.h. Pure C++, linked into each library and hidden there.

#include "fwlibs/intel_hex.h"
#include "tapwire/tapwire.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fwlibs {

// The Tapwire calls of the loader exchange (it reads no bulk data), from the
// libTapwire.so beside the library that uses them, for as long as the object
// lives.
class TapwireLibrary {
public:
    TapwireLibrary();
    ~TapwireLibrary();
    TapwireLibrary(const TapwireLibrary&) = delete;
    TapwireLibrary& operator=(const TapwireLibrary&) = delete;

    bool Loaded() const { return m_handle != nullptr; }

    decltype(&QV_OpenDeviceI) OpenDeviceI = nullptr;
    decltype(&QV_CloseDevice) CloseDevice = nullptr;
    decltype(&QV_SetUSBCmd) SetUSBCmd = nullptr;
    decltype(&QV_GetUSBAck) GetUSBAck = nullptr;
    decltype(&QV_WriteUSB) WriteUSB = nullptr;
    decltype(&QV_GetOpenDevicePath) GetOpenDevicePath = nullptr;

private:
    void* m_handle = nullptr;
};

// Where the update's steps go.
class UpdateReport {
public:
    virtual ~UpdateReport() = default;
    virtual void Status(int code) = 0;
    virtual void Progress(std::uint32_t done, std::uint32_t total) = 0;

    // Reports the status code an update fails with, and gives it back to return.
    int Fail(int code) {
        Status(code);
        return code;
    }
};

// Which device to update: the first of these product ids that answers, and
// when a path is given, only the device at that path.
struct DeviceChoice {
    std::vector<std::uint16_t> productIds;
    std::string path;
};

// A device found: the product id it answered under, its path, the firmware
// version and whether it runs its loader.
struct FoundDevice {
    std::uint16_t productId = 0;
    std::string path;
    std::uint16_t version = 0;
    bool inLoader = false;
    bool answered = false;
};

// The Intel HEX file at the path, read whole; nothing when it cannot be read
// or is not a whole and consistent file of at most `maxBytes` image bytes.
std::optional<intel_hex::Image> ReadFirmwareFile(const char* path, std::size_t maxBytes);

// Each product id opened once, in order; the devices that answered the open.
std::vector<FoundDevice> FindDevices(const TapwireLibrary& tapwire, const std::vector<std::uint16_t>& productIds);

// The image as the loader takes it: at its place in flash, of a size that
// fits, with a header naming this loader. The status code to fail with, or 0.
int CheckImage(const intel_hex::Image& image, std::uint16_t loaderId);

// One update as the libraries' update calls run it. An image that could not
// be read ends it with FW_STATUS_ERR_OPENFILE, a Tapwire that cannot be
// loaded with FW_STATUS_ERR_CONNECT. Otherwise it puts the image into the
// device: restarts it into its loader (unless it runs it already), erases,
// sends the blocks, has the loader check the image and waits for the device
// to come back with the image's version. Reports every step, the last one
// being the failure or FW_STATUS_SUCCESS. 0 on success, else the status code
// it failed with.
int RunUpdate(const std::optional<intel_hex::Image>& image, const DeviceChoice& choice, std::uint16_t loaderId,
              UpdateReport& report);

}  // namespace fwlibs
