#pragma once
// CWriterLink: the one object that owns the way to the writer.
//
// It loads Tapwire from the program folder (Init), keeps the list of product
// ids that count as devices (read once from the settings file), opens the
// first listed device that is present (Scan), remembers which entry opened,
// and carries the writer command protocol over the open device. It is
// created with the other process-wide services and lives until the process
// ends; it reads the application state's folders and language. That link is
// the first writer's; a station that drives several writers at once lists
// them (ListWriters) and gives each a link of its own (LinkTo), with its own
// handle, lock and last error, so one writer's work never waits on another's.
//
// Threads: the UI thread (programming page, smart programming, firmware
// update) and the connection monitor's thread both call it. Two rules keep
// them apart, at two sizes:
// - The recursive lock covers one exchange. Each operation holds it from its
//   start to its end, waits included, so a monitor status poll never lands
//   inside a transfer; operations that call others (a command asking
//   IsWriter, the chip id read calling the block read) take it again.
// - Pausing the monitor covers a sequence of operations (download, burn, read
//   back; a firmware restart with Close). Between two operations a tick's
//   Scan would otherwise replace the handle, so whoever runs a sequence
//   pauses the monitor first (CMachineThread::Pause) and resumes it after.
// Scan and Close change the handle only with the lock held, so neither can
// pull it from under an exchange of the other thread. Init runs before the
// monitor exists; IsOpen reads an atomic without the lock.
//
// Failures come back as false, with a text in the user's language left in
// GetLastErrorText (never cleared by a success). When an exchange with the
// device fails, the text is followed by what went out and what came back, in
// one form: " (command 03 60[, poll 02][, data from byte 64][, received 4E |
// expected sum 0D2E, received 0D2F | received nothing])". The command is
// bytes 0-1 of the packet that started the exchange, bytes in upper-case
// hexadecimal. Refusals before any traffic (no device, not a writer, a
// download the model does not take) and the writer's own error codes carry
// no such detail. Only Init and ReadIdList show messages, through the sink it
// was given; protocol operations never do.

#include "platform/library.h"
#include "tapwire/tapwire.h"
#include "writer/writer_protocol.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct AppState;
struct Message;
class MessageSink;

// One line of the settings file's id lists.
struct DeviceIdEntry {
    int family = 0;  // 0 adapter family ("TA_ID"), 1 writer family ("SX_ID")
    quint16 productId = 0;
    QString name;  // shown after "HW:"; empty when the line has none
};

// A writer present now, as ListWriters finds it.
struct PresentWriter {
    QString path;
    quint16 productId = 0;
    QString name;                     // of its id list entry
    std::optional<quint16> firmware;  // nothing when it did not answer

    // Smart Programming and production need a download model: the others
    // program from the data sent with each command.
    bool TakesDownloads() const { return productId == writer_protocol::kDownloadModel; }
};

// The Tapwire calls; what Init resolves from the library, or another
// transport behind the same calls. The last two are optional: without them
// there is the first writer only.
struct TapwireCalls {
    decltype(&QV_OpenDeviceI) OpenDeviceI = nullptr;
    decltype(&QV_CloseDevice) CloseDevice = nullptr;
    decltype(&QV_SetUSBCmd) SetUSBCmd = nullptr;
    decltype(&QV_GetUSBAck) GetUSBAck = nullptr;
    decltype(&QV_ReadUSB) ReadUSB = nullptr;
    decltype(&QV_WriteUSB) WriteUSB = nullptr;
    decltype(&QV_GetOpenDevicePath) GetOpenDevicePath = nullptr;
    decltype(&QV_ListDevices) ListDevices = nullptr;
    decltype(&QV_OpenDevicePath) OpenDevicePath = nullptr;
};

class CWriterLink {
public:
    // `state` and `sink` must outlive the link.
    CWriterLink(const AppState& state, MessageSink& sink);
    ~CWriterLink();
    CWriterLink(const CWriterLink&) = delete;
    CWriterLink& operator=(const CWriterLink&) = delete;

    // Loads Tapwire and reads the id lists; false (after telling the user)
    // when the library or one of its calls is missing.
    bool Init();
    // Each value's product id is read as the C library's base-16 long reads it
    // (signs, overflow and a bare "0x" included), of which the low 16 bits
    // count: the shipped settings files were written against that reader.
    void ReadIdList();
    // Puts another transport behind the link, for a device without Tapwire.
    void UseCalls(const TapwireCalls& calls);

    // Every present device of the id list, each once, in the order Scan
    // tries them; its firmware read by opening it briefly. Without the
    // optional calls, the first device only (or nothing).
    std::vector<PresentWriter> ListWriters();
    // A link of its own to the device at `path`, over the library and id
    // list this link loaded (which must outlive it): its Scan opens that
    // device only, everything else works as on any link.
    std::unique_ptr<CWriterLink> LinkTo(const QString& path) const;

    // Opens the first listed device that is present (of a link from LinkTo:
    // its device), replacing the handle held.
    bool Scan();
    void Close();

    bool IsOpen() const { return m_handle.load() != nullptr; }
    bool IsWriter();
    bool IsDirectModel();
    bool IsDownloadModel();
    int GetFamily();
    QString GetDeviceName();
    quint16 GetProductId();  // 0 when none is open
    QString GetDevicePath();
    const std::vector<DeviceIdEntry>& DeviceIdList() const { return m_idList; }

    QString GetLastErrorText() const;
    void SetLastErrorKey(const QString& key);

    // The writer command protocol.
    bool WriteBlock(quint8 command, quint8 subCode, const quint8* data, quint16 length, quint32 address);
    bool ReadBlock(quint32 address, quint16 length, quint8* buffer, quint8 subCode);
    bool BurnDownloaded(quint16 length);
    bool GetStatus(quint16& statusWord, quint32& progress);
    bool GetFirmwareVersion(quint16& version);
    // The version the open device reported last, without asking it again:
    // what the window shows. Nothing before it was read and once the device
    // has gone or another one was opened.
    std::optional<quint16> LastFirmwareVersion() const;
    bool IdentityMismatch();
    bool StartStandalone();
    bool ReadChipId(quint16 address, quint16& id);
    bool VerifyChipId(quint16 address, quint16 expected);

    bool DownloadDriverInfo(const quint8* block, quint16 length);
    bool DownloadPinConfig(const quint8* block, quint16 length);
    bool DownloadDriverHeader(const quint8* block, quint16 length);
    bool DownloadProgramData(const quint8* image, quint16 length);
    bool DownloadProgramSettings(const quint8* block, quint16 length);
    bool DownloadUserData(const quint8* block, quint16 length);
    bool ProgramChip(const quint8* image, quint16 length);
    bool ReadChip(quint8* buffer, quint16 length);

    QString DescribeWriterError(quint8 code) const;

    // The wait between poll and status rounds; tests and the fuzz target shorten it.
    void SetRoundWait(std::chrono::milliseconds wait) { m_roundWait = wait; }

private:
    using Lock = std::lock_guard<std::recursive_mutex>;

    void Show(const Message& message);
    // A link over this one's calls and id list; `onlyPath` set: to that device only.
    std::unique_ptr<CWriterLink> Sibling(std::optional<QByteArray> onlyPath) const;
    // The handle of the entry's device when present, and its path.
    void* OpenDevice(const DeviceIdEntry& entry, QString& path);
    // The paths QV_ListDevices gives for the product id.
    std::vector<QString> DevicePaths(quint16 productId) const;
    const DeviceIdEntry* OpenEntry() const;
    void SetLastErrorText(const QString& text);
    bool Fail(const char* key);
    // The exchange's failures: the key's text with what went out and came back.
    void BeginExchange(const quint8* packet);
    bool FailExchange(const char* key, const QString& received = {});
    bool FailAnswer(const char* key, quint8 answer);
    bool CheckWriter();
    bool Send(const quint8* packet, int length);
    bool Fetch(quint8* reply);
    bool PollReply(quint8 pollCode, quint8* reply);
    bool StartBlock(quint8 command, quint8 subCode, quint16 length, quint32 address);
    bool FinishBlock(const quint8* data, quint16 length);
    bool InfoExchange(quint8* reply);
    void Wait() const;

    const AppState& m_state;
    MessageSink& m_sink;
    platform::SharedLibrary m_library;
    TapwireCalls m_calls;
    std::vector<DeviceIdEntry> m_idList;
    std::optional<QByteArray> m_onlyPath;  // of a link from LinkTo, as Tapwire takes it

    mutable std::recursive_mutex m_lock;
    std::atomic<void*> m_handle = nullptr;
    int m_openIndex = -1;
    QString m_devicePath;
    std::optional<quint16> m_firmwareVersion;  // of the device at m_devicePath
    QString m_lastError;
    // How far the running exchange got, for the text of its failure; the lock guards it.
    struct Exchange {
        quint8 packet[2] = {};  // bytes 0-1 of the packet that started it
        int poll = -1;          // the poll code being asked, or -1
        int dataFrom = -1;      // offset of the data piece moving, or -1
    } m_exchange;
    std::chrono::milliseconds m_roundWait;
};
