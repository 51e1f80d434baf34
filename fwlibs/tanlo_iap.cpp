// libTanloIap.so: updates a device of the adapter family from an Intel HEX
// file, reporting to the caller's message target with messages 1356 and 1357.

#include "fwlibs/fw_updaters.h"
#include "fwlibs/loader_session.h"
#include "writer/loader_protocol.h"
#include "writer/writer_protocol.h"

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kMaxDevices = 8;
constexpr int kSimplifiedCodePage = 936;
constexpr int kTraditionalCodePage = 950;

// The status lines of a console run, by language: English, traditional and
// simplified Chinese, in the order of the status codes.
const char* const kStatusTexts[3][12] = {
    {"Cannot open the firmware file.", "Cannot connect to the device. Reconnect it and try again.",
     "Cannot read the firmware information of the device.", "Erasing the firmware signature failed.",
     "Erasing the old firmware...", "Erasing the old firmware failed.", "Writing the new firmware...",
     "Writing the new firmware failed.", "Reading back the firmware failed.", "Firmware verification failed.",
     "Writing the firmware signature failed.", "Firmware updated successfully."},
    {"無法開啟韌體檔案。", "無法連接裝置。請重新連接後重試。", "無法讀取裝置的韌體資訊。", "清除韌體簽章失敗。",
     "正在清除舊韌體...", "清除舊韌體失敗。", "正在寫入新韌體...", "寫入新韌體失敗。", "讀回韌體失敗。",
     "韌體驗證失敗。", "寫入韌體簽章失敗。", "韌體更新成功。"},
    {"无法打开固件文件。", "无法连接设备。请重新连接后重试。", "无法读取设备的固件信息。", "擦除固件签名失败。",
     "正在擦除旧固件...", "擦除旧固件失败。", "正在写入新固件...", "写入新固件失败。", "读回固件失败。",
     "固件校验失败。", "写入固件签名失败。", "固件更新成功。"},
};

// Kept between calls: ShowMsg, SetLang, SetBLID and AddDevice fill it before UpdateFW, which reads
// it.
struct Settings {
    bool show = false;
    int language = 0;  // row of kStatusTexts
    std::uint16_t loaderId = 0;
    std::vector<std::uint16_t> productIds;
};
Settings g_settings;

// Calls for another vendor, or for an interface other than 0, are ignored without notice.
bool OurDevice(int vendorId, int interfaceNumber) {
    return vendorId == writer_protocol::kVendorId && interfaceNumber == 0;
}

class MessageReport : public fwlibs::UpdateReport {
public:
    explicit MessageReport(FwMessageTarget* target) : m_target(target) {}

    // Codes count from 1, so code 1 prints the first text of the chosen row; the message is posted
    // whether or not the text is printed.
    void Status(int code) override {
        Post(FW_MSG_STATUS, 0, code);
        if (g_settings.show)
            std::fprintf(stderr, "TanloIap: %s\n", kStatusTexts[g_settings.language][code - 1]);
    }
    void Progress(std::uint32_t done, std::uint32_t total) override { Post(FW_MSG_PROGRESS, done, total); }

private:
    // Without a target or a post function the message is dropped.
    void Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
        if (m_target && m_target->post)
            m_target->post(m_target, message, wParam, lParam);
    }

    FwMessageTarget* m_target;
};

}  // namespace

extern "C" {

void ShowMsg(int show) { g_settings.show = show != 0; }

void SetLang(int codePage) {
    // 950 picks traditional Chinese, 936 simplified Chinese, and any other code page English.
    g_settings.language = codePage == kTraditionalCodePage ? 1 : codePage == kSimplifiedCodePage ? 2 : 0;
}

void SetBLID(int loaderId, int vendorId, int interfaceNumber) {
    // The id is cut to 16 bits and stays set for every later UpdateFW until it is set again.
    if (OurDevice(vendorId, interfaceNumber))
        g_settings.loaderId = std::uint16_t(loaderId);
}

void AddDevice(int productId, int vendorId, int interfaceNumber) {
    // Past eight ids, further ones are dropped; a repeated id is kept a second time.
    if (OurDevice(vendorId, interfaceNumber) && g_settings.productIds.size() < kMaxDevices)
        g_settings.productIds.push_back(std::uint16_t(productId));
}

int UpdateFW(const char* path, FwMessageTarget* target) {
    MessageReport report(target);
    // Takes the list and leaves it empty, so each update uses only the devices added since the
    // previous one.
    const std::vector<std::uint16_t> productIds = std::exchange(g_settings.productIds, {});
    // A null path gives no image, which reaches RunUpdate just as a file that could not be read
    // does.
    const std::optional<intel_hex::Image> image =
        path ? fwlibs::ReadFirmwareFile(path, loader_protocol::kMaxImageBytes) : std::nullopt;
    return fwlibs::RunUpdate(image, {productIds, {}}, g_settings.loaderId, report);
}

}  // extern "C"
