#include "app/cli/params_commands.h"

#include "bridge/expr_bridge.h"
#include "devices/container_file.h"
#include "devices/device_file.h"
#include "devices/device_list.h"
#include "devices/driver_catalogue.h"
#include "params/parameter_set.h"
#include "params/ps_com_box.h"
#include "params/ps_mask_edit.h"
#include "params/register_image.h"
#include "platform/profile.h"
#include "shell/app_state.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace {

// The file's base name as the device folder spells it.
QString FindDevice(const AppState& state, const QString& name) {
    for (const QString& path : ListDeviceFiles(state.folders.DeviceFolder)) {
        const QString base = QFileInfo(path).completeBaseName();
        if (base.compare(name, Qt::CaseInsensitive) == 0)
            return base;
    }
    return {};
}

// One device loaded on the engine, the way the window holds it.
class Session {
public:
    explicit Session(CliContext& cli) : m_cli(cli), m_bridge(cli.state, cli.sink) {}

    // Loads the engine and the device; false (after saying why) for a usage
    // or file error.
    bool Open(const QString& deviceName) {
        const QString device = FindDevice(m_cli.state, deviceName);
        if (device.isEmpty()) {
            m_cli.Tell(QStringLiteral("no device %1 in %2").arg(deviceName, m_cli.state.folders.DeviceFolder));
            return false;
        }
        if (!m_bridge.Load())
            return false;
        m_set = std::make_unique<CParameterSet>(m_cli.state, m_cli.sink, m_bridge);
        m_bridge.SetHost(m_set->EngineHost());
        m_cli.state.CurrentDevice = device;
        m_set->OnDeviceChange();
        return true;
    }
    // A project that does not exist yet, as the configuration list's
    // new-project row opens it: every parameter at its default.
    void OpenNewProject() { OpenProject(m_projectFolder.filePath(QStringLiteral("new.efs"))); }
    // A project opened as the configuration list opens it; false (after a
    // message) when it cannot be read or its CRC does not match.
    bool OpenProject(const QString& path) {
        m_cli.state.CurrentProjectPath = QFileInfo(path).absoluteFilePath();
        m_cli.state.ProgramFileLoaded = false;
        return m_set->OpenCurrentProject() == CParameterSet::ProjectOpening::Opened;
    }
    CParameterSet& Set() { return *m_set; }

private:
    CliContext& m_cli;
    CExprBridge m_bridge;
    std::unique_ptr<CParameterSet> m_set;
    QTemporaryDir m_projectFolder;
};

void PrintParameters(CliContext& cli, CParameterSet& set) {
    set.ForEachVisible([&](CPSCtrl& control) {
        const QString unit = control.IsDisabled() ? QString() : control.GetUnit();
        cli.out << control.GetListName() << '\t' << set.ShownValue(control) << '\t' << unit << '\n';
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
    for (int position = 0; position < set.ControlCount(); ++position) {
        if (set.ControlAt(position) == control)
            return position;
    }
    return -1;
}

// A list entry chosen by its text as the list itself matches texts, or a
// number typed into an entry and left.
CliExit ApplySetting(CliContext& cli, CParameterSet& set, const QString& setting) {
    const qsizetype equals = setting.indexOf(u'=');
    CPSCtrl* control = equals > 0 ? FindByListName(set, setting.left(equals)) : nullptr;
    if (!control || (control->Kind() != ParamKind::List && control->Kind() != ParamKind::Entry)) {
        cli.Tell(QStringLiteral("--set %1: no list or entry of that name").arg(setting));
        return CliExit::FileError;
    }
    const QString name = control->GetListName();
    const QString value = setting.mid(equals + 1);
    const int position = PositionOf(set, control);
    if (control->IsDisabled()) {
        cli.Tell(QStringLiteral("%1: the parameter is disabled").arg(name));
        return CliExit::Failed;
    }
    if (auto* list = dynamic_cast<CPSComBox*>(control)) {
        const int index = list->FindEntry(value);
        if (index < 0) {
            cli.Tell(QStringLiteral("%1: no entry %2").arg(name, value));
            return CliExit::Failed;
        }
        set.ChooseEntry(position, index);
        return CliExit::Ok;
    }
    set.TypeText(position, value);
    if (!set.LeaveEntry(position)) {
        cli.Tell(QStringLiteral("%1: %2").arg(name, dynamic_cast<CPSMaskEdit&>(*control).ErrorText()));
        return CliExit::Failed;
    }
    return CliExit::Ok;
}

CliExit ApplySettings(CliContext& cli, CParameterSet& set, const QStringList& settings) {
    for (const QString& setting : settings) {
        if (const CliExit exit = ApplySetting(cli, set, setting); exit != CliExit::Ok)
            return exit;
    }
    return CliExit::Ok;
}

// What follows a command's fixed arguments: settings, and where allowed a
// project to start from.
struct Options {
    QStringList settings;
    QString project;
};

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

bool MissingFile(CliContext& cli, const QString& path) {
    if (QFileInfo(path).isFile())
        return false;
    cli.Tell(QStringLiteral("no file %1").arg(path));
    return true;
}

// The device, then the project the options name or a new one: Ok, or how
// the command ends after the messages.
CliExit StartSession(CliContext& cli, const QString& device, const Options& options, Session& session) {
    if (!options.project.isEmpty() && MissingFile(cli, options.project))
        return CliExit::FileError;
    if (!session.Open(device))
        return CliExit::FileError;
    if (options.project.isEmpty()) {
        session.OpenNewProject();
        return CliExit::Ok;
    }
    return session.OpenProject(options.project) ? CliExit::Ok : CliExit::Failed;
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

QString HexBytes(const QByteArray& bytes) {
    QStringList texts;
    for (char byte : bytes)
        texts << QStringLiteral("%1").arg(std::uint8_t(byte), 2, 16, QLatin1Char('0')).toUpper();
    return texts.join(u' ');
}

CliExit RunProjectSave(CliContext& cli, const QStringList& args) {
    Options options;
    if (args.size() < 2 || !ParseOptions(args, 2, false, options))
        return CliExit::BadUsage;
    Session session(cli);
    if (!session.Open(args[0]))
        return CliExit::FileError;
    if (!session.OpenProject(args[1]))
        return CliExit::Failed;
    CParameterSet& set = session.Set();
    if (const CliExit exit = ApplySettings(cli, set, options.settings); exit != CliExit::Ok)
        return exit;
    if (!set.SaveProject(cli.state.CurrentProjectPath))
        return CliExit::Failed;
    return cli.Outcome();
}

CliExit RunProjectShow(CliContext& cli, const QStringList& args) {
    if (args.size() != 1)
        return CliExit::BadUsage;
    const QString path = QFileInfo(args[0]).absoluteFilePath();
    if (MissingFile(cli, path))
        return CliExit::FileError;
    const std::optional<DecodedTempFile> decoded = DecodeToTempFile(path, cli.state.folders.ProgramFolder);
    if (!decoded) {
        cli.sink.Show({QStringLiteral("S_Err53"), {path}});
        return CliExit::Failed;
    }
    const QString device = platform::ReadProfileString(decoded->Path(), QStringLiteral("IC"), QStringLiteral("v"));
    Session session(cli);
    if (!session.Open(device))
        return CliExit::FileError;
    if (!session.OpenProject(path))
        return CliExit::Failed;
    cli.out << "IC\t" << device << '\n';
    PrintParameters(cli, session.Set());
    return cli.Outcome();
}

}  // namespace

CliExit RunDevicesCommand(CliContext& cli, const QStringList& args) {
    if (!args.isEmpty())
        return CliExit::BadUsage;
    const QStringList columnKeys = ReadColumnKeys(cli.state.folders.SettingsFile);
    QStringList header;
    for (const QString& key : columnKeys)
        header << cli.state.language.Lookup(key);
    cli.out << header.join(u'\t') << '\n';
    CDriverCatalogue drivers;
    for (const CICInfo& device : ListDevices(cli.state.folders.DeviceFolder, columnKeys, &drivers))
        cli.out << device.texts.join(u'\t') << '\n';
    return CliExit::Ok;
}

CliExit RunParamsCommand(CliContext& cli, const QStringList& args) {
    if (args.size() != 1)
        return CliExit::BadUsage;
    Session session(cli);
    if (!session.Open(args[0]))
        return CliExit::FileError;
    session.OpenNewProject();
    PrintParameters(cli, session.Set());
    return cli.Outcome();
}

CliExit RunImageCommand(CliContext& cli, const QStringList& args) {
    Options options;
    if (args.isEmpty() || !ParseOptions(args, 1, true, options))
        return CliExit::BadUsage;
    Session session(cli);
    if (const CliExit exit = StartSession(cli, args[0], options, session); exit != CliExit::Ok)
        return exit;
    if (const CliExit exit = ApplySettings(cli, session.Set(), options.settings); exit != CliExit::Ok)
        return exit;
    if (!session.Set().BuildProgramImage())
        return CliExit::Failed;  // no image length: the model said so
    cli.out << HexBytes(cli.state.ProgramImage) << '\n';
    cli.out << "checksum "
            << QStringLiteral("%1").arg(ImageChecksum(cli.state.ProgramImage), 4, 16, QLatin1Char('0')).toUpper()
            << '\n';
    // A field that could not be written has said so.
    return cli.Outcome();
}

CliExit RunReadbackCommand(CliContext& cli, const QStringList& args) {
    QByteArray image;
    if (args.size() < 2 || !ParseHexBytes(args.mid(1).join(u' '), image))
        return CliExit::BadUsage;
    Session session(cli);
    if (!session.Open(args[0]))
        return CliExit::FileError;
    const AppState& state = cli.state;
    const int length = ReadImageLength(state.folders.DeviceFolder, state.CurrentDevice);
    if (length != image.size()) {
        cli.Tell(QStringLiteral("%1 has a register image of %2 bytes, not %3")
                     .arg(state.CurrentDevice)
                     .arg(length)
                     .arg(image.size()));
        return CliExit::FileError;
    }
    CParameterSet& set = session.Set();
    set.ReadBackImage(image);
    PrintParameters(cli, set);
    return cli.Outcome();
}

CliExit RunProjectCommand(CliContext& cli, const QStringList& args) {
    const QString action = args.value(0);
    if (action == QLatin1String("save"))
        return RunProjectSave(cli, args.mid(1));
    if (action == QLatin1String("show"))
        return RunProjectShow(cli, args.mid(1));
    return CliExit::BadUsage;
}

CliExit RunExportAsmCommand(CliContext& cli, const QStringList& args) {
    Options options;
    if (args.size() < 2 || !ParseOptions(args, 2, true, options) || !options.settings.isEmpty())
        return CliExit::BadUsage;
    Session session(cli);
    if (const CliExit exit = StartSession(cli, args[0], options, session); exit != CliExit::Ok)
        return exit;
    if (!session.Set().ExportAsm(QFileInfo(args[1]).absoluteFilePath()))
        return CliExit::Failed;
    return cli.Outcome();
}
