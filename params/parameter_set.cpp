/*
 * Holds a device's parameters as controls, indexed by list position, and drives them through the
 * device, project and register-image life cycle. LoadDevice rebuilds the controls from the device
 * file. OpenProject then sizes the program image, computes the content order and reads stored
 * values along that order. Formulas run through the owned engine session, whose Reference callback
 * marks the dependency recorder; that is how ComputeContentOrder and ComputeResultOrder derive
 * evaluation orders. Image loading, stored-value loading and computed-text refresh all walk one of
 * these orders. A modified flag and per-parameter error flags decide whether saving and exporting
 * may go ahead.
 */
#include "params/parameter_set.h"

#include "bridge/expr_bridge.h"
#include "devices/container_file.h"
#include "devices/device_file.h"
#include "devices/device_rules.h"
#include "devices/driver_catalogue.h"
#include "params/asm_export.h"
#include "params/program_file_writer.h"
#include "params/project_file.h"
#include "params/ps_com_box.h"
#include "params/ps_mask_edit.h"
#include "params/register_image.h"
#include "platform/profile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

// A writable span over the whole byte array, used to build images in place in the configuration's
// program image.
std::span<std::uint8_t> Bytes(QByteArray& bytes) {
    return {reinterpret_cast<std::uint8_t*>(bytes.data()), std::size_t(bytes.size())};
}

ConstImageBytes ConstBytes(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

}  // namespace

namespace rules = device_rules;

// The application state serves as both the read-only state and the writable configuration.
CParameterSet::CParameterSet(AppState& state, MessageSink& sink, CExprBridge& bridge)
    : CParameterSet(state, state, sink, bridge) {}

// The engine session gets this set and the same configuration whose program image the set builds
// and loads.
CParameterSet::CParameterSet(const AppState& state, Configuration& configuration, MessageSink& sink,
                             CExprBridge& bridge)
    : m_state(state), m_config(configuration), m_sink(sink), m_engine(*this, configuration, bridge) {}

CParameterSet::~CParameterSet() = default;

// ---- device

QString CParameterSet::DeviceFile() const { return DeviceFilePath(m_state.folders.DeviceFolders, m_deviceName); }

// An empty device name, or one equal to the loaded device ignoring case, keeps the current
// controls.
void CParameterSet::OnDeviceChange() {
    const QString& device = m_config.CurrentDevice;
    if (device.isEmpty() || device.compare(m_deviceName, Qt::CaseInsensitive) == 0)
        return;
    m_deviceName = device;
    LoadDevice();
}

// A device change drops the orders, CRC tables and project path, because they all refer to the old
// controls.
void CParameterSet::LoadDevice() {
    m_controls.clear();
    // The new entries start in their formats' radix.
    m_radixHex = false;
    m_crcTables.clear();
    m_contentOrder.clear();
    m_resultOrder.clear();
    m_projectPath.clear();

    const QString file = DeviceFile();
    const ParamReport report = [this](int number, const QString& key, const platform::TextArgs& extra) {
        ShowParamMessage(number, key, extra);
    };
    // Sections are read from number 0 until the reader reports the end. A skipped section adds no
    // control, so later list positions count only the sections kept.
    for (int number = 0;; ++number) {
        ParamDefinition definition;
        const SectionRead read = ReadParameterSection(file, number, definition, report);
        if (read == SectionRead::End)
            break;
        if (read == SectionRead::Skipped)
            continue;
        std::unique_ptr<CPSCtrl> control;
        // List and entry controls are created as widgets; text controls are static, and any other
        // kind becomes a hidden control.
        switch (definition.kind) {
        case ParamKind::List: {
            auto list = std::make_unique<CPSComBox>(*this, std::move(definition));
            list->Create();
            control = std::move(list);
            break;
        }
        case ParamKind::Entry: {
            auto entry = std::make_unique<CPSMaskEdit>(*this, std::move(definition));
            entry->Create();
            control = std::move(entry);
            break;
        }
        case ParamKind::Text:
            control = std::make_unique<CPSStaticCtl>(*this, std::move(definition));
            break;
        default:
            control = std::make_unique<CPSHideCtrl>(*this, std::move(definition));
            break;
        }
        m_controls.push_back(std::move(control));
    }
    m_version = ReadDefinitionsVersion(file);
    m_crcTables = ReadCrcTables(file);
    // The recorder flags and error flags get one slot per control, so Mark and SetErrorFlag ignore
    // numbers beyond the list.
    m_recorder.Resize(ControlCount());
    m_errorFlags.assign(m_controls.size(), 0);
    emit ContentChanged();
}

// A negative or too-large position gives null, which every caller here checks.
CPSCtrl* CParameterSet::ControlAt(int position) const {
    return position >= 0 && position < ControlCount() ? m_controls[std::size_t(position)].get() : nullptr;
}

// A disabled control shows a looked-up text whatever its kind; an entry shows its entry text
// rather than GetText.
QString CParameterSet::ShownValue(CPSCtrl& control) const {
    if (control.IsDisabled())
        return Lookup(QStringLiteral("S_P4_CtrlDisalbe"));
    if (const auto* entry = dynamic_cast<const CPSMaskEdit*>(&control))
        return entry->EntryText();
    return control.GetText();
}

void CParameterSet::ClearAllContent() {
    ForEachVisible([](CPSCtrl& control) { control.ClearContent(); });
}

void CParameterSet::ApplyAllLinks() {
    ForEachVisible([](CPSCtrl& control) { control.ApplyLinks(); });
}

// ---- project

void CParameterSet::OpenProject(bool force, bool programFileMode) {
    const QString& path = m_config.CurrentProjectPath;
    // Nothing happens for an empty path, for the already open path unless forced, or while a
    // program file is loaded outside program-file mode.
    if (path.isEmpty() || (!force && path == m_projectPath) || (m_config.ProgramFileLoaded && !programFileMode))
        return;
    m_projectPath = path;
    // A negative length means the device has no known image length.
    const int length = ReadImageLength(m_state.folders.DeviceFolders, m_deviceName);
    if (length < 0) {
        ShowMessage({QStringLiteral("S_Err25")});
        return;
    }
    m_config.SetProgramImage(length);
    ClearAllContent();
    // The values that had changes are gone: nothing is left to save, also
    // when the project cannot be read.
    SetModified(false);
    // The content order must exist before the stored values are read, because SetStoredValues
    // walks it.
    ComputeContentOrder();
    // Program-file mode skips the project's stored values. A failed read clears the project path,
    // which OpenCurrentProject reports as Unreadable.
    if (!programFileMode && !ReadProject()) {
        m_projectPath.clear();
        emit ContentChanged();
        return;
    }
    ApplyAllLinks();
    emit ContentChanged();
}

bool CParameterSet::ReadProject() {
    std::optional<DecodedTempFile> decoded;
    QString file = m_projectPath;
    // An existing project is read from a decoded temporary copy; a path with no file behind it is
    // read as it stands.
    if (QFileInfo::exists(m_projectPath)) {
        decoded = DecodeToTempFile(m_projectPath, m_state.folders.ProgramFolder);
        if (!decoded) {
            ShowMessage({QStringLiteral("S_Err53"), {m_projectPath}});
            return false;
        }
        file = decoded->Path();
    }
    // Projects of the first file versions of two devices hold values that
    // must be brought up to date through a register image.
    const std::uint16_t version =
        ParseDeviceVersion(platform::ReadProfileString(file, QStringLiteral("version"), QStringLiteral("v")));
    const bool legacy = rules::IsFirstEdition(m_deviceName, version);

    SetStoredValues(file);
    // For first-edition projects, a fresh image is built from the stored values with links
    // applied, so the text controls can be recomputed from it.
    if (legacy) {
        m_config.SetProgramImage(ReadImageLength(m_state.folders.DeviceFolders, m_deviceName));
        ComputeResultOrder();
        ApplyAllLinks();
        BuildImage(Bytes(m_config.ProgramImage));
        RefreshComputedTexts();
    } else {
        ComputeResultOrder();
    }
    return true;
}

SaveFirst CParameterSet::AskToSaveChanges() {
    // Bytes read from a chip belong to no project: there is nowhere to save them.
    const QString& path = m_config.CurrentProjectPath;
    // The user is asked only when there are unsaved changes and a project path to save them to;
    // any answer other than Yes declines.
    if (!HasUnsavedChanges() || path.isEmpty())
        return SaveFirst::NothingToSave;
    const MessageAnswer answer =
        m_sink.Show({QStringLiteral("S_Err52"), {path}, kQuestionCaption, MessageButtons::YesNo});
    if (answer != MessageAnswer::Yes)
        return SaveFirst::Declined;
    return SaveProject(path) ? SaveFirst::Saved : SaveFirst::Failed;
}

CParameterSet::ProjectOpening CParameterSet::OpenCurrentProject() {
    // The device is checked first so that the controls match the project, then the project is
    // reopened even when its path is unchanged, and only then is its CRC checked.
    OnDeviceChange();
    OpenProject(true, false);
    if (m_projectPath.isEmpty())
        return ProjectOpening::Unreadable;
    if (CrcCheck())
        return ProjectOpening::Opened;
    // Nothing of the discarded data may keep the user anywhere.
    Reset();
    ShowMessage({QStringLiteral("S_Err81")});
    return ProjectOpening::CrcMismatch;
}

bool CParameterSet::SaveProject(const QString& target) {
    // Any set error flag refuses the save. Values are written per visible control in list order as
    // list name, text and unit.
    if (!NoErrors()) {
        ShowMessage({QStringLiteral("S_Err20")});
        return false;
    }
    ProjectContent content;
    content.version = m_version;
    content.device = m_deviceName;
    ForEachVisible([&](CPSCtrl& control) {
        content.values.push_back({control.GetListName(), control.GetText(), control.GetUnit()});
    });
    // Mass production keeps its settings in the project; a save of the
    // parameters must not lose them.
    content.smartProgram = ReadSmartProgramFlags(target, m_state.folders.ProgramFolder);
    content.specialData = m_config.UserSpecifiedData;
    if (!WriteProjectFile(target, content)) {
        ShowMessage({QStringLiteral("S_Err54"), {target}});
        return false;
    }
    // The project stands without its program file, and the user must learn
    // that it does; the program file has said why.
    const QString programFile = ProgramFilePath(target);
    // A failed program file is reported but does not fail the save or keep the modified flag.
    if (m_programFile && !m_programFile->WriteProgramFile(programFile, content.smartProgram))
        ShowMessage({QStringLiteral("S_SaveNoProgramFile"), {target, programFile}, kQuestionCaption});
    SetModified(false);
    return true;
}

bool CParameterSet::ExportAsm(const QString& path) {
    if (!NoErrors()) {
        ShowMessage({QStringLiteral("S_Err61")});
        return false;
    }
    // A field that could not be written would leave a table that is not the
    // configuration; the build has said why.
    if (!BuildCompleteProgramImage())
        return false;
    if (!WriteAsmTable(path, m_deviceName, m_config.ProgramImage)) {
        ShowMessage({QStringLiteral("S_Err62"), {path}});
        return false;
    }
    return true;
}

void CParameterSet::SetStoredValues(const QString& iniPath) {
    // Each control's stored value comes from key "v" of the section named by its list name.
    auto stored = [&](const CPSCtrl& control) {
        return platform::ReadProfileString(iniPath, control.GetListName(), QStringLiteral("v"));
    };
    // Controls are rebuilt and filled in content order, so a list whose content reads another
    // parameter is filled after it.
    for (int number : m_contentOrder) {
        CPSCtrl* control = ControlAt(number);
        if (!control)
            continue;
        control->Rebuild();
        control->SetText(stored(*control));
    }
    // An entry that a stored selection enables was still disabled when its
    // value was set, and enabling makes it show 0: the saved value would be
    // lost on every reopening. So the stored selections' links come first
    // and such entries take their stored values again.
    const std::vector<CPSMaskEdit*> disabled = DisabledEntries();
    ApplyAllLinks();
    for (CPSMaskEdit* entry : disabled) {
        if (!entry->IsDisabled())
            entry->SetText(stored(*entry));
    }
    // Entries without a bit mask take their value from the value expression before the check.
    for (int number : m_contentOrder) {
        auto* entry = dynamic_cast<CPSMaskEdit*>(ControlAt(number));
        if (!entry)
            continue;
        if (entry->Record().bitMask == 0)
            entry->RecomputeFromValueExpr();
        entry->Validate();
    }
}

// A snapshot taken before links are applied; callers compare it afterwards to find the entries the
// links enabled.
std::vector<CPSMaskEdit*> CParameterSet::DisabledEntries() const {
    std::vector<CPSMaskEdit*> disabled;
    for (int number : m_contentOrder) {
        if (auto* entry = dynamic_cast<CPSMaskEdit*>(ControlAt(number)); entry && entry->IsDisabled())
            disabled.push_back(entry);
    }
    return disabled;
}

// ---- what the user does

void CParameterSet::ChooseEntry(int position, int index) {
    auto* list = dynamic_cast<CPSComBox*>(ControlAt(position));
    if (!list)
        return;
    list->SelectIndex(index);
    const std::vector<CPSMaskEdit*> disabled = DisabledEntries();
    list->ApplyLinks();
    RefreshDependents(list->GetIndex());
    // An entry the links enable shows 0, which its checks may refuse, and
    // nothing else checks it until the user leaves it: unchecked, that 0
    // would be saved and programmed.
    for (CPSMaskEdit* entry : disabled) {
        if (!entry->IsDisabled())
            entry->Validate();
    }
    SetModified(true);
    emit ContentChanged();
}

// Typing only marks the set as modified; the check happens in LeaveEntry.
void CParameterSet::TypeText(int position, const QString& text) {
    auto* entry = dynamic_cast<CPSMaskEdit*>(ControlAt(position));
    if (!entry)
        return;
    entry->TypeText(text);
    SetModified(true);
}

// Returns whether the user may leave the entry. Non-entries, having no project, and entries
// numbered -1 always may.
bool CParameterSet::LeaveEntry(int position) {
    auto* entry = dynamic_cast<CPSMaskEdit*>(ControlAt(position));
    // Without a project the lists have no entries, so a check that reads one
    // would fail whatever is typed, and its error would hold the user on the
    // page and in the program.
    if (!entry || m_config.CurrentProjectPath.isEmpty() || entry->GetIndex() == -1)
        return true;
    const bool valid = entry->Validate();
    if (valid)
        RefreshDependents(entry->GetIndex());
    emit ContentChanged();
    return valid;
}

// Visits every visible control that depends on n. An entry other than n with a value expression is
// recomputed and checked. Other controls are cleared, rebuilt and given an empty text.
void CParameterSet::RefreshDependents(int n) {
    for (const auto& control : m_controls) {
        if (!control->IsVisible() || !control->DependsOn(n))
            continue;
        if (auto* entry = dynamic_cast<CPSMaskEdit*>(control.get())) {
            if (entry->GetIndex() != n && !entry->ValueExpr().isEmpty())
                entry->RecomputeFromValueExpr();
            entry->Validate();
        } else {
            control->ClearContent();
            control->Rebuild();
            control->SetText(QString());
        }
    }
}

// Repeating the current radix does nothing; otherwise every visible control switches, and the
// layout is redone.
void CParameterSet::SetRadix(bool hexadecimal) {
    if (hexadecimal == m_radixHex)
        return;
    m_radixHex = hexadecimal;
    ForEachVisible([](CPSCtrl& control) { control.SwitchRadix(); });
    emit ContentChanged();
    emit LayoutNeeded();
}

// ---- orders

void CParameterSet::ComputeContentOrder() {
    CheckModeScope check(*this);
    std::vector<int> order;
    ForEachVisible([&](CPSCtrl& control) { order.push_back(control.GetIndex()); });
    m_recorder.SetOrder(std::move(order));
    ForEachVisible([&](CPSCtrl& control) {
        m_recorder.ClearFlags();
        control.TouchContent();
        m_recorder.ReorderBy(control.GetIndex());
    });
    m_contentOrder = m_recorder.Order();
}

// The same pass over result formulas, starting from the content order, which is computed first
// when it is still empty.
void CParameterSet::ComputeResultOrder() {
    if (m_contentOrder.empty())
        ComputeContentOrder();
    CheckModeScope check(*this);
    m_recorder.SetOrder(m_contentOrder);
    ForEachVisible([&](CPSCtrl& control) {
        m_recorder.ClearFlags();
        control.TouchResult();
        m_recorder.ReorderBy(control.GetIndex());
    });
    m_resultOrder = m_recorder.Order();
}

// ---- register image

bool CParameterSet::BuildImage(ImageBytes image) {
    return BuildRegisterImage(m_controls, m_deviceName, DeviceFile(), image);
}

// The row selection is read before ClearAllContent discards it. Each control is then rebuilt,
// loaded and linked in result order, so values that others read are already in place.
void CParameterSet::LoadImage(ConstImageBytes image, bool modified) {
    const bool table = rules::HasTableValue(m_deviceName);
    // The list positions of the table's two lists are their numbers, as in
    // every formula of the file.
    CPSCtrl* rowControl = ControlAt(rules::kTableRowParam);
    int row = table && rowControl ? rowControl->GetCurSel() : -1;
    ClearAllContent();
    ComputeResultOrder();
    for (int number : m_resultOrder) {
        if (CPSCtrl* control = ControlAt(number)) {
            control->Rebuild();
            control->LoadFromImage(image);
            control->ApplyLinks();
        }
    }
    // The table value is 16-bit little-endian: bytes 0x34 then 0x12 at the offset give 0x1234. On
    // success, Search supplies the row and column selected in the two table lists.
    if (table && image.size() >= rules::kTableValueOffset + 2) {
        const std::uint16_t value =
            std::uint16_t(image[rules::kTableValueOffset] | image[rules::kTableValueOffset + 1] << 8);
        int column = 0;
        if (CDeviceTable(DeviceFile()).Search(value, row, column)) {
            for (const auto& control : m_controls) {
                if (auto* list = dynamic_cast<CPSComBox*>(control.get())) {
                    if (list->GetIndex() == rules::kTableRowParam)
                        list->SelectIndex(row);
                    else if (list->GetIndex() == rules::kTableColumnParam)
                        list->SelectIndex(column);
                }
            }
        } else {
            ShowMessage({QStringLiteral("S_MSG23"), {}, kQuestionCaption});
        }
    }
    ApplyAllLinks();
    SetModified(modified);
    emit ContentChanged();
}

// Read-back mode is on only during the load, so the Result callback decodes values from this image
// alone.
void CParameterSet::ReadBackImage(const QByteArray& image, bool modified) {
    m_config.SetProgramImage(image.size(), image.constData());
    m_engine.SetReadBackMode(true);
    LoadImage(ConstBytes(m_config.ProgramImage), modified);
    m_engine.SetReadBackMode(false);
}

// The device changes first, so the controls that read the image belong to it.
void CParameterSet::OpenImage(const QString& device, const QByteArray& image) {
    // A copy: loading replaces the program image it may have come from.
    const QByteArray bytes = image;
    m_config.CurrentDevice = device;
    OnDeviceChange();
    ReadBackImage(bytes, true);
}

// Text controls are recomputed in result order, so each one reads values that are already up to
// date.
void CParameterSet::RefreshComputedTexts() {
    for (int number : m_resultOrder) {
        CPSCtrl* control = ControlAt(number);
        if (control && control->Kind() == ParamKind::Text) {
            control->Rebuild();
            control->SetText(QString());
        }
    }
    emit ContentChanged();
}

// There is no value when the length is unknown, and the image is emptied in that case; otherwise
// the build's success is returned.
std::optional<bool> CParameterSet::BuildIntoProgramImage() {
    const int length = ReadImageLength(m_state.folders.DeviceFolders, m_deviceName);
    if (length < 0) {
        m_config.ProgramImage.clear();
        ShowMessage({QStringLiteral("S_Err25")});
        return std::nullopt;
    }
    m_config.SetProgramImage(length);
    return BuildImage(Bytes(m_config.ProgramImage));
}

// This is true whenever an image could be sized, even if the build failed; the complete variant
// also needs the build to succeed.
bool CParameterSet::BuildProgramImage() { return BuildIntoProgramImage().has_value(); }

bool CParameterSet::BuildCompleteProgramImage() { return BuildIntoProgramImage().value_or(false); }

std::uint16_t CParameterSet::DataChecksum() {
    // A device without an image length gives 0.
    const int length = ReadImageLength(m_state.folders.DeviceFolders, m_deviceName);
    if (length < 0)
        return 0;
    // Formulas read the program image while it is built, so this build runs
    // there as every build does; what the image held comes back afterwards,
    // since a question about the configuration must not replace bytes read
    // from a chip.
    const QByteArray held = m_config.ProgramImage;
    m_config.SetProgramImage(length);
    BuildImage(Bytes(m_config.ProgramImage));
    const std::uint16_t checksum = ImageChecksum(m_config.ProgramImage);
    m_config.ProgramImage = held;
    return checksum;
}

// This is a checksum of the project file's raw bytes, and 0 without a path or when the file cannot
// be read.
std::uint16_t CParameterSet::FileChecksum() const {
    QFile file(m_projectPath);
    if (m_projectPath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return 0;
    return ImageChecksum(file.readAll());
}

int CParameterSet::CrcTableLength(int table) const {
    return table >= 0 && std::size_t(table) < m_crcTables.size() ? int(m_crcTables[std::size_t(table)].size()) : 0;
}

// Gives -2 for a table that does not exist and -1 for a position outside an existing table; the
// engine session tells the two apart.
int CParameterSet::CrcTableEntry(int table, int position) const {
    if (table < 0 || std::size_t(table) >= m_crcTables.size())
        return -2;
    const auto& bytes = m_crcTables[std::size_t(table)];
    return position >= 0 && std::size_t(position) < bytes.size() ? bytes[std::size_t(position)] : -1;
}

// ---- page state

void CParameterSet::Lock(bool on) {
    ForEachVisible([on](CPSCtrl& control) {
        if (control.InitialEnableResult())
            control.SetLocked(on);
    });
    m_locked = on;
    emit ContentChanged();
}

// The first visible control named CRC, ignoring case, is checked; a device without one always
// passes. Its stored text is compared with what it holds after being set to an empty text. A
// mismatch drops the project path and all content.
bool CParameterSet::CrcCheck() {
    CPSCtrl* crc = nullptr;
    ForEachVisible([&](CPSCtrl& control) {
        if (!crc && control.GetListName().compare(u"CRC", Qt::CaseInsensitive) == 0)
            crc = &control;
    });
    if (!crc)
        return true;
    const QString stored = crc->GetText();
    crc->SetText(QString());
    if (crc->GetText() == stored)
        return true;
    m_config.CurrentProjectPath.clear();
    ClearAllContent();
    emit ContentChanged();
    return false;
}

// Error displays and flags are cleared along with the project and content, so no error is left
// from the discarded data.
void CParameterSet::Reset() {
    for (const auto& control : m_controls) {
        if (auto* entry = dynamic_cast<CPSMaskEdit*>(control.get()))
            entry->HideError();
    }
    std::fill(m_errorFlags.begin(), m_errorFlags.end(), 0);
    m_config.CurrentProjectPath.clear();
    ClearAllContent();
    emit LayoutNeeded();
    emit ContentChanged();
}

// The signal is emitted even when the flag does not change.
void CParameterSet::SetModified(bool modified) {
    m_modified = modified;
    emit ModifiedChanged(modified);
}

// This is true when no flags exist, as before any device has been loaded.
bool CParameterSet::NoErrors() const {
    return std::all_of(m_errorFlags.begin(), m_errorFlags.end(), [](std::uint8_t flag) { return flag == 0; });
}

// Checks every entry in content order, then reports whether any error flag is set.
bool CParameterSet::ValidateEntries() {
    for (int number : m_contentOrder) {
        if (auto* entry = dynamic_cast<CPSMaskEdit*>(ControlAt(number)))
            entry->Validate();
    }
    return NoErrors();
}

// Numbers outside the loaded parameters are ignored.
void CParameterSet::SetErrorFlag(int number, bool invalid) {
    if (number >= 0 && std::size_t(number) < m_errorFlags.size())
        m_errorFlags[std::size_t(number)] = invalid ? 1 : 0;
}

// ---- messages

void CParameterSet::ShowParamMessage(int number, const QString& key, const platform::TextArgs& extra,
                                     const QString& captionKey) {
    // The message's first argument is the parameter's section name, followed by the extra
    // arguments.
    platform::TextArgs args{SectionName(number)};
    args.insert(args.end(), extra.begin(), extra.end());
    ShowMessage({key, std::move(args), captionKey});
}

void CParameterSet::ShowMessage(const Message& message) { m_sink.Show(message); }

// ---- expressions

bool CParameterSet::Evaluate(const QString& expression, ExprValue& value, QString& error) {
    // The engine session may run the formula twice when it needs a CRC image.
    return m_engine.Evaluate(expression, value, error);
}

bool CParameterSet::Invert(const QString& expression, const QString& valueText, int number, ExprValue& value,
                           QString& error) {
    return m_engine.Invert(expression, valueText, number, value, error);
}

void CParameterSet::SetCheckMode(bool on) { m_engine.SetCheckMode(on); }
