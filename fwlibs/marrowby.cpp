// libMarrowby.so: firmware files into the image buffer Tessolan takes.

#include "fwlibs/fw_updaters.h"
#include "fwlibs/loader_session.h"
#include "writer/loader_protocol.h"
#include "writer/wire_bytes.h"

#include <algorithm>
#include <cstring>
#include <optional>

extern "C" {

// Lays the buffer out as Tessolan's ImageOfBuffer reads it: the load address as little-endian 32
// bits at 0, the length at 4, the loader sum at 8 and the bytes from MRB_IMAGE_AT. Returns the
// length, or -1 for any rejected argument or unreadable file.
int MRB_LoadFile(int bank, const char* filter, const char* path, unsigned char* buffer) {
    if (bank != -1 || !filter || *filter != '\0' || !path || !buffer)
        return -1;
    const std::optional<intel_hex::Image> image = fwlibs::ReadFirmwareFile(path, MRB_IMAGE_BUFFER_BYTES - MRB_IMAGE_AT);
    if (!image)
        return -1;
    const auto length = std::uint32_t(image->bytes.size());
    wire_bytes::PutLE32(buffer, image->base);
    wire_bytes::PutLE32(buffer + 4, length);
    wire_bytes::PutLE32(buffer + 8, loader_protocol::ImageSum(image->bytes.data(), length));
    std::copy(image->bytes.begin(), image->bytes.end(), buffer + MRB_IMAGE_AT);
    return int(length);
}

// Zeroing the whole buffer also zeroes its length field, so a later Tessolan update finds no image
// in it.
void MRB_ReleaseData(unsigned char* buffer) {
    if (buffer)
        std::memset(buffer, 0, MRB_IMAGE_BUFFER_BYTES);
}

}  // extern "C"
