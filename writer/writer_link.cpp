/*
 * Implements the host's link to the writer through the Tapwire library. Init resolves the
 * library's calls and reads the product id list from the settings file, and Scan keeps the handle
 * of the first listed device that opens. The exchange helpers build every packet with
 * writer_exchange and record the command, poll and data offset in progress, so that a failure
 * becomes a last error text that callers read afterwards. Public methods take m_lock, so the
 * monitor and UI threads never interleave single exchanges; siblings share the calls and id list
 * but open devices of their own.
 */
#include "writer/writer_link.h"

#include "platform/number_text.h"
#include "platform/profile.h"
#include "shell/app_state.h"
#include "shell/message_sink.h"
#include "writer/wire_bytes.h"
#include "writer/writer_exchange.h"
#include "writer/writer_protocol.h"

#include <QThread>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace wp = writer_protocol;
namespace wx = writer_exchange;

namespace {

constexpr int kIdLineBuffer = 2048;

// The writer error codes that have a text of their own.
bool HasOwnErrorText(quint8 code) {
    // Every other code is described by the generic S_GET_WRITER_ERROR text in DescribeWriterError.
    return (code >= 0x20 && code <= 0x2F) || (code >= 0x31 && code <= 0x35) || (code >= 0x37 && code <= 0x39) ||
           code == 0x3C || code == 0x3D || code == 0x50 || code == 0x51 || code == 0x53 || code == 0x54 ||
           (code >= 0x80 && code <= 0x82) || code >= 0xFD;
}

QString Hex(unsigned value, int digits) { return platform::HexText(value, digits); }

}  // namespace

CWriterLink::CWriterLink(const AppState& state, MessageSink& sink)
    : m_state(state), m_sink(sink), m_roundWait(wp::kRoundWaitMs) {}

CWriterLink::~CWriterLink() { Close(); }

bool CWriterLink::Init() {
    const QString library = platform::PlatformLibraryName(QStringLiteral("Tapwire"));
    // A library that does not load stops Init here, before any call is resolved or the id list is
    // read.
    if (!m_library.Load(m_state.folders.ProgramFolder + u'/' + library)) {
        Show(Message{QStringLiteral("S_Err26")});
        return false;
    }
    bool complete = true;
    // A missing required entry point is reported by name and marks the set incomplete. Resolving
    // goes on, so every missing name is reported in one run.
    const auto resolve = [&](auto& into, const char* name) {
        into = reinterpret_cast<std::remove_reference_t<decltype(into)>>(m_library.Resolve(name));
        if (!into) {
            Show(Message{QStringLiteral("S_Err12"), {QString::fromLatin1(name)}});
            complete = false;
        }
    };
    TapwireCalls calls;
    resolve(calls.OpenDeviceI, "QV_OpenDeviceI");
    resolve(calls.CloseDevice, "QV_CloseDevice");
    resolve(calls.SetUSBCmd, "QV_SetUSBCmd");
    resolve(calls.GetUSBAck, "QV_GetUSBAck");
    resolve(calls.ReadUSB, "QV_ReadUSB");
    resolve(calls.WriteUSB, "QV_WriteUSB");
    resolve(calls.GetOpenDevicePath, "QV_GetOpenDevicePath");
    // Without these a station drives its first writer only; nothing to tell.
    calls.ListDevices = reinterpret_cast<decltype(calls.ListDevices)>(m_library.Resolve("QV_ListDevices"));
    calls.OpenDevicePath = reinterpret_cast<decltype(calls.OpenDevicePath)>(m_library.Resolve("QV_OpenDevicePath"));
    // A library without every one of the seven is never used: the program does not start.
    if (complete)
        m_calls = calls;
    // The id list is read even when resolution failed, and the link always starts closed.
    ReadIdList();
    m_handle = nullptr;
    m_openIndex = -1;
    return complete;
}

void CWriterLink::Show(const Message& message) { m_sink.Show(message); }

void CWriterLink::UseCalls(const TapwireCalls& calls) { m_calls = calls; }

// Reads keys 0, 1, 2, … of TA_ID (family 0) and then SX_ID (family 1) up to the first empty value.
// A value that is not hex is reported and skipped without ending its section. Otherwise its low 16
// bits become the product id, and the trimmed text after the first comma becomes the name, which
// is empty when there is no comma.
void CWriterLink::ReadIdList() {
    m_idList.clear();
    const std::array<QString, 2> sections{QStringLiteral("TA_ID"), QStringLiteral("SX_ID")};
    for (int family = 0; family < int(sections.size()); ++family) {
        for (int index = 0;; ++index) {
            const QString value = platform::ReadProfileString(m_state.folders.SettingsFile, sections[family],
                                                              QString::number(index), {}, kIdLineBuffer);
            if (value.isEmpty())
                break;
            const std::optional<std::int32_t> productId = platform::ReadHexLong(value);
            if (!productId) {
                Show(Message{QStringLiteral("S_Err32"), {sections[family]}});
                continue;
            }
            const qsizetype comma = value.indexOf(u',');
            m_idList.push_back({family, quint16(std::uint32_t(*productId) & 0xFFFF),
                                comma < 0 ? QString() : value.mid(comma + 1).trimmed()});
        }
    }
}

// The new link starts closed; with onlyPath set, its Scan opens that one path and no other.
std::unique_ptr<CWriterLink> CWriterLink::Sibling(std::optional<QByteArray> onlyPath) const {
    std::unique_ptr<CWriterLink> link(new CWriterLink(m_state, m_sink));
    link->m_calls = m_calls;
    link->m_idList = m_idList;
    link->m_onlyPath = std::move(onlyPath);
    link->m_roundWait = m_roundWait;
    return link;
}

std::unique_ptr<CWriterLink> CWriterLink::LinkTo(const QString& path) const { return Sibling(path.toLocal8Bit()); }

// Fetches the NUL-separated paths of devices with this product id. The buffer doubles from 4096
// bytes up to 1 MiB for as long as the call returns a negative count. At most count paths are
// taken, and parsing stops at the buffer's end or at a path with no terminator. If even the
// largest buffer is refused, the list is empty.
std::vector<QString> CWriterLink::DevicePaths(quint16 productId) const {
    constexpr int kFirstSize = 4096;
    constexpr int kLargestSize = 1 << 20;  // thousands of paths: more is a library gone wrong
    for (int size = kFirstSize; size <= kLargestSize; size *= 2) {
        QByteArray buffer(size, '\0');
        const int count = m_calls.ListDevices(wp::kVendorId, productId, buffer.data(), size);
        if (count < 0)
            continue;
        std::vector<QString> paths;
        const char* path = buffer.constData();
        const char* const end = path + size;
        while (int(paths.size()) < count && path < end) {
            const auto* nul = static_cast<const char*>(std::memchr(path, '\0', std::size_t(end - path)));
            if (!nul)
                break;
            paths.push_back(QString::fromLocal8Bit(path, nul - path));
            path = nul + 1;
        }
        return paths;
    }
    return {};
}

// Describes each device through a sibling link of its own, so this link's open handle is never
// touched. Without the two optional calls, only the first device a scan finds can be listed.
// Otherwise paths are tried in id-list order, and a path already listed under an earlier entry is
// skipped.
std::vector<PresentWriter> CWriterLink::ListWriters() {
    const auto describe = [](CWriterLink& link) -> std::optional<PresentWriter> {
        if (!link.Scan())
            return std::nullopt;  // gone since it was listed
        // A device whose info exchange fails is still listed, without a firmware version.
        PresentWriter writer{link.GetDevicePath(), link.GetProductId(), link.GetDeviceName(), std::nullopt};
        if (quint16 version = 0; link.GetFirmwareVersion(version))
            writer.firmware = version;
        return writer;
    };
    std::vector<PresentWriter> writers;
    if (!m_calls.ListDevices || !m_calls.OpenDevicePath) {
        if (const std::optional<PresentWriter> first = describe(*Sibling(std::nullopt)))
            writers.push_back(*first);
        return writers;
    }
    for (const DeviceIdEntry& entry : m_idList) {
        for (const QString& path : DevicePaths(entry.productId)) {
            const bool listed = std::any_of(writers.begin(), writers.end(),
                                            [&](const PresentWriter& writer) { return writer.path == path; });
            if (listed)
                continue;
            if (const std::optional<PresentWriter> writer = describe(*LinkTo(path)))
                writers.push_back(*writer);
        }
    }
    return writers;
}

// A fixed path is opened as given, for this entry's product id, and fails when the library lacks
// OpenDevicePath. Otherwise the first device with the product id opens, and its path is read back,
// left empty when the library gives none.
void* CWriterLink::OpenDevice(const DeviceIdEntry& entry, QString& path) {
    if (m_onlyPath) {
        path = QString::fromLocal8Bit(*m_onlyPath);
        return m_calls.OpenDevicePath ? m_calls.OpenDevicePath(wp::kVendorId, entry.productId, m_onlyPath->constData())
                                      : nullptr;
    }
    void* const handle = m_calls.OpenDeviceI(wp::kVendorId, entry.productId);
    if (handle) {
        const char* opened = m_calls.GetOpenDevicePath();
        path = opened ? QString::fromLocal8Bit(opened) : QString();
    }
    return handle;
}

// Keeps the first entry in id-list order that opens, so an earlier entry wins when several devices
// are present. The old handle is closed only once a new one is open. With OpenDeviceI unresolved
// the loop never runs, and the link ends closed.
bool CWriterLink::Scan() {
    Lock lock(m_lock);
    void* const held = m_handle;
    for (int index = 0; m_calls.OpenDeviceI && index < int(m_idList.size()); ++index) {
        QString devicePath;
        void* const handle = OpenDevice(m_idList[std::size_t(index)], devicePath);
        if (!handle)
            continue;
        if (held)
            m_calls.CloseDevice(held);
        // A rescan opens the same writer again; another one has not reported yet.
        if (devicePath != m_devicePath)
            m_firmwareVersion.reset();
        m_devicePath = devicePath;
        m_handle = handle;
        m_openIndex = index;
        return true;
    }
    // The device has gone; its handle is of no further use.
    if (held)
        m_calls.CloseDevice(held);
    // A failed scan leaves nothing behind: no handle, no entry, no path and no cached version.
    m_handle = nullptr;
    m_openIndex = -1;
    m_devicePath.clear();
    m_firmwareVersion.reset();
    return false;
}

void CWriterLink::Close() {
    Lock lock(m_lock);
    // exchange takes the handle out and nulls it in one step, so it is closed at most once.
    if (void* const handle = m_handle.exchange(nullptr))
        m_calls.CloseDevice(handle);
    m_openIndex = -1;
    // Closed after an update, say: what the device runs now is read afresh.
    m_firmwareVersion.reset();
}

const DeviceIdEntry* CWriterLink::OpenEntry() const {
    // Both the index and the handle must be set, so every query after Close or a failed Scan
    // answers as for no device.
    return m_openIndex >= 0 && m_handle.load() ? &m_idList[std::size_t(m_openIndex)] : nullptr;
}

bool CWriterLink::IsWriter() {
    Lock lock(m_lock);
    const DeviceIdEntry* entry = OpenEntry();
    // Only the two writer product ids count; any other listed device can be open and still not be
    // a writer.
    return entry && (entry->productId == wp::kDirectModel || entry->productId == wp::kDownloadModel);
}

bool CWriterLink::IsDirectModel() {
    Lock lock(m_lock);
    const DeviceIdEntry* entry = OpenEntry();
    return entry && entry->productId == wp::kDirectModel;
}

bool CWriterLink::IsDownloadModel() {
    Lock lock(m_lock);
    const DeviceIdEntry* entry = OpenEntry();
    return entry && entry->productId == wp::kDownloadModel;
}

int CWriterLink::GetFamily() {
    Lock lock(m_lock);
    const DeviceIdEntry* entry = OpenEntry();
    return entry ? entry->family : -1;
}

QString CWriterLink::GetDeviceName() {
    Lock lock(m_lock);
    const DeviceIdEntry* entry = OpenEntry();
    return entry ? entry->name : QString();
}

quint16 CWriterLink::GetProductId() {
    Lock lock(m_lock);
    const DeviceIdEntry* entry = OpenEntry();
    return entry ? entry->productId : 0;
}

QString CWriterLink::GetDevicePath() {
    Lock lock(m_lock);
    return OpenEntry() ? m_devicePath : QString();
}

QString CWriterLink::GetLastErrorText() const {
    Lock lock(m_lock);
    return m_lastError;
}

void CWriterLink::SetLastErrorKey(const QString& key) { SetLastErrorText(m_state.language.Lookup(key)); }

void CWriterLink::SetLastErrorText(const QString& text) {
    Lock lock(m_lock);
    m_lastError = text;
}

// Always returns false, so callers can write return Fail(key) or put it after ||.
bool CWriterLink::Fail(const char* key) {
    SetLastErrorKey(QString::fromLatin1(key));
    return false;
}

// A round wait of zero or less skips the sleep, and poll rounds then follow each other at once.
void CWriterLink::Wait() const {
    if (m_roundWait.count() > 0)
        QThread::msleep(quint64(m_roundWait.count()));
}

// --- Exchanges: the only places that touch Tapwire once a device is open ---

void CWriterLink::BeginExchange(const quint8* packet) { m_exchange = {{packet[0], packet[1]}, -1, -1}; }

// Appends the failure's place to the looked-up text, in this order: the command's first two bytes
// in hex, the poll code while a poll runs, the data offset during a data phase, and then what was
// received.
bool CWriterLink::FailExchange(const char* key, const QString& received) {
    QString detail = QStringLiteral(" (command ") + Hex(m_exchange.packet[0], 2) + u' ' + Hex(m_exchange.packet[1], 2);
    if (m_exchange.poll >= 0)
        detail += QStringLiteral(", poll ") + Hex(unsigned(m_exchange.poll), 2);
    if (m_exchange.dataFrom >= 0)
        detail += QStringLiteral(", data from byte ") + QString::number(m_exchange.dataFrom);
    if (!received.isEmpty())
        detail += QStringLiteral(", ") + received;
    SetLastErrorText(m_state.language.Lookup(QString::fromLatin1(key)) + detail + u')');
    return false;
}

bool CWriterLink::FailAnswer(const char* key, quint8 answer) {
    return FailExchange(key, QStringLiteral("received ") + Hex(answer, 2));
}

bool CWriterLink::CheckWriter() {
    if (!IsOpen())
        return Fail("S_Err27");
    return IsWriter() || Fail("S_Err33");
}

bool CWriterLink::Send(const quint8* packet, int length) {
    // The library reports success as nonzero; zero becomes S_Err28 with the current command
    // context.
    return m_calls.SetUSBCmd(m_handle, length, packet) != 0 || FailExchange("S_Err28");
}

bool CWriterLink::Fetch(quint8* reply) {
    return m_calls.GetUSBAck(m_handle, wp::kReplyBytes, reply) != 0 ||
           FailExchange("S_Err28", QStringLiteral("received nothing"));
}

// Naming the poll and clearing the data offset makes a failure point at this poll. A send or fetch
// failure has already set its own text. A reply still equal to the poll code after every round
// gives S_Err29 with that last answer.
bool CWriterLink::PollReply(quint8 pollCode, quint8* reply) {
    if (!IsOpen())
        return Fail("S_Err27");
    m_exchange.poll = pollCode;
    m_exchange.dataFrom = -1;
    const auto exchange = [this](const quint8* packet, int length, quint8* answer) {
        return Send(packet, length) && Fetch(answer);
    };
    switch (wx::PollReply(pollCode, reply, exchange, [this] { Wait(); })) {
    case wx::Poll::Answered:
        return true;
    case wx::Poll::Failed:
        return false;
    case wx::Poll::NotReady:
        break;
    }
    return FailAnswer("S_Err29", reply[0]);
}

// Sends the block command and then polls the handshake. Any answer other than kAccepted fails with
// S_Err31, naming the answer received.
bool CWriterLink::StartBlock(quint8 command, quint8 subCode, quint16 length, quint32 address) {
    quint8 packet[wp::kPacketBytes];
    wx::PutBlockCommand(packet, {command, subCode, length, address});
    if (!CheckWriter())
        return false;
    BeginExchange(packet);
    quint8 reply[wp::kReplyBytes];
    if (!Send(packet, wp::kPacketBytes) || !PollReply(wp::kPollHandshake, reply))
        return false;
    return reply[0] == wp::kAccepted || FailAnswer("S_Err31", reply[0]);
}

// The expected sum is taken over the host's own bytes: the data sent for a write, and the data
// just received for a read. A refusal reports the answer; a mismatch reports both sums in four hex
// digits.
bool CWriterLink::FinishBlock(const quint8* data, quint16 length) {
    quint8 reply[wp::kReplyBytes];
    if (!PollReply(wp::kPollTransferResult, reply))
        return false;
    const wx::TransferResult result = wx::ReadTransferResult(reply);
    const quint16 expected = wire_bytes::ByteSum16(data, length);
    switch (wx::CheckTransfer(result, expected)) {
    case wx::Transfer::Taken:
        return true;
    case wx::Transfer::Refused:
        return FailAnswer("S_Err31", result.answer);
    case wx::Transfer::WrongSum:
        break;
    }
    return FailExchange("S_Err30", QStringLiteral("expected sum ") + Hex(expected, 4) + QStringLiteral(", received ") +
                                       Hex(result.sum, 4));
}

bool CWriterLink::WriteBlock(quint8 command, quint8 subCode, const quint8* data, quint16 length, quint32 address) {
    Lock lock(m_lock);
    if (!StartBlock(command, subCode, length, address))
        return false;
    // Each piece clears the poll and records its offset, so a failed write names the byte where it
    // stopped. With 64-byte pieces, a 150-byte block goes out as 64, 64 and 22; a zero-length
    // block sends no piece and goes straight to the result.
    const bool sent = wx::WritePieces(length, [&](int offset, int piece) {
        m_exchange.poll = -1;
        m_exchange.dataFrom = offset;
        return m_calls.WriteUSB(m_handle, data + offset, piece) != 0 || FailExchange("S_Err28");
    });
    return sent && FinishBlock(data, length);
}

bool CWriterLink::ReadBlock(quint32 address, quint16 length, quint8* buffer, quint8 subCode) {
    Lock lock(m_lock);
    if (!StartBlock(wp::kRead, subCode, length, address))
        return false;
    // The whole block arrives in one read starting at offset 0, and its sum is then checked
    // against what landed in buffer.
    m_exchange.poll = -1;
    m_exchange.dataFrom = 0;
    if (!m_calls.ReadUSB(m_handle, buffer, length))
        return FailExchange("S_Err28", QStringLiteral("received nothing"));
    return FinishBlock(buffer, length);
}

// Asks the writer to burn data downloaded earlier, sending no data itself, then reads status each
// round. A low byte of idle means done and busy waits a round; any other code becomes its writer
// error text. Still busy after kBurnRounds rounds gives the busy code's text.
bool CWriterLink::BurnDownloaded(quint16 length) {
    Lock lock(m_lock);
    if (!StartBlock(wp::kDirectWrite, wp::kProgramData, length, 0))
        return false;
    for (int round = 0; round < wp::kBurnRounds; ++round) {
        quint16 status = 0;
        quint32 progress = 0;
        if (!GetStatus(status, progress))
            return false;
        const quint8 code = quint8(status & 0xFF);
        if (code == wp::kStatusIdle)
            return true;
        if (code != wp::kStatusBusy) {
            SetLastErrorText(DescribeWriterError(code));
            return false;
        }
        Wait();
    }
    SetLastErrorText(DescribeWriterError(wp::kStatusBusy));
    return false;
}

// One packet and one fetch, not a poll. The reply's first two bytes are the status word, whose low
// byte is the code, and the progress is read as 24 bits.
bool CWriterLink::GetStatus(quint16& statusWord, quint32& progress) {
    Lock lock(m_lock);
    if (!IsOpen())
        return Fail("S_Err27");
    BeginExchange(wx::kStatusRequest);
    quint8 reply[wp::kReplyBytes];
    if (!Send(wx::kStatusRequest, wp::kPacketBytes) || !Fetch(reply))
        return false;
    statusWord = wire_bytes::ReadLE16(reply);
    progress = wire_bytes::ReadLE24(reply + wp::kStatusProgressAt);
    return true;
}

bool CWriterLink::InfoExchange(quint8* reply) {
    // The reply comes back into the buffer the command went out from.
    std::fill_n(reply, wp::kPacketBytes, 0);
    reply[0] = wp::kInfo;
    if (!IsOpen())
        return Fail("S_Err27");
    BeginExchange(reply);
    return Send(reply, wp::kPacketBytes) && Fetch(reply);
}

// Returns false without setting an error when nothing is open. A read version stays cached until a
// scan finds another path, or a failed scan or Close resets it.
bool CWriterLink::GetFirmwareVersion(quint16& version) {
    if (!IsOpen())
        return false;
    Lock lock(m_lock);
    quint8 buffer[wp::kPacketBytes];
    if (!InfoExchange(buffer))
        return false;
    version = wire_bytes::ReadLE16(buffer + wp::kInfoVersionAt);
    m_firmwareVersion = version;
    return true;
}

std::optional<quint16> CWriterLink::LastFirmwareVersion() const {
    Lock lock(m_lock);
    // The cached version is given only while a device is open.
    return OpenEntry() ? m_firmwareVersion : std::nullopt;
}

bool CWriterLink::IdentityMismatch() {
    if (!IsOpen())
        return false;
    Lock lock(m_lock);
    quint8 buffer[wp::kPacketBytes];
    // An info exchange that fails also gives false, so a device that does not answer is not
    // reported as a mismatch.
    return InfoExchange(buffer) && wire_bytes::ReadLE16(buffer + wp::kInfoIdentityAt) != wp::kNormalFirmwareIdentity;
}

bool CWriterLink::StartStandalone() {
    Lock lock(m_lock);
    if (!IsOpen())
        return Fail("S_Err27");
    // The only nonzero byte is the command; the handshake must then answer kAccepted.
    const quint8 packet[wp::kPacketBytes] = {wp::kStandaloneStart};
    BeginExchange(packet);
    quint8 reply[wp::kReplyBytes];
    if (!Send(packet, wp::kPacketBytes) || !PollReply(wp::kPollHandshake, reply))
        return false;
    return reply[0] == wp::kAccepted || FailAnswer("S_Err31", reply[0]);
}

bool CWriterLink::ReadChipId(quint16 address, quint16& id) {
    Lock lock(m_lock);
    quint8 buffer[2];
    // The writer check runs first, so a device that is not a writer fails with S_Err33 before any
    // exchange.
    if (!CheckWriter() || !ReadBlock(address, sizeof buffer, buffer, wp::kProgramData))
        return false;
    id = quint16(buffer[0] << 8 | buffer[1]);  // the chip answers big-endian
    return true;
}

bool CWriterLink::VerifyChipId(quint16 address, quint16 expected) {
    quint16 id = 0;
    // False both when the read fails and when the id differs; only the read failure sets an error
    // text.
    return ReadChipId(address, id) && id == expected;
}

// --- Downloads, routed by model ---

bool CWriterLink::DownloadDriverInfo(const quint8* block, quint16 length) {
    Lock lock(m_lock);
    // Driver info takes the direct command on the direct model and the download command otherwise;
    // pin config and driver header always use the download command.
    return WriteBlock(IsDirectModel() ? wp::kDirectWrite : wp::kDownloadWrite, wp::kDriverInfo, block, length, 0);
}

bool CWriterLink::DownloadPinConfig(const quint8* block, quint16 length) {
    return WriteBlock(wp::kDownloadWrite, wp::kPinConfig, block, length, 0);
}

bool CWriterLink::DownloadDriverHeader(const quint8* block, quint16 length) {
    return WriteBlock(wp::kDownloadWrite, wp::kDriverHeader, block, length, 0);
}

bool CWriterLink::DownloadProgramData(const quint8* image, quint16 length) {
    Lock lock(m_lock);
    // The direct model takes its image only through ProgramChip, so a program download fails here
    // with S_Err50.
    if (IsDirectModel())
        return Fail("S_Err50");
    return WriteBlock(wp::kDownloadWrite, wp::kProgramData, image, length, 0);
}

// The direct model keeps no settings or user data: nothing to send, nothing to report.
bool CWriterLink::DownloadProgramSettings(const quint8* block, quint16 length) {
    Lock lock(m_lock);
    return !IsDirectModel() && WriteBlock(wp::kDownloadWrite, wp::kProgramSettings, block, length, 0);
}

bool CWriterLink::DownloadUserData(const quint8* block, quint16 length) {
    Lock lock(m_lock);
    return !IsDirectModel() && WriteBlock(wp::kDownloadWrite, wp::kUserData, block, length, 0);
}

bool CWriterLink::ProgramChip(const quint8* image, quint16 length) {
    Lock lock(m_lock);
    // The direct model gets the image as it programs. The download model burns what
    // DownloadProgramData sent earlier, so only the length goes out.
    if (IsDirectModel())
        return WriteBlock(wp::kDirectWrite, wp::kProgramData, image, length, 0);
    return BurnDownloaded(length);
}

bool CWriterLink::ReadChip(quint8* buffer, quint16 length) { return ReadBlock(0, length, buffer, wp::kProgramData); }

QString CWriterLink::DescribeWriterError(quint8 code) const {
    // A code with its own text is looked up under a key that ends in the code's hex text. Any
    // other code uses the generic key, and both get the code as their argument.
    if (HasOwnErrorText(code))
        return m_state.language.Format(QStringLiteral("S_SP_WRITER_ERROR_") + platform::HexText(code), {int(code)});
    return m_state.language.Format(QStringLiteral("S_GET_WRITER_ERROR"), {int(code)});
}
