#include "app/cli/production_commands.h"

#include "app/cli/production_ledger.h"
#include "app/cli/programming_run.h"
#include "params/project_file.h"
#include "programming/driver_file.h"
#include "programming/smart_program.h"
#include "shell/app_state.h"
#include "userdata/user_data_form.h"
#include "userdata/user_data_record.h"

#include <QFileInfo>

namespace {

// What a command works on: a project (its device read from it) or a program file.
CliExit OpenStoredFile(CliContext& cli, ProgrammingRun& run, const QString& path) {
    if (MissingFile(cli, path))
        return CliExit::FileError;
    ProgrammingOptions options;
    if (QFileInfo(path).suffix().compare(u"rfp", Qt::CaseInsensitive) == 0) {
        options.rfp = path;
        return run.Open(QString(), options);
    }
    QString device;
    if (const CliExit exit = ReadDeviceOfProject(cli, path, device); exit != CliExit::Ok)
        return exit;
    options.session.project = path;
    return run.Open(device, options);
}

// The smart programming model over what the run opened, as the dialog opens it.
class SmartRun {
public:
    explicit SmartRun(CliContext& cli) : m_cli(cli), m_run(cli, false) {}

    CliExit OpenFile(const QString& path) {
        const CliExit exit = OpenStoredFile(m_cli, m_run, path);
        if (exit == CliExit::Ok)
            OpenSmart();
        return exit;
    }
    CliExit StartProduction(const QString& device, const ProgrammingOptions& options) {
        const CliExit exit = m_run.Start(device, options);
        if (exit == CliExit::Ok)
            OpenSmart();
        return exit;
    }
    ProgrammingRun& Run() { return m_run; }
    CSmartProgrammer& Smart() { return *m_smart; }

private:
    void OpenSmart() {
        m_smart =
            std::make_unique<CSmartProgrammer>(m_cli.state, m_cli.sink, m_run.Link(), m_run.Drivers(), m_run.Set());
        const QString& device = m_run.Device();
        m_smart->Open(device, HasUserSpecifiedData(m_cli.state.folders.DeviceFolders, device));
    }

    CliContext& m_cli;
    ProgrammingRun m_run;
    std::unique_ptr<CSmartProgrammer> m_smart;
};

QString Hex(std::uint64_t value) { return QStringLiteral("0x") + QString::number(value, 16).toUpper(); }

// False, after saying why, when the record does not decode.
bool PrintUserData(CliContext& cli, const QByteArray& record) {
    cli.out << "user data\t" << record.toHex(' ').toUpper() << '\n';
    if (record.isEmpty())
        return true;
    QString reason;
    const std::optional<std::vector<UserDataItem>> items = DecodeUserDataRecord(record, &reason);
    if (!items) {
        cli.Tell(QStringLiteral("the user-specified data cannot be read: %1").arg(reason));
        return false;
    }
    int number = 0;
    for (const UserDataItem& item : *items) {
        cli.out << "item " << ++number << '\t' << SeedConfigText(item.seed) << " from " << Hex(item.value) << ", "
                << item.bits << " bits at " << Hex(item.addr) << '\n';
    }
    return true;
}

CliExit ShowSmart(CliContext& cli, const QString& path) {
    SmartRun smart(cli);
    if (const CliExit exit = smart.OpenFile(path); exit != CliExit::Ok)
        return exit;
    cli.out << "device\t" << smart.Run().Device() << '\n'
            << "steps\t" << StepNames(smart.Smart().Steps().Flags()) << '\n';
    return PrintUserData(cli, cli.state.UserSpecifiedData) ? CliExit::Ok : CliExit::Failed;
}

// "blank,program,verify,userdata" as flags; nothing for an unknown name.
std::optional<int> ParseSteps(const QString& text) {
    const std::pair<const char*, int> names[] = {{"blank", program_flags::kBlankCheck},
                                                 {"program", program_flags::kProgram},
                                                 {"verify", program_flags::kVerify},
                                                 {"userdata", program_flags::kUserData}};
    int flags = 0;
    for (const QString& step : text.split(u',', Qt::SkipEmptyParts)) {
        const auto found = std::find_if(std::begin(names), std::end(names),
                                        [&](const auto& name) { return step.trimmed() == QLatin1String(name.first); });
        if (found == std::end(names))
            return std::nullopt;
        flags |= found->second;
    }
    return flags;
}

CliExit SetSmartSteps(CliContext& cli, const QStringList& args) {
    const std::optional<int> wanted =
        args.size() == 3 && args[1] == QLatin1String("--steps") ? ParseSteps(args[2]) : std::nullopt;
    if (!wanted)
        return CliExit::BadUsage;
    SmartRun smart(cli);
    if (const CliExit exit = smart.OpenFile(args[0]); exit != CliExit::Ok)
        return exit;
    CSmartProgrammer& model = smart.Smart();
    // As a user moving steps: the later ones taken away first, so that Blank
    // goes only once nothing that needs it stays.
    const std::vector<int> chosen = model.Steps().Chosen();
    for (auto step = chosen.rbegin(); step != chosen.rend(); ++step) {
        if (!(*wanted & *step))
            model.RemoveStep(*step);
    }
    for (int step : model.Steps().Available()) {
        if (*wanted & step)
            model.AddStep(step);
    }
    if (*wanted & ~model.Steps().Flags()) {
        cli.Tell(QStringLiteral("the device offers no user-specified data"));
        return CliExit::Failed;
    }
    if (!model.SaveConfig())
        return CliExit::Failed;
    cli.out << "steps\t" << StepNames(model.Steps().Flags()) << '\n';
    return CliExit::Ok;
}

// ---- user-specified data

// "--packet-address 16:N+1:1234" as the dialog's group would be filled.
struct GroupFill {
    CSpecialDataForm::Group group;
    QString option;
    QString length;
    QString expression;
    QString seed;
};

std::optional<std::vector<GroupFill>> ParseGroupFills(const QStringList& args) {
    std::vector<GroupFill> fills;
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        const QString& option = args[i];
        const QStringList parts = args[i + 1].split(u':');
        if (parts.size() != 3)
            return std::nullopt;
        if (option == QLatin1String("--packet-address"))
            fills.push_back({CSpecialDataForm::PacketAddress, option, parts[0], parts[1], parts[2]});
        else if (option == QLatin1String("--device-id"))
            fills.push_back({CSpecialDataForm::DeviceId, option, parts[0], parts[1], parts[2]});
        else
            return std::nullopt;
    }
    if (args.size() % 2 != 0)
        return std::nullopt;
    return fills;
}

// One group filled as a user fills it; false after saying what was refused.
bool FillGroup(CliContext& cli, CSpecialDataForm& form, const GroupFill& fill) {
    if (form.GroupsChoosable())
        form.SetChecked(fill.group, true);
    else if (fill.group == CSpecialDataForm::DeviceId) {
        cli.Tell(QStringLiteral("%1: the device has no device-id group").arg(fill.option));
        return false;
    }
    if (!form.ChooseLengthText(fill.group, fill.length)) {
        cli.Tell(QStringLiteral("%1: no length %2; the list has: %3")
                     .arg(fill.option, fill.length, form.State(fill.group).lengths.join(QStringLiteral(", "))));
        return false;
    }
    // The form says what it refuses, as the dialog does.
    if (!form.SetExpression(fill.group, fill.expression))
        return false;
    if (!form.TypeSeedText(fill.group, fill.seed)) {
        cli.Tell(QStringLiteral("%1: the seed %2 is no hexadecimal number of at most %3 digits")
                     .arg(fill.option, fill.seed)
                     .arg(form.MaxSeedDigits()));
        return false;
    }
    return true;
}

CliExit SetUserData(CliContext& cli, const QStringList& args) {
    const std::optional<std::vector<GroupFill>> fills = args.isEmpty() ? std::nullopt : ParseGroupFills(args.mid(1));
    if (!fills)
        return CliExit::BadUsage;
    SmartRun smart(cli);
    if (const CliExit exit = smart.OpenFile(args[0]); exit != CliExit::Ok)
        return exit;
    CSmartProgrammer& model = smart.Smart();
    if (!model.HasUserData()) {
        cli.Tell(QStringLiteral("the device %1 offers no user-specified data").arg(smart.Run().Device()));
        return CliExit::Failed;
    }
    // The dialog's Setting button is there only with the User data step chosen.
    model.AddStep(program_flags::kUserData);
    CSpecialDataForm form(cli.state, cli.sink, smart.Run().Set());
    form.Open();
    for (const GroupFill& fill : *fills) {
        if (!FillGroup(cli, form, fill))
            return CliExit::Failed;
    }
    if (!form.Accept() || !model.SaveConfig())
        return CliExit::Failed;
    return PrintUserData(cli, cli.state.UserSpecifiedData) ? CliExit::Ok : CliExit::Failed;
}

// ---- production

// The value item `item` gives the chip after `advances` chips were done.
std::uint64_t ValueAfter(const UserDataItem& item, std::uint64_t advances) {
    const std::uint64_t mask = item.bits >= 64 ? ~0ull : (1ull << item.bits) - 1;
    const bool up = item.seed.mode == SeedMode::PlusOne || item.seed.mode == SeedMode::PlusK;
    const std::uint64_t distance = advances * item.seed.step;
    return (up ? item.value + distance : item.value - distance) & mask;
}

QStringList GroupNames(const std::vector<UserDataItem>& items) {
    const QStringList names = {QStringLiteral("packet address"), QStringLiteral("device id")};
    return names.mid(0, qsizetype(items.size()));
}

// The items the writer will advance; nothing, after saying why, when the
// record does not decode: the ledger could not say what each chip got.
std::optional<std::vector<UserDataItem>> ProducedItems(CliContext& cli) {
    const QByteArray& record = cli.state.UserSpecifiedData;
    if (record.isEmpty())
        return std::vector<UserDataItem>{};
    QString reason;
    std::optional<std::vector<UserDataItem>> items = DecodeUserDataRecord(record, &reason);
    if (!items)
        cli.Tell(QStringLiteral("the user-specified data of %1 cannot be read (%2): set it again with userdata set")
                     .arg(cli.state.CurrentProjectPath, reason));
    return items;
}

// Everything that can be refused is refused before anything goes to the writer.
CliExit Produce(CliContext& cli, SmartRun& smart, const ProgrammingOptions& options, bool ledgerKept, int count) {
    CSmartProgrammer& model = smart.Smart();
    const std::optional<std::vector<UserDataItem>> items = ProducedItems(cli);
    if (!items)
        return CliExit::Failed;
    const QStringList groups = GroupNames(*items);
    CProductionLedger ledger;
    QString error;
    if (ledgerKept && !ledger.Open(options.ledger, groups, error)) {
        cli.Tell(error);
        return CliExit::FileError;
    }
    for (int group = 0; group < int(items->size()); ++group) {
        const QString first = Hex(items->at(group).value);
        if (const int cycle = ledgerKept ? ledger.CycleThatRecorded(group, first) : 0)
            cli.Tell(QStringLiteral("the ledger records %1 %2 already, at cycle %3: this run repeats it")
                         .arg(groups[group], first)
                         .arg(cycle));
    }
    if (!smart.Run().Programmer().Download())
        return CliExit::Failed;
    if (!model.SetWriter()) {
        cli.sink.Show(RenderedText(model.StatusLine()));
        return CliExit::Failed;
    }
    std::uint64_t advances = 0;
    bool allDone = true;
    for (int chip = 0; chip < count; ++chip) {
        QStringList values;
        for (const UserDataItem& item : *items)
            values << Hex(ValueAfter(item, advances));
        const bool done = model.Auto();
        const bool counted = model.SaveCounters();
        const int cycle = ledgerKept ? ledger.NextCycle() : chip + 1;
        cli.out << "chip " << cycle << '\t' << values.join(u' ') << '\t' << model.StatusLine() << '\n';
        cli.out.flush();
        if (ledgerKept && !ledger.Append({cycle, values, model.LastCycleCode(), model.StatusLine()}, error)) {
            cli.Tell(error);
            return CliExit::FileError;
        }
        // The model said why; a run whose tally is not kept goes no further.
        if (!counted)
            return CliExit::Failed;
        if (done) {
            ++advances;
            continue;
        }
        allDone = false;
        if (!options.keepGoing)
            break;
    }
    return allDone ? CliExit::Ok : CliExit::Failed;
}

}  // namespace

CliExit RunSmartCommand(CliContext& cli, const QStringList& args) {
    const QString action = args.value(0);
    if (action == QLatin1String("show") && args.size() == 2)
        return ShowSmart(cli, args[1]);
    if (action == QLatin1String("set"))
        return SetSmartSteps(cli, args.mid(1));
    return CliExit::BadUsage;
}

CliExit RunUserDataCommand(CliContext& cli, const QStringList& args) {
    if (args.value(0) == QLatin1String("set"))
        return SetUserData(cli, args.mid(1));
    return CliExit::BadUsage;
}

CliExit RunProduceCommand(CliContext& cli, const QStringList& args) {
    ProgrammingOptions options;
    QString device;
    if (!ParseProgrammingOptions(args, {"--project", "--rfp", "--count", "--ledger", "--keep-going"}, options, device))
        return CliExit::BadUsage;
    bool counted = false;
    const int count = options.count.toInt(&counted);
    if (!counted || count < 1)
        return CliExit::BadUsage;
    SmartRun smart(cli);
    if (const CliExit exit = smart.StartProduction(device, options); exit != CliExit::Ok)
        return exit;
    // "--ledger" with an empty name still asks for a ledger, which Open refuses.
    return Produce(cli, smart, options, args.contains(QStringLiteral("--ledger")), count);
}
