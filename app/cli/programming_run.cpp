/*
 * ProgrammingRun ties the command line to one device for programming: Open loads either a device
 * session or a program file, loads that device's driver section, builds a CChipProgrammer over the
 * link, catalogue, parameter set and a standard-error pane, and installs a package chooser. Start
 * adds the writer's Init and Scan to that. Programmer, PrepareImage, Download, ReadChip and
 * ChoosePackageNow all use the programmer that Open creates, so Open or Start must succeed first.
 * Every job passes through Run, which waits for it and hands its outcome to the operation's
 * finish. Questions go to m_answering, which is the YesSink when the run is built with yes set.
 */
#include "app/cli/programming_run.h"

#include "devices/device_file.h"
#include "programming/burn_data.h"
#include "programming/driver_file.h"
#include "programming/program_file.h"
#include "shell/app_state.h"

#include <cstdio>

ProgrammingOptions ProgrammingOptionsOf(const CommandArguments& args) {
    return {SessionOptions(args), args.Value(u"--package"), args.Value(u"--rfp")};
}

namespace {

// The package dialog's first entry unless the command names one.
PackageChooser PackageNamed(CliContext& cli, const QString& wanted) {
    // The lambda keeps cli by reference, so the chooser must not outlive the CliContext; wanted is
    // a copy.
    return [&cli, wanted](const QStringList& names, int mode) -> std::optional<int> {
        const QStringList entries = PackageEntries(names, mode);
        // With no name given, the first entry is chosen; on an empty list QStringList::value(0)
        // yields an empty string.
        if (wanted.isEmpty())
            return PackageIndexOf(entries.value(0), names, mode);
        for (const QString& entry : entries) {
            if (entry.compare(wanted, Qt::CaseInsensitive) == 0)
                return PackageIndexOf(entry, names, mode);
        }
        // Lists every entry so the user can pick one; nullopt tells the caller to refuse the
        // download.
        cli.Tell(QStringLiteral("no package %1; the device has: %2").arg(wanted, entries.join(QStringLiteral(", "))));
        return std::nullopt;
    };
}

// A device downloaded without a package dialog has nothing for --package
// to choose; true, after saying so, when the command names one anyway.
bool NamesPackageOfDeviceWithout(CliContext& cli, const QString& device, const QString& wanted) {
    PackageData packages;
    QString errorKey;
    // This is false without a word when no package is named, when the package data cannot be
    // loaded, or when the device does have packages; in that last case the chooser checks the name
    // later.
    if (wanted.isEmpty() || !LoadPackageData(cli.state.folders.ProgramFolder, device, packages, errorKey) ||
        !packages.names.isEmpty())
        return false;
    cli.Tell(QStringLiteral("%1 has no packages to choose from; leave out --package %2").arg(device, wanted));
    return true;
}

}  // namespace

QString StepNames(int flags) {
    QStringList names;
    // The table sets the output order, so flags kVerify|kProgram give "program, verify".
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

void StderrPane::Append(const QString& line) { std::fputs((line + u'\n').toUtf8().constData(), stderr); }

void StderrJobObserver::Line(const QString& text) { StderrPane().Append(text); }

MessageAnswer YesSink::Show(const Message& message) {
    // The inner sink shows the message first, so the user still sees it; only the answer to a
    // YesNo question is replaced.
    const MessageAnswer answer = m_inner.Show(message);
    return message.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : answer;
}

ProgrammingRun::ProgrammingRun(CliContext& cli, bool yes)
    : m_cli(cli), m_session(cli), m_link(cli.state, cli.sink), m_yes(cli.sink) {
    m_answering = yes ? static_cast<MessageSink*>(&m_yes) : &cli.sink;
}

CliExit ProgrammingRun::Open(const QString& device, const ProgrammingOptions& options) {
    // With --rfp the device argument is ignored, and the device comes from the program file.
    const CliExit exit = options.rfp.isEmpty() ? StartSession(m_cli, device, options.session, m_session)
                                               : StartFromProgramFile(options.rfp);
    if (exit != CliExit::Ok)
        return exit;
    const QString& name = m_session.Device();
    // Name is taken from the session after it opens, so for a program file it is the file's
    // device.
    m_drivers.LoadDriverSection(name, DeviceFilePath(m_cli.state.folders.DeviceFolders, name));
    m_programmer =
        std::make_unique<CChipProgrammer>(m_cli.state, *m_answering, m_link, m_drivers, m_session.Set(), m_pane);
    m_programmer->SetDevice(name);
    if (NamesPackageOfDeviceWithout(m_cli, name, options.package))
        return CliExit::Failed;
    m_choosePackage = PackageNamed(m_cli, options.package);
    m_programmer->SetPackageChooser(m_choosePackage);
    return CliExit::Ok;
}

bool ProgrammingRun::ChoosePackageNow() {
    PackageData packages;
    QString errorKey;
    // Without packages, or without a driver file (which every download
    // refuses), a download asks for none.
    if (!LoadPackageData(m_cli.state.folders.ProgramFolder, Device(), packages, errorKey) || packages.names.isEmpty())
        return true;
    // The mode is masked to its low four bits before it reaches the chooser.
    const std::optional<int> chosen = m_choosePackage(packages.names, packages.mode & 0x0F);
    if (!chosen)
        return false;
    // Later calls, even on worker threads, get the fixed index without comparing names or
    // printing.
    m_choosePackage = [index = *chosen](const QStringList&, int) { return std::optional<int>(index); };
    m_programmer->SetPackageChooser(m_choosePackage);
    return true;
}

bool ProgrammingRun::PrepareImage() {
    // A program file already carries its image; only a writer that takes downloads needs it sent.
    if (m_fromProgramFile)
        return !m_link.IsDownloadModel() || Run(m_programmer->DownloadImage());
    return m_link.IsDownloadModel() ? Download() : m_programmer->BuildDownloadImage();
}

bool ProgrammingRun::Run(ChipOperation operation) {
    StderrJobObserver observer(*m_answering);
    const bool started = m_runner.Start(std::move(operation.job), observer);
    m_runner.Wait();
    // Wait runs even when Start failed; finish is called only when started, and gets false unless
    // the observer saw a successful finish.
    return started && operation.finish(observer.Succeeded());
}

bool ProgrammingRun::Download() { return m_programmer->BuildDownloadImage() && Run(m_programmer->DownloadImage()); }

std::optional<QByteArray> ProgrammingRun::ReadChip() {
    std::optional<QByteArray> bytes;
    // Bytes is returned whatever Run reports; the callback only stores what was read.
    Run(m_programmer->ReadChip([&bytes](const std::optional<QByteArray>& chip) {
        bytes = chip;
        return chip.has_value();
    }));
    return bytes;
}

CliExit ProgrammingRun::Start(const QString& device, const ProgrammingOptions& options) {
    if (const CliExit exit = Open(device, options); exit != CliExit::Ok)
        return exit;
    // An Init failure is a FileError; a failed scan shows its message and is Failed.
    if (!m_link.Init())
        return CliExit::FileError;
    if (!m_link.Scan()) {
        m_cli.sink.Show({QStringLiteral("S_Err27")});
        return CliExit::Failed;
    }
    return CliExit::Ok;
}

CliExit ProgrammingRun::StartFromProgramFile(const QString& path) {
    // This is set before any check, so PrepareImage takes the program-file branch.
    m_fromProgramFile = true;
    if (MissingFile(m_cli, path))
        return CliExit::FileError;
    QString device;
    {
        // The block ends CBurnData before the session opens; only the device name outlives it.
        CBurnData burn(m_cli.state.folders.ProgramFolder, m_cli.state.language, m_cli.state.UserSpecifiedData);
        if (!burn.ReadProgramFile(path)) {
            m_cli.sink.Show(RenderedText(burn.ErrorText()));
            return CliExit::Failed;
        }
        device = burn.DeviceName();
    }
    if (!m_session.Open(device))
        return CliExit::FileError;
    // Any result other than Loaded fails the command.
    if (m_session.Model().OpenProgramFile(path) != ProgramFileLoad::Loaded)
        return CliExit::Failed;
    // Values read from an image are not checked as they load.
    return RefuseInvalidEntries(m_cli, m_session.Set(), kLeavingWithInvalidEntries);
}
