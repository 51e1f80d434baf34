#pragma once
// The selection list: entries computed from the item lines (texts are
// formulas, ranges expand to numbered entries, conditions leave entries
// out), each entry carrying its tip and the parameters its selection
// disables and enables.

#include "params/ps_ctrl.h"

// What one list entry carries besides its text.
struct CBoxEntryData {
    QString tipKey;
    QString tipArgument;
    std::vector<int> disableList;  // parameter positions
    std::vector<int> enableList;
    int definition = 0;  // the item line the entry came from
};

struct ListEntry {
    QString text;
    CBoxEntryData data;
};

class CPSComBox : public CPSCtrl {
public:
    CPSComBox(CParameterSet& set, ParamDefinition definition);
    // Evaluates the enable expression as the initial enable result and
    // enables or disables the list with it.
    void Create();

    void Rebuild() override;
    QString GetText() override;
    int GetCurSel() const override { return m_curSel; }
    bool LoadFromImage(ConstImageBytes image) override;
    // Selects the entry with this text (FindEntry); an empty or unknown text
    // selects the default entry.
    void SetText(const QString& text) override;
    // The first entry whose text equals `text` without regard to case; -1 when none does.
    int FindEntry(const QString& text) const;
    void ClearContent() override;
    void TouchContent() override;
    void SetEnabled(bool on) override;
    void ApplyLinks() override;
    bool IsDisabled() const override { return !m_enabled; }
    void SetLocked(bool on) override { m_locked = on; }

    // Out of range selects the default entry (or none when that is out of range too).
    void SelectIndex(int index);
    // The entry whose text, read as a real number, lies nearest to the value.
    void SelectNearest(double value);
    // The item-data text of the line the selected entry came from; empty
    // without a selection.
    QString SelectedItemDataText() const;
    // The tooltip of the selected entry in the current language, or empty.
    QString TipText() const;

    const std::vector<ListEntry>& Entries() const { return m_entries; }
    bool IsEnabled() const { return m_enabled; }
    bool IsLocked() const { return m_locked; }
    // The list takes input only when it was enabled at creation as well.
    bool ListWindowEnabled() const { return m_enabled && InitialEnableResult(); }
    const std::vector<CBoxItem>& Items() const { return m_items; }

private:
    // Adds one entry from an already formatted label of item `definition`.
    void AddEntry(const QString& label, int definition);
    void AddItemEntries(int definition);
    void ApplyTips();
    // Evaluates each expanded label of an item; returns false when its range
    // cannot be read.
    template <class Visit>
    bool ExpandItem(const CBoxItem& item, Visit&& visit) const;

    std::uint8_t m_decimals;
    int m_defaultIndex;
    std::vector<CBoxItem> m_items;
    std::vector<CBoxItemTips> m_tips;
    std::vector<ListEntry> m_entries;
    int m_curSel = -1;
    bool m_enabled = true;
    bool m_locked = false;
};
