#include "app/cli/programming_commands.h"

#include "app/cli/device_session.h"
#include "app/cli/programming_run.h"
#include "devices/device_file.h"
#include "devices/driver_catalogue.h"
#include "params/project_file.h"
#include "params/register_image.h"
#include "programming/burn_data.h"
#include "programming/operations.h"
#include "programming/program_file.h"
#include "shell/app_state.h"
#include "writer/writer_link.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace {

CliExit Outcome(bool succeeded) { return succeeded ? CliExit::Ok : CliExit::Failed; }

template <class Operation>
CliExit RunOperation(CliContext& cli, const QStringList& args, const QStringList& allowed, Operation&& operation) {
    ProgrammingOptions options;
    QString device;
    if (!ParseProgrammingOptions(args, allowed, options, device))
        return CliExit::BadUsage;
    ProgrammingRun run(cli, options.yes);
    if (const CliExit exit = run.Start(device, options); exit != CliExit::Ok)
        return exit;
    return operation(run, options);
}

CliExit ListPackages(CliContext& cli, const QString& deviceName) {
    Session session(cli);
    if (!session.Open(deviceName))
        return CliExit::FileError;
    PackageData packages;
    QString errorKey;
    if (!LoadPackageData(cli.state.folders.ProgramFolder, session.Device(), packages, errorKey)) {
        cli.sink.Show({errorKey});
        return CliExit::Failed;
    }
    for (const QString& entry : PackageEntries(packages.names, packages.mode & 0x0F))
        cli.out << entry << '\n';
    return CliExit::Ok;
}

}  // namespace

CliExit RunDownloadCommand(CliContext& cli, const QStringList& args) {
    if (args.size() == 2 && args[0] == QLatin1String("--list-packages"))
        return ListPackages(cli, args[1]);
    return RunOperation(cli, args, {"--project", "--package"}, [](ProgrammingRun& run, const ProgrammingOptions&) {
        return Outcome(run.Programmer().Download());
    });
}

CliExit RunBlankCheckCommand(CliContext& cli, const QStringList& args) {
    return RunOperation(cli, args, {}, [](ProgrammingRun& run, const ProgrammingOptions&) {
        return Outcome(run.Programmer().BlankCheck());
    });
}

CliExit RunProgramCommand(CliContext& cli, const QStringList& args) {
    return RunOperation(cli, args, {"--project", "--package", "--yes", "--rfp"},
                        [](ProgrammingRun& run, const ProgrammingOptions&) {
                            return Outcome(run.PrepareImage() && run.Programmer().Program());
                        });
}

CliExit RunVerifyCommand(CliContext& cli, const QStringList& args) {
    return RunOperation(cli, args, {"--project", "--package", "--rfp"},
                        [](ProgrammingRun& run, const ProgrammingOptions&) {
                            return Outcome(run.PrepareImage() && run.Programmer().Verify());
                        });
}

CliExit RunReadCommand(CliContext& cli, const QStringList& args) {
    return RunOperation(cli, args, {"--out"}, [&](ProgrammingRun& run, const ProgrammingOptions& options) {
        if (!run.Programmer().Read())
            return CliExit::Failed;
        PrintParameters(cli, run.Set());
        if (options.out.isEmpty())
            return CliExit::Ok;
        QSaveFile file(options.out);
        if (!file.open(QIODevice::WriteOnly) || file.write(cli.state.ProgramImage) != cli.state.ProgramImage.size() ||
            !file.commit()) {
            cli.Tell(QStringLiteral("cannot write %1: %2").arg(options.out, file.errorString()));
            return CliExit::Failed;
        }
        return CliExit::Ok;
    });
}

namespace {

CliExit ShowProgramFile(CliContext& cli, const QString& path) {
    if (MissingFile(cli, path))
        return CliExit::FileError;
    CBurnData burn(cli.state.folders.ProgramFolder, cli.state.language, cli.state.UserSpecifiedData);
    if (!burn.ReadProgramFile(path)) {
        cli.sink.Show(RenderedText(burn.ErrorText()));
        return CliExit::Failed;
    }
    const QByteArray image = burn.Image();
    cli.out << "device\t" << burn.DeviceName() << '\n'
            << "tool\t" << burn.ToolName() << ' ' << burn.ToolVersionMajor() << '.' << burn.ToolVersionMinor() << '\n'
            << "format\t" << burn.FormatByte() << '\n'
            << "description\t" << burn.DescriptionVersionMajor() << '.' << burn.DescriptionVersionMinor() << '\n'
            << "steps\t" << StepNames(burn.SettingsFlags()) << '\n'
            << "user data\t" << cli.state.UserSpecifiedData.toHex(' ').toUpper() << '\n'
            << "start address\t" << QStringLiteral("%1").arg(burn.StartAddress(), 8, 16, QLatin1Char('0')).toUpper()
            << '\n'
            << "image length\t" << image.size() << '\n'
            << "image checksum\t" << QStringLiteral("%1").arg(ImageChecksum(image), 4, 16, QLatin1Char('0')).toUpper()
            << '\n';
    return CliExit::Ok;
}

CliExit WriteProgramFile(CliContext& cli, const QStringList& args) {
    Options options;
    if (args.size() < 2 || !ParseOptions(args, 2, true, options))
        return CliExit::BadUsage;
    if (WritesOverProject(cli, args[1], options))
        return CliExit::FileError;
    Session session(cli);
    // The program file is what saving the project writes.
    if (const CliExit exit = StartSession(cli, args[0], options, session, QStringLiteral("S_Err20"));
        exit != CliExit::Ok)
        return exit;
    CParameterSet& set = session.Set();
    // The project's own programming settings, as saving it would write them.
    const std::uint32_t flags =
        options.project.isEmpty()
            ? 0
            : ReadSmartProgramFlags(QFileInfo(options.project).absoluteFilePath(), cli.state.folders.ProgramFolder);
    CProgramFileWriter writer(cli.state, cli.sink, set);
    return writer.Write(QFileInfo(args[1]).absoluteFilePath(), flags) ? CliExit::Ok : CliExit::Failed;
}

}  // namespace

CliExit RunProgramFileCommand(CliContext& cli, const QStringList& args) {
    const QString action = args.value(0);
    if (action == QLatin1String("show") && args.size() == 2)
        return ShowProgramFile(cli, args[1]);
    if (action == QLatin1String("write"))
        return WriteProgramFile(cli, args.mid(1));
    return CliExit::BadUsage;
}
