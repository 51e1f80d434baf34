// paramora-firmware-sample: writes a sample firmware file as the build stages
// it, so that no binary firmware is kept in the tree.
//
//   paramora-firmware-sample OUT.hex VERSION LOADER_ID BYTES linear|segment
//
// VERSION and LOADER_ID hexadecimal. The image starts with the header the
// loaders check (writer/loader_protocol.h); the rest is filler made from the
// version and the loader id, so every file differs and the same arguments
// always give the same file. Exits with 2 on a wrong command line, 1 when the
// file cannot be written.

#include "fwlibs/intel_hex.h"
#include "writer/loader_protocol.h"
#include "writer/wire_bytes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace lp = loader_protocol;

namespace {

int Usage() {
    std::fputs("usage: paramora-firmware-sample OUT.hex VERSION LOADER_ID BYTES linear|segment\n", stderr);
    return 2;
}

bool ReadNumber(const char* text, int base, unsigned long maximum, unsigned long& value) {
    char* end = nullptr;
    value = std::strtoul(text, &end, base);
    return *text != '\0' && *end == '\0' && value <= maximum;
}

}  // namespace

int main(int argc, char* argv[]) {
    unsigned long version = 0, loaderId = 0, size = 0;
    if (argc != 6 || !ReadNumber(argv[2], 16, 0xFFFF, version) || !ReadNumber(argv[3], 16, 0xFFFF, loaderId) ||
        !ReadNumber(argv[4], 10, lp::kMaxImageBytes, size) || size < lp::kImageHeaderBytes)
        return Usage();
    const std::string addressing = argv[5];
    if (addressing != "linear" && addressing != "segment")
        return Usage();

    intel_hex::Image image{lp::kApplicationBase, std::vector<std::uint8_t>(size)};
    std::memcpy(image.bytes.data(), lp::kImageMagic, sizeof lp::kImageMagic);
    wire_bytes::PutLE16(&image.bytes[lp::kImageVersionAt], std::uint32_t(version));
    wire_bytes::PutLE16(&image.bytes[lp::kImageLoaderIdAt], std::uint32_t(loaderId));
    std::uint32_t state = std::uint32_t(version << 16 | loaderId) | 1;
    for (std::size_t at = lp::kImageHeaderBytes; at < size; ++at) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        image.bytes[at] = std::uint8_t(state);
    }

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << intel_hex::Write(image,
                            addressing == "linear" ? intel_hex::Addressing::Linear : intel_hex::Addressing::Segment);
    if (!out.flush()) {
        std::fprintf(stderr, "paramora-firmware-sample: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
