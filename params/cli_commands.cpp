/*
 * Runs the parameter commands of the command-line front end. Each Run function checks its
 * arguments, then builds a Session that, for its lifetime, puts a counting message sink and an
 * expression bridge into the shared AppState, loads a device and usually a project, and prints or
 * writes the result. Settings given with --set go through ApplySetting, which drives the parameter
 * set the way a page edit does. A command counts as failed when a step fails or when any message
 * appeared while its session lived. Open must succeed before Set() is used.
 */
#include "params/cli_commands.h"

#include "bridge/expr_bridge.h"
#include "devices/container_file.h"
#include "devices/device_file.h"
#include "devices/device_list.h"
#include "devices/driver_catalogue.h"
#include "params/parameter_set.h"
#include "params/ps_com_box.h"
#include "params/ps_mask_edit.h"
#include "platform/profile.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace {

// Every Run function returns one of these as its exit code; kUsage also covers a missing device or
// project file and a wrong image length, not only malformed arguments.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Passes messages on and counts them, so a command knows whether anything
// reported a failure.
class CountingSink : public MessageSink {
public:
    explicit CountingSink(MessageSink* inner) : m_inner(inner) {}
    // Counts before forwarding, so a message is counted even with no inner sink, and Show then
    // answers Ok.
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

// Prints nothing when the state has no sink; inside a Session the sink is the counter, so even
// these notices make Reported() true.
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
    // Matches case-insensitively but returns the spelling found in the folder, so CurrentDevice
    // names the real file: "abc" finds a file whose base name is "ABC" and yields "ABC". The first
    // match in listing order wins, and an empty result means none.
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
    // Members initialise in declaration order, so m_counter captures the previous sink before the
    // body replaces it.
    explicit Session(AppState& state) : m_state(state), m_counter(state.sink), m_bridge(state) {
        m_state.sink = &m_counter;
        m_state.bridge = &m_bridge;
    }
    // The parameter set goes first, while the bridge and counter it was built with are still
    // installed; the state then gets its previous sink back. Copying is deleted because the state
    // holds pointers into this object.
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
        // A failed engine load ends Open before any parameter set exists, so Set() must not be
        // called after a false return.
        if (!m_bridge.Load())
            return false;
        // CurrentDevice is assigned before OnDeviceChange so the set sees the newly chosen device.
        m_set = std::make_unique<CParameterSet>(m_state);
        m_state.CurrentDevice = device;
        m_set->OnDeviceChange();
        return true;
    }
    // A project that does not exist yet, opened as the page opens the
    // configuration list's new-project row: every parameter at its default.
    void OpenNewProject() { OpenProject(m_projectFolder.filePath(QStringLiteral("new.efs"))); }
    // A project opened as the configuration list opens it; false (after a
    // message) when it cannot be read.
    bool OpenProject(const QString& path) {
        // The path is made absolute and ProgramFileLoaded cleared before the set opens the project
        // named in the state.
        m_state.CurrentProjectPath = QFileInfo(path).absoluteFilePath();
        m_state.ProgramFileLoaded = false;
        m_set->OpenProject(true, false);
        // Success is read back from the set: an empty ProjectPath after OpenProject means the file
        // was refused. OpenNewProject ignores this result, because its file in the temporary
        // folder does not exist.
        return !m_set->ProjectPath().isEmpty();
    }
    CParameterSet& Set() { return *m_set; }
    // Any message shown during the session counts, not only errors.
    bool Reported() const { return m_counter.Count() > 0; }

private:
    AppState& m_state;
    CountingSink m_counter;
    CExprBridge m_bridge;
    std::unique_ptr<CParameterSet> m_set;
    // Holds the path of new.efs; QTemporaryDir removes the folder when the session ends.
    QTemporaryDir m_projectFolder;
};

// One tab-separated line per visible control: list name, current text, unit.
void PrintParameters(CParameterSet& set, QTextStream& out) {
    set.ForEachVisible([&](CPSCtrl& control) {
        out << control.GetListName() << '\t' << control.GetText() << '\t' << control.GetUnit() << '\n';
    });
}

// Case-insensitive; the first match in ForEachVisible order is kept and later ones are ignored;
// null when no visible control has the name.
CPSCtrl* FindByListName(CParameterSet& set, const QString& name) {
    CPSCtrl* found = nullptr;
    set.ForEachVisible([&](CPSCtrl& control) {
        if (!found && control.GetListName().compare(name, Qt::CaseInsensitive) == 0)
            found = &control;
    });
    return found;
}

// Linear scan for the index that ChooseEntry, TypeText and LeaveEntry take; -1 when the control is
// not in the set.
int PositionOf(const CParameterSet& set, const CPSCtrl* control) {
    for (int i = 0; i < set.ControlCount(); ++i) {
        if (set.ControlAt(i) == control)
            return i;
    }
    return -1;
}

// A list entry chosen by its text, or a number typed into an entry and left.
int ApplySetting(AppState& state, CParameterSet& set, const QString& setting) {
    // Splits at the first '=', so "Gain=a=b" gives name "Gain" and value "a=b"; equals > 0 rejects
    // both a missing '=' and an empty name such as "=5".
    const qsizetype equals = setting.indexOf(u'=');
    CPSCtrl* control = equals > 0 ? FindByListName(set, setting.left(equals)) : nullptr;
    if (!control || (control->Kind() != kKindList && control->Kind() != kKindEntry)) {
        Tell(state, QStringLiteral("paramora-cli: --set %1: no list or entry of that name").arg(setting));
        return kUsage;
    }
    const QString name = control->GetListName();
    const QString value = setting.mid(equals + 1);
    const int position = PositionOf(set, control);
    // Checked before anything changes, so a disabled parameter is left as it was and the command
    // ends with kFailed.
    if (control->IsDisabled()) {
        Tell(state, QStringLiteral("%1: the parameter is disabled").arg(name));
        return kFailed;
    }
    if (auto* list = dynamic_cast<CPSComBox*>(control)) {
        const auto& entries = list->Entries();
        // An exact match anywhere beats a case-insensitive one: with entries "Fast" and "fast",
        // the value "fast" picks the second, while "FAST" picks the first.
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
    // An entry is typed and then left, as a user would do it; a false LeaveEntry means the text
    // was rejected, and the mask edit's error text says why.
    set.TypeText(position, value);
    if (!set.LeaveEntry(position)) {
        Tell(state, QStringLiteral("%1: %2").arg(name, dynamic_cast<CPSMaskEdit&>(*control).ErrorText()));
        return kFailed;
    }
    return kOk;
}

// What follows a command's fixed arguments: settings, and where allowed a
// project to start from.
struct Options {
    QStringList settings;
    QString project;
};

// Reads flag and value pairs from index `from`. A flag without its value, an unknown flag, or
// --project where it is not allowed or already given makes parsing fail. Starting at 1 over D,
// --set, A=1, --project, p.efs gives one setting and the project p.efs.
bool ParseOptions(const QStringList& args, qsizetype from, bool projectAllowed, Options& options) {
    for (qsizetype i = from; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            return false;
        if (args[i] == QLatin1String("--set"))
            options.settings << args[i + 1];
        else if (projectAllowed && args[i] == QLatin1String("--project") && options.project.isEmpty())
            options.project = args[i + 1];
        else
            return false;
    }
    return true;
}

// The project named by the options, or a new one; false (after a message)
// when the project cannot be read.
bool OpenStart(Session& session, const Options& options) {
    // OpenNewProject returns nothing, so the new-project path always counts as opened.
    if (options.project.isEmpty()) {
        session.OpenNewProject();
        return true;
    }
    return session.OpenProject(options.project);
}

// Stops at the first failing setting and returns its code; the settings applied before it stay
// applied.
int ApplySettings(AppState& state, CParameterSet& set, const QStringList& settings) {
    for (const QString& setting : settings) {
        const int code = ApplySetting(state, set, setting);
        if (code != kOk)
            return code;
    }
    return kOk;
}

bool MissingFile(const AppState& state, const QString& path) {
    if (QFileInfo(path).isFile())
        return false;
    Tell(state, QStringLiteral("paramora-cli: no file %1").arg(path));
    return true;
}

// The device, then the project the options name or a new one: kOk, or the
// exit code after the messages.
int StartSession(AppState& state, const QString& device, const Options& options, Session& session) {
    // The project file is checked before the engine loads: a missing file gives kUsage without a
    // load, and an existing file that cannot be read gives kFailed.
    if (!options.project.isEmpty() && MissingFile(state, options.project))
        return kUsage;
    if (!session.Open(device))
        return kUsage;
    return OpenStart(session, options) ? kOk : kFailed;
}

// Pairs of hexadecimal digits, blanks anywhere between them.
bool ParseHexBytes(const QString& text, QByteArray& bytes) {
    // "0a 1B" and "0 a1 b" both give the bytes 0x0A, 0x1B. An odd digit count, an empty text or
    // any other character fails and leaves bytes unchanged.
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

// The command takes no arguments; each device line holds its first text and its class.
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
    // A new project puts every parameter at its default; the list is printed even when a message
    // then makes the exit code kFailed.
    session.OpenNewProject();
    PrintParameters(session.Set(), out);
    return session.Reported() ? kFailed : kOk;
}

int RunImageCommand(AppState& state, const QStringList& args, QTextStream& out) {
    Options options;
    if (args.isEmpty() || !ParseOptions(args, 1, true, options))
        return Usage(state, "image DEVICE [--project IN.efs] [--set LISTNAME=VALUE]...");
    Session session(state);
    if (const int code = StartSession(state, args[0], options, session); code != kOk)
        return code;
    if (const int code = ApplySettings(state, session.Set(), options.settings); code != kOk)
        return code;
    const int built = session.Set().BuildProgramImage();
    // A negative result prints nothing; otherwise the image is printed even if the exit code later
    // becomes kFailed.
    if (built < 0)
        return kFailed;  // no image length: the model said so
    QStringList bytes;
    // Converted through std::uint8_t because a signed char 0xFF would print as a negative number;
    // 0x0A prints as "0A".
    for (char byte : state.ProgramImage)
        bytes << QStringLiteral("%1").arg(std::uint8_t(byte), 2, 16, QLatin1Char('0')).toUpper();
    out << bytes.join(u' ') << '\n';
    // The checksum is padded to at least four upper-case digits, so 0x1F prints as "001F".
    out << "checksum " << QStringLiteral("%1").arg(ImageChecksum(state.ProgramImage), 4, 16, QLatin1Char('0')).toUpper()
        << '\n';
    // Success needs a build result of exactly 1 and no message during the session.
    return built == 1 && !session.Reported() ? kOk : kFailed;
}

int RunReadbackCommand(AppState& state, const QStringList& args, QTextStream& out) {
    QByteArray image;
    // All arguments after the device are joined with blanks, so the bytes may be spread over
    // several arguments.
    if (args.size() < 2 || !ParseHexBytes(args.mid(1).join(u' '), image))
        return Usage(state, "readback DEVICE HEXBYTES (pairs of hexadecimal digits, blanks allowed)");
    Session session(state);
    if (!session.Open(args[0]))
        return kUsage;
    // The byte count must equal the device's image length exactly, or the command stops with
    // kUsage before anything is loaded.
    const int length = ReadImageLength(state.folders.DeviceFolder, state.CurrentDevice);
    if (length != image.size()) {
        Tell(state, QStringLiteral("paramora-cli: %1 has a register image of %2 bytes, not %3")
                        .arg(state.CurrentDevice)
                        .arg(length)
                        .arg(image.size()));
        return kUsage;
    }
    // The parsed bytes are copied into the state first, and LoadImage reads the state's copy.
    state.SetProgramImage(image.size(), image.constData());
    CParameterSet& set = session.Set();
    // Read-back mode is on only around LoadImage. No project is opened, so the listed values come
    // from the image applied to the freshly loaded set.
    set.SetReadBackMode(true);
    set.LoadImage({reinterpret_cast<const std::uint8_t*>(state.ProgramImage.constData()),
                   std::size_t(state.ProgramImage.size())},
                  false);
    set.SetReadBackMode(false);
    PrintParameters(set, out);
    return session.Reported() ? kFailed : kOk;
}

namespace {

int RunProjectSave(AppState& state, const QStringList& args) {
    Options options;
    // --project is refused here because OUT itself is the project that is opened, whether it
    // exists yet or not.
    if (args.size() < 2 || !ParseOptions(args, 2, false, options))
        return Usage(state, "project save DEVICE OUT.efs [--set LISTNAME=VALUE]...");
    Session session(state);
    if (!session.Open(args[0]))
        return kUsage;
    if (!session.OpenProject(args[1]))
        return kFailed;
    CParameterSet& set = session.Set();
    if (const int code = ApplySettings(state, set, options.settings); code != kOk)
        return code;
    // Remaining errors stop the save; the S_Err20 message goes through the set, so it is also
    // counted.
    if (!set.NoErrors()) {
        set.ShowMessage({QStringLiteral("S_Err20")});
        return kFailed;
    }
    return set.SaveProject(state.CurrentProjectPath) == 1 && !session.Reported() ? kOk : kFailed;
}

int RunProjectShow(AppState& state, const QStringList& args, QTextStream& out) {
    if (args.size() != 1)
        return Usage(state, "project show IN.efs");
    // Made absolute so the decoded copy and the session's project path both name the same file.
    const QString path = QFileInfo(args[0]).absoluteFilePath();
    if (MissingFile(state, path))
        return kUsage;
    const std::optional<DecodedTempFile> decoded = DecodeToTempFile(path, state.folders.ProgramFolder);
    if (!decoded) {
        // Shown straight to the state's sink because no session exists yet, so it is not counted;
        // the exit code is kFailed anyway.
        if (state.sink)
            state.sink->Show({QStringLiteral("S_Err53"), {path}});
        return kFailed;
    }
    // The device is the "v" key of section "IC" in the decoded copy; a name that matches no device
    // file makes Open fail with kUsage.
    const QString device = platform::ReadProfileString(decoded->Path(), QStringLiteral("IC"), QStringLiteral("v"));
    Session session(state);
    if (!session.Open(device))
        return kUsage;
    if (!session.OpenProject(path))
        return kFailed;
    out << "IC\t" << device << '\n';
    PrintParameters(session.Set(), out);
    return session.Reported() ? kFailed : kOk;
}

}  // namespace

int RunProjectCommand(AppState& state, const QStringList& args, QTextStream& out) {
    // value(0) is empty when there are no arguments, which falls through to the usage message.
    const QString action = args.value(0);
    if (action == QLatin1String("save"))
        return RunProjectSave(state, args.mid(1));
    if (action == QLatin1String("show"))
        return RunProjectShow(state, args.mid(1), out);
    return Usage(state, "project save DEVICE OUT.efs [--set LISTNAME=VALUE]... | project show IN.efs");
}

int RunExportAsmCommand(AppState& state, const QStringList& args, QTextStream&) {
    Options options;
    // Parsed like the image options, but any --set is a usage error.
    if (args.size() < 2 || !ParseOptions(args, 2, true, options) || !options.settings.isEmpty())
        return Usage(state, "export-asm DEVICE OUT.asm [--project IN.efs]");
    Session session(state);
    if (const int code = StartSession(state, args[0], options, session); code != kOk)
        return code;
    // ExportAsm receives an absolute output path; success also needs no message during the
    // session.
    return session.Set().ExportAsm(QFileInfo(args[1]).absoluteFilePath()) && !session.Reported() ? kOk : kFailed;
}
