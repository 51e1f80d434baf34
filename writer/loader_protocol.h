#pragma once
// The firmware loader exchange: how an updater library puts a new firmware
// image into a writer or adapter, in one place for the updater libraries and
// the writer emulator that plays the device's side. It runs over the writer
// command protocol (writer_protocol.h): the same packets, polls, 64-byte
// pieces, transfer results with byte sums and status polls.
//
// 1. Into the loader. While the device runs its normal firmware, the host
//    sends kEnterLoader with the loader id it expects at bytes 2-3. The
//    handshake poll answers 0x40 when that is the device's own loader; the
//    device then restarts into its loader right after that answer: every
//    open handle ends, and the device comes back under the same product id,
//    its info exchange reporting kLoaderIdentity in place of the normal
//    firmware's identity word. Any other answer: another family's device,
//    left as it was. A device that already runs its loader skips this step.
// 2. Begin. A block command kBeginImage with the 16-byte image descriptor as
//    its data phase (below). The transfer result answers 0x41 with the
//    descriptor's byte sum, or kBadDescriptor (an image that cannot fit the
//    device, nothing erased). The loader then erases the application: status
//    polls answer busy (0xFF) until it answers 0x00; the old firmware is gone
//    from here on, and the loader reports version 0 until a new one runs.
// 3. Blocks. kImageBlock block commands, at most kImageBlockBytes each, bytes
//    2-3 the length, 4-7 the offset in the image. A block may repeat or
//    replace one already sent, but never leave a gap behind the bytes the
//    loader holds (handshake 0x4E otherwise). The transfer result answers
//    0x41 with the block's byte sum; the host sends a block again whose sum
//    differs.
// 4. Finish. kFinishImage (an 8-byte packet, handshake 0x40). The loader
//    checks the whole image: every byte arrived, its byte sum is the
//    descriptor's, and its header (below) names this loader. Status polls
//    answer busy while it checks, then 0x00 (good: the device restarts into
//    the new firmware right after that answer, with the image's version and
//    the normal identity word) or one of the image error codes (the device
//    stays in its loader).
//
// The image descriptor (data of kBeginImage, little-endian): bytes 0-3 the
// image's flash address (kApplicationBase), 4-7 its length in bytes (1 to
// kMaxImageBytes), 8-11 the byte sum of the whole image modulo 2^32, 12-15
// zero.
//
// The image header: the first kImageHeaderBytes bytes of every firmware
// image: the magic "PFW1", the firmware version (16-bit, what the info
// exchange reports once it runs), the loader id of the family it is built
// for (16-bit). An updater refuses an image for another family before it
// touches the device; the loader refuses it again at the finish.

#include <cstdint>

namespace loader_protocol {

// The loader ids of the two families: what a device in its loader would
// enumerate as on USB, and what the host names when it asks for the loader.
inline constexpr std::uint16_t kWriterLoaderId = 0x5D29;
inline constexpr std::uint16_t kAdapterLoaderId = 0x5D2E;

// The identity word of the info exchange while the loader runs.
inline constexpr std::uint16_t kLoaderIdentity = 0xB007;

// Byte 0 of the loader exchange's packets (none is a normal command byte).
inline constexpr std::uint8_t kEnterLoader = 0x4C;
inline constexpr std::uint8_t kBeginImage = 0x42;
inline constexpr std::uint8_t kImageBlock = 0x57;
inline constexpr std::uint8_t kFinishImage = 0x46;
inline constexpr int kEnterLoaderIdAt = 2;

// Where every firmware image sits in the device's flash, and how big it may be.
inline constexpr std::uint32_t kApplicationBase = 0x00010000;
inline constexpr std::uint32_t kMaxImageBytes = 22000;
inline constexpr int kImageBlockBytes = 1024;

inline constexpr int kDescriptorBytes = 16;
inline constexpr int kDescriptorBaseAt = 0;
inline constexpr int kDescriptorLengthAt = 4;
inline constexpr int kDescriptorSumAt = 8;

inline constexpr int kImageHeaderBytes = 8;
inline constexpr std::uint8_t kImageMagic[4] = {'P', 'F', 'W', '1'};
inline constexpr int kImageVersionAt = 4;
inline constexpr int kImageLoaderIdAt = 6;

// Answers of the loader: in byte 0 of a transfer result (a descriptor it
// cannot take) or as the status code after the finish.
inline constexpr std::uint8_t kBadDescriptor = 0x60;
inline constexpr std::uint8_t kBadImageSum = 0x61;
inline constexpr std::uint8_t kForeignImage = 0x62;  // no image header, or another family's
inline constexpr std::uint8_t kIncompleteImage = 0x63;

// The host's waits: status rounds while the loader erases or checks (with
// the protocol's round wait between them), and tries to open the device
// again after a restart, this far apart.
inline constexpr int kLoaderStatusRounds = 500;
inline constexpr int kReopenTries = 50;
inline constexpr int kReopenWaitMs = 100;
inline constexpr int kBlockTries = 3;

// The whole image's sum as the descriptor carries it.
constexpr std::uint32_t ImageSum(const std::uint8_t* bytes, std::uint32_t length) {
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i < length; ++i)
        sum += bytes[i];
    return sum;
}

}  // namespace loader_protocol
