#pragma once
// The device session: the one configuration a front works on. It puts the
// engine, the parameter set and the program-file writer together once, opens
// a configuration from any source under the rules the pages keep (the CRC
// check, the device switch, the program image), answers what the
// configuration is without changing it, and reads another source into a
// snapshot beside it for comparison. The window's pages and dialogs and every
// command of the command line use it. UI thread only.

#include "bridge/expr_bridge.h"
#include "params/parameter_set.h"
#include "programming/program_file.h"

#include <QByteArray>
#include <QString>

#include <vector>

struct AppState;
class MessageSink;

// A configuration as an engineer signs it off: the values a user sets and
// the image they make.
struct ConfigSnapshot {
    struct Value {
        QString listName;
        QString text;  // as the Chip Programming page shows it: with its unit, or "Disabled"
    };
    QString device;
    std::vector<Value> values;  // the visible parameters a user sets, in page order
    QByteArray image;
};

// A chip holds no configuration while it is blank (every byte 0).
bool IsBlankChip(const QByteArray& chip);

class CDeviceSession {
public:
    // Both must outlive the session.
    CDeviceSession(AppState& state, MessageSink& sink);
    CDeviceSession(const CDeviceSession&) = delete;
    CDeviceSession& operator=(const CDeviceSession&) = delete;

    // The engine the formulas run on; false after telling the user why.
    bool LoadEngine() { return m_bridge.Load(); }
    CParameterSet& Parameters() { return m_parameters; }
    const CParameterSet& Parameters() const { return m_parameters; }
    // The device of the open configuration as the device folder spells it.
    const QString& Device() const { return m_parameters.DeviceName(); }

    // ---- opening, each the way the pages open it

    // The device alone, as the Device Selection page chooses it: its
    // parameters listed, no project open.
    void OpenDevice(const QString& device);

    // The project at `path` of `device` (a path without a file yet gives
    // every default), its CRC parameter checked.
    CParameterSet::ProjectOpening OpenProject(const QString& device, const QString& path);
    // A program file in place of a project: the device it names, its image.
    ProgramFileLoad OpenProgramFile(const QString& path);
    // Bytes read from a chip or a board: the parameters of `device` read
    // from them, marked modified, the bytes the program image.
    void OpenImage(const QString& device, const QByteArray& image);

    // ---- snapshots: the session's own configuration stays as it is

    // The open configuration with the program image.
    ConfigSnapshot Snapshot() const;
    // The configuration `image` holds for the open device, read back as a
    // program file's image is.
    ConfigSnapshot SnapshotOfImage(const QByteArray& image) const;
    // The bytes of a chip: a blank chip has no parameters, only bytes; any
    // other is read as SnapshotOfImage reads an image.
    ConfigSnapshot SnapshotOfChip(const QByteArray& chip) const;

private:
    AppState& m_state;
    MessageSink& m_sink;
    CExprBridge m_bridge;
    CParameterSet m_parameters;
    CProgramFileWriter m_programFiles;
};
