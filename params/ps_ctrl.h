#pragma once
// The parameter control family: one object per parameter of the selected
// device, holding its definition record and everything its windows would
// show. The parameter set (parameter_set.h) creates them from the device
// file, owns them, and is their only way to the expression engine, the
// message sink and the other controls. Views read a control's state and call
// its operations; nothing here knows about widgets or geometry.
//
// The four kinds: CPSHideCtrl (hidden, only writes its field), CPSStaticCtl
// (computed text), CPSComBox (selection list), CPSMaskEdit (numeric entry).

#include "params/definitions.h"
#include "params/expr_value.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class CParameterSet;

using ImageBytes = std::span<std::uint8_t>;
using ConstImageBytes = std::span<const std::uint8_t>;

// Where a field sits in the image, from its bit mask.
struct FieldGeometry {
    int shift = 64;     // zero bits below the lowest set bit; 64 for a zero mask
    int byteCount = 0;  // bytes the mask spans from bit 0; 0 for a zero mask
};
FieldGeometry GeometryOf(std::uint64_t mask);

// The value a field's bits hold in `image`; nothing when the field does not
// lie inside it.
std::optional<std::uint64_t> FieldValueIn(const CPSParam& record, ConstImageBytes image);

class CPSCtrl {
public:
    CPSCtrl(CParameterSet& set, ParamKind kind, int number, CPSParam record);
    virtual ~CPSCtrl() = default;
    CPSCtrl(const CPSCtrl&) = delete;
    CPSCtrl& operator=(const CPSCtrl&) = delete;

    virtual void SwitchRadix() {}
    int IsVisible() const { return m_record.visible; }
    QString GetListName() const { return m_record.listName; }
    QString GetSettingName() const { return m_record.settingName; }
    QString GetUnit() const { return m_record.unit; }
    // Re-evaluates what the control shows and records which parameters that reads.
    virtual void Rebuild() {}
    // The value text: what projects store and the Value callback reads.
    virtual QString GetText() { return {}; }
    // The last field value in hexadecimal, "%XH".
    virtual QString GetValueHex() const;
    virtual int GetCurSel() const { return -1; }
    int GetIndex() const { return m_number; }
    virtual bool LoadFromImage(ConstImageBytes image);
    virtual void SetText(const QString&) {}
    virtual void ClearContent() {}
    // Evaluate, for dependency recording only, what the control shows or writes.
    virtual void TouchContent() {}
    void TouchResult();
    bool DependsOn(int n) const { return n >= 0 && std::size_t(n) < m_dependencies.size() && m_dependencies[n] == 1; }
    virtual void SetEnabled(bool) {}
    virtual void ApplyLinks() {}
    virtual bool WriteToImage(ImageBytes image);
    QString GetResultFormula() const { return m_record.result; }
    bool ReadFromImage(ConstImageBytes image, std::uint64_t& out);
    virtual bool IsDisabled() const { return false; }
    virtual void SetLocked(bool) {}

    ParamKind Kind() const { return m_kind; }
    const CPSParam& Record() const { return m_record; }
    bool InitialEnableResult() const { return m_initialEnable; }

protected:
    CParameterSet& Set() const { return m_set; }
    // Shows a message about this parameter: its section name first.
    void Report(const QString& key, const platform::TextArgs& extra = {}) const;
    // Evaluates a formula; on failure shows `failureKey` with the engine's
    // message and gives nothing.
    bool EvaluateOrReport(const QString& expression, const QString& failureKey, ExprValue& value) const;
    // The enable expression test: empty or failing counts as false.
    bool EnableTest() const;
    // Checks' conditions and requirements: a failure or a string is false.
    bool BooleanTest(const QString& expression) const;
    // Solves the result formula for the field value read back; the value
    // carries the kind of the unknown.
    bool InvertResult(std::uint64_t fieldValue, ExprValue& value) const;
    // Adds the add-result expression to an inverted value; false when it
    // fails to evaluate.
    bool AddAddResult(ExprValue& value) const;
    // Reads the field from the image, solves the result formula for it and
    // adds the add-result. A field that cannot be solved makes the control
    // show its default and gives false.
    bool DecodeField(ConstImageBytes image, ExprValue& value);
    void StoreDependencies();
    void FreeDependencies() { m_dependencies.clear(); }
    void SetInitialEnableResult(bool on) { m_initialEnable = on; }
    std::int64_t FieldValue() const { return m_record.fieldValue; }

private:
    CParameterSet& m_set;
    ParamKind m_kind;
    int m_number;
    CPSParam m_record;
    FieldGeometry m_geometry;
    bool m_initialEnable = false;
    std::vector<std::uint8_t> m_dependencies;  // 1 where this control's formulas read that position
};

// A hidden parameter: never shown or stored, always written into the image.
class CPSHideCtrl : public CPSCtrl {
public:
    CPSHideCtrl(CParameterSet& set, ParamDefinition definition);
};

// A computed text: a read-only value from its text expression. Its only
// "disabled" state is an empty value text.
class CPSStaticCtl : public CPSCtrl {
public:
    CPSStaticCtl(CParameterSet& set, ParamDefinition definition);

    void Rebuild() override;
    QString GetText() override { return m_value; }
    bool LoadFromImage(ConstImageBytes image) override;
    void SetText(const QString& text) override;
    void ClearContent() override;
    void TouchContent() override;
    void SetEnabled(bool on) override;
    bool IsDisabled() const override { return m_value.isEmpty(); }

    bool LabelEnabled() const { return m_labelEnabled; }

private:
    QString m_textExpr;
    QString m_value = QStringLiteral("0");
    bool m_labelEnabled = true;
};
