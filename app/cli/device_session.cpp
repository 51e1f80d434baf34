/*
 * Opens a device and a project on the engine for one command, and applies "--set" settings through
 * the parameter set's own entry operations, so a command sees what the pages would. Session wraps
 * a CDeviceSession that shares the command's state and message sink. Open finds the device and
 * loads the engine; OpenNewProject or OpenProject then loads the parameters. StartSession runs
 * these steps in order, then ApplySettings, RefuseInvalidEntries and the image build, and it stops
 * at the first step that does not give Ok.
 */
#include "app/cli/device_session.h"

#include "devices/device_file.h"
#include "params/project_file.h"
#include "params/ps_com_box.h"
#include "params/ps_mask_edit.h"
#include "shell/app_state.h"

#include <QFileInfo>

namespace {

// The file's base name as the device folder spells it.
QString FindDevice(const AppState& state, const QString& name) {
    // The match ignores case and the first matching file wins; the result keeps the file's
    // spelling, so "abc" finds a file whose base name is "ABC" and gives "ABC". An empty result
    // means no match.
    for (const QString& path : ListDeviceFiles(state.folders.DeviceFolders)) {
        const QString base = QFileInfo(path).completeBaseName();
        if (base.compare(name, Qt::CaseInsensitive) == 0)
            return base;
    }
    return {};
}

CPSCtrl* FindByListName(CParameterSet& set, const QString& name) {
    CPSCtrl* found = nullptr;
    // Only visible controls are searched; once found is set, later controls with the same name are
    // passed over.
    set.ForEachVisible([&](CPSCtrl& control) {
        if (!found && control.GetListName().compare(name, Qt::CaseInsensitive) == 0)
            found = &control;
    });
    return found;
}

int PositionOf(const CParameterSet& set, const CPSCtrl* control) {
    // Controls are matched by pointer identity to get the index that ChooseEntry, TypeText and
    // LeaveEntry take; -1 when the control is not in the set.
    for (int position = 0; position < set.ControlCount(); ++position) {
        if (set.ControlAt(position) == control)
            return position;
    }
    return -1;
}

// A list entry chosen by its text as the list itself matches texts, or a
// number typed into an entry and left.
CliExit ApplySetting(CliContext& cli, CParameterSet& set, const QString& setting) {
    // The name is what comes before the first '=' and the value is everything after it, so
    // "GAIN=a=b" gives "a=b". Since equals must be above 0, "=5" or a setting with no '=' (index
    // -1) leaves control null and is refused.
    const qsizetype equals = setting.indexOf(u'=');
    CPSCtrl* control = equals > 0 ? FindByListName(set, setting.left(equals)) : nullptr;
    if (!control || (control->Kind() != ParamKind::List && control->Kind() != ParamKind::Entry)) {
        cli.Tell(QStringLiteral("--set %1: no list or entry of that name").arg(setting));
        // An unknown name ends with FileError, while a disabled parameter or a refused value ends
        // with Failed.
        return CliExit::FileError;
    }
    const QString name = control->GetListName();
    const QString value = setting.mid(equals + 1);
    const int position = PositionOf(set, control);
    // Disabled is checked before the value, so a disabled parameter is refused even when its value
    // would fit.
    if (control->IsDisabled()) {
        cli.Tell(QStringLiteral("%1: the parameter is disabled").arg(name));
        return CliExit::Failed;
    }
    if (auto* list = dynamic_cast<CPSComBox*>(control)) {
        // A negative index means no entry of the list matches the value text.
        const int index = list->FindEntry(value);
        if (index < 0) {
            cli.Tell(QStringLiteral("%1: no entry %2").arg(name, value));
            return CliExit::Failed;
        }
        set.ChooseEntry(position, index);
        return CliExit::Ok;
    }
    // A typed entry counts only once it has been left; when LeaveEntry refuses it, the control is
    // read as a CPSMaskEdit to say why.
    set.TypeText(position, value);
    if (!set.LeaveEntry(position)) {
        cli.Tell(QStringLiteral("%1: %2").arg(name, dynamic_cast<CPSMaskEdit&>(*control).ErrorText()));
        return CliExit::Failed;
    }
    return CliExit::Ok;
}

}  // namespace

Session::Session(CliContext& cli) : m_cli(cli), m_session(cli.state, cli.sink) {}

bool Session::Open(const QString& deviceName) {
    const QString device = FindDevice(m_cli.state, deviceName);
    if (device.isEmpty()) {
        m_cli.Tell(QStringLiteral("no device %1 in %2")
                       .arg(deviceName, m_cli.state.folders.DeviceFolders.join(QStringLiteral(", "))));
        return false;
    }
    // The engine is loaded only after the device name is found, so an unknown name fails without
    // loading it.
    if (!m_session.LoadEngine())
        return false;
    m_session.OpenDevice(device);
    return true;
}

bool Session::OpenNewProject() {
    // The name "new.efs" in the session's own temporary folder is not there as a file, so
    // OpenProject skips the device check and opens it with every default.
    return OpenProject(m_projectFolder.filePath(QStringLiteral("new.efs"))) == CliExit::Ok;
}

CliExit Session::OpenProject(const QString& path) {
    // Only an existing file must name this device (compared ignoring case); any ProjectOpening
    // result other than Opened gives Failed.
    if (QFileInfo::exists(path)) {
        QString named;
        if (const CliExit exit = ReadDeviceOfProject(m_cli, path, named); exit != CliExit::Ok)
            return exit;
        if (named.compare(Device(), Qt::CaseInsensitive) != 0) {
            m_cli.Tell(QStringLiteral("%1 is a project of %2, not of %3").arg(path, named, Device()));
            return CliExit::FileError;
        }
    }
    return m_session.OpenProject(Device(), path) == CParameterSet::ProjectOpening::Opened ? CliExit::Ok
                                                                                          : CliExit::Failed;
}

void PrintParameters(CliContext& cli, CParameterSet& set) {
    set.ForEachVisible([&](CPSCtrl& control) {
        // A disabled parameter prints an empty unit; each line is list name, tab, shown value,
        // tab, unit.
        const QString unit = control.IsDisabled() ? QString() : control.GetUnit();
        cli.out << control.GetListName() << '\t' << set.ShownValue(control) << '\t' << unit << '\n';
    });
}

CliExit ApplySettings(CliContext& cli, CParameterSet& set, const QStringList& settings) {
    // Stops at the first failing setting: earlier ones stay applied and later ones are not tried.
    for (const QString& setting : settings) {
        if (const CliExit exit = ApplySetting(cli, set, setting); exit != CliExit::Ok)
            return exit;
    }
    return CliExit::Ok;
}

// Every "--set" value in the order given; the project is empty when "--project" is absent.
Options SessionOptions(const CommandArguments& args) { return {args.Values(u"--set"), args.Value(u"--project")}; }

bool MissingFile(CliContext& cli, const QString& path) {
    if (QFileInfo(path).isFile())
        return false;
    cli.Tell(QStringLiteral("no file %1").arg(path));
    return true;
}

CliExit ReadDeviceOfProject(CliContext& cli, const QString& path, QString& device) {
    if (MissingFile(cli, path))
        return CliExit::FileError;
    Message failure;
    // A file that cannot be read as a project gives Failed with the reader's message, unlike a
    // missing file, which gives FileError.
    const std::optional<QString> named = ReadProjectDevice(path, cli.state.folders.ProgramFolder, failure);
    if (!named) {
        cli.sink.Show(failure);
        return CliExit::Failed;
    }
    device = *named;
    return CliExit::Ok;
}

bool WritesOverProject(CliContext& cli, const QString& output, const Options& options) {
    if (options.project.isEmpty())
        return false;
    // Both paths are resolved, so a relative or linked spelling of the same file is caught;
    // canonicalFilePath is empty for a file that does not exist, so an output not yet written
    // never matches.
    const QString project = QFileInfo(options.project).canonicalFilePath();
    if (project.isEmpty() || project != QFileInfo(output).canonicalFilePath())
        return false;
    cli.Tell(QStringLiteral("%1 is the project read; write to another file").arg(output));
    return true;
}

CliExit RefuseInvalidEntries(CliContext& cli, CParameterSet& set, const QString& refusalKey) {
    if (set.ValidateEntries())
        return CliExit::Ok;
    // The page marks them in red; here each says what is wrong with it.
    set.ForEachVisible([&](CPSCtrl& control) {
        if (const auto* entry = dynamic_cast<const CPSMaskEdit*>(&control); entry && !entry->ErrorText().isEmpty())
            cli.Tell(QStringLiteral("%1: %2").arg(entry->GetListName(), entry->ErrorText()));
    });
    cli.sink.Show({refusalKey});
    return CliExit::Failed;
}

CliExit StartSession(CliContext& cli, const QString& device, const Options& options, Session& session,
                     const QString& refusalKey) {
    // The project file is checked before the engine loads.
    if (!options.project.isEmpty() && MissingFile(cli, options.project))
        return CliExit::FileError;
    if (!session.Open(device))
        return CliExit::FileError;
    if (options.project.isEmpty()) {
        if (!session.OpenNewProject())
            return CliExit::Failed;
    } else if (const CliExit exit = session.OpenProject(options.project); exit != CliExit::Ok) {
        return exit;
    }
    // Settings come after the project, so they override its values, and entries are validated
    // after the settings.
    if (const CliExit exit = ApplySettings(cli, session.Set(), options.settings); exit != CliExit::Ok)
        return exit;
    if (const CliExit exit = RefuseInvalidEntries(cli, session.Set(), refusalKey); exit != CliExit::Ok)
        return exit;
    // Whatever a command makes of the configuration rests on its image; a
    // field that could not be written has said why.
    return session.Set().BuildCompleteProgramImage() ? CliExit::Ok : CliExit::Failed;
}
