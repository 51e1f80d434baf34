#pragma once
// What the engine's callbacks ask of the program: the parameter controls by
// their number, the register image and the CRC tables. The parameters model
// implements it; this base class answers as a program without any parameter
// does ("no such parameter"), so formulas fail cleanly before a device is set.
// Called on the UI thread, from inside an evaluation; no method may start
// another evaluation.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class CExprHost {
public:
    enum class Control { None, DropDown, Other };

    virtual ~CExprHost() = default;

    // The kind of control n, None when parameter n has no control.
    virtual Control ControlKind(int /*n*/) const { return Control::None; }
    // The control's value text (GetText).
    virtual QString ValueText(int /*n*/) const { return {}; }
    // The selected entry's index (GetCurSel); -1 when none.
    virtual int SelectedIndex(int /*n*/) const { return -1; }
    // The selected drop-down entry's item-data text; empty when none.
    virtual QString SelectedItemData(int /*n*/) const { return {}; }
    virtual bool IsEnabled(int /*n*/) const { return false; }
    // Parameter n's Result formula.
    virtual QString ResultFormula(int /*n*/) const { return {}; }
    // While register contents are loaded back into the controls, Result(n)
    // reads the parameter's value from the image instead of its formula.
    virtual bool ReadBackMode() const { return false; }
    // Control n's value extracted from the register image (ReadFromImage).
    virtual std::optional<std::int64_t> ReadBack(int /*n*/) { return std::nullopt; }
    // The current register image; null when there is none.
    virtual const QByteArray* RegisterImage() const { return nullptr; }
    // Builds the image from the controls into `image` (sized and zero-filled
    // by the caller).
    virtual bool BuildRegisterImage(QByteArray& /*image*/) { return false; }
    // The register addresses of CRC table n in order; nothing when there is no table n.
    virtual std::optional<std::vector<int>> CrcTable(int /*n*/) const { return std::nullopt; }
    // Marks parameter n as referenced by the formula being evaluated.
    virtual void Reference(int /*n*/) {}
};
