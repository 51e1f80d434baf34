/*
 * Runs the writer commands of the command line. Download, blank check, program, verify and read
 * all go through RunOperation, which starts a ProgrammingRun on the device operand and calls the
 * command's lambda only when Start succeeds. Program and verify prepare the image first, and read
 * prints the parameters and may save the image. The rfp commands read or write a program file
 * without any writer operation.
 */
#include "app/cli/programming_commands.h"

#include "app/cli/device_session.h"
#include "app/cli/programming_run.h"
#include "devices/device_file.h"
#include "devices/driver_catalogue.h"
#include "params/project_file.h"
#include "params/register_image.h"
#include "platform/number_text.h"
#include "programming/burn_data.h"
#include "programming/operations.h"
#include "programming/program_file.h"
#include "shell/app_state.h"
#include "writer/writer_link.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace {

// Maps an operation's success to the exit code; any failure, whatever its cause, becomes Failed.
CliExit Outcome(bool succeeded) { return succeeded ? CliExit::Ok : CliExit::Failed; }

template <class Operation>
CliExit RunOperation(CliContext& cli, const CommandArguments& args, Operation&& operation) {
    ProgrammingRun run(cli, args.Has(u"--yes"));
    // A run that cannot start returns its own exit code unchanged, and the operation is never
    // called.
    if (const CliExit exit = run.Start(args.Operand(0), ProgrammingOptionsOf(args)); exit != CliExit::Ok)
        return exit;
    return operation(run);
}

}  // namespace

CliExit RunListPackagesCommand(CliContext& cli, const CommandArguments& args) {
    Session session(cli);
    if (!session.Open(args.Operand(0)))
        return CliExit::FileError;
    PackageData packages;
    QString errorKey;
    if (!LoadPackageData(cli.state.folders.ProgramFolder, session.Device(), packages, errorKey)) {
        cli.sink.Show({errorKey});
        return CliExit::Failed;
    }
    // Prints each package entry on a line of its own; only the low four bits of the package mode
    // are passed.
    for (const QString& entry : PackageEntries(packages.names, packages.mode & 0x0F))
        cli.out << entry << '\n';
    return CliExit::Ok;
}

CliExit RunDownloadCommand(CliContext& cli, const CommandArguments& args) {
    return RunOperation(cli, args, [](ProgrammingRun& run) { return Outcome(run.Download()); });
}

CliExit RunBlankCheckCommand(CliContext& cli, const CommandArguments& args) {
    return RunOperation(cli, args, [](ProgrammingRun& run) { return Outcome(run.Run(run.Programmer().BlankCheck())); });
}

CliExit RunProgramCommand(CliContext& cli, const CommandArguments& args) {
    return RunOperation(cli, args, [](ProgrammingRun& run) {
        // The && stops at a failed PrepareImage, so nothing is programmed from an image that could
        // not be prepared.
        return Outcome(run.PrepareImage() && run.Run(run.Programmer().Program()));
    });
}

CliExit RunVerifyCommand(CliContext& cli, const CommandArguments& args) {
    return RunOperation(cli, args, [](ProgrammingRun& run) {
        return Outcome(run.PrepareImage() && run.Run(run.Programmer().Verify()));
    });
}

CliExit RunReadCommand(CliContext& cli, const CommandArguments& args) {
    // This value is read before the run and captured by reference; an empty value means only the
    // parameters are printed.
    const QString out = args.Value(u"--out");
    return RunOperation(cli, args, [&](ProgrammingRun& run) {
        if (!run.Run(run.Programmer().Read()))
            return CliExit::Failed;
        PrintParameters(cli, run.Set());
        if (out.isEmpty())
            return CliExit::Ok;
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves an existing file as it was.
        QSaveFile file(out);
        // A write of fewer bytes than the image holds counts as a failure, as does a failed
        // commit.
        if (!file.open(QIODevice::WriteOnly) || file.write(cli.state.ProgramImage) != cli.state.ProgramImage.size() ||
            !file.commit()) {
            cli.Tell(QStringLiteral("cannot write %1: %2").arg(out, file.errorString()));
            return CliExit::Failed;
        }
        return CliExit::Ok;
    });
}

CliExit RunProgramFileShowCommand(CliContext& cli, const CommandArguments& args) {
    const QString path = args.Operand(0);
    if (MissingFile(cli, path))
        return CliExit::FileError;
    CBurnData burn(cli.state.folders.ProgramFolder, cli.state.language, cli.state.UserSpecifiedData);
    // A file that cannot be read shows the burn data's error text in the sink and exits Failed.
    if (!burn.ReadProgramFile(path)) {
        cli.sink.Show(RenderedText(burn.ErrorText()));
        return CliExit::Failed;
    }
    const QByteArray image = burn.Image();
    // Prints one tab-separated name and value per line; the user data prints as uppercase hex
    // bytes with spaces between them, such as 0A 1B.
    cli.out << "device\t" << burn.DeviceName() << '\n'
            << "tool\t" << burn.ToolName() << ' ' << burn.ToolVersionMajor() << '.' << burn.ToolVersionMinor() << '\n'
            << "format\t" << burn.FormatByte() << '\n'
            << "description\t" << burn.DescriptionVersionMajor() << '.' << burn.DescriptionVersionMinor() << '\n'
            << "steps\t" << StepNames(burn.SettingsFlags()) << '\n'
            << "user data\t" << cli.state.UserSpecifiedData.toHex(' ').toUpper() << '\n'
            << "start address\t" << platform::HexText(burn.StartAddress(), 8) << '\n'
            << "image length\t" << image.size() << '\n'
            << "image checksum\t" << platform::HexText(ImageChecksum(image), 4) << '\n';
    return CliExit::Ok;
}

CliExit RunProgramFileWriteCommand(CliContext& cli, const CommandArguments& args) {
    const Options options = SessionOptions(args);
    const QString output = args.Operand(1);
    // Writing over the project file is refused before any session starts.
    if (WritesOverProject(cli, output, options))
        return CliExit::FileError;
    Session session(cli);
    // The program file is what saving the project writes.
    if (const CliExit exit = StartSession(cli, args.Operand(0), options, session, QStringLiteral("S_Err20"));
        exit != CliExit::Ok)
        return exit;
    CParameterSet& set = session.Set();
    // The project's own programming settings, as saving it would write them.
    const std::uint32_t flags =
        options.project.isEmpty()
            ? 0
            : ReadSmartProgramFlags(QFileInfo(options.project).absoluteFilePath(), cli.state.folders.ProgramFolder);
    // The flags are 0 without --project; both the project path and the output path are made
    // absolute before use.
    CProgramFileWriter writer(cli.state, cli.sink, set);
    return writer.Write(QFileInfo(output).absoluteFilePath(), flags) ? CliExit::Ok : CliExit::Failed;
}
