/*
 * Runs one of two firmware update routes through updater libraries loaded from the program folder,
 * on a QThread owned by CUpdateWorker, and reports to a receiver QObject only by posted events.
 * RouteFor copies what the route needs on the caller's thread; Start copies that route into the
 * thread, which runs the adapter or the writer route and then posts FirmwareButtons with the
 * result. UpdateMessages turns each library callback into an event of its own type, and
 * RouteLibraries posts a ShowMessage notice for the first missing library or call, after which the
 * route returns kFailed.
 */
#include "fwupdate/update_worker.h"

#include "fwlibs/fw_updaters.h"
#include "fwupdate/firmware_files.h"
#include "platform/library.h"
#include "shell/app_state.h"
#include "shell/custom_events.h"
#include "writer/wire_bytes.h"
#include "writer/writer_link.h"
#include "writer/writer_protocol.h"

#include <QCoreApplication>
#include <QThread>

#include <vector>

namespace {

constexpr int kFailed = 1;
constexpr quint16 kVendorId = writer_protocol::kVendorId;

// The C callback the libraries call with each message, on the worker
// thread: it only posts the message on as an event.
class UpdateMessages : public FwMessageTarget {
public:
    // Registers the static Post as the C callback; the libraries pass this object's address back
    // to it.
    explicit UpdateMessages(QObject& receiver) : FwMessageTarget{&UpdateMessages::Post}, m_receiver(receiver) {}

    void PostStatusKey(const char* key) { Post(this, FW_MSG_STATUS_KEY, 0, reinterpret_cast<intptr_t>(key)); }

private:
    static void Post(FwMessageTarget* target, unsigned message, uintptr_t wParam, intptr_t lParam) {
        QObject& receiver = static_cast<UpdateMessages*>(target)->m_receiver;
        // Every event carries wParam and lParam unchanged; postEvent takes ownership of the new
        // event and delivers it later on the receiver's thread.
        const auto post = [&](events::Type type, QString key = {}) {
            QCoreApplication::postEvent(&receiver,
                                        new events::FirmwareUpdateEvent(type, wParam, qint64(lParam), std::move(key)));
        };
        switch (message) {
        case FW_MSG_PROGRESS:
            return post(events::FirmwareProgress);
        case FW_MSG_STATUS:
            return post(events::FirmwareStatusCode);
        case FW_MSG_RANGE:
            return post(events::FirmwareRange);
        case FW_MSG_POSITION:
            return post(events::FirmwarePosition);
        case FW_MSG_STATUS_KEY:
            // The key lives only during the call.
            return post(events::FirmwareStatusKey,
                        lParam ? QString::fromUtf8(reinterpret_cast<const char*>(lParam)) : QString());
        default:
            return;
        }
    }

    QObject& m_receiver;
};

// The libraries of one route, loaded from the program folder, with their
// calls resolved; what is missing is told the user as the route's failure.
class RouteLibraries {
public:
    RouteLibraries(const UpdateRoute& route, const CLanguageTable& language, QObject& receiver)
        : m_route(route), m_language(language), m_receiver(receiver) {}

    // Always appends a library object, so later Resolve calls get a non-null pointer; after a
    // failure nothing more is loaded.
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
        // Once the route has failed, the call is left untouched, null in the routes, and the route
        // stops at its Complete check.
        call = reinterpret_cast<Call>(library->Resolve(name));
        if (!call)
            Fail(platform::FormatText(m_language.LookupInto(QStringLiteral("S_Err12")), {QString::fromLatin1(name)}));
    }

    bool Complete() const { return !m_failed; }

private:
    // The flag is set first, so later Load and Resolve return at once and one notice is posted per
    // route.
    void Fail(const QString& text) {
        m_failed = true;
        QCoreApplication::postEvent(&m_receiver, new events::TextNoticeEvent(events::ShowMessage, true, text));
    }

    const UpdateRoute& m_route;
    const CLanguageTable& m_language;
    QObject& m_receiver;
    // Keeps the libraries alive while the route uses their calls, until the route function
    // returns.
    std::vector<std::unique_ptr<platform::SharedLibrary>> m_libraries;
    bool m_failed = false;
};

int RunAdapterRoute(const UpdateRoute& route, const CLanguageTable& language, QObject& receiver) {
    RouteLibraries libraries(route, language, receiver);
    platform::SharedLibrary* tanlo = libraries.Load("TanloIap");
    decltype(&ShowMsg) showMsg = nullptr;
    decltype(&SetLang) setLang = nullptr;
    decltype(&UpdateFW) updateFW = nullptr;
    decltype(&SetBLID) setBLID = nullptr;
    decltype(&AddDevice) addDevice = nullptr;
    libraries.Resolve(tanlo, showMsg, "ShowMsg");
    // ShowMsg and SetLang run as each resolves, before the rest is looked up; each check keeps a
    // null call from running.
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
    setBLID(job.bootloaderId, kVendorId, 0);
    addDevice(job.bootloaderId, kVendorId, 0);
    addDevice(job.applicationId, kVendorId, 0);
    UpdateMessages messages(receiver);
    // The UTF-8 path lives to the end of the expression, and messages lives until the update has
    // returned.
    return updateFW(job.filePath.toUtf8().constData(), &messages);
}

int RunWriterRoute(const UpdateRoute& route, const CLanguageTable& language, QObject& receiver) {
    RouteLibraries libraries(route, language, receiver);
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

    UpdateMessages messages(receiver);
    setMessageHandle(&messages, nullptr);
    initWriterEnum(TSL_WRITER_KIND);
    std::vector<unsigned char> image(MRB_IMAGE_BUFFER_BYTES, 0);
    // Stays kFailed if the file fails to load or no writer record matches.
    int result = kFailed;
    if (loadFile(-1, "", route.job.filePath.toUtf8().constData(), image.data()) == -1) {
        // Marrowby has no way to tell; without this the user would see nothing happen.
        messages.PostStatusKey(FwStatusKey(FW_STATUS_ERR_OPENFILE));
    } else {
        // The first call, with no buffer, gives the writer count: for 2 writers the buffer is 2 ×
        // TSL_RECORD_BYTES bytes, and the second call fills it and returns the count looped over.
        std::vector<unsigned char> records(std::size_t(getWriterInformation(TSL_WRITER_KIND, nullptr)) *
                                           TSL_RECORD_BYTES);
        const int count = getWriterInformation(TSL_WRITER_KIND, records.data());
        bool matched = false;
        for (int i = 0; i < count && !matched; ++i) {
            unsigned char* record = &records[std::size_t(i) * TSL_RECORD_BYTES];
            // Each record holds a little-endian 32-bit state and a zero-terminated local 8-bit
            // path at fixed offsets.
            const quint32 state = wire_bytes::ReadLE32(record + TSL_RECORD_STATE_AT);
            const QString path = QString::fromLocal8Bit(reinterpret_cast<const char*>(record + TSL_RECORD_PATH_AT));
            // Takes the first writer that is ready or updating and whose path equals the route's
            // device path, ignoring case.
            if ((state != TSL_STATE_READY && state != TSL_STATE_UPDATE) ||
                path.compare(route.devicePath, Qt::CaseInsensitive) != 0)
                continue;
            matched = true;
            // The update call gets the record already marked as updating.
            wire_bytes::PutLE32(record + TSL_RECORD_STATE_AT, TSL_STATE_UPDATE);
            result = updateFirmware(image.data(), record, TSL_UPDATE_MODE);
        }
        // A writer that went between the check and the update.
        if (!matched)
            messages.PostStatusKey(FwStatusKey(FW_STATUS_ERR_CONNECT));
        releaseData(image.data());
    }
    // The library keeps the handle; it must not outlive the messages object.
    setMessageHandle(nullptr, nullptr);
    return result;
}

}  // namespace

UpdateRoute RouteFor(const AppState& state, CWriterLink& link, const FirmwareUpdateJob& job) {
    const auto family = FamilyFirmware(link.GetFamily(), state.folders.ProgramFolder);
    return {family && family->writerRoute, state.folders.ProgramFolder, job, link.GetDevicePath(),
            state.language.LanguageCodePage()};
}

CUpdateWorker::CUpdateWorker(const CLanguageTable& language, QObject& receiver)
    : m_language(language), m_receiver(receiver) {}

// The wait is needed because destroying a running QThread is an error in Qt, and the thread still
// uses m_language and m_receiver.
CUpdateWorker::~CUpdateWorker() {
    if (m_thread)
        m_thread->wait();
}

void CUpdateWorker::Start(const UpdateRoute& route) {
    // The reset below destroys the previous QThread, so it must have finished first.
    if (m_thread)
        m_thread->wait();
    // The route is captured by value, so the caller's copy may go away; this is captured for the
    // language and the receiver, which the waits keep valid.
    m_thread.reset(QThread::create([route, this] {
        const int result = route.writerRoute ? RunWriterRoute(route, m_language, m_receiver)
                                             : RunAdapterRoute(route, m_language, m_receiver);
        // Posted after every event the route posted to the same receiver, so it arrives last.
        QCoreApplication::postEvent(&m_receiver, new events::FirmwareUpdateEvent(events::FirmwareButtons, 1, result));
    }));
    m_thread->start();
}
