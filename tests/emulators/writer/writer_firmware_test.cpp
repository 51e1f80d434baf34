// The emulator's firmware model on its own: its command line, what it does
// with traffic a correct host never sends, the checks it makes of downloaded
// blocks, and its chip.

#include "emulators/writer/writer_firmware.h"
#include "emulators/writer/writer_options.h"
#include "tests/emulators/writer/writer_blocks.h"
#include "tests/support/temp_tree.h"
#include "writer/writer_protocol.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace wp = writer_protocol;
namespace wb = writer_blocks;
using Bytes = std::vector<std::uint8_t>;
using DataResult = CWriterFirmware::DataResult;

namespace {

std::optional<WriterConfig> Parse(const std::vector<std::string>& args) {
    std::string error;
    return ParseWriterOptions(args, error);
}

CWriterFirmware Loaded(WriterConfig config = {}) {
    CWriterFirmware firmware(std::move(config));
    std::string error;
    EXPECT_TRUE(firmware.LoadMemory(error)) << error;
    return firmware;
}

void Send(CWriterFirmware& firmware, const Bytes& packet) { firmware.Command(packet.data(), packet.size()); }

std::uint8_t Handshake(CWriterFirmware& firmware) {
    Send(firmware, {wp::kPoll, wp::kPollHandshake});
    return firmware.Reply()[0];
}

// A whole write as the host runs it; the transfer-result reply.
Bytes Download(CWriterFirmware& firmware, std::uint8_t subCode, const Bytes& block,
               std::uint8_t command = wp::kDownloadWrite) {
    const auto length = std::uint8_t(block.size()), high = std::uint8_t(block.size() >> 8);
    Send(firmware, {command, subCode, length, high, 0, 0, 0, 0});
    EXPECT_EQ(Handshake(firmware), wp::kAccepted);
    for (std::size_t at = 0; at < block.size(); at += wp::kPieceBytes)
        EXPECT_EQ(firmware.Write(&block[at], std::min<std::size_t>(wp::kPieceBytes, block.size() - at)),
                  DataResult::Taken);
    Send(firmware, {wp::kPoll, wp::kPollTransferResult});
    return firmware.Reply();
}

Bytes Status(CWriterFirmware& firmware) {
    Send(firmware, {wp::kPoll, wp::kPollStatus, 0, 0, 0, 0, 0, 0});
    return firmware.Reply();
}

// Starts a cycle with the packet and asks for the status until the chip is
// done; the last status code.
std::uint8_t RunCycle(CWriterFirmware& firmware, const Bytes& start) {
    Send(firmware, start);
    EXPECT_EQ(Handshake(firmware), wp::kAccepted);
    for (int round = 0; round < 100; ++round)
        if (const std::uint8_t code = Status(firmware)[0]; code != wp::kStatusBusy)
            return code;
    return wp::kStatusBusy;
}

const Bytes kBurn16{wp::kDirectWrite, wp::kProgramData, 16, 0, 0, 0, 0, 0};
const Bytes kStandalone{wp::kStandaloneStart, 0, 0, 0, 0, 0, 0, 0};

Bytes Changed(Bytes block, const std::function<void(Bytes&)>& change) {
    change(block);
    return block;
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(WriterOptions, EveryOptionReachesTheConfiguration) {
    const auto config =
        Parse({"--pid",          "5d41",     "--fw",    "0x0123",        "--loader",   "--chip-id",        "1234",
               "--chip-id-addr", "3F0",      "--size",  "300",           "--memory",   "chip.bin",         "--name",
               "bench-1",        "--blocks", "out",     "--fault",       "echo-polls", "--fault",          "bad-sum",
               "--fault",        "busy=7",   "--fault", "burn-error=2a", "--fault",    "exit-mid-transfer"});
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
    EXPECT_TRUE(config->faults.echoPolls && config->faults.badSum && config->faults.exitMidTransfer);
    EXPECT_EQ(config->faults.busyRounds, 7);
    EXPECT_EQ(config->faults.burnError, std::optional<std::uint8_t>(0x2A));

    const auto defaults = Parse({});
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->productId, wp::kDownloadModel);
    EXPECT_FALSE(defaults->chipId);
    EXPECT_FALSE(defaults->memorySize) << "left to the memory file";
}

TEST(WriterOptions, BadCommandLinesAreRefused) {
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
        {"--fault", "busy=x"},
        {"--fault", "slow"},
        {"--verbose"},
        {"--chip-id-addr", "100000000"},
    };
    for (const auto& args : cases) {
        std::string error;
        EXPECT_FALSE(ParseWriterOptions(args, error)) << args[0] << " " << (args.size() > 1 ? args[1] : "");
        EXPECT_FALSE(error.empty());
    }
}

TEST(WriterFirmware, DataPhaseTakesOnlyWhatWasAnnounced) {
    CWriterFirmware firmware = Loaded();
    const Bytes piece(65, 1);
    EXPECT_EQ(firmware.Write(piece.data(), 8), DataResult::Refused) << "no command yet";

    Send(firmware, {wp::kDownloadWrite, wp::kUserData, 100, 0, 0, 0, 0, 0});
    ASSERT_EQ(Handshake(firmware), wp::kAccepted);
    EXPECT_EQ(firmware.Write(piece.data(), 65), DataResult::Refused) << "more than one transfer unit";
    EXPECT_EQ(firmware.Write(piece.data(), 0), DataResult::Refused) << "an empty piece";
    EXPECT_EQ(firmware.Write(piece.data(), 64), DataResult::Taken);
    Send(firmware, {wp::kPoll, wp::kPollTransferResult});
    EXPECT_EQ(firmware.Reply()[0], wp::kPollTransferResult) << "not complete yet";
    EXPECT_EQ(firmware.Write(piece.data(), 37), DataResult::Refused) << "past the announced length";
    EXPECT_EQ(firmware.Write(piece.data(), 36), DataResult::Taken);
    Send(firmware, {wp::kPoll, wp::kPollTransferResult});
    EXPECT_EQ(firmware.Reply(), (Bytes{wp::kTransferComplete, 100, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(firmware.Blocks().at(wp::kUserData), Bytes(100, 1));

    std::vector<std::uint8_t> data;
    EXPECT_EQ(firmware.Read(100, data), DataResult::Refused) << "a write is not a read";
}

TEST(WriterFirmware, ReadsNeedTheAnnouncedLengthWithinTheChip) {
    WriterConfig config;
    config.memorySize = 16;
    config.chipId = 0xA55A;
    config.chipIdAddress = 0x100;
    CWriterFirmware firmware = Loaded(config);
    std::vector<std::uint8_t> data;
    Send(firmware, {wp::kRead, wp::kProgramData, 2, 0, 0x00, 0x01, 0, 0});
    EXPECT_EQ(Handshake(firmware), wp::kAccepted) << "the chip id answers outside the memory";
    EXPECT_EQ(firmware.Read(1, data), DataResult::Refused);
    EXPECT_EQ(firmware.Read(2, data), DataResult::Taken);
    EXPECT_EQ(data, (Bytes{0xA5, 0x5A}));
    EXPECT_EQ(firmware.Read(2, data), DataResult::Refused) << "read once";

    const Bytes refusedReads[] = {
        {wp::kRead, wp::kProgramData, 17, 0, 0, 0, 0, 0},  // past the end
        {wp::kRead, wp::kProgramData, 3, 0, 0, 1, 0, 0},   // one byte past the chip id
        {wp::kRead, wp::kDriverInfo, 2, 0, 0, 0, 0, 0},    // not chip memory
        {wp::kRead, wp::kProgramData, 2, 0, 0xFF, 0xFF, 0xFF, 0xFF},
    };
    for (const Bytes& packet : refusedReads) {
        Send(firmware, packet);
        EXPECT_EQ(Handshake(firmware), CWriterFirmware::kRefused);
        EXPECT_EQ(firmware.Read(2, data), DataResult::Refused);
    }
}

TEST(WriterFirmware, LoaderAnswersInfoButTakesNoCommands) {
    WriterConfig config;
    config.loader = true;
    config.firmwareVersion = 0x0207;
    CWriterFirmware firmware = Loaded(config);
    Send(firmware, {wp::kInfo, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(firmware.Reply(), (Bytes{wp::kInfo, 0, 0, 0x07, 0x02, 0x07, 0xB0, 0}));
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
    Loaded(config);
    QFile created(tree.Path(QStringLiteral("chip.bin")));
    ASSERT_TRUE(created.open(QIODevice::ReadOnly));
    EXPECT_EQ(created.readAll(), QByteArray(8, '\0'));

    tree.Write(QStringLiteral("chip.bin"), QByteArray("\x01\x02\x03", 3));
    EXPECT_EQ(Loaded(config).Memory(), (Bytes{1, 2, 3, 0, 0, 0, 0, 0})) << "a shorter file is padded blank";

    config.memoryFile = tree.Path(QStringLiteral("no/such/folder/chip.bin")).toStdString();
    CWriterFirmware unwritable(config);
    std::string error;
    EXPECT_FALSE(unwritable.LoadMemory(error));
    EXPECT_FALSE(error.empty());
}

// --- Block checks of the download model ---

struct BlockCase {
    const char* name;
    std::uint8_t subCode;
    Bytes block;
    std::uint8_t answer;  // byte 0 of the transfer result: 0x41 kept, else the writer error code
};

TEST(WriterFirmware, DownloadedBlocksAreKeptOnlyWhenTheirOwnChecksHold) {
    const auto bump = [](std::size_t at) { return [at](Bytes& b) { ++b[at]; }; };
    const std::uint8_t ok = wp::kTransferComplete;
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

        {"user data carries no check", wp::kUserData, wb::Seeded(16, 3), ok},
    };
    for (const BlockCase& row : cases) {
        SCOPED_TRACE(row.name);
        CWriterFirmware firmware = Loaded();
        const Bytes reply = Download(firmware, row.subCode, row.block);
        EXPECT_EQ(reply[0], row.answer);
        EXPECT_EQ(wire_bytes::ReadLE16(&reply[1]), wb::SumOf(row.block, 0, row.block.size()))
            << "the data itself arrived intact";
        const bool kept = row.answer == ok;
        EXPECT_EQ(firmware.Blocks().count(row.subCode), kept ? 1u : 0u);
        if (kept) {
            EXPECT_EQ(firmware.Blocks().at(row.subCode), row.block);
            EXPECT_TRUE(firmware.BadBlocks().empty());
            EXPECT_EQ(Status(firmware)[0], wp::kStatusIdle);
        } else {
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
    config.blocksFolder = tree.Root().toStdString();
    CWriterFirmware firmware = Loaded(config);
    const Bytes image = wb::Seeded(16, 5);
    ASSERT_EQ(Download(firmware, wp::kProgramData, image)[0], wp::kTransferComplete);
    ASSERT_EQ(Download(firmware, wp::kProgramSettings, wb::ProgramSettings())[0], wp::kTransferComplete);
    ASSERT_EQ(Download(firmware, wp::kPinConfig, wb::PinConfig())[0], wp::kTransferComplete);
    const QString blockFile = tree.Path(QStringLiteral("block-20.bin"));
    ASSERT_TRUE(QFile::exists(blockFile));

    Bytes badPins = wb::PinConfig(9);
    ++badPins[272];
    ASSERT_EQ(Download(firmware, wp::kPinConfig, badPins)[0], 0x33);
    EXPECT_EQ(firmware.Blocks().count(wp::kPinConfig), 0u) << "the earlier good block is gone";
    EXPECT_FALSE(QFile::exists(blockFile));
    EXPECT_EQ(Download(firmware, wp::kUserData, Bytes(16, 0))[0], wp::kTransferComplete);
    EXPECT_EQ(Status(firmware)[0], 0x33) << "another good block does not clear it";

    EXPECT_EQ(RunCycle(firmware, kBurn16), 0x33);
    EXPECT_EQ(RunCycle(firmware, kStandalone), 0x33);
    EXPECT_EQ(firmware.Memory(), Bytes(16, 0));
    EXPECT_EQ(FileBytes(tree.Path(QStringLiteral("chip.bin"))), QByteArray(16, '\0'));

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
    const Bytes unsealed = wb::Seeded(10, 1);
    EXPECT_EQ(Download(firmware, wp::kDriverInfo, unsealed, wp::kDirectWrite)[0], wp::kTransferComplete);
    EXPECT_EQ(Download(firmware, wp::kPinConfig, unsealed)[0], wp::kTransferComplete);
    EXPECT_EQ(firmware.Blocks().at(wp::kDriverInfo), unsealed);
    EXPECT_TRUE(firmware.BadBlocks().empty());

    const Bytes image = wb::Seeded(16, 4);
    EXPECT_EQ(Download(firmware, wp::kProgramData, image, wp::kDirectWrite)[0], wp::kTransferComplete);
    EXPECT_EQ(firmware.Memory(), image) << "programs from the data sent with the command";
}

// --- Chip memory and chip id ---

TEST(WriterFirmware, MemoryFileContentIsWhatTheChipHolds) {
    TempTree tree;
    const Bytes content = wb::Seeded(10000, 1);
    WriterConfig config;
    config.memoryFile =
        tree.Write(QStringLiteral("chip.bin"), QByteArray(reinterpret_cast<const char*>(content.data()), 10000))
            .toStdString();
    config.chipId = 0x1234;
    config.chipIdAddress = 2;  // inside the memory, as the driver catalogue places it
    CWriterFirmware firmware = Loaded(config);
    EXPECT_EQ(firmware.Memory(), content) << "no size given: the file's, not cut to the default";

    const auto read = [&](std::uint8_t address, std::uint16_t length) {
        Send(firmware,
             {wp::kRead, wp::kProgramData, std::uint8_t(length), std::uint8_t(length >> 8), address, 0, 0, 0});
        Bytes data;
        EXPECT_EQ(Handshake(firmware), wp::kAccepted);
        EXPECT_EQ(firmware.Read(length, data), DataResult::Taken);
        return data;
    };
    EXPECT_EQ(read(2, 2), (Bytes{0x12, 0x34})) << "the chip-id read";
    EXPECT_EQ(read(0, 300), Bytes(content.begin(), content.begin() + 300)) << "memory reads see the memory";

    config.memorySize = 9999;
    CWriterFirmware tooSmall(config);
    std::string error;
    EXPECT_FALSE(tooSmall.LoadMemory(error)) << "a longer file would be cut on the next burn";
    EXPECT_NE(error.find("chip.bin"), std::string::npos) << error;

    config.memorySize.reset();
    tree.Write(QStringLiteral("chip.bin"), {});
    EXPECT_EQ(Loaded(config).Memory().size(), kDefaultMemorySize) << "an empty file";
}
