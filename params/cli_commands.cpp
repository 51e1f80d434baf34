#include "params/cli_commands.h"

#include "bridge/expr_bridge.h"
#include "devices/device_file.h"
#include "devices/device_list.h"
#include "devices/driver_catalogue.h"
#include "params/parameter_set.h"
#include "params/ps_com_box.h"
#include "params/ps_mask_edit.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Passes messages on and counts them, so a command knows whether anything
// reported a failure.
class CountingSink : public MessageSink {
public:
    explicit CountingSink(MessageSink* inner) : m_inner(inner) {}
    MessageAnswer Show(const Message& message) override {
        ++m_count;
        return m_inner ? m_inner->Show(message) : MessageAnswer::Ok;
    }
    MessageSink* Inner() const { return m_inner; }
    int Count() const { return m_count; }

private:
    MessageSink* m_inner;
    int m_count = 0;
};

void Tell(const AppState& state, const QString& text) {
    if (state.sink)
        state.sink->Show(Message{text});
}

int Usage(const AppState& state, const char* usage) {
    Tell(state, QStringLiteral("usage: paramora-cli %1").arg(QLatin1String(usage)));
    return kUsage;
}

// The file's base name as the device folder spells it.
QString FindDevice(const AppState& state, const QString& name) {
    for (const QString& path : ListDeviceFiles(state.folders.DeviceFolder)) {
        const QString base = QFileInfo(path).completeBaseName();
        if (base.compare(name, Qt::CaseInsensitive) == 0)
            return base;
    }
    return {};
}

// One device loaded on the engine, the way the pages hold it.
class Session {
public:
    explicit Session(AppState& state) : m_state(state), m_counter(state.sink), m_bridge(state) {
        m_state.sink = &m_counter;
        m_state.bridge = &m_bridge;
    }
    ~Session() {
        m_set.reset();
        m_state.bridge = nullptr;
        m_state.sink = m_counter.Inner();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Loads the engine and the device; false (after saying why) for a usage
    // or file error.
    bool Open(const QString& deviceName) {
        const QString device = FindDevice(m_state, deviceName);
        if (device.isEmpty()) {
            Tell(m_state,
                 QStringLiteral("paramora-cli: no device %1 in %2").arg(deviceName, m_state.folders.DeviceFolder));
            return false;
        }
        if (!m_bridge.Load())
            return false;
        m_set = std::make_unique<CParameterSet>(m_state);
        m_state.CurrentDevice = device;
        m_set->OnDeviceChange();
        return true;
    }
    // A project that does not exist yet, opened as the page opens the
    // configuration list's new-project row: every parameter at its default.
    void OpenNewProject() {
        m_state.CurrentProjectPath = m_projectFolder.filePath(QStringLiteral("new.efs"));
        m_set->OpenProject(true, false);
    }
    CParameterSet& Set() { return *m_set; }
    bool Reported() const { return m_counter.Count() > 0; }

private:
    AppState& m_state;
    CountingSink m_counter;
    CExprBridge m_bridge;
    std::unique_ptr<CParameterSet> m_set;
    QTemporaryDir m_projectFolder;
};

void PrintParameters(CParameterSet& set, QTextStream& out) {
    set.ForEachVisible([&](CPSCtrl& control) {
        out << control.GetListName() << '\t' << control.GetText() << '\t' << control.GetUnit() << '\n';
    });
}

CPSCtrl* FindByListName(CParameterSet& set, const QString& name) {
    CPSCtrl* found = nullptr;
    set.ForEachVisible([&](CPSCtrl& control) {
        if (!found && control.GetListName().compare(name, Qt::CaseInsensitive) == 0)
            found = &control;
    });
    return found;
}

int PositionOf(const CParameterSet& set, const CPSCtrl* control) {
    for (int i = 0; i < set.ControlCount(); ++i) {
        if (set.ControlAt(i) == control)
            return i;
    }
    return -1;
}

// A list entry chosen by its text, or a number typed into an entry and left.
int ApplySetting(AppState& state, CParameterSet& set, const QString& setting) {
    const qsizetype equals = setting.indexOf(u'=');
    CPSCtrl* control = equals > 0 ? FindByListName(set, setting.left(equals)) : nullptr;
    if (!control || (control->Kind() != kKindList && control->Kind() != kKindEntry)) {
        Tell(state, QStringLiteral("paramora-cli: --set %1: no list or entry of that name").arg(setting));
        return kUsage;
    }
    const QString name = control->GetListName();
    const QString value = setting.mid(equals + 1);
    const int position = PositionOf(set, control);
    if (control->IsDisabled()) {
        Tell(state, QStringLiteral("%1: the parameter is disabled").arg(name));
        return kFailed;
    }
    if (auto* list = dynamic_cast<CPSComBox*>(control)) {
        const auto& entries = list->Entries();
        for (Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (entries[i].text.compare(value, cs) == 0) {
                    set.ChooseEntry(position, int(i));
                    return kOk;
                }
            }
        }
        Tell(state, QStringLiteral("%1: no entry %2").arg(name, value));
        return kFailed;
    }
    set.TypeText(position, value);
    if (!set.LeaveEntry(position)) {
        Tell(state, QStringLiteral("%1: %2").arg(name, dynamic_cast<CPSMaskEdit&>(*control).ErrorText()));
        return kFailed;
    }
    return kOk;
}

// Pairs of hexadecimal digits, blanks anywhere between them.
bool ParseHexBytes(const QString& text, QByteArray& bytes) {
    QByteArray digits;
    for (const QChar c : text) {
        if (c.isSpace())
            continue;
        if (!QStringView(u"0123456789abcdefABCDEF").contains(c))
            return false;
        digits += char(c.unicode());
    }
    if (digits.isEmpty() || digits.size() % 2 != 0)
        return false;
    bytes = QByteArray::fromHex(digits);
    return true;
}

}  // namespace

int RunDevicesCommand(AppState& state, const QStringList& args, QTextStream& out) {
    if (!args.isEmpty())
        return Usage(state, "devices");
    CDriverCatalogue drivers;
    for (const CICInfo& device :
         ListDevices(state.folders.DeviceFolder, ReadColumnKeys(state.folders.SettingsFile), &drivers))
        out << device.texts.value(0) << '\t' << device.deviceClass << '\n';
    return kOk;
}

int RunParamsCommand(AppState& state, const QStringList& args, QTextStream& out) {
    if (args.size() != 1)
        return Usage(state, "params DEVICE");
    Session session(state);
    if (!session.Open(args[0]))
        return kUsage;
    session.OpenNewProject();
    PrintParameters(session.Set(), out);
    return session.Reported() ? kFailed : kOk;
}

int RunImageCommand(AppState& state, const QStringList& args, QTextStream& out) {
    const char* usage = "image DEVICE [--set LISTNAME=VALUE]...";
    if (args.isEmpty())
        return Usage(state, usage);
    QStringList settings;
    for (qsizetype i = 1; i < args.size(); i += 2) {
        if (args[i] != QLatin1String("--set") || i + 1 >= args.size())
            return Usage(state, usage);
        settings << args[i + 1];
    }
    Session session(state);
    if (!session.Open(args[0]))
        return kUsage;
    session.OpenNewProject();
    for (const QString& setting : settings) {
        const int code = ApplySetting(state, session.Set(), setting);
        if (code != kOk)
            return code;
    }
    const int built = session.Set().BuildProgramImage();
    if (built < 0)
        return kFailed;  // no image length: the model said so
    QStringList bytes;
    for (char byte : state.ProgramImage)
        bytes << QStringLiteral("%1").arg(std::uint8_t(byte), 2, 16, QLatin1Char('0')).toUpper();
    out << bytes.join(u' ') << '\n';
    out << "checksum " << QStringLiteral("%1").arg(ImageChecksum(state.ProgramImage), 4, 16, QLatin1Char('0')).toUpper()
        << '\n';
    return built == 1 && !session.Reported() ? kOk : kFailed;
}

int RunReadbackCommand(AppState& state, const QStringList& args, QTextStream& out) {
    QByteArray image;
    if (args.size() < 2 || !ParseHexBytes(args.mid(1).join(u' '), image))
        return Usage(state, "readback DEVICE HEXBYTES (pairs of hexadecimal digits, blanks allowed)");
    Session session(state);
    if (!session.Open(args[0]))
        return kUsage;
    const int length = ReadImageLength(state.folders.DeviceFolder, state.CurrentDevice);
    if (length != image.size()) {
        Tell(state, QStringLiteral("paramora-cli: %1 has a register image of %2 bytes, not %3")
                        .arg(state.CurrentDevice)
                        .arg(length)
                        .arg(image.size()));
        return kUsage;
    }
    state.SetProgramImage(image.size(), image.constData());
    CParameterSet& set = session.Set();
    set.SetReadBackMode(true);
    set.LoadImage({reinterpret_cast<const std::uint8_t*>(state.ProgramImage.constData()),
                   std::size_t(state.ProgramImage.size())},
                  false);
    set.SetReadBackMode(false);
    PrintParameters(set, out);
    return session.Reported() ? kFailed : kOk;
}
