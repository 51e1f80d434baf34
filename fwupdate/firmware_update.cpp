/*
 * Chooses the firmware file for the open device and ends its update. The device's family picks the
 * folder through FamilyFirmware, and the folder's newest file becomes a FirmwareUpdateJob.
 * CheckFirmware hands that job to a dialog runner set from outside and closes the link once an
 * update has run. ConfirmUpdateStart holds the checks an update's job makes before it touches the
 * device.
 */
#include "fwupdate/firmware_update.h"

#include "fwupdate/firmware_files.h"
#include "jobs/job_runner.h"
#include "shell/app_state.h"
#include "shell/message_sink.h"
#include "writer/writer_link.h"

bool ConfirmUpdateStart(CWriterLink& link, MessageSink& sink, quint16 fileVersion) {
    if (!link.Scan()) {
        sink.Show({QStringLiteral("S_Err27")});
        return false;
    }
    // A device in its loader has no firmware to compare: it takes the file.
    if (link.IdentityMismatch())
        return true;
    quint16 deviceVersion = 0;
    if (!link.GetFirmwareVersion(deviceVersion)) {
        sink.Show({QStringLiteral("FWMSG_ERR_GETINFO")});
        return false;
    }
    // Only a writer asks before taking an equal or older file; a device of another family takes
    // the file without asking.
    if (link.IsWriter() && deviceVersion >= fileVersion)
        return sink.Show({QStringLiteral("IDS_FW_OLDVER"), {}, kQuestionCaption, MessageButtons::YesNo}) ==
               MessageAnswer::Yes;
    return true;
}

CFirmwareUpdate::CFirmwareUpdate(const AppState& state, MessageSink& sink, CWriterLink& link, const CJobRunner* jobs)
    : m_state(state), m_sink(sink), m_link(link), m_jobs(jobs) {}

// The outputs are left untouched when there is no family, no file or no readable version; equal
// versions set them and still give false.
bool CFirmwareUpdate::IsNewerFirmwareAvailable(quint16& fileVersion, quint16& deviceVersion) {
    const auto family = FamilyFirmware(m_link.GetFamily(), m_state.folders.ProgramFolder);
    if (!family)
        return false;
    const auto newest = FindNewestFirmware(family->folder);
    quint16 version = 0;
    if (!newest || !m_link.GetFirmwareVersion(version))
        return false;
    fileVersion = newest->version;
    deviceVersion = version;
    return version < newest->version;
}

std::optional<FirmwareUpdateJob> CFirmwareUpdate::FileJob(const QString& path) {
    const auto family = FamilyFirmware(m_link.GetFamily(), m_state.folders.ProgramFolder);
    if (!family)
        return std::nullopt;
    // The version comes from the given path's name, 0 if it has none, and the application id from
    // the open device.
    return FirmwareUpdateJob{path, FirmwareVersionOfName(path), family->bootloaderId, m_link.GetProductId()};
}

std::optional<FirmwareUpdateJob> CFirmwareUpdate::NewestFirmwareJob() {
    const auto family = FamilyFirmware(m_link.GetFamily(), m_state.folders.ProgramFolder);
    if (!family)
        return std::nullopt;
    const auto newest = FindNewestFirmware(family->folder);
    if (!newest) {
        m_sink.Show({QStringLiteral("S_ERR39"), {family->folder}});
        return std::nullopt;
    }
    return FileJob(newest->path);
}

bool CFirmwareUpdate::CheckFirmware(bool ask) {
    // A page's job is not modal: the update's job could not start beside it.
    if (ask && m_jobs && m_jobs->Running()) {
        m_sink.Show({QStringLiteral("S_WriterBusy")});
        return false;
    }
    const auto job = NewestFirmwareJob();
    // Without ask only whether a job exists is returned, though a missing file has already been
    // reported by then.
    if (!job || !ask)
        return job.has_value();
    // Until SetDialogRunner is called, the runner returns an outcome with all flags false.
    const UpdateOutcome outcome = m_runDialog(*job);
    if (outcome.writerRoute)
        m_writerRouteDone();
    // The device restarted, or may have: its handle is of no further use.
    if (outcome.started)
        m_link.Close();
    return outcome.success;
}
