#include "params/parameter_set.h"

#include "bridge/expr_bridge.h"
#include "devices/container_file.h"
#include "devices/device_file.h"
#include "devices/driver_catalogue.h"
#include "params/asm_export.h"
#include "params/number_format.h"
#include "params/program_file_writer.h"
#include "params/project_file.h"
#include "params/ps_com_box.h"
#include "params/ps_mask_edit.h"
#include "platform/number_text.h"
#include "platform/profile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

// The one device whose image carries a value looked up in its "Table".
constexpr const char16_t* kTableDevice = u"TQ8808";
constexpr int kTableRowParam = 36;
constexpr int kTableColumnParam = 37;
constexpr int kTableTriggerParam = 39;
constexpr std::size_t kTableValueOffset = 12;
// A "Table" row is read with the fixed buffer the files were written for.
constexpr int kTableRowBuffer = 260;

std::span<std::uint8_t> Bytes(QByteArray& bytes) {
    return {reinterpret_cast<std::uint8_t*>(bytes.data()), std::size_t(bytes.size())};
}

}  // namespace

CParameterSet::CParameterSet(AppState& state) : m_state(state) {
    if (m_state.bridge)
        m_state.bridge->SetHost(this);
}

CParameterSet::~CParameterSet() {
    if (m_state.bridge)
        m_state.bridge->SetHost(nullptr);
}

// ---- device

QString CParameterSet::DeviceFile() const { return DeviceFilePath(m_state.folders.DeviceFolder, m_deviceName); }

bool CParameterSet::DeviceIs(const char16_t* name) const {
    return m_deviceName.compare(QStringView(name), Qt::CaseInsensitive) == 0;
}

void CParameterSet::OnDeviceChange() {
    const QString& device = m_state.CurrentDevice;
    if (device.isEmpty() || device.compare(m_deviceName, Qt::CaseInsensitive) == 0)
        return;
    m_deviceName = device;
    LoadDevice();
}

void CParameterSet::LoadDevice() {
    m_controls.clear();
    m_crcTables.clear();
    m_contentOrder.clear();
    m_resultOrder.clear();
    m_projectPath.clear();

    const QString file = DeviceFile();
    const ParamReport report = [this](int number, const QString& key, const platform::TextArgs& extra) {
        ShowParamMessage(number, key, extra);
    };
    for (int number = 0;; ++number) {
        ParamDefinition definition;
        const SectionRead read = ReadParameterSection(file, number, definition, report);
        if (read == SectionRead::End)
            break;
        if (read == SectionRead::Skipped)
            continue;
        std::unique_ptr<CPSCtrl> control;
        switch (definition.kind) {
        case kKindList: {
            auto list = std::make_unique<CPSComBox>(*this, std::move(definition));
            list->Create();
            control = std::move(list);
            break;
        }
        case kKindEntry: {
            auto entry = std::make_unique<CPSMaskEdit>(*this, std::move(definition));
            entry->Create();
            control = std::move(entry);
            break;
        }
        case kKindText:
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
    m_recorder.Resize(ControlCount());
    m_errorFlags.assign(m_controls.size(), 0);
    emit ContentChanged();
}

CPSCtrl* CParameterSet::ControlAt(int position) const {
    return position >= 0 && position < ControlCount() ? m_controls[std::size_t(position)].get() : nullptr;
}

void CParameterSet::ClearAllContent() {
    ForEachVisible([](CPSCtrl& control) { control.ClearContent(); });
}

void CParameterSet::ApplyAllLinks() {
    ForEachVisible([](CPSCtrl& control) { control.ApplyLinks(); });
}

// ---- project

void CParameterSet::OpenProject(bool force, bool programFileMode) {
    const QString& path = m_state.CurrentProjectPath;
    if (path.isEmpty() || (!force && path == m_projectPath) || (m_state.ProgramFileLoaded && !programFileMode))
        return;
    m_projectPath = path;
    const int length = ReadImageLength(m_state.folders.DeviceFolder, m_deviceName);
    if (length < 0) {
        ShowMessage({QStringLiteral("S_Err25")});
        return;
    }
    m_state.SetProgramImage(length);
    ClearAllContent();
    // The values that had changes are gone: nothing is left to save, also
    // when the project cannot be read.
    SetModified(false);
    ComputeContentOrder();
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
    const bool legacy = version <= 0x100 && (DeviceIs(kTableDevice) || DeviceIs(u"TQ3307"));

    SetStoredValues(file);
    if (legacy) {
        m_state.SetProgramImage(ReadImageLength(m_state.folders.DeviceFolder, m_deviceName));
        ComputeResultOrder();
        ApplyAllLinks();
        BuildImage(Bytes(m_state.ProgramImage));
        for (int number : m_resultOrder) {
            CPSCtrl* control = ControlAt(number);
            if (control && control->Kind() == kKindText) {
                control->Rebuild();
                control->SetText(QString());
            }
        }
    } else {
        ComputeResultOrder();
    }
    return true;
}

int CParameterSet::SaveProject(const QString& target) {
    ProjectContent content;
    content.version = m_version;
    content.device = m_deviceName;
    ForEachVisible([&](CPSCtrl& control) {
        content.values.push_back({control.GetListName(), control.GetText(), control.GetUnit()});
    });
    // Mass production keeps its settings in the project; a save of the
    // parameters must not lose them.
    content.smartProgram = ReadSmartProgramFlags(target, m_state.folders.ProgramFolder);
    content.specialData = m_state.UserSpecifiedData;
    if (!WriteProjectFile(target, content)) {
        ShowMessage({QStringLiteral("S_Err54"), {target}});
        return 0;
    }
    if (m_programFile)
        m_programFile->WriteProgramFile(ProgramFilePath(target), content.smartProgram);
    SetModified(false);
    return 1;
}

bool CParameterSet::ExportAsm(const QString& path) {
    // A build that reports a failure has shown why and still exports.
    if (BuildProgramImage() < 0)
        return false;
    if (!WriteAsmTable(path, m_deviceName, m_state.ProgramImage)) {
        ShowMessage({QStringLiteral("S_Err62"), {path}});
        return false;
    }
    return true;
}

void CParameterSet::SetStoredValues(const QString& iniPath) {
    auto stored = [&](const CPSCtrl& control) {
        return platform::ReadProfileString(iniPath, control.GetListName(), QStringLiteral("v"));
    };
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
    std::vector<CPSMaskEdit*> disabled;
    for (int number : m_contentOrder) {
        if (auto* entry = dynamic_cast<CPSMaskEdit*>(ControlAt(number)); entry && entry->IsDisabled())
            disabled.push_back(entry);
    }
    ApplyAllLinks();
    for (CPSMaskEdit* entry : disabled) {
        if (!entry->IsDisabled())
            entry->SetText(stored(*entry));
    }
    for (int number : m_contentOrder) {
        auto* entry = dynamic_cast<CPSMaskEdit*>(ControlAt(number));
        if (!entry)
            continue;
        if (entry->Record().bitMask == 0)
            entry->RecomputeFromValueExpr();
        entry->Validate();
    }
}

// ---- what the user does

void CParameterSet::ChooseEntry(int position, int index) {
    auto* list = dynamic_cast<CPSComBox*>(ControlAt(position));
    if (!list)
        return;
    list->SelectIndex(index);
    list->ApplyLinks();
    RefreshDependents(list->GetIndex());
    SetModified(true);
    emit ContentChanged();
}

void CParameterSet::TypeText(int position, const QString& text) {
    auto* entry = dynamic_cast<CPSMaskEdit*>(ControlAt(position));
    if (!entry)
        return;
    entry->TypeText(text);
    SetModified(true);
}

bool CParameterSet::LeaveEntry(int position) {
    auto* entry = dynamic_cast<CPSMaskEdit*>(ControlAt(position));
    if (!entry)
        return true;
    const bool valid = entry->Validate();
    if (valid && !m_state.CurrentProjectPath.isEmpty() && entry->GetIndex() != -1)
        RefreshDependents(entry->GetIndex());
    emit ContentChanged();
    return valid;
}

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

int CParameterSet::BuildImage(ImageBytes image) {
    int result = 1;
    const bool table = DeviceIs(kTableDevice);
    int row = 0;
    int column = 0;
    bool tableValue = false;
    for (const auto& control : m_controls) {
        if (table) {
            const int number = control->GetIndex();
            if (number == kTableRowParam)
                row = control->GetCurSel();
            else if (number == kTableColumnParam)
                column = control->GetCurSel();
            else if (number == kTableTriggerParam)
                tableValue = true;
        }
        if (!control->IsDisabled() && !control->WriteToImage(image))
            result = 0;
    }
    if (tableValue && image.size() >= kTableValueOffset + 2) {
        const std::uint16_t value = TableValue(row, column);
        image[kTableValueOffset] = std::uint8_t(value);
        image[kTableValueOffset + 1] = std::uint8_t(value >> 8);
    }
    return result;
}

void CParameterSet::LoadImage(ConstImageBytes image, bool modified) {
    const bool table = DeviceIs(kTableDevice);
    CPSCtrl* rowControl = ControlAt(kTableRowParam);
    m_tableSearchRow = table && rowControl ? rowControl->GetCurSel() : -1;
    ClearAllContent();
    ComputeResultOrder();
    for (int number : m_resultOrder) {
        if (CPSCtrl* control = ControlAt(number)) {
            control->Rebuild();
            control->LoadFromImage(image);
            control->ApplyLinks();
        }
    }
    if (table && image.size() >= kTableValueOffset + 2) {
        const std::uint16_t value = std::uint16_t(image[kTableValueOffset] | image[kTableValueOffset + 1] << 8);
        int row = m_tableSearchRow;
        int column = 0;
        if (TableSearch(value, row, column)) {
            for (const auto& control : m_controls) {
                if (auto* list = dynamic_cast<CPSComBox*>(control.get())) {
                    if (list->GetIndex() == kTableRowParam)
                        list->SelectIndex(row);
                    else if (list->GetIndex() == kTableColumnParam)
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

int CParameterSet::BuildProgramImage() {
    const int length = ReadImageLength(m_state.folders.DeviceFolder, m_deviceName);
    if (length < 0) {
        ShowMessage({QStringLiteral("S_Err25")});
        return -1;
    }
    m_state.SetProgramImage(length);
    return BuildImage(Bytes(m_state.ProgramImage));
}

std::uint16_t CParameterSet::DataChecksum() {
    const int length = ReadImageLength(m_state.folders.DeviceFolder, m_deviceName);
    if (length < 0)
        return 0;
    m_state.SetProgramImage(length);
    BuildImage(Bytes(m_state.ProgramImage));
    return ImageChecksum(m_state.ProgramImage);
}

std::uint16_t ImageChecksum(const QByteArray& image) {
    std::uint16_t sum = 0;
    for (char byte : image)
        sum = std::uint16_t(sum + std::uint8_t(byte));
    return sum;
}

std::uint16_t CParameterSet::FileChecksum() const {
    QFile file(m_projectPath);
    if (m_projectPath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return 0;
    return ImageChecksum(file.readAll());
}

QString CParameterSet::ReadTableRow(int row) const {
    return platform::ReadProfileString(DeviceFile(), QStringLiteral("Table"), QString::number(row), {},
                                       kTableRowBuffer);
}

namespace {

std::vector<std::uint16_t> TableRowValues(const QString& row) {
    std::vector<std::uint16_t> values;
    for (const QString& piece : row.split(u','))
        values.push_back(std::uint16_t(platform::ReadHexPrefix(piece.trimmed()).value_or(0)));
    return values;
}

}  // namespace

std::uint16_t CParameterSet::TableValue(int row, int column) const {
    if (row < 0 || column < 0)
        return 0;
    const QString text = ReadTableRow(row);
    if (text.isEmpty())
        return 0;
    const std::vector<std::uint16_t> values = TableRowValues(text);
    return values[qMin(std::size_t(column), values.size() - 1)];
}

bool CParameterSet::TableSearch(std::uint16_t value, int& row, int& column) const {
    const int start = row < 0 ? 0 : row;
    auto search = [&](int candidate) {
        const QString text = ReadTableRow(candidate);
        if (text.isEmpty())
            return -1;
        const std::vector<std::uint16_t> values = TableRowValues(text);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (values[i] == value) {
                row = candidate;
                column = int(i);
                return 1;
            }
        }
        return 0;
    };
    int found = search(start);
    for (int candidate = 0; found == 0; ++candidate) {
        if (candidate != start)
            found = search(candidate);
    }
    return found == 1;
}

int CParameterSet::CrcTableLength(int table) const {
    return table >= 0 && std::size_t(table) < m_crcTables.size() ? int(m_crcTables[std::size_t(table)].size()) : 0;
}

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
    m_state.CurrentProjectPath.clear();
    ClearAllContent();
    emit ContentChanged();
    return false;
}

void CParameterSet::Reset() {
    for (const auto& control : m_controls) {
        if (auto* entry = dynamic_cast<CPSMaskEdit*>(control.get()))
            entry->HideError();
    }
    std::fill(m_errorFlags.begin(), m_errorFlags.end(), 0);
    m_state.CurrentProjectPath.clear();
    ClearAllContent();
    emit LayoutNeeded();
    emit ContentChanged();
}

void CParameterSet::SetModified(bool modified) {
    m_modified = modified;
    emit ModifiedChanged(modified);
}

bool CParameterSet::NoErrors() const {
    return std::all_of(m_errorFlags.begin(), m_errorFlags.end(), [](std::uint8_t flag) { return flag == 0; });
}

void CParameterSet::SetErrorFlag(int number, bool invalid) {
    if (number >= 0 && std::size_t(number) < m_errorFlags.size())
        m_errorFlags[std::size_t(number)] = invalid ? 1 : 0;
}

// ---- messages

void CParameterSet::ShowParamMessage(int number, const QString& key, const platform::TextArgs& extra,
                                     const QString& captionKey) {
    platform::TextArgs args{SectionName(number)};
    args.insert(args.end(), extra.begin(), extra.end());
    ShowMessage({key, std::move(args), captionKey});
}

void CParameterSet::ShowMessage(const Message& message) {
    if (m_state.sink)
        m_state.sink->Show(message);
}

// ---- expressions

template <class Once>
bool CParameterSet::WithCrcImage(Once&& once) {
    const bool outermost = !m_crcImageReady && !m_buildingCrcImage;
    if (outermost)
        m_crcWanted = false;
    bool ok = once();
    if (ok || !outermost || !m_crcWanted)
        return ok;
    m_buildingCrcImage = true;
    m_crcImage.assign(std::size_t(m_state.ProgramImage.size()), 0);
    BuildImage(m_crcImage);
    m_buildingCrcImage = false;
    m_crcImageReady = true;
    ok = once();
    m_crcImageReady = false;
    m_crcImage.clear();
    return ok;
}

namespace {

ExprValue ValueOf(const _expr& record) {
    ExprValue value;
    value.unknown = record.xKind;
    switch (record.type) {
    case FORMULON_FLOAT:
        value.type = ExprValue::Real;
        value.real = record.value.f;
        break;
    case FORMULON_STRING:
        value.type = ExprValue::String;
        value.string = QString::fromUtf8(record.value.s);
        break;
    default:
        value.integer = record.value.i;
        break;
    }
    return value;
}

}  // namespace

// The engine's calling order: evaluate, then the result or the error, then
// clear (the result's text lives in the engine until then).
template <class Run>
bool CParameterSet::RunEngine(Run&& run, ExprValue& value, QString& error) {
    CExprBridge* bridge = m_state.bridge;
    if (!bridge)
        return false;
    const bool ok = run(*bridge) != 0;
    if (ok) {
        _expr record{};
        bridge->GetResult(record);
        value = ValueOf(record);
    } else {
        error = bridge->GetError();
    }
    bridge->Clear();
    return ok;
}

bool CParameterSet::EvaluateOnce(const QString& expression, ExprValue& value, QString& error) {
    return RunEngine([&](CExprBridge& bridge) { return bridge.Parse(expression); }, value, error);
}

bool CParameterSet::InvertOnce(const QString& expression, const QString& valueText, int number, ExprValue& value,
                               QString& error) {
    return RunEngine([&](CExprBridge& bridge) { return bridge.Reverse(expression, valueText, number); }, value, error);
}

void CParameterSet::SetCheckMode(bool on) {
    if (m_state.bridge)
        m_state.bridge->SetCheckMode(on);
}

bool CParameterSet::Evaluate(const QString& expression, ExprValue& value, QString& error) {
    return WithCrcImage([&] { return EvaluateOnce(expression, value, error); });
}

bool CParameterSet::Invert(const QString& expression, const QString& valueText, int number, ExprValue& value,
                           QString& error) {
    return WithCrcImage([&] { return InvertOnce(expression, valueText, number, value, error); });
}

// ---- what the engine's callbacks ask

CExprHost::Control CParameterSet::ControlKind(int n) const {
    const CPSCtrl* control = ControlAt(n);
    return !control ? Control::None : control->Kind() == kKindList ? Control::DropDown : Control::Other;
}

QString CParameterSet::ValueText(int n) const {
    CPSCtrl* control = ControlAt(n);
    return control ? control->GetText() : QString();
}

int CParameterSet::SelectedIndex(int n) const {
    const CPSCtrl* control = ControlAt(n);
    return control ? control->GetCurSel() : -1;
}

QString CParameterSet::SelectedItemData(int n) const {
    const auto* list = dynamic_cast<const CPSComBox*>(ControlAt(n));
    return list ? list->SelectedItemDataText() : QString();
}

bool CParameterSet::IsEnabled(int n) const {
    const CPSCtrl* control = ControlAt(n);
    return control && !control->IsDisabled();
}

QString CParameterSet::ResultFormula(int n) const {
    const CPSCtrl* control = ControlAt(n);
    return control ? control->GetResultFormula() : QString();
}

std::optional<std::int64_t> CParameterSet::ReadBack(int n) {
    CPSCtrl* control = ControlAt(n);
    std::uint64_t field = 0;
    if (!control || !control->ReadFromImage(Bytes(m_state.ProgramImage), field))
        return std::nullopt;
    return std::int64_t(field);
}

const QByteArray* CParameterSet::RegisterImage() const {
    return m_state.ProgramImage.isEmpty() ? nullptr : &m_state.ProgramImage;
}

bool CParameterSet::BuildRegisterImage(QByteArray& image) {
    if (!m_crcImageReady || std::size_t(image.size()) != m_crcImage.size()) {
        if (!m_buildingCrcImage)
            m_crcWanted = true;
        return false;
    }
    std::copy(m_crcImage.begin(), m_crcImage.end(), image.begin());
    return true;
}

std::optional<std::vector<int>> CParameterSet::CrcTable(int n) const {
    if (n < 0 || std::size_t(n) >= m_crcTables.size())
        return std::nullopt;
    const auto& bytes = m_crcTables[std::size_t(n)];
    return std::vector<int>(bytes.begin(), bytes.end());
}
