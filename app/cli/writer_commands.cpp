#include "app/cli/writer_commands.h"

#include "writer/writer_link.h"

namespace {

QString Hex4(unsigned value) { return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper(); }

CliExit Scan(CWriterLink& link, CliContext& cli) {
    quint16 version = 0;
    if (!link.Scan()) {
        cli.sink.Show({QStringLiteral("S_Err27")});
        return CliExit::Failed;
    }
    if (!link.GetFirmwareVersion(version)) {
        cli.sink.Show(RenderedText(link.GetLastErrorText()));
        return CliExit::Failed;
    }
    cli.out << "name: " << link.GetDeviceName() << '\n'
            << "product id: " << Hex4(link.GetProductId()) << '\n'
            << "family: " << link.GetFamily() << '\n'
            << "firmware: " << Hex4(version) << '\n'
            << "identity: " << (link.IdentityMismatch() ? "mismatch" : "normal firmware") << '\n';
    return CliExit::Ok;
}

CliExit Status(CWriterLink& link, CliContext& cli) {
    quint16 status = 0;
    quint32 progress = 0;
    if (!link.Scan()) {
        cli.sink.Show({QStringLiteral("S_Err27")});
        return CliExit::Failed;
    }
    if (!link.GetStatus(status, progress)) {
        cli.sink.Show(RenderedText(link.GetLastErrorText()));
        return CliExit::Failed;
    }
    cli.out << "status: " << Hex4(status) << '\n' << "progress: " << progress << '\n';
    return CliExit::Ok;
}

}  // namespace

CliExit RunWriterCommand(CWriterLink& link, CliContext& cli, const QStringList& args) {
    if (args == QStringList{QStringLiteral("scan")})
        return Scan(link, cli);
    if (args == QStringList{QStringLiteral("status")})
        return Status(link, cli);
    return CliExit::BadUsage;
}
