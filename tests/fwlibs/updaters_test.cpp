// The three updater libraries from the staged program folder against real
// writer emulators: the messages they send, the firmware the device runs
// afterwards, and how each fault ends.

#include "fwlibs/fw_updaters.h"
#include "platform/library.h"
#include "tests/writer/emulator_process.h"
#include "tests/writer/link_fixture.h"
#include "writer/loader_protocol.h"

#include <QFile>

#include <functional>
#include <vector>

namespace {

// Both paths are relative to the staged program folder, with no leading slash, because Staged()
// and the fixture constructor join them to the folder with their own '/'.
const QString kWriterFile = QStringLiteral("WriterFW/ParamoraWriter_0012.hex");
const QString kAdapterFile = QStringLiteral("TanloFW/TanloAdapter_0012.hex");

// One message as Post saw it. For a status key, `key` holds a copy of the text that lParam pointed
// to, taken during the call, so reading it later does not depend on that pointer.
struct Received {
    unsigned message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
    std::string key;  // of 1826
};

// The dialog's side of the messages: records them, and lets a test act on one.
struct Recorder : FwMessageTarget {
    // Hands the static Post to the base as the callback. The libraries receive the Recorder
    // through its FwMessageTarget base, both by UpdateFW and by TSL_SetMessageHandle.
    Recorder() : FwMessageTarget{&Recorder::Post} {}

    // The static_cast back to Recorder holds because every target these tests give the libraries
    // is a Recorder. The message is appended before onMessage runs, so the handler's argument is
    // received.back(). Any reference kept from an earlier call may be invalidated when push_back
    // reallocates.
    static void Post(FwMessageTarget* target, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
        auto* self = static_cast<Recorder*>(target);
        // A key message whose lParam is 0 is recorded with an empty string, so a null pointer is
        // never read as text.
        const bool key = message == FW_MSG_STATUS_KEY && lParam != 0;
        self->received.push_back({message, wParam, lParam, key ? reinterpret_cast<const char*>(lParam) : ""});
        if (self->onMessage)
            self->onMessage(self->received.back());
    }

    // Status codes (1357) or status keys (1826), in order.
    std::vector<std::intptr_t> Codes() const {
        // Only FW_MSG_STATUS messages count here. Range and progress messages are skipped, so a
        // sequence like {ERASING, DOWNLOAD, SUCCESS} compares directly.
        std::vector<std::intptr_t> codes;
        for (const Received& r : received)
            if (r.message == FW_MSG_STATUS)
                codes.push_back(r.lParam);
        return codes;
    }
    std::vector<std::string> Keys() const {
        std::vector<std::string> keys;
        for (const Received& r : received)
            if (r.message == FW_MSG_STATUS_KEY)
                keys.push_back(r.key);
        return keys;
    }

    std::vector<Received> received;
    std::function<void(const Received&)> onMessage;
};

// Casts the address found in the library to the pointer type of the declaration in fw_updaters.h.
// Each call is then checked against the header's prototype, which is only as right as that
// declaration is for the export.
template <class Call>
Call Resolve(platform::SharedLibrary& library, const char* name) {
    return reinterpret_cast<Call>(library.Resolve(name));
}

class UpdatersTest : public LinkFixture {
protected:
    // Loads all three libraries for every test. EXPECT_TRUE is non-fatal, so a library that fails
    // to load is reported by name and construction still finishes.
    UpdatersTest() {
        for (auto* library : {&m_tanlo, &m_marrowby, &m_tessolan}) {
            const char* name = library == &m_tanlo ? "TanloIap" : library == &m_marrowby ? "Marrowby" : "Tessolan";
            EXPECT_TRUE(library->Load(StagedProgramFolder() + '/' + platform::PlatformLibraryName(name))) << name;
        }
    }

    // Used on the relative names above. An empty name yields the folder followed by a lone '/'.
    QString Staged(const QString& file) const { return StagedProgramFolder() + '/' + file; }

    // The adapter route as the program takes it, for the device under `productId`.
    int UpdateAdapter(const QString& file, Recorder& recorder, int productId = 0x5D50) {
        // Mirrors the program's adapter route in order. ShowMsg(0) runs first. The loader id is
        // set with SetBLID and registered with AddDevice, and then the application's productId is
        // registered too, both with 0x2B7E. UpdateFW runs last.
        Resolve<decltype(&ShowMsg)>(m_tanlo, "ShowMsg")(0);
        Resolve<decltype(&SetBLID)>(m_tanlo, "SetBLID")(loader_protocol::kAdapterLoaderId, 0x2B7E, 0);
        Resolve<decltype(&AddDevice)>(m_tanlo, "AddDevice")(loader_protocol::kAdapterLoaderId, 0x2B7E, 0);
        Resolve<decltype(&AddDevice)>(m_tanlo, "AddDevice")(productId, 0x2B7E, 0);
        // The UTF-8 temporary lives to the end of this full expression, so its char pointer is
        // valid only during this UpdateFW call.
        return Resolve<decltype(&UpdateFW)>(m_tanlo, "UpdateFW")(file.toUtf8().constData(), &recorder);
    }

    // The writer route: the writers found, and the update of the one at `path`.
    int UpdateWriter(const QString& file, const QString& path, Recorder& recorder) {
        // The image buffer starts zeroed at the library's size. Bank -1 with an empty filter is
        // the only combination the Marrowby test shows being accepted. A negative load returns -1
        // before Tessolan is touched.
        std::vector<unsigned char> image(MRB_IMAGE_BUFFER_BYTES, 0);
        if (Resolve<decltype(&MRB_LoadFile)>(m_marrowby, "MRB_LoadFile")(-1, "", file.toUtf8().constData(),
                                                                         image.data()) < 0)
            return -1;
        // The handle is set before enumeration, so every Tessolan message from the enumeration and
        // from the update reaches this recorder.
        Resolve<decltype(&TSL_SetMessageHandle)>(m_tessolan, "TSL_SetMessageHandle")(&recorder, nullptr);
        Resolve<decltype(&TSL_InitWriterEnum)>(m_tessolan, "TSL_InitWriterEnum")(TSL_WRITER_KIND);
        const auto information = Resolve<decltype(&TSL_GetWriterInformation)>(m_tessolan, "TSL_GetWriterInformation");
        // This is a two-call pattern. The first call, with nullptr, returns the number of writers,
        // and the second call fills the sized buffer. For example, two writers give 2 ×
        // TSL_RECORD_BYTES bytes. With none, m_records is empty, the loop never runs, and -2 is
        // returned.
        m_records.assign(std::size_t(information(TSL_WRITER_KIND, nullptr)) * TSL_RECORD_BYTES, 0);
        information(TSL_WRITER_KIND, m_records.data());
        for (std::size_t at = 0; at < m_records.size(); at += TSL_RECORD_BYTES) {
            // Compares the NUL-terminated path stored in each record with `path`, and moves on to
            // the next record when they differ.
            if (path != reinterpret_cast<const char*>(&m_records[at + TSL_RECORD_PATH_AT]))
                continue;
            // The record must be marked TSL_STATE_UPDATE first. The refusal test shows that an
            // unmarked record ends in FW_STATUS_ERR_CONNECT. The records stay in m_records, so a
            // test can read the chosen one afterwards.
            m_records[at + TSL_RECORD_STATE_AT] = TSL_STATE_UPDATE;
            return Resolve<decltype(&TSL_UpdateFireware)>(m_tessolan, "TSL_UpdateFireware")(image.data(),
                                                                                            &m_records[at], 8);
        }
        // -2 means no enumerated writer had that path, which keeps it apart from the -1 of a file
        // that would not load.
        return -2;
    }

    // What the link finds now: the firmware version, and whether the loader answers.
    std::pair<quint16, bool> DeviceNow() {
        quint16 version = 0;
        EXPECT_TRUE(m_link->Scan());
        EXPECT_TRUE(m_link->GetFirmwareVersion(version)) << m_link->GetLastErrorText().toStdString();
        return {version, m_link->IdentityMismatch()};
    }

    platform::SharedLibrary m_tanlo, m_marrowby, m_tessolan;
    std::vector<unsigned char> m_records;
};

// An adapter on 0010 takes the staged 0012 image. Its final progress message has position equal to
// range, 3100 of 3100, so the bar ends full. The device then answers with 0x0012 from its
// application.
TEST_F(UpdatersTest, AdapterTakesTheNewFirmwareWithProgressAndStatus) {
    EmulatorProcess adapter({"--pid", "5D50", "--fw", "0010"});
    Recorder recorder;
    ASSERT_EQ(UpdateAdapter(Staged(kAdapterFile), recorder), 0);
    EXPECT_EQ(recorder.Codes(), (std::vector<std::intptr_t>{FW_STATUS_ERASING, FW_STATUS_DOWNLOAD, FW_STATUS_SUCCESS}));
    // Reverse iterators make find_if return the last progress message, not the first.
    const Received& last = *std::find_if(recorder.received.rbegin(), recorder.received.rend(),
                                         [](const Received& r) { return r.message == FW_MSG_PROGRESS; });
    EXPECT_EQ(last.wParam, 3100u) << "position";
    EXPECT_EQ(last.lParam, 3100) << "range: the image's bytes";
    EXPECT_EQ(DeviceNow(), std::make_pair(quint16(0x0012), false));
}

TEST_F(UpdatersTest, WriterIsFoundByPathAndTakesTheNewFirmware) {
    EmulatorProcess writer({"--pid", "5D43", "--fw", "0010"});
    Recorder recorder;
    // The emulator's socket path is the path the enumerated record must carry for UpdateWriter to
    // pick it.
    ASSERT_EQ(UpdateWriter(Staged(kWriterFile), writer.SocketPath(), recorder), 0);
    ASSERT_FALSE(m_records.empty());
    // Index TSL_RECORD_VERSION_AT without an offset reads the first record. With one emulator
    // running, that is this writer. The records are not re-read after the update, so the byte
    // still shows 0x10.
    EXPECT_EQ(m_records[TSL_RECORD_VERSION_AT], 0x10) << "the version it had when found";
    EXPECT_EQ(recorder.Keys(), (std::vector<std::string>{"FWMSG_ERASING", "FWMSG_DOWNLOAD", "FWMSG_SUCCESS"}));
    // On the writer route the first message is a range, sent before any status, with lParam
    // holding 100 in its upper 16 bits. This differs from the adapter route, whose range is the
    // image's byte count.
    EXPECT_EQ(recorder.received.front().message, unsigned(FW_MSG_RANGE));
    EXPECT_EQ(recorder.received.front().lParam, 100 << 16);
    EXPECT_EQ(DeviceNow(), std::make_pair(quint16(0x0012), false));
}

// How every fault ends: the status the library fails with, and what the
// device runs afterwards (it always still answers).
struct FaultCase {
    const char* name;
    QStringList emulator;
    QString file;  // relative to the staged folder, or a damaged copy when empty
    // Expected twice: as UpdateFW's return value, and as the last status code posted.
    int result;
    std::pair<quint16, bool> afterwards;  // version, in the loader
};

class UpdaterFaults : public UpdatersTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(UpdaterFaults, EndWithTheirStatusAndTheDeviceAnswering) {
    const FaultCase& row = GetParam();
    // The case's flags are appended to the base arguments, so every case starts from an adapter on
    // 0010.
    EmulatorProcess adapter(QStringList{"--pid", "5D50", "--fw", "0010"} + row.emulator);
    QString file = Staged(row.file);
    // An empty file name selects a damaged copy of the adapter image, written into the fixture's
    // temp tree rather than the staged folder.
    if (row.file.isEmpty()) {
        QFile original(Staged(kAdapterFile));
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        QByteArray text = original.readAll();
        text[20] = text[20] == '0' ? '1' : '0';  // a data digit: the line's checksum no longer holds
        file = m_tree.Write(QStringLiteral("damaged_0012.hex"), text);
    }
    Recorder recorder;
    EXPECT_EQ(UpdateAdapter(file, recorder), row.result);
    // Asserted before back(), so an empty list stops the test instead of reading past the end.
    ASSERT_FALSE(recorder.Codes().empty());
    EXPECT_EQ(recorder.Codes().back(), row.result);
    EXPECT_EQ(DeviceNow(), row.afterwards);
}

// The two file faults fail with ERR_OPENFILE before anything reaches the device, which still runs
// 0010 from its application. The three device faults leave version 0 with the loader answering.
const FaultCase kFaults[] = {
    {"DamagedFileNeverReachesTheDevice", {}, {}, FW_STATUS_ERR_OPENFILE, {0x0010, false}},
    {"WriterFirmwareIsNotForAnAdapter", {}, kWriterFile, FW_STATUS_ERR_OPENFILE, {0x0010, false}},
    {"LoaderRefusesTheImage", {"--fault", "reject-image"}, kAdapterFile, FW_STATUS_ERR_VERIFY, {0, true}},
    {"UnpluggedHalfway", {"--fault", "unplug-mid-update"}, kAdapterFile, FW_STATUS_ERR_DOWNLOAD, {0, true}},
    // The loader erased when the descriptor arrived; only its transfer result was wrong.
    {"EveryTransferSumWrong", {"--fault", "bad-sum"}, kAdapterFile, FW_STATUS_ERR_ERASE, {0, true}},
};

// Each instance is named from `name`. GoogleTest allows only letters, digits and underscores
// there, which is why the names are written as one word.
INSTANTIATE_TEST_SUITE_P(Table, UpdaterFaults, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdatersTest, UpdateFromTheLoaderAfterAnUnplug) {
    // Starts the emulator already in its loader with firmware 0, the state a device is left in
    // after an unplug. The update is expected to succeed from there.
    EmulatorProcess adapter({"--pid", "5D50", "--loader", "--fw", "0"});
    Recorder recorder;
    EXPECT_EQ(UpdateAdapter(Staged(kAdapterFile), recorder), 0);
    EXPECT_EQ(DeviceNow(), std::make_pair(quint16(0x0012), false));
}

TEST_F(UpdatersTest, EmulatorKilledMidwayEndsTheUpdate) {
    // Held by pointer so the handler can destroy the emulator from inside the library's callback.
    // This happens at the first progress message with a nonzero position, once the download is
    // under way. Afterwards `adapter` is null, so later progress messages do nothing.
    auto adapter = std::make_unique<EmulatorProcess>(QStringList{"--pid", "5D50", "--fw", "0010"});
    Recorder recorder;
    recorder.onMessage = [&](const Received& message) {
        if (message.message == FW_MSG_PROGRESS && message.wParam > 0 && adapter)
            adapter.reset();
    };
    EXPECT_EQ(UpdateAdapter(Staged(kAdapterFile), recorder), FW_STATUS_ERR_DOWNLOAD);
    EXPECT_EQ(recorder.Codes().back(), FW_STATUS_ERR_DOWNLOAD);
}

TEST_F(UpdatersTest, NoDeviceAndAnotherFamilysDevice) {
    Recorder none;
    // No emulator exists yet, so the update finds no device at all.
    EXPECT_EQ(UpdateAdapter(Staged(kAdapterFile), none), FW_STATUS_ERR_CONNECT);
    // A writer asked for the adapter's loader stays as it was.
    EmulatorProcess writer({"--pid", "5D43", "--fw", "0010"});
    Recorder foreign;
    // The writer's productId is registered instead of the adapter's. The call fails with
    // ERR_ERASESIG and the writer keeps its 0010 application.
    EXPECT_EQ(UpdateAdapter(Staged(kAdapterFile), foreign, 0x5D43), FW_STATUS_ERR_ERASESIG);
    EXPECT_EQ(DeviceNow(), std::make_pair(quint16(0x0010), false));
}

// What an update call was given is refused before any device is looked for:
// Tessolan's record before its buffer, and the buffer when it changed since
// Marrowby filled it; TanloIap's file name.
TEST_F(UpdatersTest, UpdateCallsRefuseTheirInputBeforeLookingForADevice) {
    std::vector<unsigned char> image(MRB_IMAGE_BUFFER_BYTES, 0);
    const QByteArray file = Staged(kWriterFile).toUtf8();
    ASSERT_GT(Resolve<decltype(&MRB_LoadFile)>(m_marrowby, "MRB_LoadFile")(-1, "", file.constData(), image.data()), 0);
    Recorder writer;
    Resolve<decltype(&TSL_SetMessageHandle)>(m_tessolan, "TSL_SetMessageHandle")(&writer, nullptr);
    const auto update = Resolve<decltype(&TSL_UpdateFireware)>(m_tessolan, "TSL_UpdateFireware");
    std::vector<unsigned char> record(TSL_RECORD_BYTES, 0);
    // The record is all zero, so it is unmarked, and the buffer is null. ERR_CONNECT, not
    // OPENFILE, shows the record is checked before the buffer.
    EXPECT_EQ(update(nullptr, record.data(), TSL_UPDATE_MODE), FW_STATUS_ERR_CONNECT) << "not marked, no buffer";
    record[TSL_RECORD_STATE_AT] = TSL_STATE_UPDATE;
    // A marked record with any mode other than TSL_UPDATE_MODE is still refused as ERR_CONNECT.
    EXPECT_EQ(update(image.data(), record.data(), TSL_UPDATE_MODE + 1), FW_STATUS_ERR_CONNECT) << "another mode";
    // Only with the record and mode accepted is the null buffer refused, as ERR_OPENFILE.
    EXPECT_EQ(update(nullptr, record.data(), TSL_UPDATE_MODE), FW_STATUS_ERR_OPENFILE);
    // Flips one bit 100 bytes into the image, after the header that MRB_LoadFile wrote. The buffer
    // then no longer matches what was loaded.
    image[MRB_IMAGE_AT + 100] ^= 1;
    EXPECT_EQ(update(image.data(), record.data(), TSL_UPDATE_MODE), FW_STATUS_ERR_OPENFILE) << "changed since";
    // One status key per refused call, in call order.
    EXPECT_EQ(writer.Keys(), (std::vector<std::string>{"FWMSG_ERR_CONNECT", "FWMSG_ERR_CONNECT", "FWMSG_ERR_OPENFILE",
                                                       "FWMSG_ERR_OPENFILE"}));
    Recorder adapter;
    // A null file name is refused with exactly one status, ERR_OPENFILE.
    EXPECT_EQ(Resolve<decltype(&UpdateFW)>(m_tanlo, "UpdateFW")(nullptr, &adapter), FW_STATUS_ERR_OPENFILE);
    EXPECT_EQ(adapter.Codes(), std::vector<std::intptr_t>{FW_STATUS_ERR_OPENFILE});
}

TEST_F(UpdatersTest, MarrowbyLoadsOnlyWholeFilesIntoItsBuffer) {
    const auto load = Resolve<decltype(&MRB_LoadFile)>(m_marrowby, "MRB_LoadFile");
    std::vector<unsigned char> buffer(MRB_IMAGE_BUFFER_BYTES, 0);
    const QByteArray path = Staged(kWriterFile).toUtf8();
    // Only bank -1 is accepted.
    EXPECT_EQ(load(0, "", path.constData(), buffer.data()), -1) << "another bank";
    // Any non-empty filter is refused.
    EXPECT_EQ(load(-1, "x", path.constData(), buffer.data()), -1) << "a filter";
    EXPECT_EQ(load(-1, "", "/nonexistent/FW_0012.hex", buffer.data()), -1);
    // A small file whose addresses span more than the image buffer can hold.
    const QByteArray tooBig = m_tree
                                  .Write(QStringLiteral("big_0001.hex"),
                                         ":020000040001F9\n:0100000011EE\n"
                                         ":020000040002F8\n:0100000011EE\n"
                                         ":00000001FF\n")
                                  .toUtf8();
    EXPECT_EQ(load(-1, "", tooBig.constData(), buffer.data()), -1) << "more than the buffer holds";
    // A whole file returns its image size, 6200 bytes for the staged writer file.
    ASSERT_EQ(load(-1, "", path.constData(), buffer.data()), 6200);
    const std::uint32_t sum = loader_protocol::ImageSum(&buffer[MRB_IMAGE_AT], 6200);
    // The compared range has MRB_IMAGE_AT + 4 elements, and the vector has 16, so equality
    // requires MRB_IMAGE_AT to be 12. The image begins with 'P','F','W','1'. Bytes 4–7 are
    // 0x38,0x18,0,0, which is 6200 (0x1838) in little-endian order. Bytes 8–11 are the image sum,
    // also little-endian.
    EXPECT_EQ(std::vector<unsigned char>(buffer.begin(), buffer.begin() + MRB_IMAGE_AT + 4),
              (std::vector<unsigned char>{0, 0, 1, 0, 0x38, 0x18, 0, 0, std::uint8_t(sum), std::uint8_t(sum >> 8),
                                          std::uint8_t(sum >> 16), std::uint8_t(sum >> 24), 'P', 'F', 'W', '1'}));
    Resolve<decltype(&MRB_ReleaseData)>(m_marrowby, "MRB_ReleaseData")(buffer.data());
    // Release zeroes the whole buffer, header and image alike, so every byte counts as 0.
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), MRB_IMAGE_BUFFER_BYTES);
}

}  // namespace
