// libTapwire.so from the staged program folder against writer emulators run
// in this process on real sockets, and against a scripted device that
// answers out of turn.

#include "tapwire/tapwire.h"
#include "emulators/writer/writer_server.h"
#include "platform/library.h"
#include "tapwire/wire.h"
#include "tests/support/temp_tree.h"
#include "writer/writer_protocol.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <utility>

namespace wire = tapwire::wire;
namespace wp = writer_protocol;

namespace {

// The staged library's calls.
struct Tapwire {
    // Loads libTapwire from the staged program folder and looks up each exported call by its name.
    // Each pointer takes the type of the matching declaration in tapwire.h, so the tests call the
    // library as staged, through those declared signatures.
    Tapwire() {
        library.Load(StagedProgramFolder() + u'/' + platform::PlatformLibraryName(QStringLiteral("Tapwire")));
        open = reinterpret_cast<decltype(open)>(library.Resolve("QV_OpenDeviceI"));
        close = reinterpret_cast<decltype(close)>(library.Resolve("QV_CloseDevice"));
        command = reinterpret_cast<decltype(command)>(library.Resolve("QV_SetUSBCmd"));
        ack = reinterpret_cast<decltype(ack)>(library.Resolve("QV_GetUSBAck"));
        read = reinterpret_cast<decltype(read)>(library.Resolve("QV_ReadUSB"));
        write = reinterpret_cast<decltype(write)>(library.Resolve("QV_WriteUSB"));
        path = reinterpret_cast<decltype(path)>(library.Resolve("QV_GetOpenDevicePath"));
        list = reinterpret_cast<decltype(list)>(library.Resolve("QV_ListDevices"));
        openPath = reinterpret_cast<decltype(openPath)>(library.Resolve("QV_OpenDevicePath"));
    }
    platform::SharedLibrary library;
    decltype(&QV_OpenDeviceI) open;
    decltype(&QV_CloseDevice) close;
    decltype(&QV_SetUSBCmd) command;
    decltype(&QV_GetUSBAck) ack;
    decltype(&QV_ReadUSB) read;
    decltype(&QV_WriteUSB) write;
    decltype(&QV_GetOpenDevicePath) path;
    decltype(&QV_ListDevices) list;
    decltype(&QV_OpenDevicePath) openPath;
};

// An emulator served from a thread of this process.
class InProcessWriter {
public:
    // The firmware's memory is loaded and the socket named name in folder is listening before the
    // serving thread starts. The socket therefore exists when the constructor returns, and a test
    // may open it at once.
    InProcessWriter(const QString& folder, const char* name, std::uint16_t productId)
        : m_firmware(Config(productId)), m_server(m_firmware, (folder + u'/' + QLatin1String(name)).toStdString()) {
        std::string error;
        m_firmware.LoadMemory(error);
        EXPECT_TRUE(m_server.Listen(error)) << error;
        // Run blocks in this thread, serving clients, until Unplug calls Stop.
        m_thread = std::thread([this] { m_server.Run(); });
    }
    ~InProcessWriter() { Unplug(); }
    // Acts as pulling the device out: the server stops and its thread is joined. joinable() turns
    // a second call into nothing, including the destructor's call after an explicit Unplug.
    void Unplug() {
        if (m_thread.joinable()) {
            m_server.Stop();
            m_thread.join();
        }
    }
    std::string Path() const { return m_server.SocketPath(); }

private:
    // Default writer settings, with only the product ID the emulator announces changed.
    static WriterConfig Config(std::uint16_t productId) {
        WriterConfig config;
        config.productId = productId;
        return config;
    }
    CWriterFirmware m_firmware;
    CWriterServer m_server;
    std::thread m_thread;
};

class TapwireTest : public ::testing::Test {
protected:
    // Every test gets its own empty folder through PARAMORA_WRITER_DIR, so the library finds only
    // the emulators that test started there.
    TapwireTest() { qputenv("PARAMORA_WRITER_DIR", m_folder.path().toLocal8Bit()); }
    // Opens by product ID under the writer protocol's vendor ID; tests that try another vendor
    // call m_tapwire directly.
    void* Open(int productId) { return m_tapwire.open(wp::kVendorId, productId); }
    void* OpenPath(int productId, const std::string& path) {
        return m_tapwire.openPath(wp::kVendorId, productId, path.c_str());
    }
    // What QV_ListDevices gives into a buffer of `size` bytes: the count and the whole buffer.
    std::pair<int, std::string> List(int productId, int size) {
        // The buffer starts as all '#', so a test can see exactly which bytes the library wrote,
        // and that it wrote none when the list did not fit.
        std::string buffer(std::size_t(size), '#');
        const int count = m_tapwire.list(wp::kVendorId, productId, buffer.data(), size);
        return {count, buffer};
    }
    // Whether the handle still reaches a device that answers.
    bool Answers(void* device) {
        // Sends an 8-byte info command and reads the 8-byte acknowledgement. It counts as an
        // answer only when both calls succeed and the reply's first byte echoes kInfo.
        const unsigned char info[8] = {wp::kInfo};
        unsigned char reply[8] = {};
        return m_tapwire.command(device, 8, info) && m_tapwire.ack(device, 8, reply) && reply[0] == wp::kInfo;
    }

    QTemporaryDir m_folder;
    Tapwire m_tapwire;
};

}  // namespace

// Three emulators, two of them announcing the download model. Opening by ID takes b.sock rather
// than c.sock, and QV_GetOpenDevicePath always reports the device opened most recently.
TEST_F(TapwireTest, OpensTheFirstEmulatorAnnouncingTheId) {
    InProcessWriter direct(m_folder.path(), "a.sock", wp::kDirectModel);
    InProcessWriter download(m_folder.path(), "b.sock", wp::kDownloadModel);
    InProcessWriter second(m_folder.path(), "c.sock", wp::kDownloadModel);

    void* device = Open(wp::kDownloadModel);
    ASSERT_NE(device, nullptr);
    // The reported path follows each open, so it names b.sock here and a.sock after the next open.
    EXPECT_EQ(std::string(m_tapwire.path()), download.Path());
    void* other = Open(wp::kDirectModel);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(std::string(m_tapwire.path()), direct.Path());
    m_tapwire.close(other);

    // No emulator in the folder announces this ID, so nothing opens.
    EXPECT_EQ(Open(0x5D50), nullptr);
    EXPECT_EQ(m_tapwire.open(0x1234, wp::kDownloadModel), nullptr) << "another vendor";

    // Handles are independent: closing one leaves the other working.
    const unsigned char info[8] = {wp::kInfo};
    unsigned char reply[8] = {};
    // device still completes a command and acknowledgement round trip after other was closed.
    EXPECT_TRUE(m_tapwire.command(device, 8, info));
    EXPECT_TRUE(m_tapwire.ack(device, 8, reply));
    EXPECT_EQ(reply[0], wp::kInfo);
    m_tapwire.close(device);
}

TEST_F(TapwireTest, SkipsSocketsNobodyListensOn) {
    // A socket file left behind by an emulator that was killed.
    const std::string stale = (m_folder.path() + QStringLiteral("/a.sock")).toStdString();
    // The socket is bound but never listened on, so a.sock exists while any connection to it is
    // refused. Open has to pass over it and reach b.sock.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, stale.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);

    InProcessWriter live(m_folder.path(), "b.sock", wp::kDownloadModel);
    void* device = Open(wp::kDownloadModel);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(std::string(m_tapwire.path()), live.Path());
    m_tapwire.close(device);
}

// The library refuses the folder while others may write to it (0777) and opens from it again at
// 0700. A folder that does not exist yields no device either, without failing anything else.
TEST_F(TapwireTest, FolderOthersMayWriteToYieldsNoDevice) {
    InProcessWriter writer(m_folder.path(), "a.sock", wp::kDownloadModel);
    ASSERT_EQ(::chmod(m_folder.path().toLocal8Bit().constData(), 0777), 0);
    EXPECT_EQ(Open(wp::kDownloadModel), nullptr);
    ASSERT_EQ(::chmod(m_folder.path().toLocal8Bit().constData(), 0700), 0);
    void* device = Open(wp::kDownloadModel);
    EXPECT_NE(device, nullptr);
    m_tapwire.close(device);

    // The variable now names a folder that does not exist.
    qputenv("PARAMORA_WRITER_DIR", (m_folder.path() + QStringLiteral("/missing")).toLocal8Bit());
    EXPECT_EQ(Open(wp::kDownloadModel), nullptr);
}

// A 2-byte poll makes the writer answer with 8 bytes. Only an acknowledgement asking for exactly 8
// bytes succeeds; every other length fails the call.
TEST_F(TapwireTest, LengthsMustMatchAndUnpluggingFailsEveryCall) {
    InProcessWriter writer(m_folder.path(), "a.sock", wp::kDownloadModel);
    void* device = Open(wp::kDownloadModel);
    ASSERT_NE(device, nullptr);
    const unsigned char poll[2] = {wp::kPoll, wp::kPollHandshake};
    unsigned char reply[9] = {};
    ASSERT_TRUE(m_tapwire.command(device, 2, poll));
    // The two acknowledgements with the wrong length leave the 8-byte answer in place, because the
    // third call, with the right length, still gets it.
    EXPECT_FALSE(m_tapwire.ack(device, 4, reply)) << "the writer answers 8 bytes";
    EXPECT_FALSE(m_tapwire.ack(device, 9, reply));
    EXPECT_TRUE(m_tapwire.ack(device, 8, reply));
    EXPECT_FALSE(m_tapwire.read(device, reply, 8)) << "no read was announced";
    EXPECT_FALSE(m_tapwire.write(device, reply, 8)) << "no write was announced";
    // A negative length and a null handle are refused outright.
    EXPECT_FALSE(m_tapwire.ack(device, -1, reply));
    EXPECT_FALSE(m_tapwire.command(nullptr, 2, poll));

    // The server has stopped, so every call on the open handle fails and a new open finds nothing.
    // The handle is still closed afterwards.
    writer.Unplug();
    EXPECT_FALSE(m_tapwire.command(device, 2, poll));
    EXPECT_FALSE(m_tapwire.ack(device, 8, reply));
    EXPECT_EQ(Open(wp::kDownloadModel), nullptr);
    m_tapwire.close(device);
}

// A device that says hello properly, then answers the next request with the
// bytes given, then hangs up.
struct ScriptedAnswer {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

// Each row scripts one bad reply. Acknowledgement must fail for every row and leave all 12 bytes
// of reply at 0xEE, including the four past the 8 asked for. A second acknowledgement must then
// fail because the device has hung up.
TEST_F(TapwireTest, AnswersOutOfTurnFailWithoutTouchingTheBuffer) {
    // Raw rows spell frames by hand: a type byte, then a two-byte length with the low byte first.
    // For example, 8, 0 announces 8 bytes in the payload-cut-short row, and 0xFF, 0xFF announces
    // the largest length while only three bytes follow.
    const ScriptedAnswer cases[] = {
        {"shorter than asked", wire::Encode(wire::kData, std::vector<std::uint8_t>(4, 1).data(), 4)},
        {"longer than asked", wire::Encode(wire::kData, std::vector<std::uint8_t>(9, 1).data(), 9)},
        {"refused", wire::Encode(wire::kRefused, nullptr, 0)},
        {"another frame type", wire::Encode(wire::kIdentity, std::vector<std::uint8_t>(8, 1).data(), 8)},
        {"header cut short", {wire::kData, 8}},
        {"payload cut short", {wire::kData, 8, 0, 1, 2, 3}},
        {"largest length, few bytes", {wire::kData, 0xFF, 0xFF, 1, 2, 3}},
        {"nothing at all", {}},
    };
    for (const ScriptedAnswer& row : cases) {
        SCOPED_TRACE(row.name);
        // The socket lies in the test's own folder so Open finds it. It is unlinked at the end of
        // each row so the next row can bind the same path.
        const std::string path = (m_folder.path() + QStringLiteral("/scripted.sock")).toStdString();
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener, 1), 0);
        // The scripted device reads the library's first frame and answers with an identity frame.
        // It then reads the next frame and sends the row's bytes unchanged before closing. The
        // 2000 ms limits stop the thread from waiting forever if the library falls silent.
        std::thread device([&] {
            const int fd = ::accept(listener, nullptr, nullptr);
            wire::Frame request;
            const std::uint8_t identity[2] = {0x43, 0x5D};
            wire::ReceiveFrame(fd, request, 2000);
            wire::SendFrame(fd, wire::kIdentity, identity, 2, 2000);
            wire::ReceiveFrame(fd, request, 2000);
            if (!row.bytes.empty())
                ::send(fd, row.bytes.data(), row.bytes.size(), MSG_NOSIGNAL);
            ::close(fd);
        });
        void* handle = Open(wp::kDownloadModel);
        ASSERT_NE(handle, nullptr);
        unsigned char reply[12];
        std::memset(reply, 0xEE, sizeof reply);
        EXPECT_FALSE(m_tapwire.ack(handle, 8, reply));
        EXPECT_EQ(std::vector<unsigned char>(reply, reply + 12), std::vector<unsigned char>(12, 0xEE));
        EXPECT_FALSE(m_tapwire.ack(handle, 8, reply)) << "the device has hung up";
        m_tapwire.close(handle);
        // The thread ends after its scripted reply, so the join returns once this row's exchange
        // is over. Only then are the listener and its file removed.
        device.join();
        ::close(listener);
        ::unlink(path.c_str());
    }
}

// QV_ListDevices writes the socket path of each matching device, each path followed by a NUL, and
// returns how many there are. It returns -1 and writes nothing when the buffer is too small, even
// by one byte. With no match it returns 0 for any buffer, including null with size 0.
TEST_F(TapwireTest, ListsEveryDeviceOfTheIdAndOpensEachByItsPath) {
    InProcessWriter direct(m_folder.path(), "a.sock", wp::kDirectModel);
    InProcessWriter first(m_folder.path(), "b.sock", wp::kDownloadModel);
    InProcessWriter second(m_folder.path(), "c.sock", wp::kDownloadModel);
    // b.sock then c.sock, each followed by a NUL. a.sock announces the direct model and is left
    // out.
    const std::string both = first.Path() + '\0' + second.Path() + '\0';

    EXPECT_EQ(List(wp::kDownloadModel, int(both.size())), std::make_pair(2, both)) << "an exact fit";
    EXPECT_EQ(List(wp::kDownloadModel, int(both.size()) - 1), std::make_pair(-1, std::string(both.size() - 1, '#')))
        << "one byte short: nothing written";
    EXPECT_EQ(m_tapwire.list(wp::kVendorId, wp::kDownloadModel, nullptr, 0), -1);
    EXPECT_EQ(List(0x5D50, 0), std::make_pair(0, std::string())) << "none present fits any buffer";
    EXPECT_EQ(m_tapwire.list(0x1234, wp::kDownloadModel, nullptr, 0), 0) << "another vendor";

    // Opening by ID and by path can hold the same device at once: opened and firstHandle both
    // reach b.sock.
    void* opened = Open(wp::kDownloadModel);
    ASSERT_NE(opened, nullptr);
    void* firstHandle = OpenPath(wp::kDownloadModel, first.Path());
    void* secondHandle = OpenPath(wp::kDownloadModel, second.Path());
    ASSERT_NE(firstHandle, nullptr);
    ASSERT_NE(secondHandle, nullptr);
    EXPECT_EQ(std::string(m_tapwire.path()), first.Path()) << "the path of the device QV_OpenDeviceI opened";
    EXPECT_EQ(OpenPath(wp::kDirectModel, second.Path()), nullptr) << "its hello names another id";
    EXPECT_EQ(m_tapwire.openPath(0x1234, wp::kDownloadModel, second.Path().c_str()), nullptr) << "another vendor";

    // Each handle reaches its own device: pulling one out leaves the other answering.
    second.Unplug();
    EXPECT_FALSE(Answers(secondHandle));
    EXPECT_TRUE(Answers(firstHandle));
    // After the unplug only b.sock is listed. 4096 bytes is simply a buffer large enough for any
    // path here.
    EXPECT_EQ(List(wp::kDownloadModel, 4096).first, 1);
    for (void* handle : {opened, firstHandle, secondHandle})
        m_tapwire.close(handle);
}

// Only a socket the folder lists opens by path: a path elsewhere, a way round
// the folder or a link to a listed socket is refused though a writer answers there.
TEST_F(TapwireTest, OpensByPathOnlyTheSocketsOfThePrivateFolder) {
    // The writer, outside and unlisted emulators all listen, so each refusal below comes from the
    // path check and not from a missing device.
    InProcessWriter writer(m_folder.path(), "a.sock", wp::kDownloadModel);
    QTemporaryDir elsewhere;
    InProcessWriter outside(elsewhere.path(), "b.sock", wp::kDownloadModel);
    InProcessWriter unlisted(m_folder.path(), "c.socket", wp::kDownloadModel);
    const std::string folder = m_folder.path().toStdString();
    const std::string linked = folder + "/linked.sock";
    // linked.sock sits in the folder itself with a .sock name and points at a.sock, so only
    // refusing links keeps it out.
    ASSERT_EQ(::symlink(writer.Path().c_str(), linked.c_str()), 0);
    // The folder's last component, used to build a path that leaves the folder through .. and
    // comes back into it.
    const std::string folderName = folder.substr(folder.rfind('/') + 1);

    const std::pair<const char*, std::string> refused[] = {
        {"another folder", outside.Path()},
        {"round about", folder + "/../" + folderName + "/a.sock"},
        {"doubled slash", folder + "//a.sock"},
        {"a link to a listed socket", linked},
        {"not named .sock", unlisted.Path()},
        {"no such file", folder + "/gone.sock"},
        {"empty", ""},
    };
    // Every path except the last two reaches a listening writer, yet none may give a handle.
    for (const auto& [name, path] : refused)
        EXPECT_EQ(OpenPath(wp::kDownloadModel, path), nullptr) << name;
    EXPECT_EQ(m_tapwire.openPath(wp::kVendorId, wp::kDownloadModel, nullptr), nullptr);

    // As with opening by ID, a folder others may write to refuses opening by path and hides every
    // device from the list. Back at 0700, the same path opens.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    EXPECT_EQ(OpenPath(wp::kDownloadModel, writer.Path()), nullptr) << "a folder others may write to";
    EXPECT_EQ(List(wp::kDownloadModel, 4096).first, 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    void* device = OpenPath(wp::kDownloadModel, writer.Path());
    EXPECT_NE(device, nullptr);
    m_tapwire.close(device);
}
