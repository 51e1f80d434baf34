/*
 * Builds a selection list's entries from its item lines and keeps its selection, enable state and
 * links. Rebuild expands each line (a range turns one text into many labels), evaluates each label
 * as an expression, leaves out entries whose condition is false, lays tip ranges over the entries
 * by index and snapshots the recorder's flags as dependencies. The selection is an index into the
 * entries, -1 for none, and falls back to the default index when a given text or index is not
 * found. LoadFromImage picks the entry by item data, index or nearest number, by what inverting
 * the result expression left unknown.
 */
#include "params/ps_com_box.h"

#include "params/number_format.h"
#include "params/parameter_set.h"
#include "platform/number_text.h"

#include <cmath>
#include <limits>

namespace {

// A device file may ask for any count of numbered entries; a drop-down list
// past this size is of no use to anyone and would only stall the page.
constexpr int kMaxListEntries = 32767;

enum class Expansion { Done, NoConversion, BadRange };

}  // namespace

CPSComBox::CPSComBox(CParameterSet& set, ParamDefinition definition)
    : CPSCtrl(set, ParamKind::List, definition.number, std::move(definition.record)),
      m_decimals(definition.decimals),
      m_defaultIndex(definition.defaultIndex),
      m_items(std::move(definition.items)),
      m_tips(std::move(definition.tips)) {}

void CPSComBox::Create() {
    const bool on = EnableTest();
    SetInitialEnableResult(on);
    SetEnabled(on);
}

// Calls visit(label) for each label the item stands for: its text, or the
// text formatted with each value of its range.
template <class Visit>
bool CPSComBox::ExpandItem(const CBoxItem& item, Visit&& visit) const {
    if (item.range.isEmpty()) {
        visit(item.text);
        return true;
    }
    ItemRange range;
    if (!ReadItemRange(item.range, range))
        return false;
    std::int64_t value = range.start;
    // One line yields at most kMaxListEntries labels; the value runs in 64 bits and is cut to 32
    // only for formatting. Start 1, step 2, count 3 visits the text formatted with 1, 3 and 5.
    const int count = qMin(range.count, kMaxListEntries);
    for (int k = 0; k < count; ++k) {
        if (!visit(platform::FormatText(item.text, {int(std::int32_t(value))})))
            break;
        value += range.step;
    }
    return true;
}

void CPSComBox::Rebuild() {
    // Clearing first means StoreDependencies at the end takes only what was recorded from here on.
    Set().Recorder().ClearFlags();
    // Entries are appended to what m_entries already holds; ClearContent is what empties it. Each
    // entry keeps j so SelectedItemDataText and LoadFromImage can reach its line's item data.
    for (std::size_t j = 0; j < m_items.size(); ++j) {
        const CBoxItem& item = m_items[j];
        if (!item.range.isEmpty() && !item.text.contains(u'%')) {
            Report(QStringLiteral("S_Err15"));
            continue;
        }
        const bool read = ExpandItem(item, [&](const QString& label) {
            AddEntry(label, int(j));
            return m_entries.size() < std::size_t(kMaxListEntries);
        });
        if (!read)
            Report(QStringLiteral("S_Err14"));
    }
    // Tips come after every line is expanded because tip ranges index the final entries, which
    // conditions may have thinned.
    ApplyTips();
    StoreDependencies();
}

void CPSComBox::AddEntry(const QString& label, int definition) {
    if (m_entries.size() >= std::size_t(kMaxListEntries))
        return;
    ExprValue value;
    if (!EvaluateOrReport(label, QStringLiteral("S_Err13"), value))
        return;
    ListEntry entry;
    // A failing label is reported and skipped before the condition is looked at; real values show
    // m_decimals places.
    entry.text = value.IsString() ? value.string
                 : value.IsReal() ? FormatFixed(value.real, m_decimals)
                                  : FormatLong32(value.integer);

    const CBoxItem& item = m_items[std::size_t(definition)];
    // The condition runs once per label; a text result is reported as S_Err18, and a false one
    // leaves the entry out without a message.
    if (!item.condition.isEmpty()) {
        ExprValue condition;
        if (!EvaluateOrReport(item.condition, QStringLiteral("S_Err13"), condition))
            return;
        if (condition.IsString()) {
            Report(QStringLiteral("S_Err18"));
            return;
        }
        if (!condition.IsTrue())
            return;
    }

    // Leading blanks are dropped; a first character D or d files the number after it under
    // disable, any other under enable, so "D3| E5" disables position 3 and enables 5.
    for (QString token : item.links.split(u'|')) {
        qsizetype start = 0;
        while (start < token.size() && (token[start] == u' ' || token[start] == u'\t'))
            ++start;
        token = token.mid(start);
        if (token.isEmpty())
            continue;
        const int number = platform::ReadDecimalPrefix(QStringView(token).mid(1));
        (token[0] == u'D' || token[0] == u'd' ? entry.data.disableList : entry.data.enableList).push_back(number);
    }
    entry.data.definition = definition;
    m_entries.push_back(std::move(entry));
}

void CPSComBox::ApplyTips() {
    for (const CBoxItemTips& tip : m_tips) {
        ItemRange range;
        if (!ReadItemRange(tip.range, range)) {
            Report(QStringLiteral("S_Err14"));
            continue;
        }
        // Every step past the entries would only repeat or stop, so the
        // entry count bounds the walk whatever count the file gives.
        const std::int64_t entries = std::int64_t(m_entries.size());
        // Start 1, step 2, count 10 over 4 entries sets entries 1 and 3, then stops at 5; a later
        // tip over the same entry overwrites the earlier one.
        std::int64_t value = range.start;
        for (std::int64_t k = 0; k < range.count && k <= entries; ++k) {
            if (value < 0 || value >= entries)
                break;
            m_entries[std::size_t(value)].data.tipKey = tip.tipKey;
            m_entries[std::size_t(value)].data.tipArgument = tip.tipArgument;
            value += range.step;
        }
    }
}

QString CPSComBox::GetText() { return m_curSel < 0 ? QString() : m_entries[std::size_t(m_curSel)].text; }

void CPSComBox::SelectIndex(int index) {
    if (index < 0 || std::size_t(index) >= m_entries.size())
        index = m_defaultIndex;
    m_curSel = index < 0 || std::size_t(index) >= m_entries.size() ? -1 : index;
}

int CPSComBox::FindEntry(const QString& text) const {
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].text.compare(text, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

void CPSComBox::SetText(const QString& text) {
    const int found = text.isEmpty() ? -1 : FindEntry(text);
    if (found >= 0)
        m_curSel = found;
    else
        SelectIndex(m_defaultIndex);
}

void CPSComBox::SelectNearest(double value) {
    // Ties keep the first entry: "10", "20", "30" and value 25 pick "20". With no entries
    // bestIndex stays 0, which SelectIndex turns into no selection.
    double best = std::numeric_limits<double>::max();
    int bestIndex = 0;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const double distance = std::fabs(ReadRealPrefix(m_entries[i].text) - value);
        if (distance < best) {
            best = distance;
            bestIndex = int(i);
        }
    }
    SelectIndex(bestIndex);
}

void CPSComBox::ClearContent() {
    m_entries.clear();
    m_curSel = -1;
    FreeDependencies();
}

void CPSComBox::TouchContent() {
    // Evaluates the labels and conditions Rebuild would, discarding results and errors and adding
    // no entries; a range line without "%" is passed over silently here, while an unreadable range
    // is still reported.
    ExprValue ignored;
    QString error;
    for (const CBoxItem& item : m_items) {
        if (!item.range.isEmpty() && !item.text.contains(u'%'))
            continue;
        const bool read = ExpandItem(item, [&](const QString& label) {
            Set().Evaluate(label, ignored, error);
            return true;
        });
        if (!read) {
            Report(QStringLiteral("S_Err14"));
            continue;
        }
        if (!item.condition.isEmpty())
            Set().Evaluate(item.condition, ignored, error);
    }
}

void CPSComBox::SetEnabled(bool on) {
    // Enabling reselects by the current text, so an existing text stays selected and none falls to
    // the default; disabling drops the selection, so the next enable lands on the default entry.
    if (on)
        SetText(GetText());
    else
        m_curSel = -1;
    m_enabled = on;
}

void CPSComBox::ApplyLinks() {
    if (m_curSel < 0)
        return;
    // Copies: a link may lead back to this list and change its selection.
    const CBoxEntryData links = m_entries[std::size_t(m_curSel)].data;
    // Disables run before enables, so a position in both lists ends enabled; positions with no
    // control are skipped.
    for (int number : links.disableList) {
        if (CPSCtrl* control = Set().ControlAt(number))
            control->SetEnabled(false);
    }
    for (int number : links.enableList) {
        if (CPSCtrl* control = Set().ControlAt(number))
            control->SetEnabled(true);
    }
}

QString CPSComBox::SelectedItemDataText() const {
    return m_curSel < 0 ? QString() : m_items[std::size_t(m_entries[std::size_t(m_curSel)].data.definition)].itemData;
}

QString CPSComBox::TipText() const {
    if (m_curSel < 0)
        return {};
    const CBoxEntryData& data = m_entries[std::size_t(m_curSel)].data;
    if (data.tipKey.isEmpty())
        return {};
    const QString text = Set().Lookup(data.tipKey);
    return data.tipArgument.isEmpty() ? text : platform::FormatText(text, {data.tipArgument});
}

bool CPSComBox::LoadFromImage(ConstImageBytes image) {
    std::uint64_t field = 0;
    ExprValue value;
    // A field that cannot be read or inverted, and an item-data miss, end in SetText(QString()),
    // selecting the default and returning false; a failed AddAddResult returns false with the
    // selection untouched.
    if (ReadFromImage(image, field) && InvertResult(field, value)) {
        if (!AddAddResult(value))
            return false;
        switch (value.unknown) {
        case ExprValue::ItemData: {
            if (value.IsReal()) {
                Report(QStringLiteral("S_Err48"));
                break;
            }
            // The first entry whose line holds that item data; a line that
            // its condition left out has no entry to select.
            const std::uint64_t data = std::uint64_t(value.integer);
            // Item data compare as 32-bit numbers, so a value with any upper bit set matches
            // nothing and goes straight to S_Err79, whose arguments are the two halves:
            // 0x100000005 shows as 5 and 1.
            for (std::size_t i = 0; i < m_entries.size() && (data >> 32) == 0; ++i) {
                const QString& text = m_items[std::size_t(m_entries[i].data.definition)].itemData;
                if (!text.trimmed().isEmpty() && platform::ParseNumberText(text) == std::uint32_t(data)) {
                    m_curSel = int(i);
                    return true;
                }
            }
            Set().ShowMessage({QStringLiteral("S_Err79"),
                               {GetListName(), unsigned(data & 0xFFFFFFFFu), unsigned(data >> 32)},
                               kQuestionCaption});
            break;
        }
        case ExprValue::Index:
            if (value.IsReal()) {
                Report(QStringLiteral("S_Err48"));
                break;
            }
            // The low 32 bits are taken as a signed index; one out of range selects the default
            // entry and still returns true.
            SelectIndex(std::int32_t(std::uint32_t(value.integer)));
            return true;
        default:
            SelectNearest(value.IsReal() ? value.real : double(value.integer));
            return true;
        }
    }
    SetText(QString());
    return false;
}
