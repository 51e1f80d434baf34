#pragma once
// The parameter set: the model behind the Chip Parameters Setting page.
//
// It owns one control per parameter of the selected device (in reading
// order), the per-parameter error flags, the two evaluation orders, the CRC
// tables and the page's flags (modified, locked, radix). Other pages reach
// parameters only through its members: device change, open project, build
// and load the register image, checksums, lock, CRC check, reset. The
// expression engine reaches it through the host callbacks at the end, which
// look controls up by list position and mark what they read in the
// dependency recorder.
//
// Everything runs on the UI thread. Messages go to the application state's
// sink; changes a view must show are announced by the signals.

#include "bridge/expr_host.h"
#include "params/definitions.h"
#include "params/dependency_recorder.h"
#include "params/expr_value.h"
#include "params/ps_ctrl.h"
#include "shell/app_state.h"
#include "shell/message_sink.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class CPSComBox;
class CPSMaskEdit;
class ProgramFileWriter;

class CParameterSet : public QObject, public CExprHost {
    Q_OBJECT

public:
    explicit CParameterSet(AppState& state);
    ~CParameterSet() override;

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
    // Writes the visible parameters as a project at `target`, keeping the
    // programming settings flags of the file it replaces, then the program
    // file beside it. 1 when the project was written; the page's own project
    // path stays as it is.
    int SaveProject(const QString& target);
    // Where saves write their program file; none until one is given.
    void SetProgramFileWriter(ProgramFileWriter* writer) { m_programFile = writer; }
    // Builds the register image and writes it as an assembler table; false
    // (after a message) when the device has no image length or the file
    // cannot be written.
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

    // ---- what the user does (the page's windows call these)

    // An entry chosen in a list: its links, then the dependents, then modified.
    void ChooseEntry(int position, int index);
    // Typing in a numeric entry: the text as typed; the page is modified.
    void TypeText(int position, const QString& text);
    // Leaving a numeric entry: validation, and with a valid value and an
    // open project the dependents are refreshed. Returns whether it is valid.
    bool LeaveEntry(int position);
    // Refreshes the controls whose formulas read parameter n.
    void RefreshDependents(int n);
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
    // base content. 1 when every field was written.
    int BuildImage(ImageBytes image);
    // Reads an image back into the parameters in result order.
    void LoadImage(ConstImageBytes image, bool modified);
    // Builds the image of the device's length into the program image: the
    // build's result, or -1 (after a message) when the device has no length.
    int BuildProgramImage();
    // The byte sum of a freshly built program image.
    std::uint16_t DataChecksum();
    // The byte sum of the project file as stored.
    std::uint16_t FileChecksum() const;
    // The device's "Table" rows of 16-bit values.
    std::uint16_t TableValue(int row, int column) const;
    bool TableSearch(std::uint16_t value, int& row, int& column) const;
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
    bool NoErrors() const;
    void SetErrorFlag(int number, bool invalid);
    // Read-back mode: the Result callback answers with values decoded from
    // the program image instead of formulas.
    void SetReadBackMode(bool on) { m_readBack = on; }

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

    // ---- what the engine's callbacks ask: controls by list position

    Control ControlKind(int n) const override;
    QString ValueText(int n) const override;
    int SelectedIndex(int n) const override;
    QString SelectedItemData(int n) const override;
    bool IsEnabled(int n) const override;
    QString ResultFormula(int n) const override;
    bool ReadBackMode() const override { return m_readBack; }
    std::optional<std::int64_t> ReadBack(int n) override;
    const QByteArray* RegisterImage() const override;
    bool BuildRegisterImage(QByteArray& image) override;
    std::optional<std::vector<int>> CrcTable(int n) const override;
    void Reference(int n) override { m_recorder.Mark(n); }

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
    template <class Once>
    bool WithCrcImage(Once&& once);
    template <class Run>
    bool RunEngine(Run&& run, ExprValue& value, QString& error);
    bool EvaluateOnce(const QString& expression, ExprValue& value, QString& error);
    bool InvertOnce(const QString& expression, const QString& valueText, int number, ExprValue& value,
                    QString& error);
    void ClearAllContent();
    void ApplyAllLinks();
    bool DeviceIs(const char16_t* name) const;
    QString DeviceFile() const;
    QString ReadTableRow(int row) const;

    AppState& m_state;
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
    int m_tableSearchRow = -1;
    bool m_readBack = false;
    // The CRC callback needs a built image, and building one evaluates
    // formulas, which the engine cannot do from inside a callback. So an
    // evaluation that asked for a CRC table is run again with the image
    // built beforehand.
    bool m_crcWanted = false;
    bool m_buildingCrcImage = false;
    std::vector<std::uint8_t> m_crcImage;
    bool m_crcImageReady = false;
};

// The byte sum of an image, carries out of 16 bits dropped.
std::uint16_t ImageChecksum(const QByteArray& image);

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
