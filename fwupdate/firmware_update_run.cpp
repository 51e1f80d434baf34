#include "fwupdate/firmware_update_run.h"

#include "fwlibs/fw_updaters.h"
#include "shell/app_state.h"
#include "shell/custom_events.h"
#include "writer/writer_link.h"

#include <QCoreApplication>

namespace {

// Applies one of the libraries' messages; false for any other event.
bool ApplyUpdateMessage(const QEvent& event, const CLanguageTable& language, UpdateDisplay& display) {
    const auto type = int(event.type());
    if (type != events::FirmwareProgress && type != events::FirmwareStatusCode && type != events::FirmwareRange &&
        type != events::FirmwarePosition && type != events::FirmwareStatusKey)
        return false;
    const auto& message = static_cast<const events::FirmwareUpdateEvent&>(event);
    switch (type) {
    case events::FirmwareProgress:
        display.minimum = 0;
        display.maximum = int(quint32(message.lParam));
        display.position = int(message.wParam);
        break;
    case events::FirmwareStatusCode: {
        const char* key = FwStatusKey(int(message.lParam));
        display.status = key ? language.Lookup(QString::fromLatin1(key)) : QString();
        break;
    }
    case events::FirmwareRange:
        display.minimum = int(message.lParam & 0xFFFF);
        display.maximum = int(message.lParam >> 16 & 0xFFFF);
        break;
    case events::FirmwarePosition:
        display.position = int(message.lParam);
        break;
    default:
        display.status = language.LookupInto(message.key);
        break;
    }
    return true;
}

}  // namespace

CFirmwareUpdateRun::CFirmwareUpdateRun(const AppState& state, CWriterLink& link, JobObserver& observer)
    : m_state(state), m_link(link), m_observer(observer), m_worker(state.language, *this) {}

bool CFirmwareUpdateRun::Start(const FirmwareUpdateJob& job, MessageSink& questions) {
    if (m_running || !ConfirmUpdateStart(m_link, questions, job.fileVersion))
        return false;
    const UpdateRoute route = RouteFor(m_state, m_link, job);
    m_running = true;
    // A run after a failed one starts from an empty bar.
    m_display = {};
    m_outcome = {true, route.writerRoute, false};
    m_worker.Start(route);
    return true;
}

bool CFirmwareUpdateRun::Wait() {
    // The worker's events wake the loop; the last of them ends the run.
    while (m_running)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return m_outcome.success;
}

void CFirmwareUpdateRun::Finish(bool success) {
    m_outcome.success = success;
    m_running = false;
    m_link.Close();
    m_observer.Finished(success);
}

bool CFirmwareUpdateRun::event(QEvent* event) {
    if (ApplyUpdateMessage(*event, m_state.language, m_display)) {
        m_observer.Step(m_display.status);
        m_observer.Progress(m_display.position - m_display.minimum, m_display.maximum - m_display.minimum);
        return true;
    }
    switch (int(event->type())) {
    case events::ShowMessage:
        m_observer.Ask(RenderedText(static_cast<events::TextNoticeEvent*>(event)->text));
        return true;
    case events::FirmwareButtons:
        Finish(static_cast<events::FirmwareUpdateEvent*>(event)->lParam == 0);
        return true;
    default:
        return QObject::event(event);
    }
}
