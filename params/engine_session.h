#pragma once
// The parameter set's side of the expression engine: evaluating and
// inverting formulas through the bridge, and answering the engine's
// callbacks from the set's controls, which it looks up by list position.
//
// A formula that asks for a CRC table needs a built image, and building one
// evaluates formulas, which the engine cannot do from inside a callback. So
// such an evaluation is run again with the image built beforehand.
//
// UI thread only. The front end makes this session the bridge's host once
// the set exists (CParameterSet::EngineHost); it releases itself on
// destruction.

#include "bridge/expr_host.h"
#include "params/expr_value.h"

#include <QString>

#include <cstdint>
#include <vector>

struct Configuration;
class CExprBridge;
class CParameterSet;

class CEngineSession : public CExprHost {
public:
    CEngineSession(CParameterSet& set, Configuration& configuration, CExprBridge& bridge);
    CEngineSession(const CEngineSession&) = delete;
    CEngineSession& operator=(const CEngineSession&) = delete;

    bool Evaluate(const QString& expression, ExprValue& value, QString& error);
    // Solves `expression` for parameter `number` given its result as text.
    bool Invert(const QString& expression, const QString& valueText, int number, ExprValue& value, QString& error);
    void SetCheckMode(bool on);
    // Read-back mode: the Result callback answers with values decoded from
    // the program image instead of formulas.
    void SetReadBackMode(bool on) { m_readBack = on; }
    CExprBridge& Bridge() const { return m_bridge; }

    // ---- the engine's callbacks: `position` is a list position
    Control ControlKind(int position) const override;
    QString ValueText(int position) const override;
    int SelectedIndex(int position) const override;
    QString SelectedItemData(int position) const override;
    bool IsEnabled(int position) const override;
    QString ResultFormula(int position) const override;
    bool ReadBackMode() const override { return m_readBack; }
    std::optional<std::int64_t> ReadBack(int position) override;
    const QByteArray* RegisterImage() const override;
    bool BuildRegisterImage(QByteArray& image) override;
    std::optional<std::vector<int>> CrcTable(int table) const override;
    void Reference(int position) override;

private:
    template <class Once>
    bool WithCrcImage(Once&& once);
    template <class Run>
    bool RunEngine(Run&& run, ExprValue& value, QString& error);

    CParameterSet& m_set;
    Configuration& m_config;
    CExprBridge& m_bridge;
    bool m_readBack = false;
    bool m_crcWanted = false;
    bool m_buildingCrcImage = false;
    std::vector<std::uint8_t> m_crcImage;
    bool m_crcImageReady = false;
};
