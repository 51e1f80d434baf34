/*
 * These commands talk to a writer over a link the caller supplies: they list writers, scan one,
 * read its status, compare its firmware with the newest file, and update that firmware. Scan,
 * status, firmware and update all scan first, and a failed scan shows one message. The update runs
 * on a CJobRunner and reports through UpdateProgress, which prints status changes and progress in
 * tenths. Its questions go to a YesSink with --yes, or else to AnsweringNo, which adds a hint
 * after any answer that is not Yes.
 */
#include "app/cli/writer_commands.h"

#include "app/cli/programming_run.h"
#include "fwupdate/firmware_files.h"
#include "fwupdate/firmware_update.h"
#include "fwupdate/firmware_update_run.h"
#include "platform/number_text.h"
#include "shell/app_state.h"
#include "writer/writer_link.h"

#include <QFileInfo>

#include <optional>

namespace {

// Progress is printed only when it reaches a new multiple of this percentage.
constexpr int kProgressStepPercent = 10;

QString Hex4(unsigned value) { return platform::HexText(value, 4); }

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
    // The firmware query needs the scan before it, which selects the writer.
    if (!link.GetFirmwareVersion(version)) {
        cli.sink.Show(RenderedText(link.GetLastErrorText()));
        return std::nullopt;
    }
    return version;
}

}  // namespace

CliExit RunWriterListCommand(CWriterLink& link, CliContext& cli, const CommandArguments&) {
    const std::vector<PresentWriter> writers = link.ListWriters();
    // An empty list is reported on standard error but still exits Ok.
    if (writers.empty())
        cli.Tell(QStringLiteral("no writer"));
    for (const PresentWriter& writer : writers) {
        const QString firmware = writer.firmware ? Hex4(*writer.firmware) : QStringLiteral("-");
        cli.out << writer.path << '\t' << Hex4(writer.productId) << '\t' << writer.name << '\t' << firmware << '\n';
    }
    return CliExit::Ok;
}

CliExit RunWriterScanCommand(CWriterLink& link, CliContext& cli, const CommandArguments&) {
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

CliExit RunWriterStatusCommand(CWriterLink& link, CliContext& cli, const CommandArguments&) {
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

CliExit RunWriterFirmwareCommand(CWriterLink& link, CliContext& cli, const CommandArguments&) {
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

namespace {

// Follows an update as the dialog does, as lines on standard output: each
// new status, each tenth of the progress; its questions go to `answers`.
// Called on the update's worker while the command waits for it.
class UpdateProgress : public JobObserver {
public:
    UpdateProgress(CliContext& cli, MessageSink& answers) : m_cli(cli), m_answers(answers) {}

    const QString& LastStatus() const { return m_status; }

private:
    void Step(const QString& text) override {
        // Repeats and empty texts are not printed, but m_status still takes them; "A", "", "A"
        // prints A twice.
        if (text != m_status && !text.isEmpty())
            m_cli.out << "status: " << text << '\n';
        m_status = text;
        // Flushing on each call makes lines appear while the worker runs, not when the command
        // ends.
        m_cli.out.flush();
    }
    void Progress(int done, int total) override {
        // A non-positive total is skipped, which avoids dividing by zero.
        if (total <= 0)
            return;
        // This is widened to qint64 so done*100 cannot overflow; done 37 of 100 gives 37%, stepped
        // down to 30.
        const int percent = int(qint64(done) * 100 / total);
        const int step = percent / kProgressStepPercent * kProgressStepPercent;
        // With m_printedStep starting at -1, the first 0% is printed, and each step is printed at
        // most once.
        if (step > m_printedStep) {
            m_printedStep = step;
            m_cli.out << "progress: " << step << "%\n";
            m_cli.out.flush();
        }
    }
    void Line(const QString& text) override { m_cli.sink.Show(RenderedText(text)); }
    MessageAnswer Ask(const Message& message) override { return m_answers.Show(message); }
    void Finished(bool) override {}

    CliContext& m_cli;
    MessageSink& m_answers;
    QString m_status;
    int m_printedStep = -1;
};

// Answers the update's question No, as the command line answers every
// question, and tells what would have gone on.
class AnsweringNo : public MessageSink {
public:
    explicit AnsweringNo(CliContext& cli) : m_cli(cli) {}
    MessageAnswer Show(const Message& message) override {
        const MessageAnswer answer = m_cli.sink.Show(message);
        // The hint follows only a YesNo question that was not answered Yes; other messages pass
        // through unchanged.
        if (message.buttons == MessageButtons::YesNo && answer != MessageAnswer::Yes)
            m_cli.Tell(QStringLiteral("answered No; run it again with --yes to update anyway"));
        return answer;
    }

private:
    CliContext& m_cli;
};

}  // namespace

CliExit RunUpdateFirmwareCommand(CWriterLink& link, CliContext& cli, const CommandArguments& args) {
    const QString file = args.Operand(0);
    const bool yes = args.Has(u"--yes");
    // A named path must be an existing regular file; no operand means the newest file of the
    // writer's family.
    if (!file.isEmpty() && !QFileInfo(file).isFile()) {
        cli.Tell(QStringLiteral("no such file: ") + file);
        return CliExit::FileError;
    }
    if (!ScanReported(link, cli))
        return CliExit::Failed;
    CFirmwareUpdate firmware(cli.state, cli.sink, link);
    const auto job =
        file.isEmpty() ? firmware.NewestFirmwareJob() : firmware.FileJob(QFileInfo(file).absoluteFilePath());
    if (!job)
        return CliExit::Failed;
    YesSink answeringYes(cli.sink);
    AnsweringNo answeringNo(cli);
    // With --yes, questions are answered Yes; otherwise they go to the terminal sink through
    // AnsweringNo.
    UpdateProgress progress(cli, yes ? static_cast<MessageSink&>(answeringYes) : answeringNo);
    // The command line has no connection monitor to pause, and runs nothing beside the update.
    CJobRunner runner;
    CFirmwareUpdateRun run(cli.state, link, runner, progress);
    if (!run.Start(*job))
        return CliExit::Failed;
    if (!run.Wait()) {
        // On failure the last status seen is shown as the reason, if there was one.
        if (!progress.LastStatus().isEmpty())
            cli.sink.Show(RenderedText(progress.LastStatus()));
        return CliExit::Failed;
    }
    cli.out << "updated with " << job->filePath << '\n';
    return CliExit::Ok;
}
