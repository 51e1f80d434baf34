#include "app/cli/check_command.h"

#include "app/cli/device_session.h"
#include "devices/device_file.h"
#include "devices/driver_catalogue.h"
#include "review/device_check.h"
#include "shell/app_state.h"

#include <QFileInfo>

namespace {

// False when the device could not be loaded at all.
bool CheckOne(CliContext& cli, const QString& name, const QString& linePrefix, bool& found) {
    Session session(cli);
    if (!session.Open(name))
        return false;
    session.OpenNewProject();
    const Folders& folders = cli.state.folders;
    const DeviceFileSources sources{DeviceFilePath(folders.DeviceFolders, session.Device()),
                                    ReadImageLength(folders.DeviceFolders, session.Device()),
                                    folders.ProgramFolder + QStringLiteral("/rf.lang")};
    for (const DeviceFinding& finding : CheckDevice(session.Set(), sources)) {
        const QString mark =
            finding.severity == DeviceFinding::Severity::Warning ? QStringLiteral("warning: ") : QString();
        cli.out << linePrefix << finding.section << ' ' << finding.key << ": " << mark << finding.text << '\n';
        found = true;
    }
    return true;
}

}  // namespace

CliExit RunCheckCommand(CliContext& cli, const QStringList& args) {
    if (args.size() != 1)
        return CliExit::BadUsage;
    bool found = false;
    if (args[0] != QLatin1String("--all")) {
        if (!CheckOne(cli, args[0], QString(), found))
            return CliExit::FileError;
    } else {
        for (const QString& path : ListDeviceFiles(cli.state.folders.DeviceFolders)) {
            const QString name = QFileInfo(path).completeBaseName();
            if (!CheckOne(cli, name, name + QStringLiteral(": "), found))
                return CliExit::FileError;
        }
    }
    return found ? CliExit::Failed : cli.Outcome();
}
