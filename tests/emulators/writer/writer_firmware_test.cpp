// The emulator's firmware model on its own: its command line, what it does
// with traffic a correct host never sends, the checks it makes of downloaded
// blocks, its chip, the user data and chip files of standalone cycles, the
// burn time of its cycles, and its firmware loader; last the program's answer
// to --help.

#include "emulators/writer/writer_firmware.h"
#include "emulators/writer/writer_options.h"
#include "tests/emulators/program_usage.h"
#include "tests/emulators/writer/writer_blocks.h"
#include "tests/support/temp_tree.h"
#include "writer/loader_protocol.h"
#include "writer/writer_protocol.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace lp = loader_protocol;
namespace wp = writer_protocol;
namespace wb = writer_blocks;
using Bytes = std::vector<std::uint8_t>;
using DataResult = CWriterFirmware::DataResult;

namespace {

// Returns nullopt whenever ParseWriterOptions refuses the arguments. The error text is dropped
// because the callers here only check whether a configuration came back.
std::optional<WriterConfig> Parse(const std::vector<std::string>& args) {
    std::string error;
    return ParseWriterOptions(args, error);
}

// EXPECT rather than ASSERT is used because a helper that returns a value cannot ASSERT. A failed
// load is reported, and the test then goes on with that firmware.
CWriterFirmware Loaded(WriterConfig config = {}) {
    CWriterFirmware firmware(std::move(config));
    std::string error;
    EXPECT_TRUE(firmware.LoadMemory(error)) << error;
    return firmware;
}

// Feeds one command packet to the firmware. Whatever the firmware answers is fetched separately
// with Reply().
void Send(CWriterFirmware& firmware, const Bytes& packet) { firmware.Command(packet.data(), packet.size()); }

// A command's acceptance is read by polling with the handshake subcode right after it. Byte 0 of
// the reply is kAccepted or the firmware's refusal code.
std::uint8_t Handshake(CWriterFirmware& firmware) {
    Send(firmware, {wp::kPoll, wp::kPollHandshake});
    return firmware.Reply()[0];
}

// A whole write as the host runs it; the transfer-result reply.
Bytes Download(CWriterFirmware& firmware, std::uint8_t subCode, const Bytes& block,
               std::uint8_t command = wp::kDownloadWrite) {
    // The block length goes into packet bytes 2–3 as a little-endian word, and bytes 4–7 give
    // address 0. For example, a 300-byte block gives 0x2C, 0x01. Blocks over 65535 bytes do not
    // fit this word.
    const auto length = std::uint8_t(block.size()), high = std::uint8_t(block.size() >> 8);
    Send(firmware, {command, subCode, length, high, 0, 0, 0, 0});
    EXPECT_EQ(Handshake(firmware), wp::kAccepted);
    // The data phase is split into kPieceBytes pieces, and the last piece carries the remainder.
    // Every piece must be Taken, or the block never completes.
    for (std::size_t at = 0; at < block.size(); at += wp::kPieceBytes)
        EXPECT_EQ(firmware.Write(&block[at], std::min<std::size_t>(wp::kPieceBytes, block.size() - at)),
                  DataResult::Taken);
    // Byte 0 of this reply is kTransferComplete or the block's error code. Bytes 1–2 are the sum
    // of the data received, as the block-check test reads them.
    Send(firmware, {wp::kPoll, wp::kPollTransferResult});
    return firmware.Reply();
}

Bytes Status(CWriterFirmware& firmware) {
    // The status reply gives the code in byte 0 (idle, busy or an error) and the current step in
    // byte 1.
    Send(firmware, {wp::kPoll, wp::kPollStatus, 0, 0, 0, 0, 0, 0});
    return firmware.Reply();
}

// Starts a cycle with the packet and asks for the status until the chip is
// done; the last status code.
std::uint8_t RunCycle(CWriterFirmware& firmware, const Bytes& start) {
    // The start packet has no data phase, so its handshake follows at once.
    Send(firmware, start);
    EXPECT_EQ(Handshake(firmware), wp::kAccepted);
    // Polling is capped at 100 rounds, so a cycle that never ends returns kStatusBusy and fails
    // the caller's check instead of hanging. Cycles with a burn time need RunCycleToItsEnd
    // instead.
    for (int round = 0; round < 100; ++round)
        if (const std::uint8_t code = Status(firmware)[0]; code != wp::kStatusBusy)
            return code;
    return wp::kStatusBusy;
}

// A burn start for 16 bytes of program data at address 0. In the download model it programs the
// chip from the downloaded image, and it sends no data of its own.
const Bytes kBurn16{wp::kDirectWrite, wp::kProgramData, 16, 0, 0, 0, 0, 0};
// Starts a standalone cycle. This is the only start that applies user-data values, and with a
// chips folder it writes a chip file.
const Bytes kStandalone{wp::kStandaloneStart, 0, 0, 0, 0, 0, 0, 0};

// Program settings flags with and without the bit that asks for the user data.
constexpr std::uint8_t kWithUserData = 0x1E;
// This value differs from kWithUserData only in bit 0x10 (0x1E versus 0x0E).
constexpr std::uint8_t kWithoutUserData = 0x0E;

// Works on a copy, so a damaged variant can be built inline from a freshly made good block.
Bytes Changed(Bytes block, const std::function<void(Bytes&)>& change) {
    change(block);
    return block;
}

// Gives an empty array when the file cannot be opened, so a missing file compares like an empty
// one.
QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Bytes FileContent(const QString& path) {
    const QByteArray bytes = FileBytes(path);
    return Bytes(bytes.begin(), bytes.end());
}

// Only files are listed, sorted by name. The zero-padded chip numbers therefore come out in
// numeric order.
QStringList ChipFiles(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

// A download-model writer holding an image (at address 0) and program
// settings with these flags.
CWriterFirmware Prepared(WriterConfig config, const Bytes& image, std::uint8_t flags) {
    // Both downloads must complete. Otherwise the cycles a caller runs would stop on a missing or
    // bad block rather than on what the test checks.
    CWriterFirmware firmware = Loaded(std::move(config));
    EXPECT_EQ(Download(firmware, wp::kProgramData, image)[0], wp::kTransferComplete);
    // The flags go into the program settings block. Bit 0x10 decides whether standalone cycles
    // apply user data.
    EXPECT_EQ(Download(firmware, wp::kProgramSettings, wb::ProgramSettings(flags))[0], wp::kTransferComplete);
    return firmware;
}

// Two general items: N+1 from 1234 over 16 bits at 4, N-3 from 50 over 8 bits at 8.
Bytes TwoItems() { return wb::UserData({{8, 4, 16, 0x1234}, {11, 8, 8, 0x50, 3}}); }

}  // namespace

TEST(WriterOptions, EveryOptionReachesTheConfiguration) {
    // Hex fields are read without a prefix ("5d41" gives 0x5D41, chip id "1234" gives 0x1234,
    // "3F0" gives 0x3F0), while --size is decimal (300). "--fw 0x0123" shows a prefix is taken
    // too. "burn-error=2a@3" gives error 0x2A from cycle 3, and "busy=7" gives seven busy rounds.
    const auto config = Parse({"--pid",
                               "5d41",
                               "--fw",
                               "0x0123",
                               "--loader",
                               "--chip-id",
                               "1234",
                               "--chip-id-addr",
                               "3F0",
                               "--size",
                               "300",
                               "--memory",
                               "chip.bin",
                               "--name",
                               "bench-1",
                               "--blocks",
                               "out",
                               "--fault",
                               "echo-polls",
                               "--fault",
                               "bad-sum",
                               "--fault",
                               "busy=7",
                               "--fault",
                               "burn-error=2a@3",
                               "--fault",
                               "exit-mid-transfer",
                               "--fault",
                               "reject-image",
                               "--fault",
                               "unplug-mid-update",
                               "--chips",
                               "out/chips"});
    // ASSERT stops the test here, so the dereferences below only run on a parsed configuration.
    ASSERT_TRUE(config);
    EXPECT_EQ(config->productId, 0x5D41);
    EXPECT_EQ(config->firmwareVersion, 0x0123);
    EXPECT_TRUE(config->loader);
    EXPECT_EQ(config->chipId, std::optional<std::uint16_t>(0x1234));
    EXPECT_EQ(config->chipIdAddress, 0x3F0u);
    EXPECT_EQ(config->memorySize, std::optional<std::size_t>(300));
    EXPECT_EQ(config->memoryFile, "chip.bin");
    EXPECT_EQ(config->name, "bench-1");
    EXPECT_EQ(config->blocksFolder, "out");
    EXPECT_EQ(config->chipsFolder, "out/chips");
    EXPECT_TRUE(config->faults.echoPolls && config->faults.badSum && config->faults.exitMidTransfer);
    EXPECT_TRUE(config->faults.rejectImage && config->faults.unplugMidUpdate);
    EXPECT_EQ(config->faults.busyRounds, 7);
    EXPECT_EQ(config->faults.burnError, std::optional<std::uint8_t>(0x2A));
    EXPECT_EQ(config->faults.burnErrorFrom, 3);

    // With no arguments, the product is the download model, with no chip id, no fixed size and no
    // chips folder.
    const auto defaults = Parse({});
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->productId, wp::kDownloadModel);
    EXPECT_FALSE(defaults->chipId);
    EXPECT_FALSE(defaults->memorySize) << "left to the memory file";
    EXPECT_TRUE(defaults->chipsFolder.empty()) << "one chip for ever";
}

TEST(WriterOptions, BadCommandLinesAreRefused) {
    // Each row breaks one rule: a missing value, a pid past 16 bits (hex 10000 is 65536) or with a
    // non-hex digit, or a size of zero, below zero or too large. Others give an empty version, a
    // name with a path part, a leading dot or a space, or a burn error past one byte. Others give
    // a cycle of 0 or none after "@", a non-numeric busy count, an unknown fault or option, a
    // chip-id address past 32 bits, or an empty or missing chips folder.
    const std::vector<std::vector<std::string>> cases{
        {"--pid"},
        {"--pid", "10000"},
        {"--pid", "5D4G"},
        {"--size", "0"},
        {"--size", "-1"},
        {"--size", "99999999999"},
        {"--fw", ""},
        {"--name", "../x"},
        {"--name", ".hid"},
        {"--name", "a b"},
        {"--fault", "burn-error=100"},
        {"--fault", "burn-error=21@0"},
        {"--fault", "burn-error=21@"},
        {"--fault", "busy=x"},
        {"--fault", "slow"},
        {"--verbose"},
        {"--chip-id-addr", "100000000"},
        {"--chips", ""},
        {"--chips"},
    };
    for (const auto& args : cases) {
        std::string error;
        // The message shows the first two arguments so a failing row can be identified.
        EXPECT_FALSE(ParseWriterOptions(args, error)) << args[0] << " " << (args.size() > 1 ? args[1] : "");
        // Every refusal must also explain itself in the error text.
        EXPECT_FALSE(error.empty());
    }
}

TEST(WriterFirmware, DataPhaseTakesOnlyWhatWasAnnounced) {
    CWriterFirmware firmware = Loaded();
    const Bytes piece(65, 1);
    // With no command announced, there is no data phase to write into.
    EXPECT_EQ(firmware.Write(piece.data(), 8), DataResult::Refused) << "no command yet";

    // This announces a 100-byte write of program data, which the pieces below fill.
    Send(firmware, {wp::kDownloadWrite, wp::kProgramData, 100, 0, 0, 0, 0, 0});
    ASSERT_EQ(Handshake(firmware), wp::kAccepted);
    // A piece over 64 bytes is refused whole. The 64-byte piece after it is still taken, so a
    // refusal does not end the announced phase.
    EXPECT_EQ(firmware.Write(piece.data(), 65), DataResult::Refused) << "more than one transfer unit";
    EXPECT_EQ(firmware.Write(piece.data(), 0), DataResult::Refused) << "an empty piece";
    EXPECT_EQ(firmware.Write(piece.data(), 64), DataResult::Taken);
    Send(firmware, {wp::kPoll, wp::kPollTransferResult});
    // Before all 100 bytes arrive, the transfer-result poll echoes its own subcode instead of
    // reporting completion.
    EXPECT_EQ(firmware.Reply()[0], wp::kPollTransferResult) << "not complete yet";
    // After 64 bytes, 37 more would make 101, one past the announced length, so the piece is
    // refused. Exactly 36 completes it.
    EXPECT_EQ(firmware.Write(piece.data(), 37), DataResult::Refused) << "past the announced length";
    EXPECT_EQ(firmware.Write(piece.data(), 36), DataResult::Taken);
    Send(firmware, {wp::kPoll, wp::kPollTransferResult});
    // Bytes 1–2 hold the sum of the data: 100 bytes of 1 sum to 100, which happens to equal the
    // length here.
    EXPECT_EQ(firmware.Reply(), (Bytes{wp::kTransferComplete, 100, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(firmware.Blocks().at(wp::kProgramData), Bytes(100, 1));

    std::vector<std::uint8_t> data;
    // Read refuses because the pending transfer is a write, even with a matching length.
    EXPECT_EQ(firmware.Read(100, data), DataResult::Refused) << "a write is not a read";
}

TEST(WriterFirmware, ReadsNeedTheAnnouncedLengthWithinTheChip) {
    WriterConfig config;
    // The memory is only 16 bytes while the chip id sits at 0x100, so the id is answered from
    // outside the memory array.
    config.memorySize = 16;
    config.chipId = 0xA55A;
    config.chipIdAddress = 0x100;
    CWriterFirmware firmware = Loaded(config);
    std::vector<std::uint8_t> data;
    // Packet bytes 4–7 form the little-endian address 0x00000100, the chip id's address, and the
    // length is 2.
    Send(firmware, {wp::kRead, wp::kProgramData, 2, 0, 0x00, 0x01, 0, 0});
    EXPECT_EQ(Handshake(firmware), wp::kAccepted) << "the chip id answers outside the memory";
    // A read must take exactly the announced length. One byte of the two is refused.
    EXPECT_EQ(firmware.Read(1, data), DataResult::Refused);
    EXPECT_EQ(firmware.Read(2, data), DataResult::Taken);
    // The id 0xA55A comes back high byte first.
    EXPECT_EQ(data, (Bytes{0xA5, 0x5A}));
    EXPECT_EQ(firmware.Read(2, data), DataResult::Refused) << "read once";

    // Each packet is refused at the command. The rows are 17 bytes from 0 past a 16-byte chip, 3
    // bytes at the id one past its two, a block kind that is not chip memory, and an address of
    // 0xFFFFFFFF whose end would pass 32 bits.
    const Bytes refusedReads[] = {
        {wp::kRead, wp::kProgramData, 17, 0, 0, 0, 0, 0},  // past the end
        {wp::kRead, wp::kProgramData, 3, 0, 0, 1, 0, 0},   // one byte past the chip id
        {wp::kRead, wp::kDriverInfo, 2, 0, 0, 0, 0, 0},    // not chip memory
        {wp::kRead, wp::kProgramData, 2, 0, 0xFF, 0xFF, 0xFF, 0xFF},
    };
    for (const Bytes& packet : refusedReads) {
        Send(firmware, packet);
        EXPECT_EQ(Handshake(firmware), CWriterFirmware::kRefused);
        // A refused command leaves no read pending, so even the announced length is refused.
        EXPECT_EQ(firmware.Read(2, data), DataResult::Refused);
    }
}

TEST(WriterFirmware, LoaderAnswersInfoButTakesNoCommands) {
    WriterConfig config;
    config.loader = true;
    config.firmwareVersion = 0x0207;
    CWriterFirmware firmware = Loaded(config);
    Send(firmware, {wp::kInfo, 0, 0, 0, 0, 0, 0, 0});
    // The reply echoes kInfo in byte 0, and the version 0x0207 sits little-endian in bytes 3–4 as
    // 0x07, 0x02.
    EXPECT_EQ(firmware.Reply(), (Bytes{wp::kInfo, 0, 0, 0x07, 0x02, 0x07, 0xB0, 0}));
    // In the loader, both a download and a standalone start are refused, even with an otherwise
    // well-formed packet.
    for (const std::uint8_t command : {wp::kDownloadWrite, wp::kStandaloneStart}) {
        Send(firmware, {command, wp::kUserData, 0, 0, 0, 0, 0, 0});
        EXPECT_EQ(Handshake(firmware), CWriterFirmware::kRefused);
    }
    Send(firmware, {0x77, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(Handshake(firmware), CWriterFirmware::kRefused) << "an unknown command";
}

TEST(WriterFirmware, MemoryFileIsCreatedBlankAndReadBack) {
    TempTree tree;
    WriterConfig config;
    config.memorySize = 8;
    config.memoryFile = tree.Path(QStringLiteral("chip.bin")).toStdString();
    // Only loading is under test here. Loaded creates the missing file at the configured 8 bytes,
    // all zero.
    Loaded(config);
    QFile created(tree.Path(QStringLiteral("chip.bin")));
    ASSERT_TRUE(created.open(QIODevice::ReadOnly));
    EXPECT_EQ(created.readAll(), QByteArray(8, '\0'));

    // Three bytes in an 8-byte chip: the remaining five read as zero.
    tree.Write(QStringLiteral("chip.bin"), QByteArray("\x01\x02\x03", 3));
    EXPECT_EQ(Loaded(config).Memory(), (Bytes{1, 2, 3, 0, 0, 0, 0, 0})) << "a shorter file is padded blank";

    config.memoryFile = tree.Path(QStringLiteral("no/such/folder/chip.bin")).toStdString();
    // The constructor is used directly because Loaded would flag the expected load failure as an
    // error.
    CWriterFirmware unwritable(config);
    std::string error;
    EXPECT_FALSE(unwritable.LoadMemory(error));
    EXPECT_FALSE(error.empty());
}

// --- Block checks of the download model ---

struct BlockCase {
    // Shown by SCOPED_TRACE so a failing row is named.
    const char* name;
    std::uint8_t subCode;
    Bytes block;
    std::uint8_t answer;  // byte 0 of the transfer result: 0x41 kept, else the writer error code
};

TEST(WriterFirmware, DownloadedBlocksAreKeptOnlyWhenTheirOwnChecksHold) {
    // Returns a mutator that adds one to a single byte, which throws off whichever sum covers it.
    const auto bump = [](std::size_t at) { return [at](Bytes& b) { ++b[at]; }; };
    // A user-data byte changed, every sum made right again.
    const auto resealed = [](std::size_t at, std::uint8_t value) {
        // SealUserData recomputes the block's sums after the change, so only the field rule the
        // row names is broken.
        return [=](Bytes& b) { b[at] = value, wb::SealUserData(b); };
    };
    // A user-data byte bumped, only the trailer made right again.
    const auto underTrailer = [](std::size_t at) {
        return [at](Bytes& b) {
            // The new trailer is 0x10000 minus the sum of all bytes before it, so the whole block
            // sums to zero modulo 0x10000. The header or item sum covering the bumped byte stays
            // wrong.
            ++b[at];
            wire_bytes::PutLE16(&b[b.size() - 2], std::uint32_t(0x10000 - wb::SumOf(b, 0, b.size() - 2)));
        };
    };
    // A single item of 32 bits at address 16 counting up by 8 from 0xFFFFFFF0, in the form the
    // first field 6 selects.
    const Bytes tq3307 = wb::UserData({{6, 16, 32, 0xFFFFFFF0, 8}});
    const std::uint8_t ok = wp::kTransferComplete;
    // Every row downloads one block to a fresh firmware. The expected code shows which check each
    // kind has: driver info 0x31, driver header 0x32, pin configuration 0x33, program settings
    // 0x50 and user data 0x51. The driver info sum sits in its last two bytes and covers the
    // length word. The driver header has two sums, at 32 and 64, and a 0x5A mark at 34. The pin
    // configuration's word at 272 is the complement of the sum. Every kind must have its exact
    // size.
    const BlockCase cases[] = {
        {"driver info", wp::kDriverInfo, wb::DriverInfo(40), ok},
        {"driver info without items", wp::kDriverInfo, wb::DriverInfo(4), ok},
        {"driver info length word one short", wp::kDriverInfo,
         Changed(wb::DriverInfo(40), [](Bytes& b) { b[0] = 39, wire_bytes::PutLE16(&b[38], wb::SumOf(b, 0, 38)); }),
         0x31},
        {"driver info sum off by one", wp::kDriverInfo, Changed(wb::DriverInfo(40), bump(38)), 0x31},
        {"driver info item changed under the sum", wp::kDriverInfo, Changed(wb::DriverInfo(40), bump(20)), 0x31},
        {"driver info sum leaves out the length word", wp::kDriverInfo,
         Changed(wb::DriverInfo(40), [](Bytes& b) { wire_bytes::PutLE16(&b[38], wb::SumOf(b, 2, 38)); }), 0x31},
        {"driver info too short for its sum", wp::kDriverInfo, {2, 0}, 0x31},
        {"driver info empty", wp::kDriverInfo, {}, 0x31},

        {"driver header", wp::kDriverHeader, wb::DriverHeader(), ok},
        {"driver header name changed under the first sum", wp::kDriverHeader, Changed(wb::DriverHeader(), bump(3)),
         0x32},
        {"driver header checksum changed under the first sum", wp::kDriverHeader, Changed(wb::DriverHeader(), bump(31)),
         0x32},
        {"driver header first sum off by one", wp::kDriverHeader, Changed(wb::DriverHeader(), bump(32)), 0x32},
        {"driver header without its 5A mark", wp::kDriverHeader,
         Changed(wb::DriverHeader(), [](Bytes& b) { b[34] = 0x5B, wb::SealDriverHeader(b); }), 0x32},
        {"driver header device name changed under the second sum", wp::kDriverHeader,
         Changed(wb::DriverHeader(), bump(62)), 0x32},
        {"driver header second sum off by one", wp::kDriverHeader, Changed(wb::DriverHeader(), bump(64)), 0x32},
        {"driver header one byte short", wp::kDriverHeader, Changed(wb::DriverHeader(), [](Bytes& b) { b.pop_back(); }),
         0x32},

        {"pin configuration", wp::kPinConfig, wb::PinConfig(), ok},
        {"pin configuration of another package", wp::kPinConfig, wb::PinConfig(200), ok},
        {"pin configuration length word 273", wp::kPinConfig,
         Changed(wb::PinConfig(), [](Bytes& b) { b[0] = 17, wb::SealPinConfig(b); }), 0x33},
        {"pin configuration with the plain sum instead of its complement", wp::kPinConfig,
         Changed(wb::PinConfig(), [](Bytes& b) { wire_bytes::PutLE16(&b[272], wb::SumOf(b, 0, 272)); }), 0x33},
        {"pin configuration entry changed under the sum", wp::kPinConfig, Changed(wb::PinConfig(), bump(140)), 0x33},
        {"pin configuration one byte long", wp::kPinConfig, Changed(wb::PinConfig(), [](Bytes& b) { b.push_back(0); }),
         0x33},

        {"program settings", wp::kProgramSettings, wb::ProgramSettings(), ok},
        {"program settings length word 7", wp::kProgramSettings,
         Changed(wb::ProgramSettings(), [](Bytes& b) { b[0] = 7, ++b[4]; }), 0x50},
        {"program settings flags changed under the sum", wp::kProgramSettings, Changed(wb::ProgramSettings(), bump(2)),
         0x50},
        {"program settings sum off by one", wp::kProgramSettings, Changed(wb::ProgramSettings(), bump(5)), 0x50},
        {"program settings of 8 bytes", wp::kProgramSettings,
         Changed(wb::ProgramSettings(), [](Bytes& b) { b.resize(8); }), 0x50},

        {"user data: none", wp::kUserData, Bytes(16, 0), ok},
        {"user data: two general items", wp::kUserData, TwoItems(), ok},
        {"user data: TQ3307 form", wp::kUserData, tq3307, ok},
        {"user data neither zeros nor a record", wp::kUserData, wb::Seeded(16, 3), 0x51},
        {"user data header sum off by one", wp::kUserData, Changed(TwoItems(), underTrailer(15)), 0x51},
        {"user data item sum off by one", wp::kUserData, Changed(TwoItems(), underTrailer(47)), 0x51},
        {"user data trailer off by one", wp::kUserData, Changed(TwoItems(), bump(48)), 0x51},
        {"user data length byte 34 on 50 bytes", wp::kUserData, Changed(TwoItems(), resealed(8, 34)), 0x51},
        {"user data item count 1 on two items", wp::kUserData, Changed(TwoItems(), resealed(1, 1)), 0x51},
        {"user data without its C5 mark", wp::kUserData, Changed(TwoItems(), resealed(0, 0xC4)), 0x51},
        {"user data mode 12", wp::kUserData, Changed(TwoItems(), resealed(16, 12)), 0x51},
        {"user data TQ3307 mode in a general item", wp::kUserData, Changed(TwoItems(), resealed(32, 4)), 0x51},
        {"user data of 0 bits", wp::kUserData, Changed(TwoItems(), resealed(21, 0)), 0x51},
        {"user data of 41 bits", wp::kUserData, Changed(TwoItems(), resealed(21, 41)), 0x51},
        {"user data of 33 bits in the TQ3307 form", wp::kUserData, Changed(tq3307, resealed(21, 33)), 0x51},
        {"user data TQ3307 form with two items", wp::kUserData, wb::UserData({{4, 0, 8, 1}, {4, 1, 8, 1}}), 0x51},
        {"user data of three items", wp::kUserData, wb::UserData({{8, 0, 8, 1}, {8, 1, 8, 1}, {8, 2, 8, 1}}), 0x51},
        {"user data one byte short", wp::kUserData, Changed(TwoItems(), [](Bytes& b) { b.pop_back(); }), 0x51},
    };
    for (const BlockCase& row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh firmware per row keeps one row's bad block from affecting the next.
        CWriterFirmware firmware = Loaded();
        const Bytes reply = Download(firmware, row.subCode, row.block);
        EXPECT_EQ(reply[0], row.answer);
        // The sum in the reply covers what arrived, kept or not. This tells a transfer fault apart
        // from a content check.
        EXPECT_EQ(wire_bytes::ReadLE16(&reply[1]), wb::SumOf(row.block, 0, row.block.size()))
            << "the data itself arrived intact";
        const bool kept = row.answer == ok;
        // A block is stored only when its checks hold. A refused one is never left in Blocks.
        EXPECT_EQ(firmware.Blocks().count(row.subCode), kept ? 1u : 0u);
        if (kept) {
            EXPECT_EQ(firmware.Blocks().at(row.subCode), row.block);
            EXPECT_TRUE(firmware.BadBlocks().empty());
            // A kept block leaves the status idle, while a refused one sets the status code until
            // it is replaced.
            EXPECT_EQ(Status(firmware)[0], wp::kStatusIdle);
        } else {
            // A refused block is recorded under its subcode with its error code. The status reply
            // then carries that code in byte 0 and zeros after it.
            EXPECT_EQ(firmware.BadBlocks(), (std::map<std::uint8_t, std::uint8_t>{{row.subCode, row.answer}}));
            EXPECT_EQ(Status(firmware), (Bytes{row.answer, 0, 0, 0, 0, 0, 0, 0}));
        }
    }
}

// A bad block also takes the place of the good one before it, and no cycle
// touches the chip until a good block of its kind arrives.
TEST(WriterFirmware, BadBlockStopsEveryCycleUntilAGoodOneReplacesIt) {
    TempTree tree;
    WriterConfig config;
    config.memorySize = 16;
    config.memoryFile = tree.Path(QStringLiteral("chip.bin")).toStdString();
    // With a blocks folder, each kept block also gets a file there. block-20.bin appears after
    // these downloads and disappears when the pin configuration is refused, so it belongs to the
    // pin configuration.
    config.blocksFolder = tree.Root().toStdString();
    CWriterFirmware firmware = Loaded(config);
    const Bytes image = wb::Seeded(16, 5);
    ASSERT_EQ(Download(firmware, wp::kProgramData, image)[0], wp::kTransferComplete);
    ASSERT_EQ(Download(firmware, wp::kProgramSettings, wb::ProgramSettings())[0], wp::kTransferComplete);
    ASSERT_EQ(Download(firmware, wp::kPinConfig, wb::PinConfig())[0], wp::kTransferComplete);
    const QString blockFile = tree.Path(QStringLiteral("block-20.bin"));
    ASSERT_TRUE(QFile::exists(blockFile));

    Bytes badPins = wb::PinConfig(9);
    // Bumping the sum byte at 272 breaks only the pin configuration's check, giving 0x33.
    ++badPins[272];
    ASSERT_EQ(Download(firmware, wp::kPinConfig, badPins)[0], 0x33);
    EXPECT_EQ(firmware.Blocks().count(wp::kPinConfig), 0u) << "the earlier good block is gone";
    EXPECT_FALSE(QFile::exists(blockFile));
    // A good user-data block is kept, but the status still reports the pin configuration's error.
    EXPECT_EQ(Download(firmware, wp::kUserData, Bytes(16, 0))[0], wp::kTransferComplete);
    EXPECT_EQ(Status(firmware)[0], 0x33) << "another good block does not clear it";

    // Both a burn and a standalone start end with the bad block's code, and neither the memory nor
    // its file is touched.
    EXPECT_EQ(RunCycle(firmware, kBurn16), 0x33);
    EXPECT_EQ(RunCycle(firmware, kStandalone), 0x33);
    EXPECT_EQ(firmware.Memory(), Bytes(16, 0));
    EXPECT_EQ(FileBytes(tree.Path(QStringLiteral("chip.bin"))), QByteArray(16, '\0'));

    // Only a good block of the same kind clears the error. The burn then writes the image to
    // memory and to the file.
    ASSERT_EQ(Download(firmware, wp::kPinConfig, wb::PinConfig(9))[0], wp::kTransferComplete);
    EXPECT_EQ(Status(firmware)[0], wp::kStatusIdle);
    EXPECT_EQ(RunCycle(firmware, kBurn16), wp::kStatusIdle);
    EXPECT_EQ(firmware.Memory(), image);
    EXPECT_EQ(FileBytes(tree.Path(QStringLiteral("chip.bin"))),
              QByteArray(reinterpret_cast<const char*>(image.data()), 16))
        << "the burn reaches the memory file";
}

TEST(WriterFirmware, DirectModelTakesItsBlocksAsTheyCome) {
    WriterConfig config;
    config.productId = wp::kDirectModel;
    config.memorySize = 16;
    CWriterFirmware firmware = Loaded(config);
    // Ten seeded bytes carry no length word or sums, so a checked model would refuse them.
    const Bytes unsealed = wb::Seeded(10, 1);
    EXPECT_EQ(Download(firmware, wp::kDriverInfo, unsealed, wp::kDirectWrite)[0], wp::kTransferComplete);
    // The pin configuration goes with the default download command and is still accepted, so the
    // direct model skips the checks whichever write brings the block.
    EXPECT_EQ(Download(firmware, wp::kPinConfig, unsealed)[0], wp::kTransferComplete);
    EXPECT_EQ(firmware.Blocks().at(wp::kDriverInfo), unsealed);
    EXPECT_TRUE(firmware.BadBlocks().empty());

    const Bytes image = wb::Seeded(16, 4);
    // kDirectWrite with program data carries the image in its own data phase and programs the chip
    // at once, with no separate burn start.
    EXPECT_EQ(Download(firmware, wp::kProgramData, image, wp::kDirectWrite)[0], wp::kTransferComplete);
    EXPECT_EQ(firmware.Memory(), image) << "programs from the data sent with the command";
}

// --- Chip memory and chip id ---

TEST(WriterFirmware, MemoryFileContentIsWhatTheChipHolds) {
    TempTree tree;
    const Bytes content = wb::Seeded(10000, 1);
    WriterConfig config;
    // The 10000-byte file sets the memory size, since no size is configured.
    config.memoryFile =
        tree.Write(QStringLiteral("chip.bin"), QByteArray(reinterpret_cast<const char*>(content.data()), 10000))
            .toStdString();
    config.chipId = 0x1234;
    config.chipIdAddress = 2;  // inside the memory, as the driver catalogue places it
    CWriterFirmware firmware = Loaded(config);
    EXPECT_EQ(firmware.Memory(), content) << "no size given: the file's, not cut to the default";

    // Only one address byte is set, which covers addresses 0–255 and is enough for both reads
    // below.
    const auto read = [&](std::uint8_t address, std::uint16_t length) {
        Send(firmware,
             {wp::kRead, wp::kProgramData, std::uint8_t(length), std::uint8_t(length >> 8), address, 0, 0, 0});
        Bytes data;
        EXPECT_EQ(Handshake(firmware), wp::kAccepted);
        EXPECT_EQ(firmware.Read(length, data), DataResult::Taken);
        return data;
    };
    // A two-byte read at the id's address gets the id, not the file bytes at 2–3.
    EXPECT_EQ(read(2, 2), (Bytes{0x12, 0x34})) << "the chip-id read";
    // A 300-byte read from 0 covers addresses 2–3 too, yet returns the file content there. The id
    // only answers a read aimed at its own address and length.
    EXPECT_EQ(read(0, 300), Bytes(content.begin(), content.begin() + 300)) << "memory reads see the memory";

    // A configured size one byte below the 10000-byte file is refused rather than truncating the
    // file.
    config.memorySize = 9999;
    CWriterFirmware tooSmall(config);
    std::string error;
    EXPECT_FALSE(tooSmall.LoadMemory(error)) << "a longer file would be cut on the next burn";
    EXPECT_NE(error.find("chip.bin"), std::string::npos) << error;

    config.memorySize.reset();
    tree.Write(QStringLiteral("chip.bin"), {});
    // An empty file gives no size, so the memory falls back to kDefaultMemorySize.
    EXPECT_EQ(Loaded(config).Memory().size(), kDefaultMemorySize) << "an empty file";
}

// --- Standalone chips and their user data ---

struct Patch {
    // The first chip address the bytes are copied to.
    std::uint32_t address;
    Bytes bytes;
};

struct UserDataCase {
    const char* name;
    Bytes userData;
    std::uint8_t flags;
    // Each entry is one chip in cycle order, and each Patch overwrites the image bytes at its
    // address.
    std::vector<std::vector<Patch>> chips;  // what each chip in turn holds over the image
};

TEST(WriterFirmware, EachStandaloneChipGetsTheNextUserDataValues) {
    const Bytes image = wb::Seeded(32, 5);  // the chip has 40 bytes: the last 8 stay blank
    // Keeps the image byte's bits above the lowest `bits`. For example, with bits 4 it is
    // image[at] & 0xF0, the part a 12-bit value's last byte leaves alone.
    const auto upper = [&](std::size_t at, int bits) { return std::uint8_t(image[at] & ~((1 << bits) - 1)); };
    // Values step by the item's amount per chip and wrap at their bit width. In "two general
    // items", 0x1234 goes 34 12, 35 12, 36 12 and 0x50 minus 3 goes 0x4D, 0x4A. In the TQ3307 row,
    // 0xFFFFFFF0 plus 8 gives 0xFFFFFFF8, then wraps to 0. In "narrow values", the 3-bit value
    // goes 6, 7, 0, and the 10-bit value 1 minus 3 gives 0x3FE and then 0x3FB. In the 40-bit row,
    // 0x1234 at 39 keeps only its low byte, 0x34, 0x44, 0x54, since byte 40 is past the chip.
    const UserDataCase cases[] = {
        {"two general items",
         TwoItems(),
         kWithUserData,
         {{{4, {0x34, 0x12}}, {8, {0x50}}}, {{4, {0x35, 0x12}}, {8, {0x4D}}}, {{4, {0x36, 0x12}}, {8, {0x4A}}}}},
        {"TQ3307 form, N+8 wrapping at 32 bits",
         wb::UserData({{6, 16, 32, 0xFFFFFFF0, 8}}),
         kWithUserData,
         {{{16, {0xF0, 0xFF, 0xFF, 0xFF}}}, {{16, {0xF8, 0xFF, 0xFF, 0xFF}}}, {{16, {0, 0, 0, 0}}}}},
        {"12 bits: the last byte keeps the image's upper 4 bits",
         wb::UserData({{9, 2, 12, 0x5BC}}),
         kWithUserData,
         {{{2, {0xBC, std::uint8_t(upper(3, 4) | 5)}}},
          {{2, {0xBB, std::uint8_t(upper(3, 4) | 5)}}},
          {{2, {0xBA, std::uint8_t(upper(3, 4) | 5)}}}}},
        {"narrow values wrap both ways",
         wb::UserData({{8, 12, 3, 6}, {11, 14, 10, 1, 3}}),
         kWithUserData,
         {{{12, {std::uint8_t(upper(12, 3) | 6)}}, {14, {0x01, upper(15, 2)}}},
          {{12, {std::uint8_t(upper(12, 3) | 7)}}, {14, {0xFE, std::uint8_t(upper(15, 2) | 3)}}},
          {{12, {upper(12, 3)}}, {14, {0xFB, std::uint8_t(upper(15, 2) | 3)}}}}},
        {"40 bits wrap, bytes past the chip's end are left out",
         wb::UserData({{8, 33, 40, 0xFFFFFFFFFE}, {10, 39, 16, 0x1234, 0x10}}),
         kWithUserData,
         {{{33, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF}}, {39, {0x34}}},
          {{33, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}, {39, {0x44}}},
          {{33, {0, 0, 0, 0, 0}}, {39, {0x54}}}}},
        {"settings without the user-data flag", TwoItems(), kWithoutUserData, {{}, {}, {}}},
        {"no user data", Bytes(16, 0), kWithUserData, {{}, {}, {}}},
    };
    for (const UserDataCase& row : cases) {
        SCOPED_TRACE(row.name);
        TempTree tree;
        WriterConfig config;
        // What the socket held before: a new chip shows none of it.
        config.memoryFile = tree.Write(QStringLiteral("chip.bin"), QByteArray(40, '\xEE')).toStdString();
        config.chipsFolder = tree.Path(QStringLiteral("chips")).toStdString();
        // The chips folder must exist beforehand, because the firmware writes files into it.
        ASSERT_TRUE(QDir().mkpath(tree.Path(QStringLiteral("chips"))));
        CWriterFirmware firmware = Prepared(config, image, row.flags);
        ASSERT_EQ(Download(firmware, wp::kUserData, row.userData)[0], wp::kTransferComplete);
        // Three cycles give three chips, the number of patch rows every case lists.
        for (std::size_t chip = 0; chip < row.chips.size(); ++chip)
            ASSERT_EQ(RunCycle(firmware, kStandalone), wp::kStatusIdle);

        EXPECT_EQ(ChipFiles(tree.Path(QStringLiteral("chips"))),
                  QStringList({"chip-0001.bin", "chip-0002.bin", "chip-0003.bin"}));
        for (std::size_t chip = 0; chip < row.chips.size(); ++chip) {
            Bytes expected = image;
            // A new chip is blank, so bytes 32–39 beyond the 32-byte image are zero, not the
            // socket's 0xEE.
            expected.resize(40, 0);
            for (const Patch& patch : row.chips[chip])
                std::copy(patch.bytes.begin(), patch.bytes.end(), expected.begin() + patch.address);
            // arg(chip + 1, 4, 10, '0') gives the zero-padded names chip-0001.bin to
            // chip-0003.bin.
            EXPECT_EQ(FileContent(tree.Path(QStringLiteral("chips/chip-%1.bin").arg(chip + 1, 4, 10, QChar('0')))),
                      expected)
                << "chip " << chip + 1;
        }
        // The memory file is rewritten on each cycle, so it ends holding the third chip.
        EXPECT_EQ(FileContent(QString::fromStdString(config.memoryFile)), firmware.Memory())
            << "the socket holds the last chip";
    }
}

// Without chip files the socket keeps one chip that every cycle programs
// again; the burn packet never brings user data, and a user-data block sent
// again starts its values over.
TEST(WriterFirmware, OneChipGetsUserDataFromStandaloneCyclesOnly) {
    WriterConfig config;
    config.memorySize = 16;
    const Bytes image = wb::Seeded(16, 5);
    CWriterFirmware firmware = Prepared(config, image, kWithUserData);
    ASSERT_EQ(Download(firmware, wp::kUserData, TwoItems())[0], wp::kTransferComplete);
    // Reads the 16-bit value of the first item, which starts at 0x1234 and steps by one per
    // standalone cycle.
    const auto valueAt4 = [&] { return wire_bytes::ReadLE16(&firmware.Memory()[4]); };

    ASSERT_EQ(RunCycle(firmware, kStandalone), wp::kStatusIdle);
    EXPECT_EQ(valueAt4(), 0x1234);
    // The burn rewrites the whole image, removing the value the standalone cycle put at 4.
    ASSERT_EQ(RunCycle(firmware, kBurn16), wp::kStatusIdle);
    EXPECT_EQ(firmware.Memory(), image);
    ASSERT_EQ(RunCycle(firmware, kStandalone), wp::kStatusIdle);
    EXPECT_EQ(valueAt4(), 0x1235) << "the burn did not step the values";
    // The second item has stepped once as well: 0x50 minus 3.
    EXPECT_EQ(firmware.Memory()[8], 0x4D);

    // Sending the same user-data block again resets both values to their starts.
    ASSERT_EQ(Download(firmware, wp::kUserData, TwoItems())[0], wp::kTransferComplete);
    ASSERT_EQ(RunCycle(firmware, kStandalone), wp::kStatusIdle);
    EXPECT_EQ(valueAt4(), 0x1234);
}

// A cycle that ends with an error code leaves no chip behind and keeps the
// value for the next chip; a bad user-data block stops cycles like any bad
// block until a good one starts the values over.
TEST(WriterFirmware, FailedCyclesLeaveNoChipAndKeepTheValues) {
    TempTree tree;
    const QString chips = tree.Path(QStringLiteral("chips"));
    ASSERT_TRUE(QDir().mkpath(chips));
    WriterConfig config;
    config.memorySize = 16;
    config.chipsFolder = chips.toStdString();
    CWriterFirmware firmware = Prepared(config, wb::Seeded(16, 5), kWithUserData);
    ASSERT_EQ(Download(firmware, wp::kUserData, TwoItems())[0], wp::kTransferComplete);
    // Reads the 16-bit value at offset 4 of a chip file, which the first item writes.
    const auto valueAt4 = [&](const char* file) { return wire_bytes::ReadLE16(&FileContent(chips + file)[4]); };

    ASSERT_EQ(RunCycle(firmware, kStandalone), wp::kStatusIdle);
    EXPECT_EQ(valueAt4("/chip-0001.bin"), 0x1234);
    Bytes badPins = wb::PinConfig();
    ++badPins[272];
    // The same bump of the byte at 272 as in the earlier test gives the bad pin configuration
    // code.
    ASSERT_EQ(Download(firmware, wp::kPinConfig, badPins)[0], CWriterFirmware::kBadPinConfig);
    EXPECT_EQ(RunCycle(firmware, kStandalone), CWriterFirmware::kBadPinConfig);
    ASSERT_EQ(Download(firmware, wp::kPinConfig, wb::PinConfig())[0], wp::kTransferComplete);
    // After the refused cycle, the next chip gets 0x1235. The refusal used up no value and wrote
    // no chip-0002 of its own.
    ASSERT_EQ(RunCycle(firmware, kStandalone), wp::kStatusIdle);
    EXPECT_EQ(valueAt4("/chip-0002.bin"), 0x1235) << "the failed cycle took no value";

    Bytes badUserData = TwoItems();
    // Byte 20 lies inside the first item, under the item sum, so the block fails its check.
    ++badUserData[20];
    ASSERT_EQ(Download(firmware, wp::kUserData, badUserData)[0], CWriterFirmware::kBadUserData);
    EXPECT_EQ(RunCycle(firmware, kStandalone), CWriterFirmware::kBadUserData);
    // A second cycle is refused the same way, because the bad block stays until replaced.
    EXPECT_EQ(RunCycle(firmware, kStandalone), CWriterFirmware::kBadUserData);
    EXPECT_EQ(ChipFiles(chips), QStringList({"chip-0001.bin", "chip-0002.bin"}));
    // A good user-data block clears the error and restarts the values, so chip 3 gets 0x1234
    // again.
    ASSERT_EQ(Download(firmware, wp::kUserData, TwoItems())[0], wp::kTransferComplete);
    ASSERT_EQ(RunCycle(firmware, kStandalone), wp::kStatusIdle);
    EXPECT_EQ(valueAt4("/chip-0003.bin"), 0x1234);

    // The burn-error fault makes the cycle end with 0x2A. The config keeps the same chips folder,
    // so the count below also shows no new file.
    config.faults.burnError = 0x2A;
    CWriterFirmware failing = Prepared(config, wb::Seeded(16, 5), kWithUserData);
    ASSERT_EQ(Download(failing, wp::kUserData, TwoItems())[0], wp::kTransferComplete);
    EXPECT_EQ(RunCycle(failing, kStandalone), 0x2A);
    EXPECT_EQ(failing.Memory(), Bytes(16, 0));
    EXPECT_EQ(ChipFiles(chips).size(), 3);
}

TEST(WriterFirmware, ChipFilesNumberOnAfterTheHighestThere) {
    TempTree tree;
    for (const char* name : {"chip-0002.bin", "chip-0007.bin", "chip-0012.bin.new", "chip-x.bin", "notes.txt"})
        tree.Write(QStringLiteral("chips/") + QString::fromLatin1(name), "old");
    WriterConfig config;
    config.memorySize = 16;
    config.chipsFolder = tree.Path(QStringLiteral("chips")).toStdString();
    CWriterFirmware firmware = Prepared(config, wb::Seeded(16, 5), kWithoutUserData);
    ASSERT_EQ(RunCycle(firmware, kStandalone), wp::kStatusIdle);
    ASSERT_EQ(RunCycle(firmware, kStandalone), wp::kStatusIdle);
    EXPECT_EQ(ChipFiles(tree.Path(QStringLiteral("chips"))),
              QStringList({"chip-0002.bin", "chip-0007.bin", "chip-0008.bin", "chip-0009.bin", "chip-0012.bin.new",
                           "chip-x.bin", "notes.txt"}));
    // Existing files keep their content. Numbering continues from 0007, the highest plain chip
    // name, without filling 0001 or the gap, and ignores the .new, x and text files.
    EXPECT_EQ(FileBytes(tree.Path(QStringLiteral("chips/chip-0007.bin"))), "old");
    EXPECT_EQ(FileContent(tree.Path(QStringLiteral("chips/chip-0009.bin"))), wb::Seeded(16, 5));
}

// --- Burn time ---

namespace {

using std::chrono::steady_clock;

// Starts a cycle and asks for the status, a host's round apart, until the
// chip is done however long it takes; the last status code.
std::uint8_t RunCycleToItsEnd(CWriterFirmware& firmware, const Bytes& start) {
    Send(firmware, start);
    EXPECT_EQ(Handshake(firmware), wp::kAccepted);
    // The one-minute deadline matches the longest allowed burn time, so a stuck cycle ends the
    // loop and returns busy.
    const auto giveUp = steady_clock::now() + std::chrono::minutes(1);
    std::uint8_t code = wp::kStatusBusy;
    while (code == wp::kStatusBusy && steady_clock::now() < giveUp) {
        // A 1 ms pause between polls keeps the loop from spinning while the burn time passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        code = Status(firmware)[0];
    }
    return code;
}

}  // namespace

TEST(WriterOptions, CycleMsIsABurnTimeOfUpToAMinute) {
    // Values are whole decimal milliseconds. 60000 is the largest accepted and equals one minute.
    EXPECT_EQ(Parse({"--cycle-ms", "250"})->burnTime, std::chrono::milliseconds(250));
    EXPECT_EQ(Parse({"--cycle-ms", "60000"})->burnTime, std::chrono::minutes(1));
    EXPECT_EQ(Parse({})->burnTime, std::chrono::milliseconds(0)) << "no burn time unless asked";
    // Past a minute, negative, hex, fractional and empty values are all refused, as is a flag with
    // no value.
    for (const char* bad : {"60001", "-5", "0x10", "1.5", ""})
        EXPECT_FALSE(Parse({"--cycle-ms", bad})) << bad;
    EXPECT_FALSE(Parse({"--cycle-ms"}));
}

// The bound is a lower one only: how much longer a busy machine takes is no fault.
TEST(WriterFirmware, CycleWithABurnTimeLastsAtLeastThatLong) {
    constexpr auto kBurnTime = std::chrono::milliseconds(150);
    const std::pair<const char*, Bytes> starts[] = {{"burn packet", kBurn16}, {"standalone", kStandalone}};
    for (const auto& [name, start] : starts) {
        // The burn time comes through the option parser, so the value parsed there is the one the
        // firmware uses.
        auto config = Parse({"--cycle-ms", "150", "--size", "16"});
        ASSERT_TRUE(config);
        CWriterFirmware firmware = Prepared(*config, wb::Seeded(16, 9), kWithoutUserData);
        // The clock starts after the downloads, so only the cycle itself is timed.
        const auto started = steady_clock::now();
        EXPECT_EQ(RunCycleToItsEnd(firmware, start), wp::kStatusIdle) << name;
        EXPECT_GE(steady_clock::now() - started, kBurnTime) << name;
        // After the wait, the chip holds the image, so the delay did not stop the burn.
        EXPECT_EQ(firmware.Memory(), wb::Seeded(16, 9)) << name;
    }
}

// Pulled out during the burn, as a killed line would leave it: no chip.
TEST(WriterFirmware, ChipIsProgrammedOnlyOnceTheBurnTimeHasPassed) {
    TempTree tree;
    QDir().mkpath(tree.Path(QStringLiteral("chips")));
    WriterConfig config;
    config.memorySize = 16;
    config.chipsFolder = tree.Path(QStringLiteral("chips")).toStdString();
    // A minute is far longer than the 50 polls below, so the cycle is still busy when the test
    // ends.
    config.burnTime = std::chrono::minutes(1);
    CWriterFirmware firmware = Prepared(config, wb::Seeded(16, 9), kWithoutUserData);
    Send(firmware, kStandalone);
    ASSERT_EQ(Handshake(firmware), wp::kAccepted);
    Bytes status;
    for (int round = 0; round < 50; ++round) {
        status = Status(firmware);
        ASSERT_EQ(status[0], wp::kStatusBusy) << "round " << round;
    }
    // Byte 1 of the status is the cycle's step, and during the burn time it stays at the writing
    // step.
    EXPECT_EQ(status[1], wp::kStepWriteIc) << "held at its writing step";
    EXPECT_TRUE(ChipFiles(tree.Path(QStringLiteral("chips"))).isEmpty());
    // The memory is written only when the burn time ends, so a chip pulled out early holds none of
    // the image.
    EXPECT_EQ(firmware.Memory(), Bytes(16, 0));
}

namespace {

// A firmware image as the loader takes it: header, then filler.
Bytes FirmwareImage(std::uint16_t version, std::uint16_t loaderId, std::size_t size = 3000) {
    Bytes image(size);
    // The magic, version and loader id form the header the loader reads. The id decides whether
    // the image is for this loader's family.
    std::copy(std::begin(lp::kImageMagic), std::end(lp::kImageMagic), image.begin());
    wire_bytes::PutLE16(&image[lp::kImageVersionAt], version);
    wire_bytes::PutLE16(&image[lp::kImageLoaderIdAt], loaderId);
    for (std::size_t at = lp::kImageHeaderBytes; at < size; ++at)
        image[at] = std::uint8_t(at * 13);
    return image;
}

Bytes BlockPacket(std::uint8_t command, std::size_t length, std::uint32_t address) {
    // The remaining bytes, including byte 1, stay zero. Length and address follow the same layout
    // as the writer's download command.
    Bytes packet(wp::kPacketBytes, 0);
    packet[0] = command;
    wire_bytes::PutLE16(&packet[2], std::uint32_t(length));
    wire_bytes::PutLE32(&packet[4], address);
    return packet;
}

// The data phase of a block already accepted; the transfer-result reply.
Bytes SendData(CWriterFirmware& firmware, const std::uint8_t* data, std::size_t length) {
    // The same piece-by-piece data phase as Download's, for a command the caller has already sent
    // and had accepted.
    for (std::size_t at = 0; at < length; at += wp::kPieceBytes)
        EXPECT_EQ(firmware.Write(data + at, std::min<std::size_t>(wp::kPieceBytes, length - at)), DataResult::Taken);
    Send(firmware, {wp::kPoll, wp::kPollTransferResult});
    return firmware.Reply();
}

std::uint8_t StatusAfterBusy(CWriterFirmware& firmware) {
    // Only ten rounds are allowed, because loader steps here take no burn time.
    for (int round = 0; round < 10; ++round)
        if (const std::uint8_t code = Status(firmware)[0]; code != wp::kStatusBusy)
            return code;
    return wp::kStatusBusy;
}

// The descriptor's transfer result and the status after the erase.
std::pair<std::uint8_t, std::uint8_t> Begin(CWriterFirmware& firmware, std::uint32_t base, const Bytes& image) {
    Bytes descriptor(lp::kDescriptorBytes, 0);
    wire_bytes::PutLE32(&descriptor[lp::kDescriptorBaseAt], base);
    wire_bytes::PutLE32(&descriptor[lp::kDescriptorLengthAt], std::uint32_t(image.size()));
    // The descriptor carries the sum of the image it describes. Finish compares this sum against
    // what actually arrived.
    wire_bytes::PutLE32(&descriptor[lp::kDescriptorSumAt], lp::ImageSum(image.data(), std::uint32_t(image.size())));
    // The descriptor goes as a block of its own under kBeginImage. Its acceptance erases the
    // current firmware, as Info shows afterwards.
    Send(firmware, BlockPacket(lp::kBeginImage, descriptor.size(), 0));
    EXPECT_EQ(Handshake(firmware), wp::kAccepted);
    const std::uint8_t result = SendData(firmware, descriptor.data(), descriptor.size())[0];
    // The status is read after the transfer, once the erase has had its busy rounds.
    return {result, StatusAfterBusy(firmware)};
}

// Sends the image's bytes from `from` to `to` in blocks; the handshake of the first refused, or 0x40.
std::uint8_t SendImage(CWriterFirmware& firmware, const Bytes& image, std::size_t from, std::size_t to) {
    for (std::size_t at = from; at < to; at += lp::kImageBlockBytes) {
        // Each block's address is its offset in the image, and the last block carries what is
        // left.
        const std::size_t length = std::min<std::size_t>(lp::kImageBlockBytes, to - at);
        Send(firmware, BlockPacket(lp::kImageBlock, length, std::uint32_t(at)));
        // The first refused block ends the run, and its handshake code is returned.
        if (const std::uint8_t answer = Handshake(firmware); answer != wp::kAccepted)
            return answer;
        EXPECT_EQ(SendData(firmware, &image[at], length)[0], wp::kTransferComplete);
    }
    return wp::kAccepted;
}

// The finish's status once the loader has checked.
std::uint8_t Finish(CWriterFirmware& firmware) {
    Send(firmware, {lp::kFinishImage, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(Handshake(firmware), wp::kAccepted);
    // kFinishImage is when the loader checks the whole image. The resulting status is either idle
    // or the loader's error code.
    return StatusAfterBusy(firmware);
}

std::pair<std::uint16_t, bool> Info(CWriterFirmware& firmware) {
    Send(firmware, {wp::kInfo, 0, 0, 0, 0, 0, 0, 0});
    const Bytes reply = firmware.Reply();
    // The version, and whether the identity word matches the loader's, which tells whether the
    // loader is the firmware running.
    return {wire_bytes::ReadLE16(&reply[wp::kInfoVersionAt]),
            wire_bytes::ReadLE16(&reply[wp::kInfoIdentityAt]) == lp::kLoaderIdentity};
}

WriterConfig InLoader(std::uint16_t productId = wp::kDownloadModel, WriterFaults faults = {}) {
    WriterConfig config;
    config.productId = productId;
    config.loader = true;
    // Version 0x0010 lets the tests see whether an erase or a new image has replaced it.
    config.firmwareVersion = 0x0010;
    config.faults = faults;
    return config;
}

}  // namespace

TEST(WriterLoader, NormalFirmwareRestartsIntoItsOwnLoaderOnly) {
    // Both writer models use the writer loader, while product 0x5D50 uses the adapter loader.
    for (const auto& [productId, loaderId] :
         {std::pair{wp::kDownloadModel, lp::kWriterLoaderId}, std::pair{wp::kDirectModel, lp::kWriterLoaderId},
          std::pair{std::uint16_t(0x5D50), lp::kAdapterLoaderId}}) {
        WriterConfig config;
        config.productId = productId;
        config.firmwareVersion = 0x0010;
        CWriterFirmware firmware = Loaded(config);
        // Picks the loader id that does not belong to this product.
        const std::uint16_t otherLoader = loaderId == lp::kWriterLoaderId ? lp::kAdapterLoaderId : lp::kWriterLoaderId;
        // The loader id goes little-endian in packet bytes 2–3.
        Send(firmware, {lp::kEnterLoader, 0, std::uint8_t(otherLoader), std::uint8_t(otherLoader >> 8), 0, 0, 0, 0});
        EXPECT_EQ(Handshake(firmware), CWriterFirmware::kRefused) << std::hex << productId;
        // A refused request leaves no restart pending.
        EXPECT_FALSE(firmware.TakeRestart());
        Send(firmware, {lp::kEnterLoader, 0, std::uint8_t(loaderId), std::uint8_t(loaderId >> 8), 0, 0, 0, 0});
        EXPECT_EQ(Handshake(firmware), wp::kAccepted) << std::hex << productId;
        EXPECT_TRUE(firmware.TakeRestart());
        // TakeRestart reports a pending restart once and then clears it.
        EXPECT_FALSE(firmware.TakeRestart()) << "once";
        // Entering the loader keeps the old version until an image is begun, and Info now reports
        // the loader identity.
        EXPECT_EQ(Info(firmware), std::make_pair(std::uint16_t(0x0010), true)) << "not erased yet";
    }
}

TEST(WriterLoader, TakesAnImageChecksItAndRestartsIntoIt) {
    CWriterFirmware firmware = Loaded(InLoader());
    const Bytes image = FirmwareImage(0x0012, lp::kWriterLoaderId);
    // The descriptor is accepted and the erase finishes idle.
    EXPECT_EQ(Begin(firmware, lp::kApplicationBase, image), std::make_pair(wp::kTransferComplete, wp::kStatusIdle));
    // Version 0 shows the firmware is erased once the image is begun.
    EXPECT_EQ(Info(firmware), std::make_pair(std::uint16_t(0), true)) << "erased";
    // A first block at 2048, with nothing received yet, is refused. Blocks must continue from what
    // has already arrived.
    EXPECT_EQ(SendImage(firmware, image, 2048, image.size()), CWriterFirmware::kRefused) << "a gap";
    ASSERT_EQ(SendImage(firmware, image, 0, 2048), wp::kAccepted);
    // Starting again at 1024 overlaps the earlier blocks and is still accepted, so a block may be
    // resent.
    ASSERT_EQ(SendImage(firmware, image, 1024, image.size()), wp::kAccepted) << "a block again";
    // Until Finish checks the image, no restart is pending.
    EXPECT_FALSE(firmware.TakeRestart());
    EXPECT_EQ(Finish(firmware), wp::kStatusIdle);
    EXPECT_TRUE(firmware.TakeRestart());
    // The new image's version is reported, and the loader identity is gone.
    EXPECT_EQ(Info(firmware), std::make_pair(std::uint16_t(0x0012), false));
    Send(firmware, {lp::kFinishImage, 0, 0, 0, 0, 0, 0, 0});
    // The new firmware no longer takes loader commands.
    EXPECT_EQ(Handshake(firmware), CWriterFirmware::kRefused) << "the new firmware takes no loader commands";
}

struct ImageFaultCase {
    const char* name;
    std::function<void(Bytes& sent)> damage;  // to the image sent; the descriptor describes the undamaged one
    std::size_t sentBytes;                    // of the image, from its start
    WriterFaults faults;
    // The status Finish must report.
    std::uint8_t status;
};

TEST(WriterLoader, RefusesAnImageThatDoesNotCheckAndStaysInTheLoader) {
    WriterFaults reject;
    reject.rejectImage = true;
    // Each row breaks one check: 2000 of the 3000 bytes, one byte changed under the sum, another
    // family's loader id, or the rejectImage fault refusing a correct image with the sum code.
    const ImageFaultCase cases[] = {
        {"incomplete", [](Bytes&) {}, 2000, {}, lp::kIncompleteImage},
        {"sum", [](Bytes& sent) { ++sent[100]; }, 3000, {}, lp::kBadImageSum},
        {"another family",
         [](Bytes& sent) { wire_bytes::PutLE16(&sent[lp::kImageLoaderIdAt], lp::kAdapterLoaderId); },
         3000,
         {},
         lp::kForeignImage},
        {"fault", [](Bytes&) {}, 3000, reject, lp::kBadImageSum},
    };
    for (const ImageFaultCase& row : cases) {
        CWriterFirmware firmware = Loaded(InLoader(wp::kDownloadModel, row.faults));
        const Bytes image = FirmwareImage(0x0012, lp::kWriterLoaderId);
        Bytes sent = image;
        row.damage(sent);
        // Another family's image comes with its own sum: only its header is wrong.
        const bool foreign = row.status == lp::kForeignImage;
        // A foreign image is described by its own sum, so only its header can fail. The other rows
        // describe the undamaged image, so a changed byte shows up as a sum mismatch.
        ASSERT_EQ(Begin(firmware, lp::kApplicationBase, foreign ? sent : image).first, wp::kTransferComplete);
        ASSERT_EQ(SendImage(firmware, sent, 0, row.sentBytes), wp::kAccepted) << row.name;
        EXPECT_EQ(Finish(firmware), row.status) << row.name;
        // A refused image leaves no restart pending.
        EXPECT_FALSE(firmware.TakeRestart()) << row.name;
        // Version 0 with the loader identity shows the firmware stays erased and the loader keeps
        // running.
        EXPECT_EQ(Info(firmware), std::make_pair(std::uint16_t(0), true)) << row.name;
    }
}

TEST(WriterLoader, RefusesADescriptorThatCannotFit) {
    CWriterFirmware firmware = Loaded(InLoader());
    // Base 0 is refused as the image's place, and so is an image one byte over kMaxImageBytes.
    EXPECT_EQ(Begin(firmware, 0, FirmwareImage(0x0012, lp::kWriterLoaderId)).first, lp::kBadDescriptor);
    EXPECT_EQ(Begin(firmware, lp::kApplicationBase, Bytes(lp::kMaxImageBytes + 1)).first, lp::kBadDescriptor);
    // A refused descriptor erases nothing, so the old version is still there.
    EXPECT_EQ(Info(firmware), std::make_pair(std::uint16_t(0x0010), true)) << "nothing erased";
    Send(firmware, BlockPacket(lp::kImageBlock, 16, 0));
    // Without an accepted descriptor, there is no image for a block to join.
    EXPECT_EQ(Handshake(firmware), CWriterFirmware::kRefused) << "no image begun";
}

TEST(WriterLoader, UnpluggedHalfwayComesBackErasedInTheLoader) {
    WriterFaults unplug;
    unplug.unplugMidUpdate = true;
    CWriterFirmware firmware = Loaded(InLoader(wp::kDownloadModel, unplug));
    const Bytes image = FirmwareImage(0x0012, lp::kWriterLoaderId);
    ASSERT_EQ(Begin(firmware, lp::kApplicationBase, image).first, wp::kTransferComplete);
    // The first 1024 bytes arrive in full.
    ASSERT_EQ(SendImage(firmware, image, 0, 1024), wp::kAccepted);
    Send(firmware, BlockPacket(lp::kImageBlock, 1024, 1024));
    ASSERT_EQ(Handshake(firmware), wp::kAccepted);
    Bytes piece(wp::kPieceBytes);
    // Seven pieces of the second block are taken. The eighth triggers the unplug fault, and Write
    // returns Restarted instead of Taken.
    for (int i = 0; i < 7; ++i)
        ASSERT_EQ(firmware.Write(piece.data(), piece.size()), DataResult::Taken);
    EXPECT_EQ(firmware.Write(piece.data(), piece.size()), DataResult::Restarted) << "half the image";
    // After the restart the loader is running with the firmware erased.
    EXPECT_EQ(Info(firmware), std::make_pair(std::uint16_t(0), true));
    Send(firmware, {lp::kFinishImage, 0, 0, 0, 0, 0, 0, 0});
    // The partial image did not survive the restart, so Finish has nothing to check.
    EXPECT_EQ(Handshake(firmware), CWriterFirmware::kRefused) << "the image is gone";
}

// The program name given is the one whose --help output must show its usage.
TEST(WriterProgram, AnswersHelpWithItsUsage) { ExpectUsageAnswers(QStringLiteral("paramora-writer-sim")); }
