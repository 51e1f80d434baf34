#pragma once
// The update itself: one of the two routes through the updater libraries,
// run on a worker thread of its own. The worker talks to its receiver (the
// update's run, firmware_update_run.h) only through posted events of
// custom_events.h: the libraries' progress and status messages, a message
// box to show (events::ShowMessage, already in the user's language), and
// last, always, FirmwareButtons with wParam 1 and the route's result in
// lParam (0: success). Every wait of the libraries has a limit, so the
// worker always gets there.

#include "fwupdate/firmware_update.h"

#include <QString>

#include <memory>

class CLanguageTable;
class QObject;
class QThread;

// What a route needs, read on the UI thread before it starts: the worker
// never touches the writer link.
struct UpdateRoute {
    bool writerRoute = false;
    QString programFolder;
    FirmwareUpdateJob job;
    QString devicePath;  // the writer route updates the writer at this path
    quint16 codePage = 0;
};

// The route for the open device of the link.
UpdateRoute RouteFor(const AppState& state, CWriterLink& link, const FirmwareUpdateJob& job);

class CUpdateWorker {
public:
    // Both must outlive the worker.
    CUpdateWorker(const CLanguageTable& language, QObject& receiver);
    // Waits for a running update to end.
    ~CUpdateWorker();
    CUpdateWorker(const CUpdateWorker&) = delete;
    CUpdateWorker& operator=(const CUpdateWorker&) = delete;

    // One update at a time: a start while one runs waits for it first.
    void Start(const UpdateRoute& route);

private:
    const CLanguageTable& m_language;
    QObject& m_receiver;
    std::unique_ptr<QThread> m_thread;
};
