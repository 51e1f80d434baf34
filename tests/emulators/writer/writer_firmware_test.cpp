// The emulator's firmware model on its own: its command line, and what it
// does with traffic a correct host never sends.

#include "emulators/writer/writer_firmware.h"
#include "emulators/writer/writer_options.h"
#include "tests/support/temp_tree.h"
#include "writer/writer_protocol.h"

#include <QFile>

#include <gtest/gtest.h>

namespace wp = writer_protocol;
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
    EXPECT_EQ(config->memorySize, 300u);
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
