// The writer link against real emulator processes through the staged
// libTapwire.so: loading, the id lists, scanning, and every path of the
// command protocol with the emulator's faults.

#include "tests/emulators/writer/writer_blocks.h"
#include "tests/writer/emulator_process.h"
#include "tests/writer/link_fixture.h"
#include "tests/writer/tapwire_spy.h"
#include "writer/writer_protocol.h"

#include <QDir>
#include <QFile>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace wp = writer_protocol;

namespace {

// Byte i is (7i + seed) mod 256; Pattern(100) sums to 11710, or 0x2DBE, the expected sum in the
// bad-sum case.
std::vector<quint8> Pattern(int length, int seed = 1) {
    std::vector<quint8> bytes(std::size_t(length), 0);
    for (int i = 0; i < length; ++i)
        bytes[std::size_t(i)] = quint8(i * 7 + seed);
    return bytes;
}

// Empty when the file cannot be opened, so a missing block file fails the comparison.
QByteArray FileContent(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray AsBytes(const std::vector<quint8>& data) {
    return QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
}

}  // namespace

// --- Init and the id lists ---

TEST(WriterLinkInit, MissingLibraryShowsErr26) {
    // A tree with no Tapwire library in its program folder.
    TempTree tree;
    RecordingSink sink;
    AppState state;
    state.folders = tree.TreeFolders();
    CWriterLink link(state, sink);
    EXPECT_FALSE(link.Init());
    EXPECT_EQ(sink.Texts(), std::vector<QString>{QStringLiteral("S_Err26")});
    EXPECT_EQ(sink.Messages()[0].captionKey, kErrorCaption);
}

TEST(WriterLinkInit, EachMissingExportShowsErr12WithItsName) {
    // A library that lacks QV_GetUSBAck and QV_GetOpenDevicePath.
    TempTree tree;
    // Init reports each of the two missing exports in a message of its own, S_Err12 with the name,
    // in the order asserted below.
    QFile::copy(QStringLiteral(PARTIAL_TAPWIRE_DIR "/libTapwire.so"), tree.Path(QStringLiteral("bin/libTapwire.so")));
    RecordingSink sink;
    AppState state;
    state.folders = tree.TreeFolders();
    CWriterLink link(state, sink);
    EXPECT_FALSE(link.Init());
    ASSERT_EQ(sink.Messages().size(), 2u);
    EXPECT_EQ(sink.Messages()[0].text, QStringLiteral("S_Err12"));
    EXPECT_EQ(sink.Messages()[0].args, platform::TextArgs{QStringLiteral("QV_GetUSBAck")});
    EXPECT_EQ(sink.Messages()[1].args, platform::TextArgs{QStringLiteral("QV_GetOpenDevicePath")});
    // After a failed Init a scan finds nothing.
    EXPECT_FALSE(link.Scan());
}

class WriterLinkTest : public LinkFixture {};

TEST_F(WriterLinkTest, StagedLibraryLoadsWithoutMessages) {
    EXPECT_TRUE(m_sink.Messages().empty());
    // The shipped lists hold three entries; with nothing open the family is -1.
    EXPECT_EQ(m_link->DeviceIdList().size(), 3u);
    EXPECT_FALSE(m_link->IsOpen());
    EXPECT_EQ(m_link->GetFamily(), -1);
}

struct IdListCase {
    const char* name;
    const char* settings;
    std::vector<DeviceIdEntry> entries;
    std::vector<QString> sectionsComplainedAbout;  // one "S_Err32" each
};

// Family 0 marks TA_ID entries and family 1 marks SX_ID entries; adapters are listed first
// whatever the section order.
TEST_F(WriterLinkTest, ReadIdListCases) {
    // Keys are read from 0 upward until one is missing or empty, so keys 0 and 2 yield only 0.
    // -5D41 keeps its low 16 bits, 0x10000 - 0x5D41 = 0xA2BF. An out-of-range value clamps to the
    // largest or smallest long, whose low bits are FFFF and 0000. A line that does not parse is
    // skipped with one S_Err32 for its section, and reading goes on.
    const IdListCase cases[] = {
        {"no sections", "[Language]\nv=En\n", {}, {}},
        {"a gap ends the section", "[TA_ID]\n0=5D50\n2=5D51\n", {{0, 0x5D50, {}}}, {}},
        {"bad line skipped, next read",
         "[TA_ID]\n0=zz, Bad\n1=5D50, Adapter\n",
         {{0, 0x5D50, QStringLiteral("Adapter")}},
         {QStringLiteral("TA_ID")}},
        {"blanks, 0x and a name with blanks",
         "[SX_ID]\n0=  0x5D43 ,   Writer DL   \n",
         {{1, 0x5D43, QStringLiteral("Writer DL")}},
         {}},
        {"empty value ends the section", "[SX_ID]\n0=\n1=5D43\n", {}, {}},
        {"adapters before writers, low 16 bits",
         "[SX_ID]\n0=15D41\n[TA_ID]\n0=5D50,A\n",
         {{0, 0x5D50, QStringLiteral("A")}, {1, 0x5D41, {}}},
         {}},
        // The product id is the low 16 bits of what the C library's base-16 long reader gives.
        {"plus sign", "[TA_ID]\n0=+5D41, Plus\n", {{0, 0x5D41, QStringLiteral("Plus")}}, {}},
        {"minus sign: the negative number's low bits", "[TA_ID]\n0=-5D41\n", {{0, 0xA2BF, {}}}, {}},
        {"0x alone reads as 0", "[TA_ID]\n0=0x, Zero\n", {{0, 0x0000, QStringLiteral("Zero")}}, {}},
        {"overflow stops at the largest long", "[TA_ID]\n0=1FFFF5D41\n", {{0, 0xFFFF, {}}}, {}},
        {"underflow stops at the smallest long", "[TA_ID]\n0=-1FFFF5D41\n", {{0, 0x0000, {}}}, {}},
        {"blank between sign and digits", "[TA_ID]\n0=- 5D41\n1=5D50\n", {{0, 0x5D50, {}}}, {QStringLiteral("TA_ID")}},
    };
    for (const IdListCase& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row starts with no messages, so only its own complaints are counted.
        m_sink.Clear();
        UseSettings(row.settings);
        const auto& list = m_link->DeviceIdList();
        ASSERT_EQ(list.size(), row.entries.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].family, row.entries[i].family);
            EXPECT_EQ(list[i].productId, row.entries[i].productId);
            EXPECT_EQ(list[i].name, row.entries[i].name);
        }
        ASSERT_EQ(m_sink.Messages().size(), row.sectionsComplainedAbout.size());
        for (std::size_t i = 0; i < row.sectionsComplainedAbout.size(); ++i) {
            EXPECT_EQ(m_sink.Messages()[i].text, QStringLiteral("S_Err32"));
            EXPECT_EQ(m_sink.Messages()[i].args, platform::TextArgs{row.sectionsComplainedAbout[i]});
        }
    }
}

// --- Scan ---

TEST_F(WriterLinkTest, ScanFollowsPlugAndUnplug) {
    EXPECT_FALSE(m_link->Scan());
    EmulatorProcess writer({"--pid", "5D43"});
    // An empty path means the emulator did not come up.
    ASSERT_FALSE(writer.SocketPath().isEmpty());
    ASSERT_TRUE(m_link->Scan());
    EXPECT_TRUE(m_link->IsOpen());
    EXPECT_TRUE(m_link->IsWriter());
    EXPECT_TRUE(m_link->IsDownloadModel());
    EXPECT_FALSE(m_link->IsDirectModel());
    EXPECT_EQ(m_link->GetFamily(), 1);
    EXPECT_EQ(m_link->GetDeviceName(), QStringLiteral("Paramora Writer DL"));
    // The device path is the socket the emulator printed.
    EXPECT_EQ(m_link->GetDevicePath(), writer.SocketPath());
    EXPECT_TRUE(m_link->Scan()) << "a writer that stays plugged in is opened again";

    writer.Stop();
    // Once the emulator has exited, the scan closes the link and clears the family and the name.
    EXPECT_FALSE(m_link->Scan());
    EXPECT_FALSE(m_link->IsOpen());
    EXPECT_EQ(m_link->GetFamily(), -1);
    EXPECT_TRUE(m_link->GetDeviceName().isEmpty());
}

TEST_F(WriterLinkTest, EmptyListNeverFindsAnything) {
    // A settings file with neither id section.
    UseSettings("[Language]\nv=En\n");
    EmulatorProcess writer;
    EXPECT_FALSE(m_link->Scan());
}

TEST_F(WriterLinkTest, AdapterEntryWinsOverTheSameIdAsWriter) {
    // The same product id 5D43 appears in both lists and opens as family 0 with the adapter's
    // name.
    UseSettings("[TA_ID]\n0=5D43, As adapter\n[SX_ID]\n0=5D43, As writer\n");
    EmulatorProcess writer({"--pid", "5D43"});
    ASSERT_TRUE(m_link->Scan());
    EXPECT_EQ(m_link->GetFamily(), 0);
    EXPECT_EQ(m_link->GetDeviceName(), QStringLiteral("As adapter"));
}

// --- Threads ---

namespace {

// A transport for the race between a scan (the monitor's) and a Close (the
// UI thread's): the second open call holds until the Close on the other
// thread has either closed a handle or stopped, blocked, at the link's lock.
namespace race {

// Two fake handles; their addresses show which open a close received.
int g_devices[2];
std::atomic<int> g_opens = 0;
std::mutex g_mutex;
std::condition_variable g_scanning;
bool g_scanInProgress = false;
std::atomic<long> g_closerThread = 0;
std::vector<void*> g_closed;  // under g_mutex
std::atomic<int> g_closeCount = 0;

// The thread sleeps in the kernel: for a thread that does nothing else, it waits for a lock.
bool Blocked(long thread) {
    // The kernel's per-thread stat line: the state letter follows the ') ' that ends the command
    // name, and rfind copes with a ')' inside the name. S is sleeping and D is uninterruptible
    // sleep.
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && (line[end + 2] == 'S' || line[end + 2] == 'D');
}

void* OpenDevice(int, int) {
    // The first open, from the test's first scan, returns the first handle at once; later opens
    // take the race path.
    if (++g_opens == 1)
        return &g_devices[0];
    {
        std::lock_guard lock(g_mutex);
        // Announced under the mutex, so the closer thread, which waits on g_scanning, starts its
        // Close only once this open is under way.
        g_scanInProgress = true;
    }
    g_scanning.notify_all();
    // Holds the open until either a close has already happened or the closer thread is asleep,
    // which here means blocked at the link's lock.
    for (;;) {
        if (g_closeCount > 0)
            break;
        // closer stays 0 until the closer thread has stored its id.
        if (const long closer = g_closerThread; closer != 0 && Blocked(closer))
            break;
        std::this_thread::yield();
    }
    return &g_devices[1];
}

void CloseDevice(void* device) {
    std::lock_guard lock(g_mutex);
    // Recorded in call order for the test's assertion.
    g_closed.push_back(device);
    ++g_closeCount;
}

const char* DevicePath() { return "race"; }

// Clears the globals so that the test starts again from the first open.
void Reset() {
    g_opens = 0;
    g_scanInProgress = false;
    g_closerThread = 0;
    g_closed.clear();
    g_closeCount = 0;
}

}  // namespace race

}  // namespace

TEST_F(WriterLinkTest, CloseWaitsForARunningScan) {
    race::Reset();
    // Only the open, close and path calls are provided.
    TapwireCalls calls;
    calls.OpenDeviceI = race::OpenDevice;
    calls.CloseDevice = race::CloseDevice;
    calls.GetOpenDevicePath = race::DevicePath;
    m_link->UseCalls(calls);
    // Opens the first handle without entering the race.
    ASSERT_TRUE(m_link->Scan());

    std::thread closer([this] {
        {
            std::unique_lock lock(race::g_mutex);
            race::g_scanning.wait(lock, [] { return race::g_scanInProgress; });
        }
        // The kernel thread id, the number /proc/self/task lists, which std::thread::id does not
        // give.
        race::g_closerThread = ::syscall(SYS_gettid);
        m_link->Close();
    });
    // This scan enters the held open on the test thread while the closer thread calls Close.
    EXPECT_TRUE(m_link->Scan());
    closer.join();
    // The scan released the handle it replaced, the Close the one the scan left.
    EXPECT_EQ(race::g_closed, (std::vector<void*>{&race::g_devices[0], &race::g_devices[1]}));
    EXPECT_FALSE(m_link->IsOpen());
}

// --- Block transfers ---

TEST_F(WriterLinkTest, WriteBlockSendsSixtyFourBytePieces) {
    // Passed to the emulator, which stores each downloaded block there as block-<sub-code>.bin.
    const QString blocks = m_tree.Path(QStringLiteral("blocks"));
    EmulatorProcess writer({"--blocks", blocks});
    ASSERT_TRUE(m_link->Scan());
    m_link->UseCalls(SpiedTapwireCalls());
    // Data lengths with their expected piece sizes: 130 bytes go as 64, 64 and 2.
    const std::pair<int, std::vector<int>> cases[] = {{0, {}}, {64, {64}}, {130, {64, 64, 2}}};
    for (const auto& [length, pieces] : cases) {
        SCOPED_TRACE(length);
        SpiedCalls().clear();
        const std::vector<quint8> data = Pattern(length);
        ASSERT_TRUE(m_link->WriteBlock(wp::kDownloadWrite, wp::kProgramData, data.data(), quint16(length), 0))
            << m_link->GetLastErrorText().toStdString();
        EXPECT_EQ(WrittenPieces(), pieces);
        // The first call is the block command: 03 60, then the length low byte first, then four
        // zero address bytes; for 130 bytes that is 03 60 82 00 00 00 00 00.
        EXPECT_EQ(SpiedCalls().front().bytes,
                  QByteArray::fromHex("0360") + char(length & 0xFF) + char(length >> 8) + QByteArray(4, '\0'));
        EXPECT_EQ(FileContent(blocks + QStringLiteral("/block-60.bin")), AsBytes(data));
    }
}

TEST_F(WriterLinkTest, ReadBlockReadsInOnePiece) {
    // The chip memory file holds Pattern(300, 5), and the emulator answers reads from it.
    const QString memory = m_tree.Write(QStringLiteral("chip.bin"), AsBytes(Pattern(300, 5)));
    EmulatorProcess writer({"--memory", memory, "--size", "300"});
    ASSERT_TRUE(m_link->Scan());
    m_link->UseCalls(SpiedTapwireCalls());
    SpiedCalls().clear();
    std::vector<quint8> buffer(200);
    ASSERT_TRUE(m_link->ReadBlock(100, 200, buffer.data(), wp::kProgramData));
    EXPECT_EQ(AsBytes(buffer), AsBytes(Pattern(300, 5)).mid(100, 200));
    // All 200 bytes come back in a single read call.
    EXPECT_EQ(std::count_if(SpiedCalls().begin(), SpiedCalls().end(), [](const SpiedCall& c) { return c.kind == 'R'; }),
              1);
}

struct FaultCase {
    const char* name;
    QStringList emulatorArgs;
    const char* expectedKey;
    const char* detail;  // what follows the key's text
};

// Each failure of the protocol with the key its text comes from, followed by
// the command and the answer that made it fail.
TEST_F(WriterLinkTest, ProtocolFailuresLeaveTheirText) {
    // --size 16 makes the chip smaller than the 100 bytes sent, so the handshake answer is 4E;
    // bad-sum makes the emulator return one more than 2DBE, the sum of Pattern(100); the adapter
    // id 5D50 is refused before any packet goes out.
    const FaultCase cases[] = {
        {"polls never answered", {"--fault", "echo-polls"}, "S_Err29", " (command 03 60, poll 01, received 01)"},
        {"transfer sum off by one",
         {"--fault", "bad-sum"},
         "S_Err30",
         " (command 03 60, poll 02, expected sum 2DBE, received 2DBF)"},
        {"handshake refused (more than the chip holds)",
         {"--size", "16"},
         "S_Err31",
         " (command 03 60, poll 01, received 4E)"},
        {"not a writer: refused before any traffic", {"--pid", "5D50"}, "S_Err33", ""},
        {"loader takes no block commands", {"--loader"}, "S_Err31", " (command 03 60, poll 01, received 4E)"},
    };
    const std::vector<quint8> data = Pattern(100);
    for (const FaultCase& row : cases) {
        SCOPED_TRACE(row.name);
        EmulatorProcess writer(row.emulatorArgs);
        ASSERT_TRUE(m_link->Scan());
        EXPECT_FALSE(m_link->WriteBlock(wp::kDownloadWrite, wp::kProgramData, data.data(), 100, 0));
        EXPECT_EQ(m_link->GetLastErrorText(), Text(row.expectedKey) + QString::fromLatin1(row.detail));
        EXPECT_TRUE(m_link->IsOpen()) << "a failure leaves the device open";
        writer.Stop();
        // With the emulator gone, this scan closes the link before the next row.
        m_link->Scan();
    }
}

struct LostCallCase {
    const char* name;
    QStringList emulatorArgs;
    std::function<bool(CWriterLink&)> operation;
    char failingKind;  // the Tapwire call that fails ('C', 'A', 'W', 'R'), 0 for none
    int failingCall;   // the how-many-th of its kind
    const char* expectedKey;
    const char* detail;
};

// A failed exchange names the packet that started it, how far it got and what
// came back, whichever step it fails at.
TEST_F(WriterLinkTest, ExchangeFailuresNameTheCommandAndTheAnswer) {
    // Static so that the capture-free lambdas below can use it.
    static const std::vector<quint8> block = Pattern(130);
    const auto write = [](CWriterLink& link) {
        return link.WriteBlock(wp::kDownloadWrite, wp::kUserData, block.data(), 130, 0);
    };
    const auto read = [](CWriterLink& link) {
        quint8 buffer[16];
        return link.ReadBlock(0, 16, buffer, wp::kProgramData);
    };
    const auto status = [](CWriterLink& link) {
        quint16 word = 0;
        quint32 progress = 0;
        return link.GetStatus(word, progress);
    };
    const auto version = [](CWriterLink& link) {
        quint16 word = 0;
        return link.GetFirmwareVersion(word);
    };
    // The command bytes 03 06 are the download write with the user-data sub-code. Polls also go
    // out through the command call, so the second 'C' is the handshake poll, and the second 'W' is
    // the piece that starts at byte 64.
    const LostCallCase cases[] = {
        {"block command not sent", {}, write, 'C', 1, "S_Err28", " (command 03 06)"},
        {"handshake poll not sent", {}, write, 'C', 2, "S_Err28", " (command 03 06, poll 01)"},
        {"handshake reply lost", {}, write, 'A', 1, "S_Err28", " (command 03 06, poll 01, received nothing)"},
        {"second data piece lost", {}, write, 'W', 2, "S_Err28", " (command 03 06, data from byte 64)"},
        {"transfer result lost", {}, write, 'A', 2, "S_Err28", " (command 03 06, poll 02, received nothing)"},
        {"block read lost", {}, read, 'R', 1, "S_Err28", " (command 02 60, data from byte 0, received nothing)"},
        {"status reply lost", {}, status, 'A', 1, "S_Err28", " (command 00 03, received nothing)"},
        {"status lost during a burn names the status exchange",
         {},
         [](CWriterLink& link) { return link.BurnDownloaded(8); },
         'A',
         2,
         "S_Err28",
         " (command 00 03, received nothing)"},
        {"info packet not sent", {}, version, 'C', 1, "S_Err28", " (command 31 00)"},
        {"standalone start refused by the direct model",
         {"--pid", "5D41"},
         [](CWriterLink& link) { return link.StartStandalone(); },
         0,
         0,
         "S_Err31",
         " (command 0E 00, poll 01, received 4E)"},
    };
    // Spied once for all rows; each row's scan opens a new emulator through it.
    m_link->UseCalls(SpiedTapwireCalls());
    for (const LostCallCase& row : cases) {
        SCOPED_TRACE(row.name);
        EmulatorProcess writer(row.emulatorArgs);
        ASSERT_TRUE(m_link->Scan());
        // Armed after the scan, so the scan's own calls are not counted.
        FailSpiedCall(row.failingKind, row.failingCall);
        EXPECT_FALSE(row.operation(*m_link));
        // Disarmed at once, so the stop and the next row's scan run unhindered.
        FailSpiedCall(0, 0);
        EXPECT_EQ(m_link->GetLastErrorText(), Text(row.expectedKey) + QString::fromLatin1(row.detail));
        writer.Stop();
        m_link->Scan();
    }
}

TEST_F(WriterLinkTest, NoDeviceGivesErr27ForEveryOperation) {
    quint8 buffer[8] = {};
    quint16 word = 0;
    quint32 progress = 0;
    const std::pair<const char*, std::function<bool()>> operations[] = {
        {"WriteBlock", [&] { return m_link->WriteBlock(wp::kDownloadWrite, wp::kUserData, buffer, 8, 0); }},
        {"ReadBlock", [&] { return m_link->ReadBlock(0, 8, buffer, wp::kProgramData); }},
        {"BurnDownloaded", [&] { return m_link->BurnDownloaded(8); }},
        {"GetStatus", [&] { return m_link->GetStatus(word, progress); }},
        {"StartStandalone", [&] { return m_link->StartStandalone(); }},
        {"ReadChipId", [&] { return m_link->ReadChipId(0, word); }},
        {"DownloadProgramData", [&] { return m_link->DownloadProgramData(buffer, 8); }},
    };
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name);
        // A different key is set first, so each operation shows that it replaced the text with
        // S_Err27.
        m_link->SetLastErrorKey(QStringLiteral("S_Err37"));
        EXPECT_FALSE(operation());
        EXPECT_EQ(m_link->GetLastErrorText(), Text("S_Err27"));
    }
    // The info queries say nothing at all without a device.
    m_link->SetLastErrorKey(QStringLiteral("S_Err37"));
    EXPECT_FALSE(m_link->GetFirmwareVersion(word));
    EXPECT_FALSE(m_link->IdentityMismatch());
    EXPECT_EQ(m_link->GetLastErrorText(), Text("S_Err37"));
}

TEST_F(WriterLinkTest, WriterPulledOutMidTransferGivesErr28) {
    // The emulator exits partway through the transfer; the write fails at the piece starting at
    // byte 0.
    EmulatorProcess writer({"--fault", "exit-mid-transfer"});
    ASSERT_TRUE(m_link->Scan());
    const std::vector<quint8> data = Pattern(130);
    EXPECT_FALSE(m_link->WriteBlock(wp::kDownloadWrite, wp::kProgramData, data.data(), 130, 0));
    EXPECT_EQ(m_link->GetLastErrorText(), Text("S_Err28") + QStringLiteral(" (command 03 60, data from byte 0)"));
    // 3 is the exit code the emulator gives for this fault.
    EXPECT_EQ(writer.WaitForExit(), 3);
    // Every further exchange fails the same way, and the next scan finds nothing.
    quint8 buffer[2];
    EXPECT_FALSE(m_link->ReadChip(buffer, 2));
    // With the device gone, the read fails at its command packet, so the detail names only 02 60.
    EXPECT_EQ(m_link->GetLastErrorText(), Text("S_Err28") + QStringLiteral(" (command 02 60)"));
    EXPECT_FALSE(m_link->Scan());
}

// --- Burn, status, standalone ---

struct BurnCase {
    const char* name;
    QStringList emulatorArgs;
    bool succeeds;
    // Null when the burn must leave the last error text alone.
    QString (*expectedText)(const CLanguageTable&);
};

TEST_F(WriterLinkTest, BurnEndsWithTheWritersCode) {
    // busy=N gives N busy answers before idle: busy=19 succeeds on the twentieth answer and
    // busy=20 fails with the FF text. Code 0x2A has a text of its own, while 0x36 falls back to
    // S_GET_WRITER_ERROR with the code.
    const BurnCase cases[] = {
        {"idle after busy", {"--fault", "busy=3"}, true, nullptr},
        {"idle on the twentieth answer", {"--fault", "busy=19"}, true, nullptr},
        {"still busy after twenty answers",
         {"--fault", "busy=20"},
         false,
         [](const CLanguageTable& l) { return l.Lookup(QStringLiteral("S_SP_WRITER_ERROR_FF")); }},
        {"error with a text of its own",
         {"--fault", "burn-error=2A"},
         false,
         [](const CLanguageTable& l) { return l.Lookup(QStringLiteral("S_SP_WRITER_ERROR_2A")); }},
        {"error without a text",
         {"--fault", "burn-error=36"},
         false,
         [](const CLanguageTable& l) { return l.Format(QStringLiteral("S_GET_WRITER_ERROR"), {0x36}); }},
    };
    const std::vector<quint8> image = Pattern(100);
    for (const BurnCase& row : cases) {
        SCOPED_TRACE(row.name);
        EmulatorProcess writer(row.emulatorArgs);
        ASSERT_TRUE(m_link->Scan());
        // The image is downloaded before ProgramChip is called on this model.
        ASSERT_TRUE(m_link->DownloadProgramData(image.data(), 100));
        // A known text is set first, so a successful burn is seen to leave it untouched.
        m_link->SetLastErrorKey(QStringLiteral("S_Err37"));
        EXPECT_EQ(m_link->ProgramChip(image.data(), 100), row.succeeds);
        if (row.expectedText)
            EXPECT_EQ(m_link->GetLastErrorText(), row.expectedText(m_state.language));
        else
            EXPECT_EQ(m_link->GetLastErrorText(), Text("S_Err37"));
        writer.Stop();
        m_link->Scan();
    }
    // A looked-up key gives a text other than itself only when the staged texts are loaded, and
    // the comparisons above depend on that.
    EXPECT_NE(Text("S_SP_WRITER_ERROR_2A"), QStringLiteral("S_SP_WRITER_ERROR_2A")) << "the staged texts are in use";
}

TEST_F(WriterLinkTest, StandaloneCycleReportsItsSteps) {
    EmulatorProcess writer({"--fault", "busy=1"});
    ASSERT_TRUE(m_link->Scan());
    const std::vector<quint8> image = Pattern(40);
    ASSERT_TRUE(m_link->DownloadProgramData(image.data(), 40));
    ASSERT_TRUE(m_link->StartStandalone());
    std::vector<std::pair<int, int>> steps;  // status code, command id
    quint16 word = 0;
    quint32 progress = 0;
    do {
        ASSERT_TRUE(m_link->GetStatus(word, progress));
        // Low byte: the status code; high byte: the command the writer is at, 14 when standalone
        // mode starts.
        steps.emplace_back(word & 0xFF, word >> 8);
    } while ((word & 0xFF) == wp::kStatusBusy && steps.size() < 10);
    // Busy through commands 14, 20, 22 and 23, then idle with command id 20.
    const std::vector<std::pair<int, int>> expected{{0xFF, 14}, {0xFF, 20}, {0xFF, 22}, {0xFF, 23}, {0x00, 20}};
    EXPECT_EQ(steps, expected);
    // Progress counts bytes: all 40 of the image.
    EXPECT_EQ(progress, 40u);
    std::vector<quint8> chip(40);
    // Reading the chip back shows that the standalone cycle wrote the downloaded image.
    ASSERT_TRUE(m_link->ReadChip(chip.data(), 40));
    EXPECT_EQ(chip, image);
}

TEST_F(WriterLinkTest, InfoExchangeGivesVersionAndIdentity) {
    {
        EmulatorProcess writer({"--fw", "0123"});
        ASSERT_TRUE(m_link->Scan());
        quint16 version = 0;
        // No version is known until one has been asked for.
        EXPECT_EQ(m_link->LastFirmwareVersion(), std::nullopt);
        ASSERT_TRUE(m_link->GetFirmwareVersion(version));
        EXPECT_EQ(version, 0x0123);
        EXPECT_FALSE(m_link->IdentityMismatch());
        // Remembered for the window while the same writer stays open.
        ASSERT_TRUE(m_link->Scan());
        // A rescan of the same open writer keeps the version; Close forgets it.
        EXPECT_EQ(m_link->LastFirmwareVersion(), 0x0123);
        m_link->Close();
        EXPECT_EQ(m_link->LastFirmwareVersion(), std::nullopt);
    }
    // Closes the link now that the emulator of the block above has gone.
    m_link->Scan();
    EmulatorProcess loader({"--loader"});
    ASSERT_TRUE(m_link->Scan());
    // The loader mode reports a mismatch.
    EXPECT_TRUE(m_link->IdentityMismatch());
}

// --- Chip id ---

TEST_F(WriterLinkTest, ChipIdIsReadBigEndian) {
    // The emulator holds id 0x1234 at address 0x3F0 on a 64-byte chip.
    EmulatorProcess writer({"--chip-id", "1234", "--chip-id-addr", "3F0", "--size", "64"});
    ASSERT_TRUE(m_link->Scan());
    quint16 id = 0;
    ASSERT_TRUE(m_link->ReadChipId(0x3F0, id));
    // Read high byte first; the swapped value 0x3412 fails the verify below.
    EXPECT_EQ(id, 0x1234);
    EXPECT_TRUE(m_link->VerifyChipId(0x3F0, 0x1234));
    m_link->SetLastErrorKey(QStringLiteral("S_Err37"));
    EXPECT_FALSE(m_link->VerifyChipId(0x3F0, 0x3412));
    EXPECT_EQ(m_link->GetLastErrorText(), Text("S_Err37")) << "a mismatch is the caller's to report";
    EXPECT_FALSE(m_link->VerifyChipId(0x2000, 0x1234)) << "nothing answers there";
    // 0x2000 lies past the 64-byte chip, so the read's handshake is refused with 4E.
    EXPECT_EQ(m_link->GetLastErrorText(), Text("S_Err31") + QStringLiteral(" (command 02 60, poll 01, received 4E)"));
}

// --- Routing by model ---

TEST_F(WriterLinkTest, DirectModelProgramsFromTheImageAndTakesNoDownloads) {
    const QString blocks = m_tree.Path(QStringLiteral("blocks"));
    // 5D41 is the direct model, which programs from the image the link sends.
    EmulatorProcess writer({"--pid", "5D41", "--blocks", blocks});
    ASSERT_TRUE(m_link->Scan());
    ASSERT_TRUE(m_link->IsDirectModel());
    m_link->UseCalls(SpiedTapwireCalls());
    const std::vector<quint8> image = Pattern(100);

    SpiedCalls().clear();
    m_link->SetLastErrorKey(QStringLiteral("S_Err37"));
    // The settings and user-data downloads fail without setting a text; the program-data download
    // fails with S_Err50.
    EXPECT_FALSE(m_link->DownloadProgramSettings(image.data(), 6));
    EXPECT_FALSE(m_link->DownloadUserData(image.data(), 16));
    EXPECT_EQ(m_link->GetLastErrorText(), Text("S_Err37"));
    EXPECT_FALSE(m_link->DownloadProgramData(image.data(), 100));
    EXPECT_EQ(m_link->GetLastErrorText(), Text("S_Err50"));
    EXPECT_TRUE(SpiedCalls().empty()) << "refused without traffic";

    ASSERT_TRUE(m_link->DownloadDriverInfo(image.data(), 10));
    // Driver info still goes out, as 01 50, and the emulator stores it as block-50.bin.
    EXPECT_EQ(SpiedCalls().front().bytes.left(2), QByteArray::fromHex("0150"));
    EXPECT_EQ(FileContent(blocks + QStringLiteral("/block-50.bin")), AsBytes(image).left(10));

    SpiedCalls().clear();
    ASSERT_TRUE(m_link->ProgramChip(image.data(), 100));
    // 01 60 with length 0x64 = 100 and a zero address, followed by the image in pieces of 64 and
    // 36.
    EXPECT_EQ(SpiedCalls().front().bytes, QByteArray::fromHex("0160640000000000"));
    EXPECT_EQ(WrittenPieces(), (std::vector<int>{64, 36}));
    std::vector<quint8> chip(100);
    ASSERT_TRUE(m_link->ReadChip(chip.data(), 100));
    EXPECT_EQ(chip, image);
}

TEST_F(WriterLinkTest, DownloadModelBurnsWhatWasDownloaded) {
    const QString blocks = m_tree.Path(QStringLiteral("blocks"));
    EmulatorProcess writer({"--blocks", blocks});
    ASSERT_TRUE(m_link->Scan());
    m_link->UseCalls(SpiedTapwireCalls());
    const std::vector<quint8> image = Pattern(100);
    // The writer keeps a driver block only when its own sums hold.
    const struct {
        // The download to call, the block handed to it, and the hex of its command's first two
        // bytes.
        bool (CWriterLink::*operation)(const quint8*, quint16);
        std::vector<quint8> block;
        const char* packetStart;
    } downloads[] = {
        {&CWriterLink::DownloadDriverInfo, writer_blocks::DriverInfo(12), "0350"},
        {&CWriterLink::DownloadPinConfig, writer_blocks::PinConfig(9), "0320"},
        {&CWriterLink::DownloadDriverHeader, writer_blocks::DriverHeader(9), "0308"},
        {&CWriterLink::DownloadProgramData, image, "0360"},
        {&CWriterLink::DownloadProgramSettings, writer_blocks::ProgramSettings(), "0305"},
        {&CWriterLink::DownloadUserData, writer_blocks::UserData({{8, 2, 16, 0x1234}}), "0306"},
    };
    for (const auto& download : downloads) {
        SCOPED_TRACE(download.packetStart);
        SpiedCalls().clear();
        ASSERT_TRUE((m_link.get()->*download.operation)(download.block.data(), quint16(download.block.size())));
        EXPECT_EQ(SpiedCalls().front().bytes.left(2), QByteArray::fromHex(download.packetStart));
        // packetStart + 2 skips the command byte's hex, which leaves the sub-code that names the
        // block file, such as 50 for 0350.
        EXPECT_EQ(FileContent(blocks + QStringLiteral("/block-") + QString::fromLatin1(download.packetStart + 2) +
                              QStringLiteral(".bin")),
                  AsBytes(download.block));
    }

    SpiedCalls().clear();
    ASSERT_TRUE(m_link->ProgramChip(image.data(), 100));
    EXPECT_EQ(SpiedCalls().front().bytes, QByteArray::fromHex("0160640000000000")) << "the burn packet";
    EXPECT_TRUE(WrittenPieces().empty()) << "the image went with the download";
    std::vector<quint8> chip(100);
    ASSERT_TRUE(m_link->ReadChip(chip.data(), 100));
    EXPECT_EQ(chip, image);
}

TEST_F(WriterLinkTest, ProgrammedChipStaysProgrammedAcrossRuns) {
    // The emulator keeps the chip memory in this file, so a later emulator started on the same
    // file sees what was burned.
    const QString memory = m_tree.Path(QStringLiteral("chip.bin"));
    const std::vector<quint8> image = Pattern(50);
    {
        EmulatorProcess writer({"--memory", memory, "--size", "64"});
        ASSERT_TRUE(m_link->Scan());
        // Filled with 0xAA so that zeros can only come from the chip.
        std::vector<quint8> blank(64, 0xAA);
        ASSERT_TRUE(m_link->ReadChip(blank.data(), 64));
        EXPECT_EQ(blank, std::vector<quint8>(64, 0)) << "a new chip is blank";
        ASSERT_TRUE(m_link->DownloadProgramData(image.data(), 50));
        ASSERT_TRUE(m_link->ProgramChip(image.data(), 50));
    }
    // Closes the link after the first emulator has exited.
    m_link->Scan();
    EmulatorProcess writer({"--memory", memory, "--size", "64"});
    ASSERT_TRUE(m_link->Scan());
    std::vector<quint8> chip(50);
    ASSERT_TRUE(m_link->ReadChip(chip.data(), 50));
    EXPECT_EQ(chip, image);
}

TEST_F(WriterLinkTest, StandaloneCyclesLeaveOneChipFileEach) {
    const QString chips = m_tree.Path(QStringLiteral("chips"));  // the emulator makes it
    EmulatorProcess writer({"--chips", chips, "--size", "16"});
    ASSERT_TRUE(m_link->Scan());
    const std::vector<quint8> image = Pattern(16);
    const std::vector<quint8> settings = writer_blocks::ProgramSettings(0x1E);  // with user data
    const std::vector<quint8> userData = writer_blocks::UserData({{8, 2, 8, 0x41}});
    ASSERT_TRUE(m_link->DownloadProgramData(image.data(), 16));
    ASSERT_TRUE(m_link->DownloadProgramSettings(settings.data(), quint16(settings.size())));
    ASSERT_TRUE(m_link->DownloadUserData(userData.data(), quint16(userData.size())));
    // Each cycle writes one chip file, and byte 2 differs: 0x41 on the first cycle and 0x42 on the
    // second.
    for (const quint8 value : {0x41, 0x42}) {
        ASSERT_TRUE(m_link->StartStandalone());
        quint16 status = wp::kStatusBusy;
        quint32 progress = 0;
        // Up to twenty status reads, until the writer leaves busy.
        for (int round = 0; round < 20 && (status & 0xFF) == wp::kStatusBusy; ++round)
            ASSERT_TRUE(m_link->GetStatus(status, progress));
        ASSERT_EQ(status & 0xFF, wp::kStatusIdle);
        std::vector<quint8> expected = image;
        expected[2] = value;
        // value - 0x40 numbers the files, padded to four digits: chip-0001.bin, then
        // chip-0002.bin.
        EXPECT_EQ(FileContent(chips + QStringLiteral("/chip-%1.bin").arg(value - 0x40, 4, 10, QChar(u'0'))),
                  AsBytes(expected));
    }
}

// --- Error texts ---

TEST_F(WriterLinkTest, DescribeWriterErrorPicksTheKey) {
    // Codes with an entry of their own map to S_SP_WRITER_ERROR_<code>; the rest, shown with an
    // empty key here, format S_GET_WRITER_ERROR with the code.
    const std::pair<quint8, QString> cases[] = {
        {0x20, QStringLiteral("S_SP_WRITER_ERROR_20")},
        {0x2F, QStringLiteral("S_SP_WRITER_ERROR_2F")},
        {0x3C, QStringLiteral("S_SP_WRITER_ERROR_3C")},
        {0x54, QStringLiteral("S_SP_WRITER_ERROR_54")},
        {0x82, QStringLiteral("S_SP_WRITER_ERROR_82")},
        {0xFD, QStringLiteral("S_SP_WRITER_ERROR_FD")},
        {0x30, {}},
        {0x36, {}},
        {0x3A, {}},
        {0x52, {}},
        {0x83, {}},
        {0xFC, {}},
        {0x01, {}},
    };
    for (const auto& [code, key] : cases) {
        SCOPED_TRACE(code);
        const QString expected = key.isEmpty() ? m_state.language.Format(QStringLiteral("S_GET_WRITER_ERROR"), {code})
                                               : m_state.language.Lookup(key);
        EXPECT_EQ(m_link->DescribeWriterError(code), expected);
        // Each expected text differs from its key, so real texts are compared.
        EXPECT_NE(expected, key);
    }
}
