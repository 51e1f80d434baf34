/*
 * Parses a command line against one form and turns forms into synopsis text. A form is its leading
 * words plus its items. Operand makes a required word read by position, Option an optional name
 * whose value is the next word, and Switch an optional name with no value. The builder methods
 * return changed copies, so a shared item can be varied per form. ParseCommandLine matches the
 * words, reads options by exact name and the remaining words as operands in order, then checks the
 * required items. Any mismatch gives no result, so the caller can try the next form.
 */
#include "app/cli/command_options.h"

#include <algorithm>

namespace {

const CommandItem* FindOption(const CommandForm& form, const QString& arg) {
    for (const CommandItem& item : form.items) {
        if (item.option && item.name == arg)
            return &item;
    }
    return nullptr;
}

std::vector<const CommandItem*> OperandsOf(const CommandForm& form) {
    std::vector<const CommandItem*> operands;
    for (const CommandItem& item : form.items) {
        if (!item.option)
            operands.push_back(&item);
    }
    return operands;
}

// The operand a word given after `given` operands stands for; none when the
// form takes no more.
const CommandItem* OperandAfter(const std::vector<const CommandItem*>& operands, qsizetype given) {
    if (given < qsizetype(operands.size()))
        return operands[size_t(given)];
    // Past the declared operands, only a repeatable last operand takes more words. For readback
    // DEVICE HEXBYTES..., the third and later words all go to HEXBYTES.
    return !operands.empty() && operands.back()->repeatable ? operands.back() : nullptr;
}

bool RequiredItemsGiven(const CommandForm& form, const CommandArguments& parsed) {
    qsizetype operand = 0;
    for (const CommandItem& item : form.items) {
        // operand++ runs only for operand items, so the n-th operand item counts as given when
        // more than n operand words were read.
        const bool given = item.option ? parsed.Has(item.name) : operand++ < parsed.operands.size();
        if (item.required && !given)
            return false;
    }
    return true;
}

}  // namespace

CommandItem CommandItem::Required() const {
    CommandItem item = *this;
    item.required = true;
    return item;
}

CommandItem CommandItem::Optional() const {
    CommandItem item = *this;
    item.required = false;
    return item;
}

CommandItem CommandItem::Repeatable() const {
    CommandItem item = *this;
    item.repeatable = true;
    return item;
}

CommandItem CommandItem::Taking(const QString& dashWord) const {
    CommandItem item = *this;
    item.dashWords << dashWord;
    return item;
}

// Field order: name, valueName, help, option, required, repeatable, dashWords. Operands start out
// required and options and switches optional; a switch differs from an option only by its empty
// valueName.
CommandItem Operand(const QString& name, const QString& help) { return {name, {}, help, false, true, false, {}}; }

CommandItem Option(const QString& name, const QString& valueName, const QString& help) {
    return {name, valueName, help, true, false, false, {}};
}

CommandItem Switch(const QString& name, const QString& help) { return {name, {}, help, true, false, false, {}}; }

bool CommandArguments::Has(QStringView option) const {
    return std::any_of(options.begin(), options.end(), [option](const auto& given) { return given.first == option; });
}

QString CommandArguments::Value(QStringView option) const { return Values(option).value(0); }

QStringList CommandArguments::Values(QStringView option) const {
    QStringList values;
    for (const auto& [name, value] : options) {
        if (name == option)
            values << value;
    }
    return values;
}

std::optional<CommandArguments> ParseCommandLine(const CommandForm& form, const QStringList& args) {
    // The form's leading words must open the line exactly, so "project show X" fails the save form
    // before any item is looked at.
    if (args.mid(0, form.words.size()) != form.words)
        return std::nullopt;
    const std::vector<const CommandItem*> operands = OperandsOf(form);
    CommandArguments parsed;
    for (qsizetype i = form.words.size(); i < args.size(); ++i) {
        const QString& arg = args[i];
        if (const CommandItem* option = FindOption(form, arg)) {
            // A non-repeatable option given twice fails the form instead of keeping one of the
            // values.
            if (!option->repeatable && parsed.Has(option->name))
                return std::nullopt;
            QString value;
            // An option's value is the next word, whatever it starts with.
            if (!option->valueName.isEmpty()) {
                // An option as the last word, with its value missing, fails the form.
                if (++i >= args.size())
                    return std::nullopt;
                value = args[i];
            }
            parsed.options.emplace_back(option->name, value);
            continue;
        }
        const CommandItem* operand = OperandAfter(operands, parsed.operands.size());
        // A dash word that is no option of this form fails it, unless the operand at this position
        // accepts it through Taking. This lets another form that knows the word read the line.
        if (!operand || (arg.startsWith(u'-') && !operand->dashWords.contains(arg)))
            return std::nullopt;
        parsed.operands << arg;
    }
    // Required items are checked only after all words are read, so options may come before,
    // between or after the operands.
    if (!RequiredItemsGiven(form, parsed))
        return std::nullopt;
    return parsed;
}

QString ItemLabel(const CommandItem& item, const SynopsisMarks& marks) {
    if (!item.option)
        return marks.placeholder(item.name);
    QString label = marks.literal(item.name);
    if (!item.valueName.isEmpty())
        label += u' ' + marks.placeholder(item.valueName);
    return label;
}

QString FormSynopsis(const CommandForm& form, const SynopsisMarks& marks) {
    QStringList parts;
    for (const QString& word : form.words)
        parts << marks.literal(word);
    for (const CommandItem& item : form.items) {
        QString part = ItemLabel(item, marks);
        // Optional items are bracketed and repeatable ones followed by "...". For example, --set
        // gives [--set LISTNAME=VALUE]...
        if (!item.required)
            part = u'[' + part + u']';
        if (item.repeatable)
            part += QLatin1String("...");
        parts << part;
    }
    return parts.join(u' ');
}
