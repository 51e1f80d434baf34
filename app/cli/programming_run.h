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

// What follows the device: the options every operation knows, and the flags
// of the commands that take them.
struct ProgrammingOptions {
    Options session;
    QString package;
    QString out;
    QString rfp;  // a program file in place of the device and its project
    bool yes = false;
    QString count;
    QString ledger;
    bool keepGoing = false;
};

// The device (unless a program file stands in for it and its project), the
// flags `allowed` names, then the session's options.
bool ParseProgrammingOptions(const QStringList& args, const QStringList& allowed, ProgrammingOptions& options,
                             QString& device);

// The programming steps a flags value names: "blank check, program".
QString StepNames(int flags);

// The page's message lines, on standard error.
class StderrPane : public MessagePane {
public:
    void Append(const QString& line) override;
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
    // The device the run works on.
    const QString& Device() const { return m_session.Device(); }
    CChipProgrammer& Programmer() { return *m_programmer; }
    CParameterSet& Set() { return m_session.Set(); }
    CWriterLink& Link() { return m_link; }
    CDriverCatalogue& Drivers() { return m_drivers; }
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
    MessageSink* m_answering;
    std::unique_ptr<CChipProgrammer> m_programmer;
};
