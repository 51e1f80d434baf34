#include "app/cli/programming_commands.h"

#include "app/cli/device_session.h"
#include "devices/device_file.h"
#include "devices/driver_catalogue.h"
#include "programming/operations.h"
#include "shell/app_state.h"
#include "writer/writer_link.h"

#include <QSaveFile>

#include <cstdio>

namespace {

class StderrPane : public MessagePane {
public:
    void Append(const QString& line) override { std::fputs((line + u'\n').toUtf8().constData(), stderr); }
};

// Shows every message as the front does, and answers Yes where a question
// asks whether to go on.
class YesSink : public MessageSink {
public:
    explicit YesSink(MessageSink& inner) : m_inner(inner) {}
    MessageAnswer Show(const Message& message) override {
        const MessageAnswer answer = m_inner.Show(message);
        return message.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : answer;
    }

private:
    MessageSink& m_inner;
};

// What follows the device: the options every operation knows, and its own flags.
struct ProgrammingOptions {
    Options session;
    QString package;
    QString out;
    bool yes = false;
};

// Takes the flags `allowed` names out of the arguments after the device, then
// the session's options.
bool ParseProgrammingOptions(const QStringList& args, const QStringList& allowed, ProgrammingOptions& options) {
    QStringList rest;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--yes") && allowed.contains(arg)) {
            options.yes = true;
        } else if ((arg == QLatin1String("--package") || arg == QLatin1String("--out")) && allowed.contains(arg)) {
            if (++i >= args.size())
                return false;
            (arg == QLatin1String("--package") ? options.package : options.out) = args[i];
        } else {
            rest << arg;
        }
    }
    const bool projectAllowed = allowed.contains(QStringLiteral("--project"));
    return ParseOptions(rest, 0, projectAllowed, options.session) && options.session.settings.isEmpty();
}

// The device and its project on the engine, the writer found, and the
// operations over them.
class ProgrammingRun {
public:
    explicit ProgrammingRun(CliContext& cli, bool yes)
        : m_cli(cli), m_session(cli), m_link(cli.state, cli.sink), m_yes(cli.sink) {
        m_answering = yes ? static_cast<MessageSink*>(&m_yes) : &cli.sink;
    }

    CliExit Start(const QString& device, const Options& options) {
        if (const CliExit exit = StartSession(m_cli, device, options, m_session); exit != CliExit::Ok)
            return exit;
        if (!m_link.Init())
            return CliExit::FileError;
        if (!m_link.Scan()) {
            m_cli.sink.Show({QStringLiteral("S_Err27")});
            return CliExit::Failed;
        }
        const QString name = m_session.Device();
        m_drivers.LoadDriverSection(name, DeviceFilePath(m_cli.state.folders.DeviceFolder, name));
        m_programmer =
            std::make_unique<CChipProgrammer>(m_cli.state, *m_answering, m_link, m_drivers, m_session.Set(), m_pane);
        m_programmer->SetDevice(name);
        return CliExit::Ok;
    }
    CChipProgrammer& Programmer() { return *m_programmer; }
    CParameterSet& Set() { return m_session.Set(); }

private:
    CliContext& m_cli;
    Session m_session;
    CWriterLink m_link;
    CDriverCatalogue m_drivers;
    StderrPane m_pane;
    YesSink m_yes;
    MessageSink* m_answering;
    std::unique_ptr<CChipProgrammer> m_programmer;
};

CliExit Outcome(bool succeeded) { return succeeded ? CliExit::Ok : CliExit::Failed; }

template <class Operation>
CliExit RunOperation(CliContext& cli, const QStringList& args, const QStringList& allowed, Operation&& operation) {
    ProgrammingOptions options;
    if (args.isEmpty() || !ParseProgrammingOptions(args, allowed, options))
        return CliExit::BadUsage;
    ProgrammingRun run(cli, options.yes);
    if (const CliExit exit = run.Start(args[0], options.session); exit != CliExit::Ok)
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
    return RunOperation(cli, args, {"--project", "--package"}, [&](ProgrammingRun& run, const ProgrammingOptions& o) {
        // The package dialog's first entry unless the command names one.
        run.Programmer().SetPackageChooser([&](const QStringList& names, int mode) -> std::optional<int> {
            const QStringList entries = PackageEntries(names, mode);
            if (o.package.isEmpty())
                return PackageIndexOf(entries.value(0), names, mode);
            for (const QString& entry : entries) {
                if (entry.compare(o.package, Qt::CaseInsensitive) == 0)
                    return PackageIndexOf(entry, names, mode);
            }
            cli.Tell(
                QStringLiteral("no package %1; the device has: %2").arg(o.package, entries.join(QStringLiteral(", "))));
            return std::nullopt;
        });
        return Outcome(run.Programmer().Download());
    });
}

CliExit RunBlankCheckCommand(CliContext& cli, const QStringList& args) {
    return RunOperation(cli, args, {}, [](ProgrammingRun& run, const ProgrammingOptions&) {
        return Outcome(run.Programmer().BlankCheck());
    });
}

CliExit RunProgramCommand(CliContext& cli, const QStringList& args) {
    return RunOperation(cli, args, {"--project", "--yes"}, [](ProgrammingRun& run, const ProgrammingOptions&) {
        return Outcome(run.Programmer().BuildDownloadImage() && run.Programmer().Program());
    });
}

CliExit RunVerifyCommand(CliContext& cli, const QStringList& args) {
    return RunOperation(cli, args, {"--project"}, [](ProgrammingRun& run, const ProgrammingOptions&) {
        return Outcome(run.Programmer().BuildDownloadImage() && run.Programmer().Verify());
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
