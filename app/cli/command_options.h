#pragma once
// How a command of paramora-cli is called, written down once. A command has
// one or more forms; a form is the words a line starts with (an action such
// as "save") and its items: operands ("DEVICE") and options ("--project
// IN.efs", or a switch such as "--yes"), each with a line of help. The
// parser reads a command line by a form, and the usage line, the command's
// help and the manual page are written from the same forms, so what is
// accepted and what is shown cannot drift apart.
//
// Options may come in any order, before, between or after the operands; an
// option that is not repeatable may be given once. A word starting with a
// dash that names no option of the form is refused, unless an operand takes
// it as it is ("--chip").

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

struct CommandItem {
    QString name;       // "DEVICE", "--project"
    QString valueName;  // what an option takes ("IN.efs"); empty for an operand and a switch
    QString help;
    bool option = false;
    bool required = true;
    // An operand that repeats is the last and takes every operand left.
    bool repeatable = false;
    // Words an operand takes although they start with a dash.
    QStringList dashWords;

    CommandItem Required() const;
    CommandItem Optional() const;
    CommandItem Repeatable() const;
    CommandItem Taking(const QString& dashWord) const;
};

// An operand, given once.
CommandItem Operand(const QString& name, const QString& help);
// An option with a value, which may be left out.
CommandItem Option(const QString& name, const QString& valueName, const QString& help);
// An option without a value, which may be left out.
CommandItem Switch(const QString& name, const QString& help);

struct CommandForm {
    QStringList words;
    std::vector<CommandItem> items;
};

// What a command line gave for the form that read it.
struct CommandArguments {
    QStringList operands;
    // Each option given, with its value (empty for a switch), in the order given.
    std::vector<std::pair<QString, QString>> options;

    QString Operand(qsizetype index) const { return operands.value(index); }
    bool Has(QStringView option) const;
    // The value of an option; empty when it was not given.
    QString Value(QStringView option) const;
    // Every value of a repeatable option, in the order given.
    QStringList Values(QStringView option) const;
};

// The arguments that follow the command's name read by `form`; nothing when
// the line is not of that form.
std::optional<CommandArguments> ParseCommandLine(const CommandForm& form, const QStringList& args);

// How a synopsis marks what is typed as it stands (words, option names) and
// what stands for a value (operands, option values): unmarked on the usage
// line, in bold and italics in the manual page.
struct SynopsisMarks {
    std::function<QString(const QString&)> literal = [](const QString& text) { return text; };
    std::function<QString(const QString&)> placeholder = [](const QString& text) { return text; };
};

// "--project IN.efs", "DEVICE": an item as its help names it.
QString ItemLabel(const CommandItem& item, const SynopsisMarks& marks = {});
// "save DEVICE OUT.efs [--set LISTNAME=VALUE]...": the form as the usage line
// shows it after the command's name.
QString FormSynopsis(const CommandForm& form, const SynopsisMarks& marks = {});
