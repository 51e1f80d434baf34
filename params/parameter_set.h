#pragma once
// The parameter set: the model behind the Chip Parameters Setting page.
//
// It owns one control per parameter of the selected device (in reading
// order), the per-parameter error flags, the two evaluation orders, the CRC
// tables and the page's flags (modified, locked, radix), and it carries out
// what the user does with them. Other pages and the command line reach
// parameters only through its members: device change, open and save
// projects, build and load the register image, checksums, lock, CRC check,
// reset. The register image is built by register_image.h, formulas go
// through its engine session (engine_session.h), which the front end makes
// the bridge's host (EngineHost).
//
// Parameter numbers and list positions: controls sit at list positions; a
// skipped section of the device file makes later numbers larger than their
// positions. The file's formulas and the evaluation orders use numbers as
// positions, which the file format has always done; functions say which
// one they take.
//
// Everything runs on the UI thread. Messages go to the sink it was given;
// changes a view must show are announced by the signals.

#include "params/definitions.h"
#include "params/dependency_recorder.h"
#include "params/engine_session.h"
#include "params/expr_value.h"
#include "params/ps_ctrl.h"
#include "shell/app_state.h"
#include "shell/message_sink.h"
#include "shell/window_contracts.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class CExprBridge;
class CPSComBox;
class CPSMaskEdit;
class ProgramFileWriter;

class CParameterSet : public QObject {
    Q_OBJECT

public:
    // The application's configuration, which the pages show.
    CParameterSet(AppState& state, MessageSink& sink, CExprBridge& bridge);
    // A configuration of its own, read beside the application's on the same
    // engine: a snapshot for comparison.
    CParameterSet(const AppState& state, Configuration& configuration, MessageSink& sink, CExprBridge& bridge);
    ~CParameterSet() override;

    // What the engine's callbacks ask, for the bridge to be given.
    CExprHost& EngineHost() { return m_engine; }
    // The engine the set evaluates on, for another set of the same device.
    CExprBridge& Bridge() const { return m_engine.Bridge(); }

    // ---- device and project

    // Takes `CurrentDevice` when it names another device: drops every
    // control, reads the new definitions, forgets the project path.
    void OnDeviceChange();
    const QString& DeviceName() const { return m_deviceName; }
    const QString& DeviceFileVersion() const { return m_version; }
    // Opens `CurrentProjectPath`: a file that does not exist yet gives every
    // parameter its default.
    void OpenProject(bool force, bool programFileMode);
    const QString& ProjectPath() const { return m_projectPath; }
    // What opening the current project came to.
    enum class ProjectOpening { Opened, Unreadable, CrcMismatch };
    // Opening a project as the user does, from the Configuration List or the
    // command line: `CurrentDevice` loaded, `CurrentProjectPath` read (a file
    // that does not exist yet gives every default), then the CRC parameter
    // checked. A project whose CRC does not match the others is discarded
    // after "S_Err81": no current project, no error flags left.
    ProjectOpening OpenCurrentProject();
    // Writes the visible parameters as a project at `target`, keeping the
    // programming settings flags of the file it replaces, then the program
    // file beside it. Refused after "S_Err20" while an entry is invalid;
    // true when the project was written. The set's own project path stays.
    bool SaveProject(const QString& target);
    // Where saves write their program file; none until one is given.
    void SetProgramFileWriter(ProgramFileWriter* writer) { m_programFile = writer; }
    // Builds the register image and writes it as an assembler table; false
    // (after a message) while an entry is invalid ("S_Err61"), when the
    // device has no image length, when a field cannot be written or when the
    // file cannot be written.
    bool ExportAsm(const QString& path);

    // ---- controls

    int ControlCount() const { return int(m_controls.size()); }
    // The control at a list position; null beyond the end.
    CPSCtrl* ControlAt(int position) const;
    template <class Visit>
    void ForEachVisible(Visit&& visit) const {
        for (const auto& control : m_controls) {
            if (control->IsVisible())
                visit(*control);
        }
    }

    // The value text as the pages show it: an entry in the radix it is shown
    // in, a disabled parameter as "S_P4_CtrlDisalbe".
    QString ShownValue(CPSCtrl& control) const;

    // ---- what the user does (the page's windows call these)

    // An entry chosen in a list: its links, then the dependents, then the
    // numeric entries the links enabled are checked, then modified.
    void ChooseEntry(int position, int index);
    // Typing in a numeric entry: the text as typed; the page is modified.
    void TypeText(int position, const QString& text);
    // Leaving a numeric entry while a project is open: validation, and with a
    // valid value the dependents are refreshed. Returns whether it is valid
    // (true without a project: nothing is checked then).
    bool LeaveEntry(int position);
    // Refreshes the controls whose formulas read the parameter at `position`.
    void RefreshDependents(int position);
    // Shows numeric values in the format's radix (false) or the other one.
    void SetRadix(bool hexadecimal);
    bool Radix() const { return m_radixHex; }

    // ---- evaluation orders

    void ComputeContentOrder();
    void ComputeResultOrder();
    const std::vector<int>& ContentOrder() const { return m_contentOrder; }
    const std::vector<int>& ResultOrder() const { return m_resultOrder; }

    // ---- register image and checksums

    // ORs every enabled parameter's field into the image, which holds its
    // base content. True when every field was written.
    bool BuildImage(ImageBytes image);
    // Reads an image back into the parameters in result order.
    void LoadImage(ConstImageBytes image, bool modified);
    // An image read from a chip becomes the program image and is loaded into
    // the parameters, formulas reading its fields.
    void ReadBackImage(const QByteArray& image, bool modified);
    // Bytes read from a chip or a board: `device` becomes the current one
    // and its parameters are read from them, marked modified.
    void OpenImage(const QString& device, const QByteArray& image);
    // The computed texts evaluated again, after the image they read changed.
    void RefreshComputedTexts();
    // Builds the image of the device's length into the program image; a
    // field that cannot be written says so and stays 0. False (after
    // "S_Err25", with no program image left) when the device has no length.
    bool BuildProgramImage();
    // The same build for what goes to a chip or into a program file, where a
    // field that could not be written (after its message) fails the build.
    bool BuildCompleteProgramImage();
    // The byte sum of the image the parameters build; the program image
    // stays as it is.
    std::uint16_t DataChecksum();
    // The byte sum of the project file as stored.
    std::uint16_t FileChecksum() const;
    int CrcTableLength(int table) const;
    // A byte address; -1 past the table's end, -2 for no such table.
    int CrcTableEntry(int table, int position) const;

    // ---- page state

    void Lock(bool on);
    bool IsLocked() const { return m_locked; }
    // The CRC parameter recomputed must give the text it had.
    bool CrcCheck();
    void Reset();
    void SetModified(bool modified);
    bool IsModified() const { return m_modified; }
    bool HasUnsavedChanges() const { return m_modified && !m_locked; }
    // Before the configuration is left: "save the changes first?" when there
    // are changes and a project to save them to, and the save on Yes.
    SaveFirst AskToSaveChanges();
    bool NoErrors() const;
    // Checks every numeric entry again, as opening a project does, so that
    // one a link enabled since is checked too. True when none fails.
    bool ValidateEntries();
    void SetErrorFlag(int number, bool invalid);
    // Read-back mode: the Result callback answers with values decoded from
    // the program image instead of formulas.
    void SetReadBackMode(bool on) { m_engine.SetReadBackMode(on); }

    // ---- for the controls

    bool Evaluate(const QString& expression, ExprValue& value, QString& error);
    // Solves `expression` for parameter `number` given its result as text.
    bool Invert(const QString& expression, const QString& valueText, int number, ExprValue& value, QString& error);
    void SetCheckMode(bool on);
    CDependencyRecorder& Recorder() { return m_recorder; }
    QString Lookup(const QString& key) const { return m_state.language.Lookup(key); }
    // A message about parameter `number`: its section name, then `extra`.
    void ShowParamMessage(int number, const QString& key, const platform::TextArgs& extra = {},
                          const QString& captionKey = kErrorCaption);
    void ShowMessage(const Message& message);
    void RequestLayout() { emit LayoutNeeded(); }

signals:
    // Values, entries or enabled states may have changed: views re-read.
    void ContentChanged();
    // An inline error text appeared or went away.
    void LayoutNeeded();
    void ModifiedChanged(bool modified);

private:
    void LoadDevice();
    bool ReadProject();
    // Sets every visible parameter from "v" under its list name, in content
    // order, and validates the numeric entries. A missing key gives the default.
    void SetStoredValues(const QString& iniPath);
    // The numeric entries disabled now, in content order: after links are
    // applied, those enabled since show 0 and need their value or a check.
    std::vector<CPSMaskEdit*> DisabledEntries() const;
    void ClearAllContent();
    // The program image built: nothing (after "S_Err25") when the device has
    // no length, else whether every field was written.
    std::optional<bool> BuildIntoProgramImage();
    void ApplyAllLinks();
    QString DeviceFile() const;

    const AppState& m_state;  // folders and language
    Configuration& m_config;
    MessageSink& m_sink;
    ProgramFileWriter* m_programFile = nullptr;
    std::vector<std::unique_ptr<CPSCtrl>> m_controls;
    std::vector<std::uint8_t> m_errorFlags;
    std::vector<int> m_contentOrder;
    std::vector<int> m_resultOrder;
    std::vector<std::vector<std::uint8_t>> m_crcTables;
    CDependencyRecorder m_recorder;
    QString m_deviceName;
    QString m_projectPath;
    QString m_version;
    bool m_modified = false;
    bool m_locked = false;
    bool m_radixHex = false;
    CEngineSession m_engine;
};

// Check mode for one scope: on at the start, off at the end.
class CheckModeScope {
public:
    explicit CheckModeScope(CParameterSet& set) : m_set(set) { m_set.SetCheckMode(true); }
    ~CheckModeScope() { m_set.SetCheckMode(false); }
    CheckModeScope(const CheckModeScope&) = delete;
    CheckModeScope& operator=(const CheckModeScope&) = delete;

private:
    CParameterSet& m_set;
};
