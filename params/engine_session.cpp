/*
 * Runs the expression engine for one parameter set and answers the engine's callbacks. Evaluate
 * and Invert each go through WithCrcImage, which may run the engine a second time, and then
 * through RunEngine, which copies the result out before the engine is cleared. The callbacks find
 * controls by list position and give an empty or negative answer where no control stands.
 * Reference marks parameters in the set's dependency recorder. BuildRegisterImage answers only
 * from an image that WithCrcImage built beforehand.
 */
#include "params/engine_session.h"

#include "bridge/expr_bridge.h"
#include "params/parameter_set.h"
#include "params/ps_com_box.h"
#include "shell/app_state.h"

namespace {

// Any result type other than float or string is read as an integer, so value.type keeps its
// default Integer. The string is copied out of the record before the engine is cleared.
ExprValue ValueOf(const _expr& record) {
    ExprValue value;
    value.unknown = record.xKind;
    switch (record.type) {
    case FORMULON_FLOAT:
        value.type = ExprValue::Real;
        value.real = record.value.f;
        break;
    case FORMULON_STRING:
        value.type = ExprValue::String;
        value.string = QString::fromUtf8(record.value.s);
        break;
    default:
        value.integer = record.value.i;
        break;
    }
    return value;
}

}  // namespace

CEngineSession::CEngineSession(CParameterSet& set, Configuration& configuration, CExprBridge& bridge)
    : m_set(set), m_config(configuration), m_bridge(bridge) {}

// Only the outermost call, made while no image is ready or being built, clears m_crcWanted and may
// retry. It retries only when the first run failed and BuildRegisterImage asked for an image.
// While the image is built, m_buildingCrcImage is set, so evaluations made by BuildImage neither
// retry nor ask again. The image exists only for the second run.
template <class Once>
bool CEngineSession::WithCrcImage(Once&& once) {
    const bool outermost = !m_crcImageReady && !m_buildingCrcImage;
    if (outermost)
        m_crcWanted = false;
    bool ok = once();
    if (ok || !outermost || !m_crcWanted)
        return ok;
    m_buildingCrcImage = true;
    // The buffer is sized like the program image because BuildRegisterImage hands the image over
    // only when the sizes match.
    m_crcImage.assign(std::size_t(m_config.ProgramImage.size()), 0);
    m_set.BuildImage(m_crcImage);
    m_buildingCrcImage = false;
    m_crcImageReady = true;
    ok = once();
    m_crcImageReady = false;
    m_crcImage.clear();
    return ok;
}

// The engine's calling order: evaluate, then the result or the error, then
// clear (the result's text lives in the engine until then).
template <class Run>
bool CEngineSession::RunEngine(Run&& run, ExprValue& value, QString& error) {
    const bool ok = run() != 0;
    if (ok) {
        _expr record{};
        m_bridge.GetResult(record);
        value = ValueOf(record);
    } else {
        error = m_bridge.GetError();
    }
    m_bridge.Clear();
    return ok;
}

bool CEngineSession::Evaluate(const QString& expression, ExprValue& value, QString& error) {
    return WithCrcImage([&] { return RunEngine([&] { return m_bridge.Parse(*this, expression); }, value, error); });
}

bool CEngineSession::Invert(const QString& expression, const QString& valueText, int number, ExprValue& value,
                            QString& error) {
    return WithCrcImage([&] {
        return RunEngine([&] { return m_bridge.Reverse(*this, expression, valueText, number); }, value, error);
    });
}

void CEngineSession::SetCheckMode(bool on) { m_bridge.SetCheckMode(on); }

// Only a list control is reported as a drop-down; every other existing control is Other.
CExprHost::Control CEngineSession::ControlKind(int position) const {
    const CPSCtrl* control = m_set.ControlAt(position);
    return !control ? Control::None : control->Kind() == ParamKind::List ? Control::DropDown : Control::Other;
}

QString CEngineSession::ValueText(int position) const {
    CPSCtrl* control = m_set.ControlAt(position);
    return control ? control->GetText() : QString();
}

int CEngineSession::SelectedIndex(int position) const {
    const CPSCtrl* control = m_set.ControlAt(position);
    return control ? control->GetCurSel() : -1;
}

QString CEngineSession::SelectedItemData(int position) const {
    const auto* list = dynamic_cast<const CPSComBox*>(m_set.ControlAt(position));
    return list ? list->SelectedItemDataText() : QString();
}

bool CEngineSession::IsEnabled(int position) const {
    const CPSCtrl* control = m_set.ControlAt(position);
    return control && !control->IsDisabled();
}

QString CEngineSession::ResultFormula(int position) const {
    const CPSCtrl* control = m_set.ControlAt(position);
    return control ? control->GetResultFormula() : QString();
}

// Decodes the control's field from the current program image. No control or a failed read gives no
// value. The 64 unsigned bits are returned as signed, so a field with its top bit set comes back
// negative.
std::optional<std::int64_t> CEngineSession::ReadBack(int position) {
    CPSCtrl* control = m_set.ControlAt(position);
    const QByteArray& image = m_config.ProgramImage;
    std::uint64_t field = 0;
    if (!control || !control->ReadFromImage(
                        {reinterpret_cast<const std::uint8_t*>(image.constData()), std::size_t(image.size())}, field))
        return std::nullopt;
    return std::int64_t(field);
}

const QByteArray* CEngineSession::RegisterImage() const {
    return m_config.ProgramImage.isEmpty() ? nullptr : &m_config.ProgramImage;
}

// Fails when no built image is ready or the engine's buffer differs in size from it. Outside a
// build, it also asks WithCrcImage to retry with an image.
bool CEngineSession::BuildRegisterImage(QByteArray& image) {
    if (!m_crcImageReady || std::size_t(image.size()) != m_crcImage.size()) {
        if (!m_buildingCrcImage)
            m_crcWanted = true;
        return false;
    }
    std::copy(m_crcImage.begin(), m_crcImage.end(), image.begin());
    return true;
}

// The set answers -2 for position 0 only when the table number is out of range, which gives no
// table. A table that exists but is empty gives an empty list.
std::optional<std::vector<int>> CEngineSession::CrcTable(int table) const {
    const int length = m_set.CrcTableLength(table);
    if (m_set.CrcTableEntry(table, 0) == -2)
        return std::nullopt;
    std::vector<int> addresses;
    addresses.reserve(std::size_t(length));
    for (int position = 0; position < length; ++position)
        addresses.push_back(m_set.CrcTableEntry(table, position));
    return addresses;
}

// Every parameter a formula reads while the set computes an order gets marked here.
void CEngineSession::Reference(int position) { m_set.Recorder().Mark(position); }
