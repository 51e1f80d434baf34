#pragma once
// CFirmwareUpdate: what the rest of the program asks of the firmware update.
// The connection monitor asks whether the newest firmware file is newer
// than the writer's firmware (on its own thread); the main window checks for
// a firmware file and offers the update dialog (on the UI thread, with the
// monitor paused). The dialog itself is a view, handed in as a runner, so
// that this model includes no widget.

#include "shell/window_contracts.h"
#include "writer/firmware_age_check.h"

#include <QString>

#include <functional>
#include <optional>

struct AppState;
class CJobRunner;
class CWriterLink;
class MessageSink;

// What the opener of an update hands the dialog.
struct FirmwareUpdateJob {
    QString filePath;
    quint16 fileVersion = 0;
    quint16 bootloaderId = 0;
    quint16 applicationId = 0;  // the product id the device runs its firmware under
};

// How an update dialog ended.
struct UpdateOutcome {
    bool started = false;      // an update ran: OK was pressed and the checks before it let it start
    bool writerRoute = false;  // through Marrowby and Tessolan
    bool success = false;
};

using UpdateDialogRunner = std::function<UpdateOutcome(const FirmwareUpdateJob&)>;

// The checks before an update starts, as its job makes them: a device is
// found (Scan), and while it runs its normal firmware, its version is
// readable and, for a writer whose version is not below the file's, the user
// says yes. False when the update must not start; the user has been told why.
bool ConfirmUpdateStart(CWriterLink& link, MessageSink& sink, quint16 fileVersion);

class CFirmwareUpdate : public FirmwareAgeCheck, public FirmwareChecker {
public:
    // All must outlive the object. `jobs` runs the window's writer jobs; the
    // command line, where no job runs beside the update, has none.
    CFirmwareUpdate(const AppState& state, MessageSink& sink, CWriterLink& link, const CJobRunner* jobs = nullptr);

    bool IsNewerFirmwareAvailable(quint16& fileVersion, quint16& deviceVersion) override;
    // With `ask`, while a job of the window runs, the user is told the writer
    // is busy and no dialog opens. After an update that ran, the writer
    // link's device is closed, so that the monitor finds it afresh: with its
    // new firmware, or in its loader.
    bool CheckFirmware(bool ask) override;

    // The update of the open device with the newest file of its family;
    // nothing (and the user told "S_ERR39" with the folder) when there is
    // none, or nothing at all when no device is open.
    std::optional<FirmwareUpdateJob> NewestFirmwareJob();
    // The update of the open device with the file; nothing when no device is open.
    std::optional<FirmwareUpdateJob> FileJob(const QString& path);

    void SetDialogRunner(UpdateDialogRunner runner) { m_runDialog = std::move(runner); }
    // Called after an update through the writer route: the writer forgot
    // what was downloaded to it.
    void SetWriterRouteDone(std::function<void()> done) { m_writerRouteDone = std::move(done); }

private:
    const AppState& m_state;
    MessageSink& m_sink;
    CWriterLink& m_link;
    const CJobRunner* m_jobs;
    UpdateDialogRunner m_runDialog = [](const FirmwareUpdateJob&) { return UpdateOutcome{}; };
    std::function<void()> m_writerRouteDone = [] {};
};
