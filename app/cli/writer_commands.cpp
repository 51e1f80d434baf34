#include "app/cli/writer_commands.h"

#include "app/cli/programming_run.h"
#include "fwupdate/firmware_files.h"
#include "fwupdate/firmware_update.h"
#include "fwupdate/update_worker.h"
#include "shell/app_state.h"
#include "shell/custom_events.h"
#include "writer/writer_link.h"

#include <QEventLoop>
#include <QFileInfo>

#include <optional>

namespace {

constexpr int kProgressStepPercent = 10;

QString Hex4(unsigned value) { return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper(); }

bool ScanReported(CWriterLink& link, CliContext& cli) {
    if (link.Scan())
        return true;
    cli.sink.Show({QStringLiteral("S_Err27")});
    return false;
}

// The firmware version of the writer found; nothing (after saying why) without one.
std::optional<quint16> ScannedFirmwareVersion(CWriterLink& link, CliContext& cli) {
    if (!ScanReported(link, cli))
        return std::nullopt;
    quint16 version = 0;
    if (!link.GetFirmwareVersion(version)) {
        cli.sink.Show(RenderedText(link.GetLastErrorText()));
        return std::nullopt;
    }
    return version;
}

CliExit Scan(CWriterLink& link, CliContext& cli) {
    const std::optional<quint16> version = ScannedFirmwareVersion(link, cli);
    if (!version)
        return CliExit::Failed;
    cli.out << "name: " << link.GetDeviceName() << '\n'
            << "product id: " << Hex4(link.GetProductId()) << '\n'
            << "family: " << link.GetFamily() << '\n'
            << "firmware: " << Hex4(*version) << '\n'
            << "identity: " << (link.IdentityMismatch() ? "mismatch" : "normal firmware") << '\n';
    return CliExit::Ok;
}

CliExit Status(CWriterLink& link, CliContext& cli) {
    quint16 status = 0;
    quint32 progress = 0;
    if (!ScanReported(link, cli))
        return CliExit::Failed;
    if (!link.GetStatus(status, progress)) {
        cli.sink.Show(RenderedText(link.GetLastErrorText()));
        return CliExit::Failed;
    }
    cli.out << "status: " << Hex4(status) << '\n' << "progress: " << progress << '\n';
    return CliExit::Ok;
}

CliExit Firmware(CWriterLink& link, CliContext& cli) {
    const std::optional<quint16> version = ScannedFirmwareVersion(link, cli);
    if (!version)
        return CliExit::Failed;
    CFirmwareUpdate firmware(cli.state, cli.sink, link);
    const auto job = firmware.NewestFirmwareJob();
    if (!job)
        return CliExit::Failed;
    cli.out << "device firmware: " << Hex4(*version) << '\n'
            << "newest file: " << job->filePath << '\n'
            << "file firmware: " << Hex4(job->fileVersion) << '\n'
            << "newer: " << (*version < job->fileVersion ? "yes" : "no") << '\n';
    return CliExit::Ok;
}

// Follows an update's events as the dialog does, as lines on standard
// output, and ends the event loop with the update.
class UpdateProgress : public QObject {
public:
    UpdateProgress(CliContext& cli, QEventLoop& loop) : m_cli(cli), m_loop(loop) {}

    int Result() const { return m_result; }
    const QString& LastStatus() const { return m_display.status; }

protected:
    bool event(QEvent* event) override {
        const QString status = m_display.status;
        if (ApplyUpdateMessage(*event, m_cli.state.language, m_display)) {
            if (m_display.status != status && !m_display.status.isEmpty())
                m_cli.out << "status: " << m_display.status << '\n';
            PrintProgress();
            m_cli.out.flush();
            return true;
        }
        switch (int(event->type())) {
        case events::ShowMessage:
            m_cli.sink.Show(RenderedText(static_cast<events::TextNoticeEvent*>(event)->text));
            return true;
        case events::FirmwareButtons:
            m_result = int(static_cast<events::FirmwareUpdateEvent*>(event)->lParam);
            m_loop.quit();
            return true;
        default:
            return QObject::event(event);
        }
    }

private:
    void PrintProgress() {
        const int span = m_display.maximum - m_display.minimum;
        if (span <= 0)
            return;
        const int percent = int(qint64(m_display.position - m_display.minimum) * 100 / span);
        const int step = percent / kProgressStepPercent * kProgressStepPercent;
        if (step > m_printedStep) {
            m_printedStep = step;
            m_cli.out << "progress: " << step << "%\n";
        }
    }

    CliContext& m_cli;
    QEventLoop& m_loop;
    UpdateDisplay m_display;
    int m_printedStep = -1;
    int m_result = 1;
};

// Answers the update's question No, as the command line answers every
// question, and tells what would have gone on.
class AnsweringNo : public MessageSink {
public:
    explicit AnsweringNo(CliContext& cli) : m_cli(cli) {}
    MessageAnswer Show(const Message& message) override {
        const MessageAnswer answer = m_cli.sink.Show(message);
        if (message.buttons == MessageButtons::YesNo && answer != MessageAnswer::Yes)
            m_cli.Tell(QStringLiteral("answered No; run it again with --yes to update anyway"));
        return answer;
    }

private:
    CliContext& m_cli;
};

CliExit UpdateFirmware(CWriterLink& link, CliContext& cli, const QStringList& args) {
    QString file;
    bool yes = false;
    for (const QString& arg : args) {
        if (arg == QLatin1String("--yes"))
            yes = true;
        else if (file.isEmpty() && !arg.startsWith(u'-'))
            file = arg;
        else
            return CliExit::BadUsage;
    }
    if (!file.isEmpty() && !QFileInfo(file).isFile()) {
        cli.Tell(QStringLiteral("no such file: ") + file);
        return CliExit::FileError;
    }
    if (!ScanReported(link, cli))
        return CliExit::Failed;
    CFirmwareUpdate firmware(cli.state, cli.sink, link);
    const auto job =
        file.isEmpty() ? firmware.NewestFirmwareJob() : firmware.FileJob(QFileInfo(file).absoluteFilePath());
    YesSink answeringYes(cli.sink);
    AnsweringNo answeringNo(cli);
    if (!job ||
        !ConfirmUpdateStart(link, yes ? static_cast<MessageSink&>(answeringYes) : answeringNo, job->fileVersion))
        return CliExit::Failed;

    QEventLoop loop;
    UpdateProgress progress(cli, loop);
    {
        CUpdateWorker worker(cli.state.language, progress);
        worker.Start(RouteFor(cli.state, link, *job));
        loop.exec();
    }
    // The device restarted, or may have: its handle is of no further use.
    link.Close();
    if (progress.Result() != 0) {
        if (!progress.LastStatus().isEmpty())
            cli.sink.Show(RenderedText(progress.LastStatus()));
        return CliExit::Failed;
    }
    cli.out << "updated with " << job->filePath << '\n';
    return CliExit::Ok;
}

}  // namespace

CliExit RunWriterCommand(CWriterLink& link, CliContext& cli, const QStringList& args) {
    if (args == QStringList{QStringLiteral("scan")})
        return Scan(link, cli);
    if (args == QStringList{QStringLiteral("status")})
        return Status(link, cli);
    if (args == QStringList{QStringLiteral("firmware")})
        return Firmware(link, cli);
    if (!args.isEmpty() && args.first() == QLatin1String("update-firmware"))
        return UpdateFirmware(link, cli, args.mid(1));
    return CliExit::BadUsage;
}
