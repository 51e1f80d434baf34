#pragma once
// What the writer commands of paramora-cli share: their options, and one
// device with its project (or a program file) on the engine, the writer
// found, and the operations over them, as the Chip Programming page holds
// them.

#include "app/cli/device_session.h"
#include "devices/driver_catalogue.h"
#include "programming/operations.h"
#include "writer/writer_link.h"

#include <memory>

// What an operation works on besides the device.
struct ProgrammingOptions {
    Options session;
    QString package;
    QString rfp;  // a program file in place of the device and its project
};

// The session's options, "--package" and "--rfp".
ProgrammingOptions ProgrammingOptionsOf(const CommandArguments& args);

// The programming steps a flags value names: "blank check, program".
QString StepNames(int flags);

// The page's message lines, on standard error.
class StderrPane : public MessagePane {
public:
    void Append(const QString& line) override;
};

// Follows a writer job as the command line shows it: its lines on standard
// error, its questions through the sink.
class StderrJobObserver : public JobObserver {
public:
    explicit StderrJobObserver(MessageSink& sink) : m_sink(sink) {}
    void Line(const QString& text) override;
    MessageAnswer Ask(const Message& message) override { return m_sink.Show(message); }
    void Finished(bool succeeded) override { m_succeeded = succeeded; }
    bool Succeeded() const { return m_succeeded; }

private:
    MessageSink& m_sink;
    bool m_succeeded = false;
};

// Shows every message as the front does, and answers Yes where a question
// asks whether to go on.
class YesSink : public MessageSink {
public:
    explicit YesSink(MessageSink& inner) : m_inner(inner) {}
    MessageAnswer Show(const Message& message) override;

private:
    MessageSink& m_inner;
};

class ProgrammingRun {
public:
    ProgrammingRun(CliContext& cli, bool yes);

    // The device with its project, or the program file: what the command
    // works on, without the writer.
    CliExit Open(const QString& device, const ProgrammingOptions& options);
    // Open, then the writer found.
    CliExit Start(const QString& device, const ProgrammingOptions& options);
    // The image of the configuration the command names, ready for Program
    // and Verify: a program file's own, or the project's built as a download
    // builds it. A writer that takes downloads burns what it was given last,
    // so there the image is downloaded first, as the page enables Program
    // and Verify only after its own download. False after the messages.
    bool PrepareImage();
    // The operation's job run to its end, then its finish: the operation's result.
    bool Run(ChipOperation operation);
    // The page's Download: the image built, then downloaded.
    bool Download();
    // The chip's bytes, leaving the configuration as it is; nothing (after
    // the line that says why) when the read failed.
    std::optional<QByteArray> ReadChip();
    // The device the run works on.
    const QString& Device() const { return m_session.Device(); }
    CChipProgrammer& Programmer() { return *m_programmer; }
    CParameterSet& Set() { return m_session.Set(); }
    CDeviceSession& Model() { return m_session.Model(); }
    CWriterLink& Link() { return m_link; }
    CDriverCatalogue& Drivers() { return m_drivers; }
    // The package the command names, as a download chooses it.
    const PackageChooser& Packages() const { return m_choosePackage; }
    // Chooses that package now, on this thread, for downloads that run on
    // several workers at once: each is then given it without a word. False
    // after saying that the device has no such package.
    bool ChoosePackageNow();
    // Where the operations' questions go: answered Yes with --yes.
    MessageSink& Answering() { return *m_answering; }

private:
    // The device the program file names, its image and its parameters.
    CliExit StartFromProgramFile(const QString& path);

    CliContext& m_cli;
    Session m_session;
    bool m_fromProgramFile = false;
    CWriterLink m_link;
    CDriverCatalogue m_drivers;
    StderrPane m_pane;
    YesSink m_yes;
    // The command line has no connection monitor to pause.
    CJobRunner m_runner;
    MessageSink* m_answering;
    std::unique_ptr<CChipProgrammer> m_programmer;
    PackageChooser m_choosePackage;
};
