#include "app/cli/review_commands.h"

#include "app/cli/device_session.h"
#include "app/cli/params_commands.h"
#include "app/cli/programming_run.h"
#include "params/project_file.h"
#include "review/config_diff.h"
#include "review/explain.h"
#include "review/image_exports.h"

#include <QFileInfo>

namespace {

bool HasSuffix(const QString& operand, QLatin1String suffix) { return operand.endsWith(suffix, Qt::CaseInsensitive); }
bool IsFile(const QString& operand) {
    return HasSuffix(operand, QLatin1String(".efs")) || HasSuffix(operand, QLatin1String(".rfp"));
}

// One side of a diff as a snapshot, each on an engine of its own that is
// gone before the other side opens. `device` is what the other side named,
// for the chip and a hex string.
CliExit Snapshot(CliContext& cli, const QString& operand, const QString& device, ConfigSnapshot& snapshot) {
    if (HasSuffix(operand, QLatin1String(".efs"))) {
        QString named;
        if (const CliExit exit = ReadDeviceOfProject(cli, operand, named); exit != CliExit::Ok)
            return exit;
        Session session(cli);
        if (const CliExit exit = StartSession(cli, named, {{}, operand}, session); exit != CliExit::Ok)
            return exit;
        if (!session.Set().BuildCompleteProgramImage())
            return CliExit::Failed;
        // Values read back from an image are shown in their entry's format
        // ("25.0" where the project stores "25"); a project goes the same
        // way, so that it equals the chip it was programmed to.
        session.Set().ReadBackImage(cli.state.ProgramImage, false);
        snapshot = session.Model().Snapshot();
        return CliExit::Ok;
    }
    ProgrammingRun run(cli, false);
    ProgrammingOptions options;
    if (HasSuffix(operand, QLatin1String(".rfp"))) {
        options.rfp = operand;
        if (const CliExit exit = run.Open({}, options); exit != CliExit::Ok)
            return exit;
        snapshot = run.Model().Snapshot();
        return CliExit::Ok;
    }
    if (operand == QLatin1String("--chip")) {
        if (const CliExit exit = run.Start(device, options); exit != CliExit::Ok)
            return exit;
        const std::optional<QByteArray> chip = run.ReadChip();
        if (!chip)
            return CliExit::Failed;
        snapshot = run.Model().SnapshotOfChip(*chip);
        return CliExit::Ok;
    }
    QByteArray image;
    if (!ParseHexBytes(operand, image))
        return CliExit::BadUsage;
    if (const CliExit exit = run.Open(device, options); exit != CliExit::Ok)
        return exit;
    if (!FitsImageLength(cli, run.Device(), image))
        return CliExit::FileError;
    snapshot = run.Model().SnapshotOfImage(image);
    return CliExit::Ok;
}

// A side that cannot be read is no difference: the diff ends as an error.
CliExit ReadSide(CliContext& cli, const QString& operand, const QString& device, ConfigSnapshot& snapshot) {
    const CliExit exit = Snapshot(cli, operand, device, snapshot);
    return exit == CliExit::Failed ? CliExit::FileError : exit;
}

}  // namespace

CliExit RunExportCommand(CliContext& cli, const CommandArguments& args) {
    const std::optional<ImageExportFormat> format = ImageExportFormatNamed(args.Value(u"--format"));
    if (!format)
        return CliExit::BadUsage;
    const Options options = SessionOptions(args);
    const QString output = args.Operand(1);
    if (WritesOverProject(cli, output, options))
        return CliExit::FileError;
    Session session(cli);
    if (const CliExit exit = StartSession(cli, args.Operand(0), options, session); exit != CliExit::Ok)
        return exit;
    // The session refused an image with a field that could not be written.
    return ExportImage(session.Set(), cli.state, *format, QFileInfo(output).absoluteFilePath()) ? CliExit::Ok
                                                                                                : CliExit::Failed;
}

CliExit RunDiffCommand(CliContext& cli, const CommandArguments& arguments) {
    const QStringList& args = arguments.operands;
    if (!IsFile(args[0]) && !IsFile(args[1]))
        return CliExit::BadUsage;
    // The side that is a file names the device for the other.
    const int first = IsFile(args[0]) ? 0 : 1;
    ConfigSnapshot sides[2];
    if (const CliExit exit = ReadSide(cli, args[first], {}, sides[first]); exit != CliExit::Ok)
        return exit;
    if (const CliExit exit = ReadSide(cli, args[1 - first], sides[first].device, sides[1 - first]); exit != CliExit::Ok)
        return exit;
    if (sides[0].device.compare(sides[1].device, Qt::CaseInsensitive) != 0) {
        cli.Tell(QStringLiteral("%1 is for %2, %3 for %4").arg(args[0], sides[0].device, args[1], sides[1].device));
        return CliExit::FileError;
    }
    const ConfigDiff diff = CompareConfigs(sides[0], sides[1]);
    for (const QString& line : DiffLines(diff))
        cli.out << line << '\n';
    // A notice given while a side was read is no difference.
    return diff.Equal() ? CliExit::Ok : CliExit::Failed;
}

CliExit RunExplainCommand(CliContext& cli, const CommandArguments& args) {
    const bool byByte = args.Has(u"--byte");
    const QString target = byByte ? args.Value(u"--byte") : args.Value(u"--param");
    Session session(cli);
    if (const CliExit exit = StartSession(cli, args.Operand(0), SessionOptions(args), session); exit != CliExit::Ok)
        return exit;
    CParameterSet& set = session.Set();
    // The bits shown are those of the image built for this configuration,
    // not what an earlier evaluation left in a field.
    const bool built = set.BuildCompleteProgramImage();
    if (cli.state.ProgramImage.isEmpty())
        return CliExit::Failed;
    const QByteArray& image = cli.state.ProgramImage;
    const CliExit outcome = built ? CliExit::Ok : CliExit::Failed;
    if (byByte) {
        // Decimal, or hexadecimal after "0x"; a leading zero is no octal.
        bool ok = false;
        const bool hex = target.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
        const int byte = hex ? target.mid(2).toInt(&ok, 16) : target.toInt(&ok, 10);
        if (!ok || byte < 0)
            return CliExit::BadUsage;
        if (byte >= image.size()) {
            cli.Tell(QStringLiteral("byte %1 lies beyond the image of %2 bytes").arg(byte).arg(image.size()));
            return CliExit::FileError;
        }
        for (const FieldInByte& field : FieldsInByte(set, byte))
            cli.out << FieldLine(field, image) << '\n';
        if (const QString rule = DeviceRuleLine(set, image, byte); !rule.isEmpty())
            cli.out << rule << '\n';
        return outcome;
    }
    for (int i = 0; i < set.ControlCount(); ++i) {
        CPSCtrl& control = *set.ControlAt(i);
        if (ParameterName(control).compare(target, Qt::CaseInsensitive) != 0)
            continue;
        for (const FieldInByte& field : BytesOfField(control))
            cli.out << FieldLine(field, image) << '\n';
        cli.out << "depends on: " << DependenciesOf(set, control).join(QStringLiteral(", ")) << '\n';
        return outcome;
    }
    cli.Tell(QStringLiteral("%1 has no parameter %2").arg(session.Device(), target));
    return CliExit::FileError;
}
