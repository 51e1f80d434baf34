/*
 * Runs a firmware update through one of two routes of updater libraries loaded from the program
 * folder, entirely on the calling thread, and tells what happens only through a RouteReports.
 * RouteFor copies from the state and the link what a route needs, and RunUpdateRoute picks the
 * adapter or the writer route from it. Each route loads its libraries and resolves their calls
 * through RouteLibraries, which reports the first thing missing as a notice and makes the route
 * return kFailed. Otherwise the route hands an UpdateMessages to the library, whose callback
 * forwards each message to the reports, and returns the library's result.
 */
#include "fwupdate/update_routes.h"

#include "fwlibs/fw_updaters.h"
#include "fwupdate/firmware_files.h"
#include "platform/library.h"
#include "shell/app_state.h"
#include "writer/wire_bytes.h"
#include "writer/writer_link.h"
#include "writer/writer_protocol.h"

#include <vector>

namespace {

// Returned when a route cannot run the library's update at all; nonzero, since 0 means success.
constexpr int kFailed = 1;
constexpr quint16 kVendorId = writer_protocol::kVendorId;

// The C callback the libraries call with each message, on the route's
// thread: it only hands the message on to the reports.
class UpdateMessages : public FwMessageTarget {
public:
    // Registers the static Report as the C callback; the libraries get this object's address and
    // pass it back, which is how Report finds the reports.
    explicit UpdateMessages(RouteReports& reports) : FwMessageTarget{&UpdateMessages::Report}, m_reports(reports) {}

    // Goes through the same Report path as library messages, so a route's own errors reach the
    // reports in the same form.
    void ReportStatusKey(const char* key) { Report(this, FW_MSG_STATUS_KEY, 0, reinterpret_cast<intptr_t>(key)); }

private:
    static void Report(FwMessageTarget* target, unsigned message, uintptr_t wParam, intptr_t lParam) {
        // The cast holds because only UpdateMessages objects are handed to the libraries as
        // targets here.
        RouteReports& reports = static_cast<UpdateMessages*>(target)->m_reports;
        switch (message) {
        case FW_MSG_PROGRESS:
        case FW_MSG_STATUS:
        case FW_MSG_RANGE:
        case FW_MSG_POSITION:
            return reports.Message({message, wParam, qint64(lParam), {}});
        case FW_MSG_STATUS_KEY:
            // Here lParam is a C string pointer: it is copied now, a null pointer becomes an empty
            // key, and lParam itself is passed on as 0.
            return reports.Message(
                {message, wParam, 0, lParam ? QString::fromUtf8(reinterpret_cast<const char*>(lParam)) : QString()});
        default:
            return;
        }
    }

    RouteReports& m_reports;
};

// The libraries of one route, loaded from the program folder, with their
// calls resolved; what is missing is told the user as the route's failure.
class RouteLibraries {
public:
    RouteLibraries(const UpdateRoute& route, const CLanguageTable& language, RouteReports& reports)
        : m_route(route), m_language(language), m_reports(reports) {}

    // Appends a library object even after a failure, so later Resolve calls always get a non-null
    // pointer; only the first failed load is tried and noticed.
    platform::SharedLibrary* Load(const char* name) {
        auto& library = m_libraries.emplace_back(std::make_unique<platform::SharedLibrary>());
        if (!m_failed && !library->Load(m_route.programFolder + u'/' + platform::PlatformLibraryName(name)))
            Fail(m_language.LookupInto(QStringLiteral("S_Err38")));
        return library.get();
    }

    template <class Call>
    void Resolve(platform::SharedLibrary* library, Call& call, const char* name) {
        if (m_failed)
            return;
        // Call must be a function pointer type; once the route has failed it is left untouched,
        // null in the routes, and the next Complete check stops the route.
        call = reinterpret_cast<Call>(library->Resolve(name));
        if (!call)
            Fail(platform::FormatText(m_language.LookupInto(QStringLiteral("S_Err12")), {QString::fromLatin1(name)}));
    }

    bool Complete() const { return !m_failed; }

private:
    // The flag is set first, so Load and Resolve do nothing afterwards and a route gives at most
    // one notice.
    void Fail(const QString& text) {
        m_failed = true;
        m_reports.Notice(text);
    }

    const UpdateRoute& m_route;
    const CLanguageTable& m_language;
    RouteReports& m_reports;
    // Keeps every loaded library alive until the route function returns, for as long as its
    // resolved calls are used.
    std::vector<std::unique_ptr<platform::SharedLibrary>> m_libraries;
    bool m_failed = false;
};

int RunAdapterRoute(const UpdateRoute& route, const CLanguageTable& language, RouteReports& reports) {
    RouteLibraries libraries(route, language, reports);
    platform::SharedLibrary* tanlo = libraries.Load("TanloIap");
    decltype(&ShowMsg) showMsg = nullptr;
    decltype(&SetLang) setLang = nullptr;
    decltype(&UpdateFW) updateFW = nullptr;
    decltype(&SetBLID) setBLID = nullptr;
    decltype(&AddDevice) addDevice = nullptr;
    libraries.Resolve(tanlo, showMsg, "ShowMsg");
    // ShowMsg and SetLang run as soon as each resolves, before the other calls are looked up; each
    // check keeps a null call from running.
    if (libraries.Complete())
        showMsg(0);
    libraries.Resolve(tanlo, setLang, "SetLang");
    if (libraries.Complete())
        setLang(route.codePage);
    libraries.Resolve(tanlo, updateFW, "UpdateFW");
    libraries.Resolve(tanlo, setBLID, "SetBLID");
    libraries.Resolve(tanlo, addDevice, "AddDevice");
    if (!libraries.Complete())
        return kFailed;
    const FirmwareUpdateJob& job = route.job;
    // The bootloader id is registered and both ids are added as devices before the update starts.
    setBLID(job.bootloaderId, kVendorId, 0);
    addDevice(job.bootloaderId, kVendorId, 0);
    addDevice(job.applicationId, kVendorId, 0);
    UpdateMessages messages(reports);
    // The UTF-8 temporary lives to the end of the full expression, so the path stays valid for the
    // whole update.
    return updateFW(job.filePath.toUtf8().constData(), &messages);
}

int RunWriterRoute(const UpdateRoute& route, const CLanguageTable& language, RouteReports& reports) {
    RouteLibraries libraries(route, language, reports);
    platform::SharedLibrary* marrowby = libraries.Load("Marrowby");
    platform::SharedLibrary* tessolan = libraries.Load("Tessolan");
    decltype(&MRB_LoadFile) loadFile = nullptr;
    decltype(&MRB_ReleaseData) releaseData = nullptr;
    decltype(&TSL_SetMessageHandle) setMessageHandle = nullptr;
    decltype(&TSL_InitWriterEnum) initWriterEnum = nullptr;
    decltype(&TSL_GetWriterInformation) getWriterInformation = nullptr;
    decltype(&TSL_UpdateFireware) updateFirmware = nullptr;
    libraries.Resolve(marrowby, loadFile, "MRB_LoadFile");
    libraries.Resolve(marrowby, releaseData, "MRB_ReleaseData");
    libraries.Resolve(tessolan, setMessageHandle, "TSL_SetMessageHandle");
    libraries.Resolve(tessolan, initWriterEnum, "TSL_InitWriterEnum");
    libraries.Resolve(tessolan, getWriterInformation, "TSL_GetWriterInformation");
    libraries.Resolve(tessolan, updateFirmware, "TSL_UpdateFireware");
    if (!libraries.Complete())
        return kFailed;

    UpdateMessages messages(reports);
    setMessageHandle(&messages, nullptr);
    initWriterEnum(TSL_WRITER_KIND);
    std::vector<unsigned char> image(MRB_IMAGE_BUFFER_BYTES, 0);
    // Stays kFailed when the file does not load or no writer matches.
    int result = kFailed;
    if (loadFile(-1, "", route.job.filePath.toUtf8().constData(), image.data()) == -1) {
        // Marrowby has no way to tell; without this the user would see nothing happen.
        messages.ReportStatusKey(FwStatusKey(FW_STATUS_ERR_OPENFILE));
    } else {
        // Asked first with a null buffer for the number of writers, which sizes the buffer: for 2
        // writers it is 2 × TSL_RECORD_BYTES bytes, and the second call fills it and returns the
        // count used below.
        std::vector<unsigned char> records(std::size_t(getWriterInformation(TSL_WRITER_KIND, nullptr)) *
                                           TSL_RECORD_BYTES);
        const int count = getWriterInformation(TSL_WRITER_KIND, records.data());
        bool matched = false;
        for (int i = 0; i < count && !matched; ++i) {
            unsigned char* record = &records[std::size_t(i) * TSL_RECORD_BYTES];
            // The state is a little-endian 32-bit word and the path a zero-terminated string in
            // the local 8-bit encoding, both at fixed offsets in the record.
            const quint32 state = wire_bytes::ReadLE32(record + TSL_RECORD_STATE_AT);
            const QString path = QString::fromLocal8Bit(reinterpret_cast<const char*>(record + TSL_RECORD_PATH_AT));
            // Only a writer that is ready or already updating, at the route's device path compared
            // without case, is taken; the loop stops at the first.
            if ((state != TSL_STATE_READY && state != TSL_STATE_UPDATE) ||
                path.compare(route.devicePath, Qt::CaseInsensitive) != 0)
                continue;
            matched = true;
            // The record is marked as updating before it is passed to the update call.
            wire_bytes::PutLE32(record + TSL_RECORD_STATE_AT, TSL_STATE_UPDATE);
            result = updateFirmware(image.data(), record, TSL_UPDATE_MODE);
        }
        // A writer that went between the check and the update.
        if (!matched)
            messages.ReportStatusKey(FwStatusKey(FW_STATUS_ERR_CONNECT));
        // Released only on the branch where the file loaded.
        releaseData(image.data());
    }
    // The library keeps the handle; it must not outlive the messages object.
    setMessageHandle(nullptr, nullptr);
    return result;
}

}  // namespace

// When no family firmware entry is found, the adapter route is taken.
UpdateRoute RouteFor(const AppState& state, CWriterLink& link, const FirmwareUpdateJob& job) {
    const auto family = FamilyFirmware(link.GetFamily(), state.folders.ProgramFolder);
    return {family && family->writerRoute, state.folders.ProgramFolder, job, link.GetDevicePath(),
            state.language.LanguageCodePage()};
}

int RunUpdateRoute(const UpdateRoute& route, const CLanguageTable& language, RouteReports& reports) {
    return route.writerRoute ? RunWriterRoute(route, language, reports) : RunAdapterRoute(route, language, reports);
}
