#pragma once
// What every command of paramora-cli shares: how it ends, what it is given,
// and how it tells the user about the command line itself.
//
// Commands print their results on standard output; messages of the models go
// to the sink (standard error, in the current language). A command that was
// called wrongly returns BadUsage without printing: the front prints that
// command's usage, made from the forms its entry in the command table
// describes. A line that none of them reads never reaches the command.

#include "app/cli/command_options.h"
#include "shell/message_sink.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <vector>

struct AppState;

enum class CliExit { Ok, Failed, BadUsage, FileError };

// The process exit code: 0 done, 1 the operation reported a failure (its
// messages printed), 2 a usage or file error.
int ExitCode(CliExit exit);

// Passes messages on and counts them, so a command knows whether anything
// reported a failure.
class CountingSink : public MessageSink {
public:
    explicit CountingSink(MessageSink& inner) : m_inner(inner) {}
    MessageAnswer Show(const Message& message) override {
        ++m_count;
        return m_inner.Show(message);
    }
    int Count() const { return m_count; }

private:
    MessageSink& m_inner;
    int m_count = 0;
};

struct CliContext {
    AppState& state;
    CountingSink& sink;
    QTextStream& out;

    // A text about the command line itself (no such device, no such file):
    // English, as the usage texts are.
    void Tell(const QString& text) { sink.Show(RenderedText(QStringLiteral("paramora-cli: ") + text)); }
    bool Reported() const { return sink.Count() > 0; }
    // Ok, or Failed once anything was reported.
    CliExit Outcome() const { return Reported() ? CliExit::Failed : CliExit::Ok; }
};

// One way of calling a command, and what runs it with the arguments read.
struct CliForm {
    CommandForm syntax;
    std::function<CliExit(CliContext&, const CommandArguments& args)> run;
};

struct CliCommand {
    QString name;
    QString summary;  // what it does, one sentence
    // Tried in order: the first that reads the command line runs it.
    std::vector<CliForm> forms;
};

// The commands, in the order the general usage lists them.
const std::vector<CliCommand>& CliCommands();
// The command of that name; none when there is no such command.
const CliCommand* FindCommand(const QString& name);

// A command line as a command reads it: the form that read it (none when
// no form of the command reads it) and what it gave.
struct CliCall {
    const CliForm* form = nullptr;
    CommandArguments args;
};
// `args` are what follows the command's name.
CliCall ReadCommandLine(const CliCommand& command, const QStringList& args);

// Runs one command line (without the program name): "--root DIR" first to
// use another staged tree, then the command and its arguments. "--version",
// "--help" and "COMMAND --help" answer on `out`; usage after a wrong command
// line goes to `err`. The return value is the process exit code.
int RunCommandLine(QStringList args, const QString& programFile, QTextStream& out, QTextStream& err);

// The manual page of paramora-cli in troff (man macros), made from the same
// command table as the usage texts so the two cannot drift apart.
void WriteManPage(QTextStream& out);
