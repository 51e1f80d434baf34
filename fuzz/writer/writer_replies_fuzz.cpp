// Arbitrary device-side bytes through Tapwire's frame reading into every
// operation of the writer link's protocol. Whatever the device answers, an
// operation must end (no hang), stay inside its buffers, and a failure must
// leave an error text behind.
//
// Input: byte 0 picks the product id the device announces (download model,
// direct model, not a writer), byte 1 the length of one block read, the rest
// is what the device sends back, as one stream, on a real socket.

#include "shell/app_state.h"
#include "shell/message_sink.h"
#include "tapwire/device.h"
#include "writer/writer_link.h"
#include "writer/writer_protocol.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace wp = writer_protocol;

namespace {

constexpr std::uint16_t kAnnounced[] = {wp::kDownloadModel, wp::kDirectModel, 0x5D50};

tapwire::Device* g_device = nullptr;  // the device of the current input, until the link closes it
std::uint16_t g_productId = 0;

tapwire::Device* AsDevice(void* device) { return static_cast<tapwire::Device*>(device); }

const TapwireCalls kCalls{
    [](int, int productId) -> void* {
        void* device = productId == g_productId ? g_device : nullptr;
        if (device)
            g_device = nullptr;
        return device;
    },
    [](void* device) { delete AsDevice(device); },
    [](void* device, int length, const unsigned char* bytes) { return int(AsDevice(device)->Command(bytes, length)); },
    [](void* device, int length, unsigned char* reply) { return int(AsDevice(device)->Ack(reply, length)); },
    [](void* device, unsigned char* buffer, int length) { return int(AsDevice(device)->Read(buffer, length)); },
    [](void* device, const unsigned char* data, int length) { return int(AsDevice(device)->Write(data, length)); },
    []() { return "fuzz"; },
};

struct Setup {
    Setup() {
        QFile settings(dir.filePath(QStringLiteral("rfcon.ini")));
        if (!settings.open(QIODevice::WriteOnly) ||
            settings.write("[TA_ID]\n0=5D50, Adapter\n[SX_ID]\n0=5D43, DL\n1=5D41, Direct\n") < 0)
            std::abort();
        settings.close();
        state.folders.ProgramFolder = dir.path();
        state.folders.SettingsFile = settings.fileName();
        state.language.LoadLanguage(state.folders);  // no language file: texts are their keys
        link = std::make_unique<CWriterLink>(state, NullMessageSink());
        link->UseCalls(kCalls);
        link->ReadIdList();
        link->SetRoundWait(std::chrono::milliseconds(0));
    }
    QTemporaryDir dir;
    AppState state;
    std::unique_ptr<CWriterLink> link;
};

// A failing operation must say why.
void Expect(CWriterLink& link, bool succeeded) {
    if (!succeeded && link.GetLastErrorText().isEmpty())
        std::abort();
    link.SetLastErrorKey(QString());
}

void RunOperations(CWriterLink& link, int readLength) {
    std::vector<quint8> block(130);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = quint8(i * 7 + 1);
    quint16 word = 0;
    quint32 progress = 0;
    link.SetLastErrorKey(QString());
    link.GetFirmwareVersion(word);
    link.IdentityMismatch();
    link.SetLastErrorKey(QString());
    Expect(link, link.GetStatus(word, progress));
    Expect(link, link.WriteBlock(wp::kDownloadWrite, wp::kUserData, block.data(), 130, 0));
    // Exactly the length asked for, so a read past it is caught.
    auto read = std::make_unique<quint8[]>(std::size_t(readLength));
    Expect(link, link.ReadBlock(0, quint16(readLength), read.get(), wp::kProgramData));
    Expect(link, link.BurnDownloaded(100));
    Expect(link, link.StartStandalone());
    Expect(link, link.ReadChipId(0x10, word));
    Expect(link, link.DownloadProgramData(block.data(), 100));
    Expect(link, link.ProgramChip(block.data(), 100));
    auto chip = std::make_unique<quint8[]>(64);
    Expect(link, link.ReadChip(chip.get(), 64));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Setup setup;
    if (size < 2)
        return 0;
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        std::abort();
    // The device's whole answer is waiting; after it the device falls silent for good.
    if (size > 2) [[maybe_unused]]
        const ssize_t sent = ::send(sockets[1], data + 2, size - 2, MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(sockets[1], SHUT_WR);
    g_productId = kAnnounced[data[0] % 3];
    g_device = new tapwire::Device(sockets[0], "fuzz");

    CWriterLink& link = *setup.link;
    if (!link.Scan())
        std::abort();
    RunOperations(link, data[1] * 2);
    link.Close();
    ::close(sockets[1]);
    return 0;
}
