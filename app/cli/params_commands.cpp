#include "app/cli/params_commands.h"

#include "app/cli/device_session.h"
#include "devices/device_list.h"
#include "devices/driver_catalogue.h"
#include "params/project_file.h"
#include "params/register_image.h"
#include "shell/app_state.h"

#include <QFileInfo>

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

bool FitsImageLength(CliContext& cli, const QString& device, const QByteArray& image) {
    const int length = ReadImageLength(cli.state.folders.DeviceFolders, device);
    if (length == image.size())
        return true;
    cli.Tell(QStringLiteral("%1 has a register image of %2 bytes, not %3").arg(device).arg(length).arg(image.size()));
    return false;
}

namespace {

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
    QString device;
    if (const CliExit exit = ReadDeviceOfProject(cli, path, device); exit != CliExit::Ok)
        return exit;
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
    for (const CICInfo& device : ListDevices(cli.state.folders.DeviceFolders, columnKeys, &drivers))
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
    if (!FitsImageLength(cli, cli.state.CurrentDevice, image))
        return CliExit::FileError;
    CParameterSet& set = session.Set();
    set.ReadBackImage(image, false);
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
    if (WritesOverProject(cli, args[1], options))
        return CliExit::FileError;
    Session session(cli);
    if (const CliExit exit = StartSession(cli, args[0], options, session); exit != CliExit::Ok)
        return exit;
    if (!session.Set().ExportAsm(QFileInfo(args[1]).absoluteFilePath()))
        return CliExit::Failed;
    return cli.Outcome();
}
