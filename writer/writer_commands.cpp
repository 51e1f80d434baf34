/*
 * Implements the command-line writer commands. RunWriterCommand accepts exactly one argument, scan
 * or status, and only when the state holds a writer link. Each handler rescans the link, runs its
 * exchange and prints one field per line, or gives the sink an error and returns 1.
 */
#include "writer/writer_commands.h"

#include "shell/app_state.h"
#include "shell/message_sink.h"
#include "writer/writer_link.h"

#include <QTextStream>

namespace {

QString Hex4(unsigned value) { return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper(); }

void ShowError(AppState& state, const Message& message) {
    if (state.sink)
        state.sink->Show(message);
}

int Scan(AppState& state, QTextStream& out) {
    CWriterLink& link = *state.writer;
    quint16 version = 0;
    // A device that did not open reports the S_Err27 key; one that opened but failed its info
    // exchange reports the link's own last error text instead.
    if (!link.Scan() || !link.GetFirmwareVersion(version)) {
        ShowError(state, Message{link.IsOpen() ? link.GetLastErrorText() : QStringLiteral("S_Err27")});
        return 1;
    }
    out << "name: " << link.GetDeviceName() << '\n'
        << "product id: " << Hex4(link.GetProductId()) << '\n'
        << "family: " << link.GetFamily() << '\n'
        << "firmware: " << Hex4(version) << '\n'
        << "identity: " << (link.IdentityMismatch() ? "mismatch" : "normal firmware") << '\n';
    return 0;
}

int Status(AppState& state, QTextStream& out) {
    CWriterLink& link = *state.writer;
    quint16 status = 0;
    quint32 progress = 0;
    if (!link.Scan()) {
        ShowError(state, Message{QStringLiteral("S_Err27")});
        return 1;
    }
    if (!link.GetStatus(status, progress)) {
        ShowError(state, Message{link.GetLastErrorText()});
        return 1;
    }
    out << "status: " << Hex4(status) << '\n' << "progress: " << progress << '\n';
    return 0;
}

}  // namespace

int RunWriterCommand(AppState& state, const QStringList& args, QTextStream& out) {
    if (state.writer && args.size() == 1 && args[0] == QLatin1String("scan"))
        return Scan(state, out);
    if (state.writer && args.size() == 1 && args[0] == QLatin1String("status"))
        return Status(state, out);
    // Any other argument list, and a state without a writer link, prints the usage and returns 2.
    out << "usage: writer scan | writer status\n";
    return 2;
}
