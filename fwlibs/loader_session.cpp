/*
 * Loads Tapwire from the folder of the containing library and drives one whole firmware update
 * through it. TapwireLibrary opens libTapwire.so and resolves its calls. Device owns one opened
 * handle, closes it when destroyed, and wraps the info, command, block and status exchanges.
 * Update runs the steps in order: check the image, open the device, restart it into its loader if
 * needed, send the descriptor and wait out the erase, send the blocks, then finish and confirm the
 * restarted device's version. Each failing step maps to one status code reported through
 * UpdateReport.
 */
#include "fwlibs/loader_session.h"

#include "fwlibs/fw_updaters.h"
#include "writer/loader_protocol.h"
#include "writer/wire_bytes.h"
#include "writer/writer_exchange.h"
#include "writer/writer_protocol.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>

namespace fwlibs {
namespace {

namespace lp = loader_protocol;
namespace wp = writer_protocol;
namespace wx = writer_exchange;

// The folder of the library this code is linked into.
std::string OwnFolder() {
    Dl_info info{};
    // dladdr on a function of this library gives the path of the shared object that contains it.
    if (::dladdr(reinterpret_cast<void*>(&OwnFolder), &info) == 0 || !info.dli_fname)
        return {};
    const std::string path = info.dli_fname;
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Far more than the text of the largest image a device takes.
constexpr std::size_t kMaxFileBytes = 1u << 20;

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// One open device and the exchanges of the loader protocol over it. Every
// exchange is bounded: Tapwire gives up on a silent device, polls give up
// after their rounds.
class Device {
public:
    Device(const TapwireLibrary& tapwire, void* handle) : m_tapwire(tapwire), m_handle(handle) {}
    ~Device() { m_tapwire.CloseDevice(m_handle); }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // The info exchange: version and whether the loader answers.
    bool Info(std::uint16_t& version, bool& inLoader) {
        // The request's first byte names the exchange and the rest are zero; the same buffer then
        // receives the reply.
        std::uint8_t buffer[wp::kPacketBytes] = {wp::kInfo};
        if (!Send(buffer, wp::kPacketBytes) || !Fetch(buffer))
            return false;
        version = wire_bytes::ReadLE16(buffer + wp::kInfoVersionAt);
        inLoader = wire_bytes::ReadLE16(buffer + wp::kInfoIdentityAt) == lp::kLoaderIdentity;
        return true;
    }

    // A command without a data phase, taken when the handshake answers 0x40.
    bool Command(const std::uint8_t* packet) {
        std::uint8_t reply[wp::kReplyBytes];
        // Short-circuit order: no poll without a sent packet, and only the accepted code counts as
        // success.
        return Send(packet, wp::kPacketBytes) && PollReply(wp::kPollHandshake, reply) && reply[0] == wp::kAccepted;
    }

    // WrongSum when the device took the block but its data arrived changed
    // (worth sending again); Refused for every other failure.
    wx::Transfer Block(std::uint8_t command, const std::uint8_t* data, std::uint16_t length, std::uint32_t address) {
        std::uint8_t packet[wp::kPacketBytes];
        wx::PutBlockCommand(packet, {command, 0, length, address});
        // The data phase follows only an accepted command; WritePieces splits the length and each
        // piece is written from its offset within data.
        if (!Command(packet) || !wx::WritePieces(length, [&](int offset, int piece) {
                return m_tapwire.WriteUSB(m_handle, data + offset, piece) != 0;
            }))
            return wx::Transfer::Refused;
        std::uint8_t reply[wp::kReplyBytes];
        if (!PollReply(wp::kPollTransferResult, reply))
            return wx::Transfer::Refused;
        // The device's transfer result is checked against the 16-bit byte sum of the data as sent
        // here.
        return wx::CheckTransfer(wx::ReadTransferResult(reply), wire_bytes::ByteSum16(data, length));
    }

    // Asks for the status until the device is no longer busy; its code, or
    // nothing when the exchange fails or the device stays busy too long.
    std::optional<std::uint8_t> WaitWhileBusy() {
        for (int round = 0; round < lp::kLoaderStatusRounds; ++round) {
            std::uint8_t reply[wp::kReplyBytes];
            if (!Send(wx::kStatusRequest, wp::kPacketBytes) || !Fetch(reply))
                return std::nullopt;
            // Any code other than busy is returned as is; callers compare it with the idle status.
            if (reply[0] != wp::kStatusBusy)
                return reply[0];
            Sleep(wp::kRoundWaitMs);
        }
        return std::nullopt;
    }

private:
    bool Send(const std::uint8_t* packet, int length) { return m_tapwire.SetUSBCmd(m_handle, length, packet) != 0; }
    bool Fetch(std::uint8_t* reply) { return m_tapwire.GetUSBAck(m_handle, wp::kReplyBytes, reply) != 0; }

    bool PollReply(std::uint8_t pollCode, std::uint8_t* reply) {
        const auto exchange = [this](const std::uint8_t* packet, int length, std::uint8_t* answer) {
            return Send(packet, length) && Fetch(answer);
        };
        return wx::PollReply(pollCode, reply, exchange, [] { Sleep(wp::kRoundWaitMs); }) == wx::Poll::Answered;
    }

    const TapwireLibrary& m_tapwire;
    void* m_handle;
};

// The chosen device, opened; `path` when it must be that one.
std::unique_ptr<Device> Open(const TapwireLibrary& tapwire, const std::vector<std::uint16_t>& productIds,
                             const std::string& path, std::string& openedPath) {
    for (const std::uint16_t productId : productIds) {
        // Product ids are tried in order, and the first that opens and fits the path wins.
        void* const handle = tapwire.OpenDeviceI(wp::kVendorId, productId);
        if (!handle)
            continue;
        const char* const opened = tapwire.GetOpenDevicePath();
        // Wrapping the handle before the path test means a device at the wrong path is closed when
        // this iteration ends.
        auto device = std::make_unique<Device>(tapwire, handle);
        if (path.empty() || (opened && path == opened)) {
            // A device that reports no path leaves the recorded path empty.
            openedPath = opened ? opened : "";
            return device;
        }
    }
    return nullptr;
}

// The same device after a restart: it leaves and comes back under the same
// path, though not always under the same product id.
std::unique_ptr<Device> Reopen(const TapwireLibrary& tapwire, const std::vector<std::uint16_t>& productIds,
                               const std::string& path) {
    std::string opened;
    for (int attempt = 0; attempt < lp::kReopenTries; ++attempt) {
        // The path from the first open picks out the same device; an empty path takes the first
        // device that opens.
        if (auto device = Open(tapwire, productIds, path, opened))
            return device;
        Sleep(lp::kReopenWaitMs);
    }
    return nullptr;
}

// Little-endian word at a byte offset into the image; the caller keeps both bytes inside it.
std::uint16_t ImageWord(const intel_hex::Image& image, int at) { return wire_bytes::ReadLE16(image.bytes.data() + at); }

class Update {
public:
    Update(const TapwireLibrary& tapwire, const DeviceChoice& choice, std::uint16_t loaderId,
           const intel_hex::Image& image, UpdateReport& report)
        : m_tapwire(tapwire), m_choice(choice), m_loaderId(loaderId), m_image(image), m_report(report) {}

    int Run() {
        // The image is checked before any device is touched, so a wrong image never starts an
        // exchange.
        if (const int fault = CheckImage(m_image, m_loaderId))
            return Fail(fault);
        m_device = Open(m_tapwire, m_choice.productIds, m_choice.path, m_path);
        if (!m_device)
            return Fail(FW_STATUS_ERR_CONNECT);
        std::uint16_t version = 0;
        bool inLoader = false;
        if (!m_device->Info(version, inLoader))
            return Fail(FW_STATUS_ERR_GETINFO);
        if (!inLoader) {
            if (const int fault = EnterLoader())
                return Fail(fault);
        }
        if (const int fault = Begin())
            return Fail(fault);
        if (const int fault = SendBlocks())
            return Fail(fault);
        if (const int fault = Finish())
            return Fail(fault);
        m_report.Status(FW_STATUS_SUCCESS);
        return 0;
    }

private:
    int Fail(int code) { return m_report.Fail(code); }

    // Restarts the device; the old handle ends with it.
    int EnterLoader() {
        std::uint8_t packet[wp::kPacketBytes] = {lp::kEnterLoader};
        wire_bytes::PutLE16(packet + lp::kEnterLoaderIdAt, m_loaderId);
        if (!m_device->Command(packet))
            return FW_STATUS_ERR_ERASESIG;
        // The old handle is closed before reopening, because the restarted device comes back as a
        // new connection.
        m_device.reset();
        m_device = Reopen(m_tapwire, m_choice.productIds, m_path);
        std::uint16_t version = 0;
        bool inLoader = false;
        if (!m_device || !m_device->Info(version, inLoader))
            return FW_STATUS_ERR_CONNECT;
        // The device reopened but not running its loader means the restart did not take.
        return inLoader ? 0 : FW_STATUS_ERR_ERASESIG;
    }

    int Begin() {
        m_report.Status(FW_STATUS_ERASING);
        const auto length = std::uint32_t(m_image.bytes.size());
        // The descriptor gives the loader the image's base, length and sum before any data; the
        // loader erases while it reports busy.
        std::uint8_t descriptor[lp::kDescriptorBytes] = {};
        wire_bytes::PutLE32(descriptor + lp::kDescriptorBaseAt, m_image.base);
        wire_bytes::PutLE32(descriptor + lp::kDescriptorLengthAt, length);
        wire_bytes::PutLE32(descriptor + lp::kDescriptorSumAt, lp::ImageSum(m_image.bytes.data(), length));
        if (m_device->Block(lp::kBeginImage, descriptor, lp::kDescriptorBytes, 0) != wx::Transfer::Taken ||
            m_device->WaitWhileBusy() != wp::kStatusIdle)
            return FW_STATUS_ERR_ERASE;
        return 0;
    }

    int SendBlocks() {
        m_report.Status(FW_STATUS_DOWNLOAD);
        const auto total = std::uint32_t(m_image.bytes.size());
        m_report.Progress(0, total);
        // Blocks go out in image order, each addressed by its offset within the image; the last
        // block is the remainder, total - offset.
        for (std::uint32_t offset = 0; offset < total; offset += lp::kImageBlockBytes) {
            const auto length = std::uint16_t(std::min<std::uint32_t>(lp::kImageBlockBytes, total - offset));
            // Starting at WrongSum runs the first attempt; only WrongSum repeats, up to
            // kBlockTries, while Refused ends the loop at once.
            wx::Transfer result = wx::Transfer::WrongSum;
            for (int attempt = 0; attempt < lp::kBlockTries && result == wx::Transfer::WrongSum; ++attempt)
                result = m_device->Block(lp::kImageBlock, m_image.bytes.data() + offset, length, offset);
            if (result != wx::Transfer::Taken)
                return FW_STATUS_ERR_DOWNLOAD;
            // Progress is reported after each accepted block, ending at total.
            m_report.Progress(offset + length, total);
        }
        return 0;
    }

    int Finish() {
        const std::uint8_t packet[wp::kPacketBytes] = {lp::kFinishImage};
        if (!m_device->Command(packet) || m_device->WaitWhileBusy() != wp::kStatusIdle)
            return FW_STATUS_ERR_VERIFY;
        // Finishing restarts the device, so the handle is replaced as in EnterLoader.
        m_device.reset();
        m_device = Reopen(m_tapwire, m_choice.productIds, m_path);
        std::uint16_t version = 0;
        bool inLoader = true;
        // Success needs the device back in its application, not its loader, reporting the version
        // word stored in the image header.
        if (!m_device || !m_device->Info(version, inLoader) || inLoader ||
            version != ImageWord(m_image, lp::kImageVersionAt))
            return FW_STATUS_ERR_WRITESIG;
        return 0;
    }

    const TapwireLibrary& m_tapwire;
    const DeviceChoice& m_choice;
    std::uint16_t m_loaderId;
    const intel_hex::Image& m_image;
    UpdateReport& m_report;
    std::unique_ptr<Device> m_device;
    std::string m_path;
};

}  // namespace

TapwireLibrary::TapwireLibrary() {
    const std::string folder = OwnFolder();
    if (folder.empty())
        return;
    // RTLD_NOW resolves every symbol at load time, and RTLD_LOCAL keeps the library's symbols out
    // of global lookup.
    m_handle = ::dlopen((folder + "/libTapwire.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        return;
    const auto resolve = [this](auto& into, const char* name) {
        // Each member is a function pointer of the exported call's own type, so the dlsym result
        // is cast to that type.
        into = reinterpret_cast<std::remove_reference_t<decltype(into)>>(::dlsym(m_handle, name));
        return into != nullptr;
    };
    // Only a library with every call the loader exchange makes counts as loaded.
    if (!resolve(OpenDeviceI, "QV_OpenDeviceI") || !resolve(CloseDevice, "QV_CloseDevice") ||
        !resolve(SetUSBCmd, "QV_SetUSBCmd") || !resolve(GetUSBAck, "QV_GetUSBAck") ||
        !resolve(WriteUSB, "QV_WriteUSB") || !resolve(GetOpenDevicePath, "QV_GetOpenDevicePath")) {
        ::dlclose(m_handle);
        // A null handle makes Loaded false, so pointers resolved before the missing one are never
        // used.
        m_handle = nullptr;
    }
}

TapwireLibrary::~TapwireLibrary() {
    if (m_handle)
        ::dlclose(m_handle);
}

std::optional<intel_hex::Image> ReadFirmwareFile(const char* path, std::size_t maxBytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text;
    // Reading stops one byte past kMaxFileBytes, enough to tell that a file is too big without
    // reading it all.
    for (std::istreambuf_iterator<char> byte(in), end; byte != end && text.size() <= kMaxFileBytes; ++byte)
        text.push_back(*byte);
    intel_hex::Image image;
    std::string error;
    if (text.size() > kMaxFileBytes || !intel_hex::Read(text, maxBytes, image, error))
        return std::nullopt;
    return image;
}

std::vector<FoundDevice> FindDevices(const TapwireLibrary& tapwire, const std::vector<std::uint16_t>& productIds) {
    std::vector<FoundDevice> found;
    for (const std::uint16_t productId : productIds) {
        std::string path;
        // Each product id on its own with no path, so at most one device per product id is listed.
        const auto device = Open(tapwire, {productId}, {}, path);
        if (!device)
            continue;
        FoundDevice entry{productId, path};
        // A device that opened but failed the info exchange is still listed, with answered false
        // and the default version.
        entry.answered = device->Info(entry.version, entry.inLoader);
        found.push_back(entry);
    }
    return found;
}

int CheckImage(const intel_hex::Image& image, std::uint16_t loaderId) {
    const std::size_t length = image.bytes.size();
    // Refused unless the image starts at the application base, holds at least a header and at most
    // kMaxImageBytes, begins with the magic bytes and names this loader.
    if (image.base != lp::kApplicationBase || length < std::size_t(lp::kImageHeaderBytes) ||
        length > lp::kMaxImageBytes ||
        !std::equal(std::begin(lp::kImageMagic), std::end(lp::kImageMagic), image.bytes.begin()) ||
        ImageWord(image, lp::kImageLoaderIdAt) != loaderId)
        return FW_STATUS_ERR_OPENFILE;
    return 0;
}

int RunUpdate(const std::optional<intel_hex::Image>& image, const DeviceChoice& choice, std::uint16_t loaderId,
              UpdateReport& report) {
    if (!image)
        return report.Fail(FW_STATUS_ERR_OPENFILE);
    // The library is loaded per update. The temporary Update, with its Device, is destroyed at the
    // end of the return statement, before tapwire, so CloseDevice still has its library loaded.
    const TapwireLibrary tapwire;
    if (!tapwire.Loaded())
        return report.Fail(FW_STATUS_ERR_CONNECT);
    return Update(tapwire, choice, loaderId, *image, report).Run();
}

}  // namespace fwlibs
