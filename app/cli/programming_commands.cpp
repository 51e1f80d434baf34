#include "app/cli/programming_commands.h"

#include "app/cli/device_session.h"
#include "devices/device_file.h"
#include "devices/driver_catalogue.h"
#include "params/project_file.h"
#include "params/register_image.h"
#include "programming/burn_data.h"
#include "programming/operations.h"
#include "programming/program_file.h"
#include "shell/app_state.h"
#include "writer/writer_link.h"

#include <QFileInfo>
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
    QString rfp;  // a program file in place of the device and its project
    bool yes = false;
};

// The device (unless a program file stands in for it and its project), the
// flags `allowed` names, then the session's options.
bool ParseProgrammingOptions(const QStringList& args, const QStringList& allowed, ProgrammingOptions& options,
                             QString& device) {
    QStringList rest;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--yes") && allowed.contains(arg)) {
            options.yes = true;
        } else if ((arg == QLatin1String("--package") || arg == QLatin1String("--out") ||
                    arg == QLatin1String("--rfp")) &&
                   allowed.contains(arg)) {
            if (++i >= args.size())
                return false;
            (arg == QLatin1String("--package") ? options.package
             : arg == QLatin1String("--out")   ? options.out
                                               : options.rfp) = args[i];
        } else {
            rest << arg;
        }
    }
    if (options.rfp.isEmpty()) {
        if (rest.isEmpty() || rest[0].startsWith(u'-'))
            return false;
        device = rest.takeFirst();
    }
    const bool projectAllowed = allowed.contains(QStringLiteral("--project")) && options.rfp.isEmpty();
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

    CliExit Start(const QString& device, const ProgrammingOptions& options) {
        const CliExit exit = options.rfp.isEmpty() ? StartSession(m_cli, device, options.session, m_session)
                                                   : StartFromProgramFile(options.rfp);
        if (exit != CliExit::Ok)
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
    // The device the program file names, its image and its parameters.
    CliExit StartFromProgramFile(const QString& path) {
        if (MissingFile(m_cli, path))
            return CliExit::FileError;
        QString device;
        {
            CBurnData burn(m_cli.state.folders.ProgramFolder, m_cli.state.language, m_cli.state.UserSpecifiedData);
            if (!burn.ReadProgramFile(path)) {
                m_cli.sink.Show(RenderedText(burn.ErrorText()));
                return CliExit::Failed;
            }
            device = burn.DeviceName();
        }
        if (!m_session.Open(device))
            return CliExit::FileError;
        return LoadProgramFile(m_cli.state, m_cli.sink, m_session.Set(), path) == ProgramFileLoad::Loaded
                   ? CliExit::Ok
                   : CliExit::Failed;
    }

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
    QString device;
    if (!ParseProgrammingOptions(args, allowed, options, device))
        return CliExit::BadUsage;
    ProgrammingRun run(cli, options.yes);
    if (const CliExit exit = run.Start(device, options); exit != CliExit::Ok)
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
    return RunOperation(
        cli, args, {"--project", "--yes", "--rfp"}, [](ProgrammingRun& run, const ProgrammingOptions& o) {
            // A program file brings its image; a project's is built as a download builds it.
            return Outcome((!o.rfp.isEmpty() || run.Programmer().BuildDownloadImage()) && run.Programmer().Program());
        });
}

CliExit RunVerifyCommand(CliContext& cli, const QStringList& args) {
    return RunOperation(cli, args, {"--project", "--rfp"}, [](ProgrammingRun& run, const ProgrammingOptions& o) {
        return Outcome((!o.rfp.isEmpty() || run.Programmer().BuildDownloadImage()) && run.Programmer().Verify());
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

namespace {

QString FlagNames(int flags) {
    QStringList names;
    const std::pair<int, const char*> steps[] = {{program_flags::kBlankCheck, "blank check"},
                                                 {program_flags::kProgram, "program"},
                                                 {program_flags::kVerify, "verify"},
                                                 {program_flags::kUserData, "user data"}};
    for (const auto& [flag, name] : steps) {
        if (flags & flag)
            names << QLatin1String(name);
    }
    return names.join(QStringLiteral(", "));
}

CliExit ShowProgramFile(CliContext& cli, const QString& path) {
    if (MissingFile(cli, path))
        return CliExit::FileError;
    CBurnData burn(cli.state.folders.ProgramFolder, cli.state.language, cli.state.UserSpecifiedData);
    if (!burn.ReadProgramFile(path)) {
        cli.sink.Show(RenderedText(burn.ErrorText()));
        return CliExit::Failed;
    }
    const QByteArray image = burn.Image();
    cli.out << "device\t" << burn.DeviceName() << '\n'
            << "tool\t" << burn.ToolName() << ' ' << burn.ToolVersionMajor() << '.' << burn.ToolVersionMinor() << '\n'
            << "format\t" << burn.FormatByte() << '\n'
            << "description\t" << burn.DescriptionVersionMajor() << '.' << burn.DescriptionVersionMinor() << '\n'
            << "steps\t" << FlagNames(burn.SettingsFlags()) << '\n'
            << "user data\t" << cli.state.UserSpecifiedData.toHex(' ').toUpper() << '\n'
            << "start address\t" << QStringLiteral("%1").arg(burn.StartAddress(), 8, 16, QLatin1Char('0')).toUpper()
            << '\n'
            << "image length\t" << image.size() << '\n'
            << "image checksum\t" << QStringLiteral("%1").arg(ImageChecksum(image), 4, 16, QLatin1Char('0')).toUpper()
            << '\n';
    return CliExit::Ok;
}

CliExit WriteProgramFile(CliContext& cli, const QStringList& args) {
    Options options;
    if (args.size() < 2 || !ParseOptions(args, 2, true, options))
        return CliExit::BadUsage;
    Session session(cli);
    if (const CliExit exit = StartSession(cli, args[0], options, session); exit != CliExit::Ok)
        return exit;
    CParameterSet& set = session.Set();
    if (const CliExit exit = ApplySettings(cli, set, options.settings); exit != CliExit::Ok)
        return exit;
    // The project's own programming settings, as saving it would write them.
    const std::uint32_t flags =
        options.project.isEmpty()
            ? 0
            : ReadSmartProgramFlags(QFileInfo(options.project).absoluteFilePath(), cli.state.folders.ProgramFolder);
    CProgramFileWriter writer(cli.state, cli.sink, set);
    return writer.Write(QFileInfo(args[1]).absoluteFilePath(), flags) ? cli.Outcome() : CliExit::Failed;
}

}  // namespace

CliExit RunProgramFileCommand(CliContext& cli, const QStringList& args) {
    const QString action = args.value(0);
    if (action == QLatin1String("show") && args.size() == 2)
        return ShowProgramFile(cli, args[1]);
    if (action == QLatin1String("write"))
        return WriteProgramFile(cli, args.mid(1));
    return CliExit::BadUsage;
}
