#pragma once
// The update itself: one of the two routes through the updater libraries,
// run to its end on the calling thread (the update's job, on the job
// runner's worker). A route tells what happens only through its reports:
// the libraries' progress and status messages as they send them, and what
// the route itself finds wrong before they can run. Every wait of the
// libraries has a limit, so a route always returns.

#include "fwupdate/firmware_update.h"

#include <QString>

class CLanguageTable;

// What a route needs, read from the link by the update's job before the route
// starts: a route never touches the writer link.
struct UpdateRoute {
    bool writerRoute = false;
    QString programFolder;
    FirmwareUpdateJob job;
    QString devicePath;  // the writer route updates the writer at this path
    quint16 codePage = 0;
};

// The route for the open device of the link.
UpdateRoute RouteFor(const AppState& state, CWriterLink& link, const FirmwareUpdateJob& job);

// One of the updater libraries' messages (FW_MSG_* of fwlibs/fw_updaters.h).
struct LibraryMessage {
    unsigned id = 0;
    quintptr wParam = 0;
    qint64 lParam = 0;
    QString key;  // the language key of FW_MSG_STATUS_KEY, copied: the library's lives only during its call
};

// Called on the thread that runs the route, in the order things happen.
class RouteReports {
public:
    virtual ~RouteReports() = default;
    virtual void Message(const LibraryMessage& message) = 0;
    // A library or one of its calls is missing: a message box, already in the user's language.
    virtual void Notice(const QString& text) = 0;
};

// Runs the route: 0 when the update succeeded.
int RunUpdateRoute(const UpdateRoute& route, const CLanguageTable& language, RouteReports& reports);
