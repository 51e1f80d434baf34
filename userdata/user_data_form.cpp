#include "userdata/user_data_form.h"

#include "devices/device_file.h"
#include "params/definitions.h"
#include "params/parameter_set.h"
#include "params/ps_com_box.h"
#include "platform/number_text.h"
#include "platform/profile.h"

#include <algorithm>
#include <bit>

namespace {

const QString kDeviceIdSection = QStringLiteral("DEVID");
const QString kModulationLabel = QStringLiteral("Modulation:");
// A device file may ask for any count of numbered lengths; past this no
// list is of use to anyone, and the dialog must not stall on it.
constexpr int kMaxLengthEntries = 32767;
// Record lengths at which the restored items change: one item from 32
// bytes on, two past 47.
constexpr int kOneItemRecord = 32;
constexpr int kTwoItemRecord = 48;
// Items hold register addresses of 24 bits.
constexpr std::uint64_t kMaxAddr = 0xFFFFFF;

// "Addr" of a section: hexadecimal when "0X" or "H" is in it, else decimal,
// as the device files write numbers; nothing when no digit starts it, so a
// typing error is not taken for address 0. The value is as written: one
// beyond 24 bits is no address an item can hold.
std::optional<std::uint64_t> ReadAddr(const QString& text) {
    const QString upper = text.trimmed().toUpper();
    const bool hex = upper.contains(QLatin1String("0X")) || upper.contains(u'H');
    const QStringView digits = hex && upper.startsWith(QLatin1String("0X")) ? QStringView(upper).mid(2) : upper;
    const bool startsWithDigit =
        !digits.isEmpty() && (digits[0].isDigit() || (hex && QStringView(u"ABCDEF").contains(digits[0])));
    if (!startsWithDigit)
        return std::nullopt;
    return platform::ParseNumberText64(upper);
}

// The advance rule as the seed expression dialog writes it: "N+" or "N-"
// and the step in decimal digits, nothing else.
bool IsSeedExpressionText(const QString& text) {
    if (text.size() < 3 || !text.startsWith(u'N') || (text[1] != u'+' && text[1] != u'-'))
        return false;
    return std::all_of(text.begin() + 2, text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A seed field's text without its leading zeros, when it is hexadecimal
// digits and nothing else; the digits decide whether it fits a width, so
// no value of any length is cut on the way.
std::optional<QString> SignificantHexDigits(const QString& text) {
    const bool hex = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || QStringView(u"ABCDEFabcdef").contains(c);
    });
    if (!hex)
        return std::nullopt;
    qsizetype zeros = 0;
    while (zeros < text.size() && text[zeros] == u'0')
        ++zeros;
    return text.mid(zeros).toUpper();
}

bool FitsBits(const QString& significantDigits, int bits) {
    if (significantDigits.isEmpty())
        return true;
    // Four bits per digit, less the unused top bits of the leading one.
    const int leading = QStringLiteral("0123456789ABCDEF").indexOf(significantDigits[0]);
    const int used = 4 * int(significantDigits.size() - 1) + int(std::bit_width(unsigned(leading)));
    return used <= bits;
}

bool CountsBytes(const QString& unit) { return unit.compare(QLatin1String("bytes"), Qt::CaseInsensitive) == 0; }

// The formula a list entry came from: its item's text, or for an entry of a
// numbered range the entry itself, as a range formats numbers, not names.
QString EntryFormula(const CPSComBox& list, int index) {
    const ListEntry& entry = list.Entries()[std::size_t(index)];
    const CBoxItem& item = list.Items()[std::size_t(entry.data.definition)];
    return item.range.isEmpty() ? item.text : entry.text;
}

}  // namespace

CSpecialDataForm::CSpecialDataForm(AppState& state, MessageSink& sink, CParameterSet& parameters)
    : m_state(state), m_sink(sink), m_parameters(parameters) {}

bool CSpecialDataForm::Evaluate(const QString& formula, ExprValue& value) {
    QString error;
    return m_parameters.Evaluate(formula, value, error);
}

QString CSpecialDataForm::Read(const QString& section, const QString& key) const {
    return platform::ReadProfileString(m_deviceFile, section, key);
}

void CSpecialDataForm::Open() {
    m_model = UserDataModelOf(m_state.CurrentDevice);
    m_deviceFile = DeviceFilePath(m_state.folders.DeviceFolders, m_state.CurrentDevice);
    m_groups = {};
    m_modulationLabel = kModulationLabel;
    m_maxSeedDigits = 0;
    const QByteArray& record = m_state.UserSpecifiedData;
    if (m_model == UserDataModel::TQ8808 && record.size() < kOneItemRecord) {
        for (GroupState& group : m_groups)
            group.selectEnabled = false;
    }
    const std::vector<UserDataItem> items = RecordItems(record);

    const QString content = ReadSpecialDataContent(m_state.folders.DeviceFolders, m_state.CurrentDevice);
    if (content.isEmpty())
        return;
    m_groups[PacketAddress].section = PacketAddressSection(content, items);
    m_groups[DeviceId].section = kDeviceIdSection;
    const QString name = Read(m_groups[PacketAddress].section, QStringLiteral("Name"));
    m_modulationLabel = name.isEmpty() ? QString() : kModulationLabel + name;
    for (GroupState& group : m_groups) {
        const QString unit = Read(group.section, QStringLiteral("Unit"));
        if (!unit.isEmpty())
            group.unit = unit;
        group.addr = Read(group.section, QStringLiteral("Addr"));
        group.result = Read(group.section, QStringLiteral("Result"));
    }

    std::array<std::optional<UserDataItem>, 2> restored;
    if (!record.isEmpty()) {
        restored = RestoreGroups(items);
        for (Group group : {PacketAddress, DeviceId}) {
            if (restored[group])
                ShowItem(group, *restored[group]);
        }
    } else if (!FillDefaultSeeds()) {
        return;
    }
    if (!FillLengths() || !SelectDefaultIndexes())
        return;
    // Each restored group shows its own item's length, so that OK gives the
    // record back as it was.
    for (Group group : {PacketAddress, DeviceId}) {
        GroupState& state = m_groups[group];
        for (int index = 0; restored[group] && index < state.lengths.size(); ++index) {
            if (EntryBits(group, index) == restored[group]->bits) {
                state.lengthIndex = index;
                break;
            }
        }
    }
    for (GroupState& group : m_groups) {
        if (group.lengthIndex < 0 && !group.lengths.isEmpty())
            group.lengthIndex = 0;
    }
    UpdateMaxSeedDigits();
}

QString CSpecialDataForm::PacketAddressSection(const QString& content, const std::vector<UserDataItem>& items) {
    if (m_model != UserDataModel::TQ3307 || !content[0].isDigit())
        return content;
    auto* list = dynamic_cast<CPSComBox*>(m_parameters.ControlAt(int(platform::ParseNumberText(content))));
    if (!list)
        return content;
    std::uint8_t& selector = m_groups[PacketAddress].selector;
    if (items.empty()) {
        selector = std::uint8_t(qMax(0, list->GetCurSel()));
        return list->GetText();
    }
    // The record remembers the entry its section came from, whatever the
    // list shows now.
    selector = items.front().selector;
    ExprValue name;
    if (selector < list->Entries().size() && Evaluate(EntryFormula(*list, selector), name) && name.IsString())
        return name.string;
    return content;
}

std::array<std::optional<UserDataItem>, 2> CSpecialDataForm::RestoreGroups(const std::vector<UserDataItem>& items) {
    std::array<std::optional<UserDataItem>, 2> restored;
    const auto addrOf = [&](Group group) { return ReadAddr(m_groups[group].addr); };
    const qsizetype length = m_state.UserSpecifiedData.size();
    if (length >= kTwoItemRecord) {
        for (const UserDataItem& item : items) {
            for (Group group : {PacketAddress, DeviceId}) {
                if (addrOf(group) == item.addr) {
                    m_groups[group].checked = true;
                    m_groups[group].selectEnabled = true;
                    restored[group] = item;
                }
            }
        }
    } else if (length >= kOneItemRecord && !items.empty()) {
        const UserDataItem& item = items.front();
        const Group owner = addrOf(PacketAddress) == item.addr ? PacketAddress : DeviceId;
        const bool owned = addrOf(owner) == item.addr;
        for (Group group : {PacketAddress, DeviceId})
            m_groups[group].selectEnabled = owned && group == owner;
        if (owned) {
            m_groups[owner].checked = true;
            restored[owner] = item;
        }
    }
    // A TQ3307 has a single group, which its item always fills, even one
    // made for another section.
    if (m_model == UserDataModel::TQ3307 && !items.empty())
        restored[PacketAddress] = items.front();
    return restored;
}

void CSpecialDataForm::ShowItem(Group group, const UserDataItem& item) {
    GroupState& state = m_groups[group];
    state.expression = SeedConfigText(item.seed);
    state.seed = ReadSeedConfig(state.expression);
    state.seedText = platform::HexText(item.value);
}

bool CSpecialDataForm::FillDefaultSeeds() {
    for (GroupState& group : m_groups) {
        // A device without a device-ID group has no formula for it.
        const QString formula = Read(group.section, QStringLiteral("Seeds"));
        if (formula.isEmpty())
            continue;
        ExprValue seed;
        if (!Evaluate(formula, seed))
            return false;
        if (seed.type == ExprValue::Integer)
            group.seedText = platform::HexText(std::uint64_t(seed.integer));
    }
    return true;
}

bool CSpecialDataForm::FillLengths() {
    const auto add = [&](const QString& entry) {
        for (GroupState& group : m_groups)
            group.lengths << entry;
        return m_groups[PacketAddress].lengths.size() < kMaxLengthEntries;
    };
    const QString& section = m_groups[PacketAddress].section;
    for (int i = 0;; ++i) {
        const QString line = Read(section, QStringLiteral("Item%1").arg(i));
        if (line.isEmpty())
            return true;
        // A fault in the text or the range leaves nothing usable; the fields
        // after the range are not used here.
        bool broken = false;
        const CBoxItem item = ParseItemLine(line, 0, [&](int, const QString& key, const platform::TextArgs&) {
            broken = broken || key == QLatin1String("S_Err16") || key == QLatin1String("S_Err14") ||
                     key == QLatin1String("S_Err1");
        });
        if (broken)
            continue;
        if (item.range.isEmpty()) {
            ExprValue length;
            if (!Evaluate(item.text, length))
                return false;
            if (length.type == ExprValue::Integer && !add(QString::number(length.integer)))
                return true;
            continue;
        }
        ItemRange range;
        if (!ReadItemRange(item.range, range))
            continue;
        std::int64_t value = range.start;
        for (int k = 0; k < range.count; ++k, value += range.step) {
            if (!add(platform::FormatText(item.text, {int(std::int32_t(value))})))
                return true;
        }
    }
}

bool CSpecialDataForm::SelectDefaultIndexes() {
    for (GroupState& group : m_groups) {
        const QString formula = Read(group.section, QStringLiteral("DefaultIndex"));
        if (formula.isEmpty())
            continue;
        ExprValue index;
        if (!Evaluate(formula, index))
            return false;
        if (index.type == ExprValue::Integer && index.integer >= 0 && index.integer < group.lengths.size())
            group.lengthIndex = int(index.integer);
    }
    return true;
}

int CSpecialDataForm::EntryBits(Group group, int index) const {
    const GroupState& state = m_groups[group];
    if (index < 0 || index >= state.lengths.size())
        return 0;
    const int length = int(platform::ParseNumberText(state.lengths[index]));
    return CountsBytes(state.unit) ? length * 8 : length;
}

int CSpecialDataForm::Bits(Group group) const { return EntryBits(group, m_groups[group].lengthIndex); }

void CSpecialDataForm::UpdateMaxSeedDigits() { m_maxSeedDigits = (Bits(PacketAddress) + 3) / 4; }

void CSpecialDataForm::SetChecked(Group group, bool on) {
    m_groups[group].checked = on;
    m_groups[group].selectEnabled = on;
}

void CSpecialDataForm::ChooseLength(Group group, int index) {
    m_groups[group].lengthIndex = index >= 0 && index < m_groups[group].lengths.size() ? index : -1;
    if (group == PacketAddress)
        UpdateMaxSeedDigits();
}

bool CSpecialDataForm::ChooseLengthText(Group group, const QString& text) {
    const int index = int(m_groups[group].lengths.indexOf(text));
    if (index < 0)
        return false;
    ChooseLength(group, index);
    return true;
}

bool CSpecialDataForm::SetExpression(Group group, const QString& text) {
    if (!IsSeedExpressionText(text)) {
        m_sink.Show({QStringLiteral("S_SP_ExprInvalid"), {text}});
        return false;
    }
    const std::optional<QString> expression = SeedExpression(text[1] == u'+', text.mid(2));
    if (!expression) {
        m_sink.Show({kSeedStepRangeKey, {}, kSeedStepRangeCaption});
        return false;
    }
    m_groups[group].expression = *expression;
    m_groups[group].seed = ReadSeedConfig(*expression);
    return true;
}

void CSpecialDataForm::SetSeedText(Group group, const QString& text) { m_groups[group].seedText = text; }

bool CSpecialDataForm::SeedKeyPasses(const QString& typed, bool ctrlHeld, bool hasSelection) {
    if (ctrlHeld || typed.isEmpty())
        return true;
    // Backspace, and keys that move or end the editing (Tab, Return, Escape,
    // Delete), are no typed characters.
    const QChar key = typed[0];
    if (key == u' ' || !key.isPrint())
        return true;
    if (!key.isDigit() && !QStringView(u"ABCDEFabcdef").contains(key))
        return false;
    UpdateMaxSeedDigits();
    return hasSelection || m_groups[PacketAddress].seedText.size() < m_maxSeedDigits;
}

bool CSpecialDataForm::TypeSeedText(Group group, const QString& text) {
    QString& field = m_groups[group].seedText;
    const QString before = field;
    field.clear();
    for (const QChar key : text) {
        if (group == PacketAddress && !SeedKeyPasses(key, false, false)) {
            field = before;
            return false;
        }
        field += key;
    }
    return true;
}

bool CSpecialDataForm::CheckSeed(Group group) {
    const QString& text = m_groups[group].seedText;
    const std::optional<QString> digits = SignificantHexDigits(text);
    if (!digits) {
        m_sink.Show({QStringLiteral("S_SP_SeedNotHex"), {text}});
        return false;
    }
    // The item holds no more than its value field, whatever length the list offers.
    const int bits = std::min(Bits(group), ItemValueBits(m_model));
    if (FitsBits(*digits, bits))
        return true;
    // The check as the user reads it, the seed in hexadecimal as typed. It
    // is made here on the digits: the engine reads decimal constants as 32
    // bits and hexadecimal ones up to 2^60, so large seeds would pass it.
    const QString seed = QStringLiteral("0x") + (digits->isEmpty() ? QStringLiteral("0") : *digits);
    const QString check = QStringLiteral("%1 < Pow(2,%2) && %1 >= 0)").arg(seed).arg(bits);
    m_sink.Show({QStringLiteral("Out of range(%s)"), {check}, kErrorCaption});
    return false;
}

bool CSpecialDataForm::Wanted(Group group) const {
    // Where the check boxes are hidden the user has no other way to ask for
    // the packet address, so it is always made; a hidden device-ID group
    // makes nothing, even when an old record checked it.
    if (!GroupsChoosable())
        return group == PacketAddress;
    return m_groups[group].checked;
}

bool CSpecialDataForm::Accept() {
    for (Group group : {PacketAddress, DeviceId}) {
        if (Wanted(group) && !CheckSeed(group))
            return false;
    }
    const std::pair<Group, const char*> expressionKeys[] = {{PacketAddress, "PKT_ADDR_No_Expression"},
                                                            {DeviceId, "DEVID_No_Expression"}};
    for (const auto& [group, key] : expressionKeys) {
        if (Wanted(group) && m_groups[group].expression.isEmpty()) {
            m_sink.Show({QLatin1String(key)});
            return false;
        }
    }
    std::vector<UserDataItem> items;
    for (Group group : {PacketAddress, DeviceId}) {
        if (!Wanted(group))
            continue;
        const std::optional<UserDataItem> item = MakeItem(group);
        if (!item)
            return false;
        items.push_back(*item);
    }
    m_state.UserSpecifiedData =
        m_model == UserDataModel::TQ3307 ? BuildTq3307UserDataRecord(items.front()) : BuildUserDataRecord(items);
    return true;
}

std::optional<UserDataItem> CSpecialDataForm::MakeItem(Group group) {
    const GroupState& state = m_groups[group];
    const std::optional<std::uint64_t> addr = ReadAddr(state.addr);
    if (!addr || *addr > kMaxAddr) {
        m_sink.Show({addr ? QStringLiteral("S_SP_AddrBeyond24Bits") : QStringLiteral("S_SP_AddrUnreadable"),
                     {state.addr, state.section}});
        return std::nullopt;
    }
    QString formula = state.result;
    formula.replace(QLatin1String("%1"), QStringLiteral("0x") + state.seedText);
    ExprValue value;
    QString error;
    const bool evaluated = m_parameters.Evaluate(formula, value, error);
    if (!evaluated || value.type != ExprValue::Integer) {
        if (evaluated)
            error = value.IsString() ? QStringLiteral("\"%1\"").arg(value.string) : QString::number(value.real);
        m_sink.Show({QStringLiteral("S_SP_ResultFailed"), {formula, error}});
        return std::nullopt;
    }
    UserDataItem item;
    item.seed = state.seed;
    item.addr = std::uint32_t(*addr);
    item.bits = std::uint8_t(Bits(group));
    item.value = std::uint64_t(value.integer);
    item.selector = state.selector;
    return item;
}
