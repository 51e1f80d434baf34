// Any bytes as a firmware file: the reader either names what is wrong or
// gives an image within the size asked, and an image it gives, written out
// again, reads back the same in both addressings it can be written in.

#include "fwlibs/intel_hex.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// The largest image a device takes, small enough to keep each run short.
constexpr std::size_t kMaxBytes = 22000;

void Check(bool condition) {
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    intel_hex::Image image;
    std::string error;
    if (!intel_hex::Read(std::string_view(reinterpret_cast<const char*>(data), size), kMaxBytes, image, error)) {
        Check(!error.empty());
        return 0;
    }
    Check(!image.bytes.empty() && image.bytes.size() <= kMaxBytes);
    Check(std::uint64_t(image.base) + image.bytes.size() <= std::uint64_t(1) << 32);
    const bool segmentReaches = std::uint64_t(image.base) + image.bytes.size() <= 0x100000;
    for (const auto addressing : {intel_hex::Addressing::Linear, intel_hex::Addressing::Segment}) {
        if (addressing == intel_hex::Addressing::Segment && !segmentReaches)
            continue;
        intel_hex::Image again;
        Check(intel_hex::Read(intel_hex::Write(image, addressing), kMaxBytes, again, error));
        Check(again.base == image.base && again.bytes == image.bytes);
    }
    return 0;
}
