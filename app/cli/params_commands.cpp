/*
 * Runs the parameter commands. Each builds a Session, opens a device and its parameters, and
 * prints or writes what the model produces. The image, project show and export-asm commands go
 * through StartSession, which applies settings, checks entries and builds the image into the
 * application state. The params command opens a new project and the readback command opens no
 * project; both list the parameters. The devices command only lists the device folders. BadUsage
 * marks bad input text, FileError a missing file or name, and Failed a refusal by the model.
 */
#include "app/cli/params_commands.h"

#include "app/cli/device_session.h"
#include "devices/device_list.h"
#include "devices/driver_catalogue.h"
#include "params/project_file.h"
#include "params/register_image.h"
#include "platform/number_text.h"
#include "shell/app_state.h"

#include <QFileInfo>

bool ParseHexBytes(const QString& text, QByteArray& bytes) {
    // Blanks are dropped anywhere, so "0a 1B" and "0a1B" both give the bytes 0x0A and 0x1B; any
    // other character, no digits, or an odd count such as "abc" gives false and leaves bytes
    // unchanged.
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
    // The expected length is read from the device folders for this device name.
    const int length = ReadImageLength(cli.state.folders.DeviceFolders, device);
    if (length == image.size())
        return true;
    cli.Tell(QStringLiteral("%1 has a register image of %2 bytes, not %3").arg(device).arg(length).arg(image.size()));
    return false;
}

namespace {

QString HexBytes(const QByteArray& bytes) {
    QStringList texts;
    // The cast to uint8_t keeps a byte above 0x7F from turning negative; each byte is two digits,
    // joined by single spaces.
    for (char byte : bytes)
        texts << platform::HexText(std::uint8_t(byte), 2);
    return texts.join(u' ');
}

}  // namespace

CliExit RunProjectSaveCommand(CliContext& cli, const CommandArguments& args) {
    Session session(cli);
    if (!session.Open(args.Operand(0)))
        return CliExit::FileError;
    if (const CliExit exit = session.OpenProject(args.Operand(1)); exit != CliExit::Ok)
        return exit;
    CParameterSet& set = session.Set();
    // Settings are applied here directly instead of through StartSession, with S_Err20 as the
    // refusal for invalid entries, and no image is built before saving.
    if (const CliExit exit = ApplySettings(cli, set, args.Values(u"--set")); exit != CliExit::Ok)
        return exit;
    if (const CliExit exit = RefuseInvalidEntries(cli, set, QStringLiteral("S_Err20")); exit != CliExit::Ok)
        return exit;
    // A program file that could not be written beside it is a warning: the
    // project itself was saved.
    return set.SaveProject(cli.state.CurrentProjectPath) ? CliExit::Ok : CliExit::Failed;
}

CliExit RunProjectShowCommand(CliContext& cli, const CommandArguments& args) {
    // The device comes from the project itself, so StartSession gets that project and no settings.
    const QString path = QFileInfo(args.Operand(0)).absoluteFilePath();
    QString device;
    if (const CliExit exit = ReadDeviceOfProject(cli, path, device); exit != CliExit::Ok)
        return exit;
    Session session(cli);
    if (const CliExit exit = StartSession(cli, device, {{}, path}, session); exit != CliExit::Ok)
        return exit;
    cli.out << "IC\t" << device << '\n';
    PrintParameters(cli, session.Set());
    return CliExit::Ok;
}

CliExit RunDevicesCommand(CliContext& cli, const CommandArguments&) {
    // The header is the settings' column keys in the current language; each device row lists its
    // texts in the same key order.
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

CliExit RunParamsCommand(CliContext& cli, const CommandArguments& args) {
    Session session(cli);
    if (!session.Open(args.Operand(0)))
        return CliExit::FileError;
    if (!session.OpenNewProject())
        return CliExit::Failed;
    PrintParameters(cli, session.Set());
    return CliExit::Ok;
}

CliExit RunImageCommand(CliContext& cli, const CommandArguments& args) {
    Session session(cli);
    // The session has built the image.
    if (const CliExit exit = StartSession(cli, args.Operand(0), SessionOptions(args), session); exit != CliExit::Ok)
        return exit;
    // The image and checksum come from the state's program image, filled by the build in
    // StartSession.
    cli.out << HexBytes(cli.state.ProgramImage) << '\n';
    cli.out << "checksum " << platform::HexText(ImageChecksum(cli.state.ProgramImage), 4) << '\n';
    return CliExit::Ok;
}

CliExit RunReadbackCommand(CliContext& cli, const CommandArguments& args) {
    QByteArray image;
    // Operands after the device are joined with spaces, so "0a 1b" as one word or as two both
    // parse; bad hex is a usage error before any device loads.
    if (!ParseHexBytes(args.operands.mid(1).join(u' '), image))
        return CliExit::BadUsage;
    Session session(cli);
    if (!session.Open(args.Operand(0)))
        return CliExit::FileError;
    // The length is checked before the image reaches ReadBackImage.
    if (!FitsImageLength(cli, cli.state.CurrentDevice, image))
        return CliExit::FileError;
    CParameterSet& set = session.Set();
    set.ReadBackImage(image, false);
    PrintParameters(cli, set);
    // A notice of the read-back (a table value not found) is no failure.
    return CliExit::Ok;
}

CliExit RunExportAsmCommand(CliContext& cli, const CommandArguments& args) {
    const Options options = SessionOptions(args);
    const QString table = args.Operand(1);
    // Checked before anything loads; invalid entries are refused with S_Err61, and the table path
    // is made absolute before export.
    if (WritesOverProject(cli, table, options))
        return CliExit::FileError;
    Session session(cli);
    if (const CliExit exit = StartSession(cli, args.Operand(0), options, session, QStringLiteral("S_Err61"));
        exit != CliExit::Ok)
        return exit;
    return session.Set().ExportAsm(QFileInfo(table).absoluteFilePath()) ? CliExit::Ok : CliExit::Failed;
}
