/*
 * Keeps a numeric entry's text in the radix it is shown in, while giving the rest of the program
 * decimal text: SetText turns incoming text into the shown radix, and GetText turns a hexadecimal
 * entry back into decimal. LoadFromImage decodes the field through the base control and hands the
 * result to SetText. Validate measures GetText against the format and the check lines, and reports
 * through SetError. A disabled entry reads as "0", is valid and writes nothing; while the entry is
 * locked, SetEnabled changes nothing.
 */
#include "params/ps_mask_edit.h"

#include "params/number_format.h"
#include "params/parameter_set.h"
#include "platform/number_text.h"

#include <bit>

namespace {

QStringView IntegerPart(QStringView text) {
    const qsizetype point = text.indexOf(u'.');
    return point < 0 ? text : text.left(point);
}

qsizetype DecimalCount(QStringView text) {
    const qsizetype point = text.indexOf(u'.');
    return point < 0 ? 0 : text.size() - point - 1;
}

// A value read back is printed as "%ld", which turns a 32-bit field's top bit
// (or a sign rule) into a negative number; in hexadecimal it shows as the
// field's own bits, not that number sign-extended to 64 bits.
std::int64_t FieldBits(std::int64_t value, std::uint64_t bitMask) {
    const FieldGeometry geometry = GeometryOf(bitMask);
    if (value >= 0 || geometry.shift >= 64)
        return value;
    // Keeps as many low bits as the mask spans from its lowest to its highest set bit: mask 0xFF00
    // shifted down is 0xFF, which has 56 leading zeros, so -1 becomes 0xFF, 255.
    return std::int64_t(std::uint64_t(value) & (~0ULL >> std::countl_zero(bitMask >> geometry.shift)));
}

}  // namespace

CPSMaskEdit::CPSMaskEdit(CParameterSet& set, ParamDefinition definition)
    : CPSCtrl(set, ParamKind::Entry, definition.number, std::move(definition.record)),
      m_format(std::move(definition.format)),
      m_default(std::move(definition.defaultText)),
      m_valueExpr(std::move(definition.valueExpr)),
      m_checks(std::move(definition.checks)) {}

void CPSMaskEdit::Create() {
    const bool on = EnableTest();
    SetInitialEnableResult(on);
    SetEnabled(on);
}

bool CPSMaskEdit::IsHexFormat() const { return m_format.contains(u'h'); }

bool CPSMaskEdit::IsIntegerFormat() const { return !m_format.isEmpty() && !m_format.contains(u'.'); }

// A hexadecimal format switched over shows decimal, and a decimal one switched over shows
// hexadecimal; a format with a point never shows hexadecimal.
bool CPSMaskEdit::DisplaysHex() const { return IsIntegerFormat() && IsHexFormat() != m_otherRadix; }

bool CPSMaskEdit::FitsFormat(const QString& valueText, const QString& format) {
    if (format.isEmpty())
        return true;
    QString value = valueText;
    // The decimal value text is read, clamped to int, and printed in base 16, so "255" counts two
    // digits and "-1" counts the eight of its 32-bit pattern.
    if (format.contains(u'h'))
        value = QString::number(std::uint32_t(platform::ReadDecimalPrefix(valueText)), 16);
    // Only character counts are compared: format "999.99" takes "12.3" but not "12.345" or "1234".
    return IntegerPart(format).size() >= IntegerPart(value).size() && DecimalCount(format) >= DecimalCount(value);
}

QString CPSMaskEdit::GetText() {
    if (!m_enabled)
        return QStringLiteral("0");
    if (m_entryText.isEmpty() || !DisplaysHex())
        return m_entryText;
    // Every character that is not a hex digit is dropped and the result is stored back, so reading
    // changes EntryText: "0x1f" becomes "01F" and reads as "31".
    QString cleaned;
    for (const QChar c : m_entryText.toUpper()) {
        if (QStringView(u"0123456789ABCDEF").contains(c))
            cleaned += c;
    }
    m_entryText = cleaned;
    if (cleaned.isEmpty())
        return {};
    // Too many digits saturate, as the C library's reader does.
    bool fits = false;
    const qulonglong value = cleaned.toULongLong(&fits, 16);
    return FormatInt64(std::int64_t(fits ? value : ~0ULL));
}

void CPSMaskEdit::SetText(const QString& text) {
    if (!text.isEmpty()) {
        // Unless the format is decimal and shown in its own radix, the text (decimal, or
        // hexadecimal with 0x or H) is parsed and printed again in the radix now shown.
        if (IsIntegerFormat() && (DisplaysHex() || m_otherRadix)) {
            const std::int64_t value = std::int64_t(platform::ParseNumberText64(text));
            m_entryText = DisplaysHex() ? FormatHex64(value) : FormatInt64(value);
        } else {
            m_entryText = text;
        }
        return;
    }
    // No text means the initial value: the default, or else a non-real result of the value
    // expression; the conversion below keeps only its low 32 bits.
    QString shown = m_default;
    if (shown.isEmpty() && !m_valueExpr.isEmpty()) {
        ExprValue value;
        QString error;
        if (Set().Evaluate(m_valueExpr, value, error) && !value.IsReal())
            shown = value.IsString() ? value.string : FormatInt64(value.integer);
    }
    if (!shown.isEmpty() && IsIntegerFormat() && (DisplaysHex() || m_otherRadix)) {
        const std::uint32_t value = platform::ParseNumberText(shown);
        shown = DisplaysHex() ? QString::number(value, 16) : QString::number(value);
    }
    m_entryText = shown;
}

void CPSMaskEdit::RecomputeFromValueExpr() {
    if (m_valueExpr.isEmpty())
        return;
    ExprValue value;
    QString error;
    if (!Set().Evaluate(m_valueExpr, value, error) || value.IsReal())
        m_entryText.clear();
    else if (value.IsString())
        m_entryText = value.string;
    else
        m_entryText = DisplaysHex() ? FormatHex64(value.integer) : FormatInt64(value.integer);
}

bool CPSMaskEdit::Validate() {
    if (!m_enabled)
        return true;
    const QString text = GetText();
    QString error;
    if (text.isEmpty()) {
        error = Set().Lookup(QStringLiteral("S_Err19"));
    } else if (!FitsFormat(text, m_format)) {
        error = platform::FormatText(Set().Lookup(QStringLiteral("S_Err80")), {m_format});
    } else {
        for (const CCheckItem& check : m_checks) {
            if (BooleanTest(check.condition) && !BooleanTest(check.requirement)) {
                // A check without a message key has no text, and an entry
                // without an error text counts as valid.
                error = Set().Lookup(check.messageKey);
                break;
            }
        }
    }
    SetError(error);
    return error.isEmpty();
}

void CPSMaskEdit::SetError(const QString& text) {
    // The layout request follows only a change of text, but the page's error flag is set on every
    // call.
    const bool changed = text != m_errorText;
    m_errorText = text;
    if (changed)
        Set().RequestLayout();
    Set().SetErrorFlag(GetIndex(), !text.isEmpty());
}

void CPSMaskEdit::Rebuild() {
    // Flags are cleared first so that StoreDependencies records only what this pass reads; each
    // expression is evaluated for its reads alone, and its result is dropped.
    Set().Recorder().ClearFlags();
    CheckModeScope check(Set());
    for (const CCheckItem& item : m_checks) {
        BooleanTest(item.condition);
        BooleanTest(item.requirement);
    }
    if (!m_valueExpr.isEmpty())
        BooleanTest(m_valueExpr);
    StoreDependencies();
}

void CPSMaskEdit::TouchContent() {
    ExprValue ignored;
    QString error;
    for (const CCheckItem& item : m_checks)
        Set().Evaluate(item.requirement, ignored, error);
}

QString CPSMaskEdit::GetValueHex() const { return FormatHex64(FieldValue()); }

bool CPSMaskEdit::LoadFromImage(ConstImageBytes image) {
    ExprValue value;
    if (!DecodeField(image, value))
        return false;
    if (m_format.contains(u'.')) {
        const int decimals = int(DecimalCount(m_format));
        SetText(FormatFixed(value.IsReal() ? value.real : double(value.integer), decimals));
    } else {
        const std::int64_t integer = value.IsReal() ? CutToInt64(value.real) : value.integer;
        // Hexadecimal display cuts the value to its low 32 bits as a signed number, then FieldBits
        // removes the sign: with mask 0xFF00 a result of -1 becomes "255", which SetText shows in
        // hexadecimal.
        if (DisplaysHex() || IsHexFormat())
            SetText(FormatInt64(FieldBits(std::int32_t(std::uint32_t(integer)), Record().bitMask)));
        else
            SetText(FormatLong32(integer));
    }
    return true;
}

void CPSMaskEdit::ClearContent() {
    m_entryText.clear();
    // Until Rebuild stores them again, DependsOn is false for every parameter.
    FreeDependencies();
}

void CPSMaskEdit::SetEnabled(bool on) {
    // A locked page keeps every entry as it is, also when an image read back
    // under the lock would enable or disable it.
    if (m_locked)
        return;
    if (!on) {
        m_entryText.clear();
        if (!m_errorText.isEmpty())
            SetError(QString());
    } else if (!m_enabled) {
        // The entry is still disabled here, so its value reads as 0: a
        // re-enabled entry shows 0, not its default.
        SetText(QStringLiteral("0"));
    }
    m_enabled = on;
}

bool CPSMaskEdit::WriteToImage(ImageBytes image) { return !m_enabled || CPSCtrl::WriteToImage(image); }

void CPSMaskEdit::SwitchRadix() {
    if (!IsIntegerFormat())
        return;
    // The value is read before the flag flips, since GetText decodes by the radix shown at the
    // time: hex "1F" reads as "31", and SetText then prints it in the new radix. A disabled entry
    // only flips the flag.
    const QString value = m_enabled ? GetText() : QString();
    m_otherRadix = !m_otherRadix;
    if (!value.isEmpty())
        SetText(value);
}
