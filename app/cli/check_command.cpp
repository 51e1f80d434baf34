/*
 * Checks device description files and prints one line per finding. CheckOne opens each device in a
 * session of its own, behind a sink chain that drops repeated messages and counts the rest. It
 * opens a new project so the set holds the device's defaults, then prints every finding
 * CheckDevice returns. The single and --all commands share CheckOne and one found flag. A device
 * that cannot be loaded ends with FileError, findings give Failed, and messages alone give Failed
 * through the count in cli.sink.
 */
#include "app/cli/check_command.h"

#include "app/cli/device_session.h"
#include "devices/device_file.h"
#include "devices/driver_catalogue.h"
#include "review/device_check.h"
#include "shell/app_state.h"

#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace {

// The probes reach one faulty formula again and again: each of the
// program's messages about it is shown once.
class OnceSink : public MessageSink {
public:
    explicit OnceSink(MessageSink& inner) : m_inner(inner) {}
    MessageAnswer Show(const Message& message) override {
        const auto same = [&message](const Message& shown) {
            return shown.text == message.text && shown.args == message.args && shown.rendered == message.rendered;
        };
        // A repeat is answered with CautiousAnswer for its buttons and never reaches the inner
        // sink, so it is neither shown nor counted a second time.
        if (std::any_of(m_shown.begin(), m_shown.end(), same))
            return CautiousAnswer(message.buttons);
        m_shown.push_back(message);
        return m_inner.Show(message);
    }

private:
    MessageSink& m_inner;
    std::vector<Message> m_shown;
};

// False when the device could not be loaded at all.
bool CheckOne(CliContext& cli, const QString& name, const QString& linePrefix, bool& found) {
    // Messages pass counting → once → cli.sink. The local count is dropped when CheckOne returns,
    // but cli.sink still counts each message that gets through, and RunCheckCommand's Outcome
    // reads that count.
    OnceSink once(cli.sink);
    CountingSink counting(once);
    CliContext checking{cli.state, counting, cli.out};
    Session session(checking);
    if (!session.Open(name))
        return false;
    session.OpenNewProject();
    const Folders& folders = cli.state.folders;
    const DeviceFileSources sources{DeviceFilePath(folders.DeviceFolders, session.Device()),
                                    ReadImageLength(folders.DeviceFolders, session.Device()),
                                    folders.ProgramFolder + QStringLiteral("/rf.lang")};
    for (const DeviceFinding& finding : CheckDevice(session.Set(), cli.state, sources)) {
        const QString mark =
            finding.severity == DeviceFinding::Severity::Warning ? QStringLiteral("warning: ") : QString();
        cli.out << linePrefix << finding.section << ' ' << finding.key << ": " << mark << finding.text << '\n';
        // The flag is shared by the caller across devices, so with --all one finding anywhere
        // makes the whole run Failed.
        found = true;
    }
    return true;
}

}  // namespace

CliExit RunCheckCommand(CliContext& cli, const CommandArguments& args) {
    bool found = false;
    if (!CheckOne(cli, args.Operand(0), QString(), found))
        return CliExit::FileError;
    return found ? CliExit::Failed : cli.Outcome();
}

CliExit RunCheckAllCommand(CliContext& cli, const CommandArguments&) {
    bool found = false;
    for (const QString& path : ListDeviceFiles(cli.state.folders.DeviceFolders)) {
        const QString name = QFileInfo(path).completeBaseName();
        // The first device that cannot be loaded stops the run; lines of the devices before it are
        // already printed.
        if (!CheckOne(cli, name, name + QStringLiteral(": "), found))
            return CliExit::FileError;
    }
    return found ? CliExit::Failed : cli.Outcome();
}
