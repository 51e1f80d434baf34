#pragma once
// The bytes of the writer command protocol, in one place for the link and for
// the writer emulator that plays the firmware's side. Multi-byte fields go
// little-endian on the wire (wire_bytes.h puts and reads them); the only
// exception is the chip id, which a chip answers big-endian.
//
// Exchanges: a command or poll packet goes out with QV_SetUSBCmd, an 8-byte
// reply comes back with QV_GetUSBAck, block data moves with QV_WriteUSB (in
// pieces) and QV_ReadUSB (in one piece).

#include "writer/wire_bytes.h"

#include <cstdint>

namespace writer_protocol {

inline constexpr int kVendorId = 0x2B7E;

// Product ids with a fixed meaning; any other listed id is opened but is not a writer.
inline constexpr std::uint16_t kDirectModel = 0x5D41;    // programs from the data sent with the program command
inline constexpr std::uint16_t kDownloadModel = 0x5D43;  // takes a download, then burns it, also standalone

// The identity word a writer reports in the info exchange while it runs its
// normal firmware (a loader reports something else).
inline constexpr std::uint16_t kNormalFirmwareIdentity = 0x5A3C;

// Packet sizes in bytes.
inline constexpr int kPollBytes = 2;
inline constexpr int kPacketBytes = 8;  // block command, status, info, standalone start, burn
inline constexpr int kReplyBytes = 8;
inline constexpr int kPieceBytes = 64;  // the writer's bulk transfer unit

// Byte 0 of a packet.
inline constexpr std::uint8_t kPoll = 0x00;
inline constexpr std::uint8_t kDirectWrite = 0x01;
inline constexpr std::uint8_t kRead = 0x02;
inline constexpr std::uint8_t kDownloadWrite = 0x03;
inline constexpr std::uint8_t kStandaloneStart = 0x0E;
inline constexpr std::uint8_t kInfo = 0x31;

// Byte 1 of a block command: what the block is.
inline constexpr std::uint8_t kProgramSettings = 0x05;  // 6 bytes
inline constexpr std::uint8_t kUserData = 0x06;
inline constexpr std::uint8_t kDriverHeader = 0x08;  // 65 bytes
inline constexpr std::uint8_t kPinConfig = 0x20;     // 274 bytes
inline constexpr std::uint8_t kDriverInfo = 0x50;
inline constexpr std::uint8_t kProgramData = 0x60;  // the chip memory image; with kDirectWrite on the
                                                    // download model and no data phase: burn

// Sizes of the fixed download blocks, each with its own length word and sums,
// and the mark byte 34 of the driver header carries.
inline constexpr int kPinConfigBytes = 274;
inline constexpr int kDriverHeaderBytes = 65;
inline constexpr int kProgramSettingsBytes = 6;
inline constexpr int kUserDataBytes = 16;
inline constexpr std::uint8_t kDriverHeaderMark = 0x5A;

// Poll codes (byte 1 of a poll packet). A reply whose byte 0 equals the poll
// code means "not ready yet".
inline constexpr std::uint8_t kPollHandshake = 1;
inline constexpr std::uint8_t kPollTransferResult = 2;
inline constexpr std::uint8_t kPollStatus = 3;

// Answers in byte 0 of a poll reply.
inline constexpr std::uint8_t kAccepted = 0x40;          // handshake: command accepted
inline constexpr std::uint8_t kTransferComplete = 0x41;  // transfer result; bytes 1-2 the byte sum

// Status code (byte 0 of a status reply); any other value is a writer error code.
inline constexpr std::uint8_t kStatusIdle = 0x00;
inline constexpr std::uint8_t kStatusBusy = 0xFF;

// Error codes of a writer that refused its prepared data or settings: it
// stopped before touching the chip.
inline constexpr bool RefusedBeforeTheChip(std::uint8_t code) {
    return (code >= 0x31 && code <= 0x3D) || (code >= 0x50 && code <= 0x54);
}

// Command ids (byte 1 of a status reply) of the steps a writer reports.
inline constexpr std::uint8_t kStepStandalone = 0x0E;
inline constexpr std::uint8_t kStepWriteIc = 20;
inline constexpr std::uint8_t kStepLdoCalibration = 22;
inline constexpr std::uint8_t kStepRcCalibration = 23;

// Status reply: status code at byte 0, command id at byte 1 (together the
// status word), the 24-bit progress value from this byte on.
inline constexpr int kStatusProgressAt = 3;

// Info reply: firmware version at bytes 3-4, identity word at bytes 5-6.
inline constexpr int kInfoVersionAt = 3;
inline constexpr int kInfoIdentityAt = 5;

// Timing of the host side: a poll gives up after this many rounds, a burn
// after this many busy status answers, with this wait between rounds.
inline constexpr int kPollRounds = 20;
inline constexpr int kBurnRounds = 20;
inline constexpr int kRoundWaitMs = 10;

}  // namespace writer_protocol
