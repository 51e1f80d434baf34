#pragma once
// The numeric entry: a number typed in decimal, with decimals or in
// hexadecimal as its format prescribes, checked against the format and the
// parameter's check lines. Input errors are not messages: they show as the
// inline error text under the entry and set the page's error flag.

#include "params/ps_ctrl.h"

class CPSMaskEdit : public CPSCtrl {
public:
    CPSMaskEdit(CParameterSet& set, ParamDefinition definition);
    // Evaluates the enable expression as the initial enable result and
    // enables or disables the entry with it. The entry starts empty.
    void Create();

    void SwitchRadix() override;
    void Rebuild() override;
    QString GetText() override;
    QString GetValueHex() const override;
    bool LoadFromImage(ConstImageBytes image) override;
    void SetText(const QString& text) override;
    void ClearContent() override;
    void TouchContent() override;
    void SetEnabled(bool on) override;
    bool WriteToImage(ImageBytes image) override;
    bool IsDisabled() const override { return !m_enabled; }
    void SetLocked(bool on) override { m_locked = on; }

    // Checks the value; sets or clears the inline error text and the page's
    // error flag. A disabled entry is always valid.
    bool Validate();
    // For computed entries: the value expression's result put into the
    // entry as it is.
    void RecomputeFromValueExpr();
    // What the user types: the text exactly as typed, no conversion.
    void TypeText(const QString& text) { m_entryText = text; }
    // Hides the inline error text (the page's reset).
    void HideError() { m_errorText.clear(); }

    const QString& EntryText() const { return m_entryText; }
    const QString& ErrorText() const { return m_errorText; }
    const QString& Format() const { return m_format; }
    bool IsEnabled() const { return m_enabled; }
    bool IsLocked() const { return m_locked; }
    const QString& ValueExpr() const { return m_valueExpr; }
    // Whether a decimal value text fits a format: integer digits and
    // decimals at most the format's (a hexadecimal format counts the
    // value's hexadecimal digits).
    static bool FitsFormat(const QString& valueText, const QString& format);

    // The entry shows hexadecimal: a hexadecimal format, or a decimal one
    // switched to the other radix (and the other way round).
    bool DisplaysHex() const;

private:
    bool IsHexFormat() const;
    // A format without decimals; only these switch radix.
    bool IsIntegerFormat() const;
    void SetError(const QString& text);

    QString m_format;
    QString m_default;
    QString m_valueExpr;
    std::vector<CCheckItem> m_checks;
    QString m_entryText;
    QString m_errorText;
    bool m_enabled = true;
    bool m_locked = false;
    bool m_otherRadix = false;  // shown in the radix other than the format's
};
