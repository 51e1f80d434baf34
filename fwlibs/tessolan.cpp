// libTessolan.so: finds the writers attached and updates one of them from
// the image buffer Marrowby filled, reporting to the caller's message target
// with messages 1824 to 1826.

#include "fwlibs/fw_updaters.h"
#include "fwlibs/loader_session.h"
#include "writer/loader_protocol.h"
#include "writer/wire_bytes.h"
#include "writer/writer_protocol.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

namespace lp = loader_protocol;

// The writer family's product ids: both models, and their loader as real
// hardware enumerates it.
const std::vector<std::uint16_t> kWriterIds = {writer_protocol::kDownloadModel, writer_protocol::kDirectModel,
                                               lp::kWriterLoaderId};
// Progress is posted as a percentage, from 0 to 100.
constexpr int kPercent = 100;

// Set by TSL_SetMessageHandle and TSL_InitWriterEnum and read by the later calls, so those two
// come first.
FwMessageTarget* g_target = nullptr;
std::vector<fwlibs::FoundDevice> g_writers;

void Post(unsigned message, std::intptr_t lParam) {
    if (g_target && g_target->post)
        g_target->post(g_target, message, 0, lParam);
}

class MessageReport : public fwlibs::UpdateReport {
public:
    // Packs the bar's range as minimum 0 in the low 16 bits and 100 in the high 16, the way
    // ApplyProgress unpacks FW_MSG_RANGE.
    MessageReport() { Post(FW_MSG_RANGE, std::intptr_t(kPercent) << 16); }
    // The lParam carries the address of the key text rather than a number.
    void Status(int code) override { Post(FW_MSG_STATUS_KEY, reinterpret_cast<std::intptr_t>(FwStatusKey(code))); }
    void Progress(std::uint32_t done, std::uint32_t total) override {
        // Scales to a percentage in 64 bits so that done times 100 cannot overflow: 300 of 1200
        // gives 25, and a total of 0 gives 0.
        Post(FW_MSG_POSITION, total == 0 ? 0 : std::intptr_t(std::uint64_t(done) * kPercent / total));
    }
};

std::uint32_t RecordState(const fwlibs::FoundDevice& writer) {
    // A writer that did not answer gets state 0, which TSL_UpdateFireware refuses.
    if (!writer.answered)
        return 0;
    return writer.inLoader ? TSL_STATE_UPDATE : TSL_STATE_READY;
}

// The image of a buffer that MRB_LoadFile filled; nothing when its length or
// sum says it was not, or was changed since.
std::optional<intel_hex::Image> ImageOfBuffer(const unsigned char* buffer) {
    if (!buffer)
        return std::nullopt;
    const std::uint32_t length = wire_bytes::ReadLE32(buffer + 4);
    // A released buffer reads length 0 and is refused here; the upper bound is the room
    // MRB_LoadFile allows.
    if (length == 0 || length > MRB_IMAGE_BUFFER_BYTES - MRB_IMAGE_AT)
        return std::nullopt;
    intel_hex::Image image;
    image.base = wire_bytes::ReadLE32(buffer);
    image.bytes.assign(buffer + MRB_IMAGE_AT, buffer + MRB_IMAGE_AT + length);
    // The sum is taken over the copied bytes alone, as MRB_LoadFile took it.
    if (lp::ImageSum(image.bytes.data(), length) != wire_bytes::ReadLE32(buffer + 8))
        return std::nullopt;
    return image;
}

}  // namespace

extern "C" {

void TSL_SetMessageHandle(FwMessageTarget* target, void*) { g_target = target; }

int TSL_InitWriterEnum(int kind) {
    // Cleared first, so a wrong kind or an unloaded library leaves an empty list, and
    // TSL_GetWriterInformation then reports 0 writers.
    g_writers.clear();
    if (kind != TSL_WRITER_KIND)
        return 0;
    const fwlibs::TapwireLibrary tapwire;
    if (!tapwire.Loaded())
        return 0;
    g_writers = fwlibs::FindDevices(tapwire, kWriterIds);
    return 1;
}

int TSL_GetWriterInformation(int kind, unsigned char* records) {
    if (kind != TSL_WRITER_KIND)
        return 0;
    // With null records only the count is returned; otherwise the caller must give room for that
    // many records.
    for (std::size_t i = 0; records && i < g_writers.size(); ++i) {
        unsigned char* record = records + i * TSL_RECORD_BYTES;
        const fwlibs::FoundDevice& writer = g_writers[i];
        // Zeroing the record first leaves the path, cut to one byte less than its field, always
        // ended by a zero.
        std::memset(record, 0, TSL_RECORD_BYTES);
        wire_bytes::PutLE16(record + TSL_RECORD_PRODUCT_AT, writer.productId);
        wire_bytes::PutLE16(record + TSL_RECORD_VERSION_AT, writer.version);
        std::memcpy(record + TSL_RECORD_PATH_AT, writer.path.data(),
                    std::min<std::size_t>(writer.path.size(), TSL_RECORD_PATH_BYTES - 1));
        wire_bytes::PutLE32(record + TSL_RECORD_STATE_AT, RecordState(writer));
    }
    return int(g_writers.size());
}

int TSL_UpdateFireware(const unsigned char* buffer, unsigned char* record, int mode) {
    MessageReport report;
    // Only a record whose state says the writer is in its loader is updated; anything else fails
    // as a connection error.
    if (!record || mode != TSL_UPDATE_MODE || wire_bytes::ReadLE32(record + TSL_RECORD_STATE_AT) != TSL_STATE_UPDATE)
        return report.Fail(FW_STATUS_ERR_CONNECT);
    const char* path = reinterpret_cast<const char*>(record + TSL_RECORD_PATH_AT);
    const std::uint16_t productId = wire_bytes::ReadLE16(record + TSL_RECORD_PRODUCT_AT);
    // strnlen bounds the path to its field even if the caller's record has no ending zero.
    const fwlibs::DeviceChoice choice{{productId, lp::kWriterLoaderId},
                                      std::string(path, strnlen(path, TSL_RECORD_PATH_BYTES))};
    return fwlibs::RunUpdate(ImageOfBuffer(buffer), choice, lp::kWriterLoaderId, report);
}

}  // extern "C"
