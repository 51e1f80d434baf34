/*
 * Holds what every parameter kind shares: reporting through the parameter set under its number,
 * evaluating expressions, and moving its bit field between an image and the result expression.
 * Writing evaluates the result expression and ORs the masked value into the image; loading reads
 * the field, inverts the result expression over it and adds the add-result expression. The hidden
 * kind adds only its constructor; the computed text keeps its value as a string that an empty text
 * recomputes from its text expression.
 */
#include "params/ps_ctrl.h"

#include "params/number_format.h"
#include "params/parameter_set.h"

#include <bit>

// The shift is the mask's lowest set bit, and the byte count runs from the field's address up to
// the byte of its highest set bit: mask 0x0F00 gives shift 8 and 2 bytes, byte 0 included.
FieldGeometry GeometryOf(std::uint64_t mask) {
    if (mask == 0)
        return {};
    return {std::countr_zero(mask), (64 - std::countl_zero(mask) + 7) / 8};
}

CPSCtrl::CPSCtrl(CParameterSet& set, ParamKind kind, int number, CPSParam record)
    : m_set(set),
      m_kind(kind),
      m_number(number),
      m_record(std::move(record)),
      m_geometry(GeometryOf(m_record.bitMask)) {}

QString CPSCtrl::GetValueHex() const { return FormatHex32(m_record.fieldValue) + u'H'; }

bool CPSCtrl::LoadFromImage(ConstImageBytes) { return false; }

void CPSCtrl::Report(const QString& key, const platform::TextArgs& extra) const {
    m_set.ShowParamMessage(m_number, key, extra);
}

bool CPSCtrl::EvaluateOrReport(const QString& expression, const QString& failureKey, ExprValue& value) const {
    QString error;
    if (m_set.Evaluate(expression, value, error))
        return true;
    Report(failureKey, {error});
    return false;
}

bool CPSCtrl::EnableTest() const {
    // No enable expression means disabled; a failing expression or a text result is reported as
    // S_Err77 and also counts as disabled.
    if (m_record.enableExpr.isEmpty())
        return false;
    ExprValue value;
    if (!EvaluateOrReport(m_record.enableExpr, QStringLiteral("S_Err77"), value))
        return false;
    if (value.IsString()) {
        Report(QStringLiteral("S_Err77"), {value.string});
        return false;
    }
    return value.IsTrue();
}

bool CPSCtrl::BooleanTest(const QString& expression) const {
    ExprValue value;
    if (!EvaluateOrReport(expression, QStringLiteral("S_Err17"), value))
        return false;
    if (value.IsString()) {
        Report(QStringLiteral("S_Err18"));
        return false;
    }
    return value.IsTrue();
}

void CPSCtrl::TouchResult() {
    ExprValue ignored;
    QString error;
    m_set.Evaluate(m_record.result, ignored, error);
}

std::optional<std::uint64_t> FieldValueIn(const CPSParam& record, ConstImageBytes image) {
    const FieldGeometry geometry = GeometryOf(record.bitMask);
    const std::int64_t end = std::int64_t(record.address) + geometry.byteCount;
    if (record.address < 0 || std::int64_t(image.size()) < end)
        return std::nullopt;
    std::uint64_t raw = 0;
    // The lowest address is the low byte: mask 0x0F00 at address 4 over bytes 0x34, 0xAB gives raw
    // 0xAB34 and field 0x0B.
    for (int i = geometry.byteCount - 1; i >= 0; --i)
        raw = (raw << 8) | image[std::size_t(record.address + i)];
    // A nonzero mask never gives a shift above 63; the guard keeps a shift by 64, which C++ leaves
    // undefined, from being done.
    return geometry.shift >= 64 ? 0 : (raw & record.bitMask) >> geometry.shift;
}

bool CPSCtrl::ReadFromImage(ConstImageBytes image, std::uint64_t& out) {
    const std::optional<std::uint64_t> value = FieldValueIn(m_record, image);
    if (!value) {
        Report(QStringLiteral("S_Err21"));
        return false;
    }
    out = *value;
    return true;
}

bool CPSCtrl::WriteToImage(ImageBytes image) {
    const std::int64_t end = std::int64_t(m_record.address) + m_geometry.byteCount;
    if (m_record.address < 0 || std::int64_t(image.size()) < end) {
        Report(QStringLiteral("S_Err21"));
        return false;
    }
    QString error;
    ExprValue value;
    if (!m_set.Evaluate(m_record.result, value, error)) {
        Report(QStringLiteral("S_Err22"), {error});
        return false;
    }
    if (value.IsString()) {
        Report(QStringLiteral("S_Err23"));
        return false;
    }
    // A real is cut to an integer, and bits beyond the field's width are dropped: mask 0x0F00 and
    // result 0x1F store field 0xF and place 0x0F00.
    const std::uint64_t raw = value.IsReal() ? std::uint64_t(CutToInt64(value.real)) : std::uint64_t(value.integer);
    if (m_geometry.shift >= 64) {
        m_record.fieldValue = 0;
        return true;
    }
    const std::uint64_t field = raw & (m_record.bitMask >> m_geometry.shift);
    m_record.fieldValue = std::int64_t(field);
    const std::uint64_t placed = field << m_geometry.shift;
    // Only bytes the mask touches change, and they are ORed, so bits already set there stay set;
    // each such byte lies inside the byte count checked above.
    for (int i = 0; i < 8; ++i) {
        if ((m_record.bitMask >> (8 * i)) & 0xFF)
            image[std::size_t(m_record.address + i)] |= std::uint8_t(placed >> (8 * i));
    }
    return true;
}

bool CPSCtrl::InvertResult(std::uint64_t fieldValue, ExprValue& value) const {
    QString error;
    if (!m_set.Invert(m_record.result, FormatLong32(std::int64_t(fieldValue)), m_number, value, error)) {
        Report(QStringLiteral("S_Err45"), {error});
        return false;
    }
    if (value.IsString()) {
        Report(QStringLiteral("S_Err46"));
        return false;
    }
    return true;
}

bool CPSCtrl::AddAddResult(ExprValue& value) const {
    if (m_record.addResult.isEmpty())
        return true;
    ExprValue add;
    if (!EvaluateOrReport(m_record.addResult, QStringLiteral("S_Err13"), add))
        return false;
    // A text to add has no numeric meaning; it leaves the value as it is.
    if (add.IsString())
        return true;
    // If either side is real the sum is real, so integer 10 plus 0.5 gives 10.5; integer sums wrap
    // in unsigned arithmetic.
    if (value.IsReal() || add.IsReal()) {
        const double left = value.IsReal() ? value.real : double(value.integer);
        const double right = add.IsReal() ? add.real : double(add.integer);
        value.type = ExprValue::Real;
        value.real = left + right;
    } else {
        value.integer = std::int64_t(std::uint64_t(value.integer) + std::uint64_t(add.integer));
    }
    return true;
}

// Takes whatever the recorder holds now; the Rebuild methods clear it first so the snapshot covers
// only their own evaluations.
void CPSCtrl::StoreDependencies() { m_dependencies = m_set.Recorder().Flags(); }

// ---- hidden

CPSHideCtrl::CPSHideCtrl(CParameterSet& set, ParamDefinition definition)
    : CPSCtrl(set, ParamKind::Hidden, definition.number, std::move(definition.record)) {}

// ---- computed text

CPSStaticCtl::CPSStaticCtl(CParameterSet& set, ParamDefinition definition)
    : CPSCtrl(set, ParamKind::Text, definition.number, std::move(definition.record)),
      m_textExpr(std::move(definition.textExpr)) {}

void CPSStaticCtl::Rebuild() {
    Set().Recorder().ClearFlags();
    CheckModeScope check(Set());
    ExprValue ignored;
    // Both expressions are evaluated even when the first fails, and only when both succeed is the
    // snapshot replaced.
    const bool text = EvaluateOrReport(m_textExpr, QStringLiteral("S_Err13"), ignored);
    const bool enable = EvaluateOrReport(Record().enableExpr, QStringLiteral("S_Err13"), ignored);
    if (text && enable)
        StoreDependencies();
}

void CPSStaticCtl::SetText(const QString& text) {
    if (!text.isEmpty()) {
        m_value = text;
        return;
    }
    Set().SetCheckMode(false);
    if (!EnableTest()) {
        m_value.clear();
        return;
    }
    // Set before evaluating, "0" stays shown when the text expression fails; a real result shows
    // as empty and an integer in decimal.
    m_value = QStringLiteral("0");
    ExprValue value;
    if (!EvaluateOrReport(m_textExpr, QStringLiteral("S_Err13"), value))
        return;
    m_value = value.IsString() ? value.string : value.IsReal() ? QString() : FormatInt64(value.integer);
}

void CPSStaticCtl::SetEnabled(bool on) {
    m_labelEnabled = on;
    if (on)
        SetText(GetText());
    else
        m_value.clear();
}

bool CPSCtrl::DecodeField(ConstImageBytes image, ExprValue& value) {
    std::uint64_t field = 0;
    bool ok = ReadFromImage(image, field) && InvertResult(field, value);
    // A text parameter has no entries, so a result that leaves an index unknown is reported as
    // S_Err47 and handled as a failed read.
    if (ok && value.unknown == ExprValue::Index) {
        Report(QStringLiteral("S_Err47"));
        ok = false;
    }
    if (!ok) {
        // On failure the value is recomputed from the text expression through SetText's empty
        // case; a later AddAddResult failure leaves the value alone.
        SetText(QString());
        return false;
    }
    return AddAddResult(value);
}

bool CPSStaticCtl::LoadFromImage(ConstImageBytes image) {
    ExprValue value;
    if (!DecodeField(image, value))
        return false;
    SetText(FormatLong32(value.IsReal() ? CutToInt64(value.real) : value.integer));
    return true;
}

void CPSStaticCtl::ClearContent() {
    m_value.clear();
    FreeDependencies();
}

void CPSStaticCtl::TouchContent() {
    if (m_textExpr.isEmpty())
        return;
    ExprValue ignored;
    QString error;
    Set().Evaluate(m_textExpr, ignored, error);
}
