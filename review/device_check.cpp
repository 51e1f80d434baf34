#include "review/device_check.h"

#include "params/definitions.h"
#include "params/parameter_set.h"
#include "params/ps_com_box.h"
#include "params/ps_mask_edit.h"
#include "platform/profile.h"
#include "shell/app_state.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

using Severity = DeviceFinding::Severity;

// One parameter's bits in the image: byte address → bits of that byte.
using Footprint = std::map<int, std::uint8_t>;

Footprint FootprintOf(const CPSParam& record) {
    Footprint bits;
    for (int i = 0; i < 8; ++i) {
        if (const auto byte = std::uint8_t(record.bitMask >> (8 * i)))
            bits[record.address + i] = byte;
    }
    return bits;
}

// The first byte both write to with the bits they share, or -1.
int SharedByte(const Footprint& a, const Footprint& b) {
    for (const auto& [address, bits] : a) {
        const auto other = b.find(address);
        if (other != b.end() && (other->second & bits))
            return address;
    }
    return -1;
}

// A hexadecimal entry shows what it reads back as a signed 32-bit number,
// which writes the same bits again.
bool SameValue(const QString& readBack, const QString& written, double unit, bool hexadecimal) {
    const double a = readBack.toDouble();
    const double b = written.toDouble();
    if (hexadecimal)
        return std::uint32_t(std::llround(a)) == std::uint32_t(std::llround(b));
    return std::abs(a - b) <= unit / 2;
}

bool Holds(const std::vector<int>& positions, int position) {
    return std::find(positions.begin(), positions.end(), position) != positions.end();
}

// The engine's messages for a formula it cannot read at all, whatever the
// values it would read: its syntax, or a name that is no built-in.
bool DoesNotParse(const QString& error) {
    static const QLatin1String kMessages[] = {QLatin1String("parse error"),
                                              QLatin1String("Illegal expression"),
                                              QLatin1String("parser stack overflow"),
                                              QLatin1String("Expected an identifier"),
                                              QLatin1String("Expected an constant expression"),
                                              QLatin1String(" is not a build-in function")};
    return std::any_of(std::begin(kMessages), std::end(kMessages),
                       [&](QLatin1String message) { return error.contains(message); });
}

class Checker {
public:
    Checker(CParameterSet& set, AppState& state, const DeviceFileSources& sources)
        : m_set(set), m_state(state), m_sources(sources) {
        for (int position = 0; position < set.ControlCount(); ++position) {
            ParamDefinition definition;
            ReadParameterSection(sources.deviceFile, set.ControlAt(position)->GetIndex(), definition,
                                 [](int, const QString&, const platform::TextArgs&) {});
            m_definitions.push_back(std::move(definition));
        }
        // Keys are looked up without regard to case, as the program does.
        for (const QString& language : platform::ReadProfileSections(sources.languageFile)) {
            QSet<QString> keys;
            for (const QString& key : platform::ReadProfileKeys(sources.languageFile, language))
                keys.insert(key.toCaseFolded());
            m_languageKeys.emplace_back(language, std::move(keys));
        }
    }

    std::vector<DeviceFinding> Run() {
        // Without a length the program opens no project, so no formula
        // sees a default.
        if (m_sources.imageLength < 0)
            return {{Severity::Error, QStringLiteral("Driver"), QStringLiteral("4"),
                     QStringLiteral("the device gives no register image length")}};
        // Probing values through a result that fails, or a field outside the
        // image, tells nothing more.
        std::vector<bool> probed;
        for (int position = 0; position < m_set.ControlCount(); ++position) {
            const bool resultWorks = CheckFormulas(position);
            probed.push_back(CheckPlacement(position) && resultWorks);
            CheckLanguageKeys(position);
        }
        CheckOverlaps();
        CheckCrcTable();
        for (int position = 0; position < m_set.ControlCount(); ++position) {
            if (probed[std::size_t(position)]) {
                CheckListEntries(position);
                CheckNumericValues(position);
            }
        }
        return std::move(m_findings);
    }

private:
    CPSCtrl& Control(int position) const { return *m_set.ControlAt(position); }
    QString Section(int position) const { return SectionName(Control(position).GetIndex()); }

    // Probes of several values may meet one fault more than once.
    void Add(Severity severity, int position, const QString& key, const QString& text) {
        const DeviceFinding finding{severity, Section(position), key, text};
        const auto same = [&finding](const DeviceFinding& found) {
            return found.severity == finding.severity && found.section == finding.section && found.key == finding.key &&
                   found.text == finding.text;
        };
        if (std::none_of(m_findings.begin(), m_findings.end(), same))
            m_findings.push_back(finding);
    }

    bool CheckFormula(int position, const QString& key, const QString& expression) {
        ExprValue value;
        QString error;
        if (expression.isEmpty() || m_set.Evaluate(expression, value, error))
            return true;
        Add(Severity::Error, position, key, QStringLiteral("%1 fails at the defaults: %2").arg(expression, error));
        return false;
    }

    // For a formula whose values may exist only in another configuration:
    // only a formula the engine cannot read at all is a fault. Check mode
    // gives every parameter a value, so that the parse is not cut short by
    // one that has none here.
    bool CheckSyntax(int position, const QString& key, const QString& expression) {
        const CheckModeScope checking(m_set);
        ExprValue value;
        QString error;
        if (expression.isEmpty() || m_set.Evaluate(expression, value, error) || !DoesNotParse(error))
            return true;
        Add(Severity::Error, position, key, QStringLiteral("%1 does not parse: %2").arg(expression, error));
        return false;
    }

    // False when the result formula or the add-result fails, so that values
    // written and read back through them tell nothing more.
    bool CheckFormulas(int position) {
        const ParamDefinition& definition = m_definitions[std::size_t(position)];
        CheckFormula(position, QStringLiteral("EnableExpr"), definition.record.enableExpr);
        CheckFormula(position, QStringLiteral("ValExpr"), definition.valueExpr);
        CheckFormula(position, QStringLiteral("TextExpr"), definition.textExpr);
        // A disabled parameter writes nothing, so what it writes and reads
        // back may rest on values that exist only while it is enabled.
        const bool disabled = Control(position).IsDisabled();
        bool result = true;
        for (const auto& [key, expression] : {std::pair{QStringLiteral("Result"), definition.record.result},
                                              std::pair{QStringLiteral("AddResult"), definition.record.addResult}}) {
            if (!(disabled ? CheckSyntax(position, key, expression) : CheckFormula(position, key, expression)))
                result = false;
        }
        // Checks read the entry's own value as validation does.
        const CheckModeScope checking(m_set);
        for (std::size_t i = 0; i < definition.checks.size(); ++i) {
            const QString key = QStringLiteral("Check%1").arg(i);
            CheckFormula(position, key, definition.checks[i].condition);
            CheckFormula(position, key, definition.checks[i].requirement);
        }
        return result;
    }

    void CheckLanguageKey(int position, const QString& key, const QString& languageKey) {
        if (languageKey.isEmpty())
            return;
        for (const auto& [language, keys] : m_languageKeys) {
            if (!keys.contains(languageKey.toCaseFolded()))
                Add(Severity::Error, position, key,
                    QStringLiteral("%1 is missing in language %2").arg(languageKey, language));
        }
    }

    void CheckLanguageKeys(int position) {
        const ParamDefinition& definition = m_definitions[std::size_t(position)];
        for (std::size_t i = 0; i < definition.tips.size(); ++i)
            CheckLanguageKey(position, QStringLiteral("Tips%1").arg(i), definition.tips[i].tipKey);
        for (std::size_t i = 0; i < definition.checks.size(); ++i)
            CheckLanguageKey(position, QStringLiteral("Check%1").arg(i), definition.checks[i].messageKey);
    }

    // False when the field does not lie in the image, so nothing can be
    // written or read there.
    bool CheckPlacement(int position) {
        const CPSParam& record = Control(position).Record();
        const int end = record.address + GeometryOf(record.bitMask).byteCount;
        if (record.address >= 0 && end <= m_sources.imageLength)
            return true;
        Add(Severity::Error, position, QStringLiteral("Addr"),
            QStringLiteral("the field (Addr %1, BitMask %2) lies beyond the image of %3 bytes")
                .arg(record.address)
                .arg(record.bitMask, 0, 16)
                .arg(m_sources.imageLength));
        return false;
    }

    // The field value the result formula gives now, or nothing when it
    // fails or is not a number.
    bool FieldValue(int position, std::int64_t& raw) {
        ExprValue value;
        QString error;
        if (!m_set.Evaluate(Control(position).GetResultFormula(), value, error) || value.IsString())
            return false;
        raw = value.IsReal() ? std::int64_t(value.real) : value.integer;
        return true;
    }

    // Probing a list applies its links, which enabling again does not undo:
    // the new project the set holds is opened once more.
    void RestoreDefaults() { m_set.OpenProject(true, false); }

    // Writes the control's field alone into a blank image and reads it back
    // as from a chip: the program image holds it meanwhile, so that a
    // formula reading the register (a sign rule) reads the probed bits. The
    // program image is left as it was.
    bool RoundTrip(int position) {
        const QByteArray kept = m_state.ProgramImage;
        m_state.SetProgramImage(m_sources.imageLength);
        const ImageBytes chip{reinterpret_cast<std::uint8_t*>(m_state.ProgramImage.data()),
                              std::size_t(m_state.ProgramImage.size())};
        const bool ok = Control(position).WriteToImage(chip) && Control(position).LoadFromImage(chip);
        m_state.ProgramImage = kept;
        return ok;
    }

    void CheckListEntries(int position) {
        auto* list = dynamic_cast<CPSComBox*>(&Control(position));
        if (!list || list->IsDisabled())
            return;
        const std::uint64_t field = list->Record().bitMask >> GeometryOf(list->Record().bitMask).shift;
        for (int index = 0; index < int(list->Entries().size()); ++index) {
            const ListEntry entry = list->Entries()[std::size_t(index)];
            const QString key = QStringLiteral("Item%1").arg(entry.data.definition);
            m_set.ChooseEntry(position, index);
            std::int64_t raw = 0;
            if (!FieldValue(position, raw))
                continue;
            if (raw < 0 || std::uint64_t(raw) > field) {
                Add(Severity::Error, position, key,
                    QStringLiteral("entry %1 gives %2, which does not fit BitMask %3")
                        .arg(entry.text)
                        .arg(raw)
                        .arg(list->Record().bitMask, 0, 16));
            } else if (!RoundTrip(position) || list->GetCurSel() != index) {
                Add(Severity::Error, position, key,
                    QStringLiteral("entry %1 reads back from the image as %2").arg(entry.text, list->GetText()));
            }
        }
        RestoreDefaults();
    }

    void CheckNumericValues(int position) {
        auto* entry = dynamic_cast<CPSMaskEdit*>(&Control(position));
        const ParamDefinition& definition = m_definitions[std::size_t(position)];
        // A computed entry takes no value of its own.
        if (!entry || entry->IsDisabled() || !entry->ValueExpr().isEmpty() || definition.defaultText.isEmpty())
            return;
        const QString shown = entry->GetText();
        const QString format = entry->Format();
        const qsizetype point = format.indexOf(u'.');
        const int decimals = point < 0 ? 0 : int(format.size() - point - 1);
        const int digits = int(point < 0 ? format.size() : point);
        const double unit = std::pow(10.0, -decimals);
        const auto text = [&](std::int64_t units) { return QString::number(double(units) * unit, 'f', decimals); };
        const auto valid = [&](std::int64_t units) {
            entry->SetText(text(units));
            return entry->Validate();
        };
        const bool hexadecimal = format.contains(u'h');
        const std::int64_t top = hexadecimal
                                     ? std::min<std::int64_t>((1LL << (4 * std::min(digits, 8))) - 1, 0xFFFFFFFFLL)
                                     : std::int64_t(std::pow(10.0, digits + decimals)) - 1;
        const auto defaultUnits = std::int64_t(std::llround(shown.toDouble() / unit));
        // The values the entry accepts are taken to be one run around the default.
        const auto edge = [&](std::int64_t inside, std::int64_t outside) {
            while (std::llabs(outside - inside) > 1) {
                const std::int64_t middle = inside + (outside - inside) / 2;
                (valid(middle) ? inside : outside) = middle;
            }
            return inside;
        };
        // A decimal entry may take negative values, which its field holds
        // only through a sign rule; a hexadecimal one shows none.
        const std::int64_t bottom = hexadecimal ? 0 : -top;
        const std::int64_t minimum = valid(bottom) ? bottom : edge(defaultUnits, bottom - 1);
        const std::int64_t maximum = valid(top) ? top : edge(defaultUnits, top + 1);
        for (const std::int64_t units : {minimum, maximum, defaultUnits, minimum + (maximum - minimum) / 2}) {
            if (!valid(units))
                continue;
            const QString written = text(units);
            if (!RoundTrip(position) || !SameValue(entry->GetText(), written, unit, hexadecimal)) {
                Add(Severity::Error, position, QStringLiteral("BitMask"),
                    QStringLiteral("value %1 reads back from the image as %2").arg(written, entry->GetText()));
            }
        }
        RestoreDefaults();
    }

    // Two parameters never both write when some list disables one of them
    // whatever entry it shows.
    bool Exclusive(int a, int b) const {
        for (int position = 0; position < m_set.ControlCount(); ++position) {
            const auto* list = dynamic_cast<const CPSComBox*>(&Control(position));
            if (!list || list->Entries().empty())
                continue;
            const bool always =
                std::all_of(list->Entries().begin(), list->Entries().end(), [&](const ListEntry& entry) {
                    return Holds(entry.data.disableList, a) || Holds(entry.data.disableList, b);
                });
            if (always)
                return true;
        }
        return false;
    }

    void CheckOverlaps() {
        std::vector<Footprint> footprints;
        for (int position = 0; position < m_set.ControlCount(); ++position)
            footprints.push_back(FootprintOf(Control(position).Record()));
        for (int b = 0; b < m_set.ControlCount(); ++b) {
            for (int a = 0; a < b; ++a) {
                const int byte = SharedByte(footprints[std::size_t(a)], footprints[std::size_t(b)]);
                if (byte < 0 || Exclusive(a, b))
                    continue;
                // Both writing at the defaults is a clash for certain; otherwise
                // the conditions may still keep them apart.
                const bool both = !Control(a).IsDisabled() && !Control(b).IsDisabled();
                Add(both ? Severity::Error : Severity::Warning, b, QStringLiteral("BitMask"),
                    QStringLiteral("shares bits of byte %1 with %2").arg(byte).arg(Section(a)));
            }
        }
    }

    void CheckCrcTable() {
        for (int position = 0; position < m_set.ControlCount(); ++position) {
            if (Control(position).GetListName().compare(u"CRC", Qt::CaseInsensitive) == 0 &&
                m_set.CrcTableLength(0) == 0)
                Add(Severity::Error, position, QStringLiteral("Name_in_List"),
                    QStringLiteral("a CRC parameter needs the addresses of section CRC"));
        }
    }

    CParameterSet& m_set;
    AppState& m_state;
    const DeviceFileSources& m_sources;
    std::vector<ParamDefinition> m_definitions;
    std::vector<std::pair<QString, QSet<QString>>> m_languageKeys;  // each section's folded keys, in file order
    std::vector<DeviceFinding> m_findings;
};

}  // namespace

std::vector<DeviceFinding> CheckDevice(CParameterSet& set, AppState& state, const DeviceFileSources& sources) {
    return Checker(set, state, sources).Run();
}
