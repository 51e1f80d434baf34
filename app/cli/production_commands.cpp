#include "app/cli/production_commands.h"

#include "app/cli/programming_run.h"
#include "params/project_file.h"
#include "platform/number_text.h"
#include "production/gang_run.h"
#include "production/production_ledger.h"
#include "production/production_run.h"
#include "programming/driver_file.h"
#include "programming/smart_program.h"
#include "shell/app_state.h"
#include "userdata/user_data_form.h"
#include "userdata/user_data_record.h"

#include <QFileInfo>

#include <algorithm>
#include <iterator>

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
    // The configuration with its package chosen and its user data held, as
    // the dialog holds them for its stations, and Tapwire; no writer opened
    // yet: a gang's stations open their own and download at once.
    CliExit StartGang(const QString& device, const ProgrammingOptions& options) {
        if (const CliExit exit = m_run.Open(device, options); exit != CliExit::Ok)
            return exit;
        if (!m_run.ChoosePackageNow())
            return CliExit::Failed;
        OpenSmart();
        return m_run.Link().Init() ? CliExit::Ok : CliExit::FileError;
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

QString Hex(std::uint64_t value) { return QStringLiteral("0x") + platform::HexText(value); }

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

// ---- user-specified data

// "--packet-address 16:N+1:1234" as the dialog's group would be filled.
struct GroupFill {
    CSpecialDataForm::Group group;
    QString option;
    QString length;
    QString expression;
    QString seed;
};

// The groups the options fill, the packet address first; nothing when a
// value is not LENGTH:EXPR:SEED.
std::optional<std::vector<GroupFill>> GroupFills(const CommandArguments& args) {
    const std::pair<const char*, CSpecialDataForm::Group> groups[] = {
        {"--packet-address", CSpecialDataForm::PacketAddress}, {"--device-id", CSpecialDataForm::DeviceId}};
    std::vector<GroupFill> fills;
    for (const auto& [option, group] : groups) {
        const QString name = QLatin1String(option);
        if (!args.Has(name))
            continue;
        const QStringList parts = args.Value(name).split(u':');
        if (parts.size() != 3)
            return std::nullopt;
        fills.push_back({group, name, parts[0], parts[1], parts[2]});
    }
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

// ---- production

// Where the run's values come from, as the options name it.
ProductionPlan PlanOf(const CliContext& cli, const CommandArguments& args) {
    const QString store = args.Has(u"--serials")
                              ? args.Value(u"--serials")
                              : StationSerialStore(cli.state.folders.SettingsFile, cli.state.folders.SerialStoreFile);
    return {store, args.Value(u"--pool"), args.Value(u"--values"), args.Has(u"--no-skip"), args.Has(u"--reuse-failed")};
}

// The store makes a value go to one chip only, so a ledger that recorded a
// value this chip got tells of a store replaced or reset since.
void WarnOfLedgerRepeats(CliContext& cli, const CProductionLedger& ledger, const QStringList& items,
                         const QStringList& values) {
    for (int item = 0; item < values.size(); ++item) {
        if (const int cycle = ledger.CycleThatRecorded(item, values[item]))
            cli.Tell(QStringLiteral("the ledger records %1 %2 already, at cycle %3: the serial store was replaced or "
                                    "reset since")
                         .arg(items[item], values[item])
                         .arg(cycle));
    }
}

// Where every chip of a run is told: its line on standard output and, when
// "--ledger" asks for one, its ledger row.
class ChipReport {
public:
    explicit ChipReport(CliContext& cli) : m_cli(cli) {}

    // A gang's ledger has a writer column after the items' ones, so that a
    // ledger of one writer is never continued by a gang or the other way
    // round: the ledger refuses a file written for other columns. False
    // after saying why; "--ledger" with an empty name still asks for a
    // ledger, which the ledger refuses.
    bool OpenLedger(const CommandArguments& args, const QStringList& items, bool namesWriter) {
        m_items = items;
        m_kept = args.Has(u"--ledger");
        QString error;
        const QStringList columns = namesWriter ? m_items + QStringList{QStringLiteral("writer")} : m_items;
        if (!m_kept || m_ledger.Open(args.Value(u"--ledger"), columns, error))
            return true;
        m_cli.Tell(error);
        return false;
    }
    // The chip's line, and its ledger row; `writer` names the gang's writer
    // that made it. False, after saying why, when the row could not be
    // written.
    bool Add(const ProducedChip& chip, const std::optional<QString>& writer = std::nullopt) {
        const int cycle = m_kept ? m_ledger.NextCycle() : ++m_chipNumber;
        m_cli.out << "chip " << cycle << '\t' << chip.values.join(u' ') << '\t' << chip.statusLine;
        if (writer)
            m_cli.out << '\t' << *writer;
        m_cli.out << '\n';
        m_cli.out.flush();
        if (!m_kept)
            return true;
        WarnOfLedgerRepeats(m_cli, m_ledger, m_items, chip.values);
        QString error;
        const QStringList values = writer ? chip.values + QStringList{*writer} : chip.values;
        if (m_ledger.Append({cycle, values, chip.code, chip.statusLine}, error))
            return true;
        m_cli.Tell(error);
        return false;
    }

private:
    CliContext& m_cli;
    QStringList m_items;
    bool m_kept = false;
    CProductionLedger m_ledger;
    int m_chipNumber = 0;
};

void TellPools(CliContext& cli, const ProductionPlan& plan, const QStringList& pools) {
    if (!pools.isEmpty())
        cli.Tell(QStringLiteral("values from the serial store %1, pools %2")
                     .arg(SerialStoreLocation(plan.store), pools.join(QStringLiteral(", "))));
}

// Smart Programming, and so production, needs a writer that takes
// downloads: the page enables it for no other. False, after saying so, for
// a writer that does not.
bool CanProduce(CliContext& cli, bool takesDownloads, const QString& name, const QString& path) {
    if (!takesDownloads)
        cli.sink.Show({QStringLiteral("S_SP_WriterTakesNoDownloads"), {name, path}});
    return takesDownloads;
}

// Everything that can be refused is refused before anything goes to the writer.
CliExit Produce(CliContext& cli, SmartRun& smart, const CommandArguments& args, int count) {
    CWriterLink& link = smart.Run().Link();
    if (!CanProduce(cli, link.IsDownloadModel(), link.GetDeviceName(), link.GetDevicePath()))
        return CliExit::Failed;
    CSmartProgrammer& model = smart.Smart();
    const ProductionPlan plan = PlanOf(cli, args);
    CProductionRun production(model, link, plan);
    Message refusal;
    if (!production.Check(&refusal)) {
        cli.sink.Show(refusal);
        return CliExit::Failed;
    }
    ChipReport report(cli);
    if (!report.OpenLedger(args, production.ItemNames(), false))
        return CliExit::FileError;
    if (!smart.Run().Download())
        return CliExit::Failed;
    if (!smart.Run().Run(model.SetWriter())) {
        cli.sink.Show(RenderedText(model.StatusLine()));
        return CliExit::Failed;
    }
    TellPools(cli, plan, production.Pools());
    std::optional<CliExit> stopped;
    // Each chip's line and ledger row are written on the job's worker while this thread waits.
    const bool allDone = smart.Run().Run(production.Chips(count, [&](const ProducedChip& chip) {
        const bool counted = model.SaveCounters();
        if (!report.Add(chip)) {
            stopped = CliExit::FileError;
            return false;
        }
        // The model said why; a run whose tally is not kept goes no further.
        if (!counted) {
            stopped = CliExit::Failed;
            return false;
        }
        return chip.done || args.Has(u"--keep-going");
    }));
    if (stopped)
        return *stopped;
    return allDone ? CliExit::Ok : CliExit::Failed;
}

// ---- gang production

// A writer as the gang's lines name it.
QString WriterLabel(const StationShown& station) {
    return station.writerName.isEmpty() ? station.writerPath
                                        : QStringLiteral("%1 (%2)").arg(station.writerName, station.writerPath);
}

// The writers "--writers" names, each once, in its order: all present ones
// that take downloads, or the paths listed. Nothing, after saying why, when
// none of them takes downloads or a path names no writer present or one
// that does not.
std::optional<std::vector<PresentWriter>> ChosenWriters(CliContext& cli, CWriterLink& link, const QString& named) {
    const std::vector<PresentWriter> present = link.ListWriters();
    if (present.empty()) {
        cli.sink.Show({QStringLiteral("S_Err27")});
        return std::nullopt;
    }
    if (named == u"all") {
        std::vector<PresentWriter> taking;
        std::copy_if(present.begin(), present.end(), std::back_inserter(taking),
                     [](const PresentWriter& writer) { return writer.TakesDownloads(); });
        if (taking.empty()) {
            cli.sink.Show({QStringLiteral("S_SP_NoWriterTakesDownloads")});
            return std::nullopt;
        }
        return taking;
    }
    std::vector<PresentWriter> chosen;
    for (const QString& path : named.split(u',', Qt::SkipEmptyParts)) {
        const auto byPath = [&](const PresentWriter& writer) { return writer.path == path.trimmed(); };
        if (std::any_of(chosen.begin(), chosen.end(), byPath))
            continue;
        const auto found = std::find_if(present.begin(), present.end(), byPath);
        if (found == present.end()) {
            QStringList paths;
            for (const PresentWriter& writer : present)
                paths << writer.path;
            cli.Tell(QStringLiteral("--writers: no writer at %1; present: %2")
                         .arg(path.trimmed(), paths.join(QStringLiteral(", "))));
            return std::nullopt;
        }
        if (!CanProduce(cli, found->TakesDownloads(), found->name, found->path))
            return std::nullopt;
        chosen.push_back(*found);
    }
    return chosen;
}

// The gang's lines on standard error and its messages through the sink,
// each naming its writer; its chips as a single writer's, with the writer.
class GangFront : public GangObserver {
public:
    GangFront(CliContext& cli, ChipReport& report) : m_cli(cli), m_report(report) {}

    void Line(const StationShown& station, const QString& text) override {
        StderrPane().Append(WriterLabel(station) + QStringLiteral(": ") + text);
    }
    MessageAnswer Ask(const StationShown& station, const Message& message) override {
        Message named = message;
        named.text = WriterLabel(station) + QStringLiteral(": ") + RenderMessage(m_cli.state.language, message);
        named.args = {};
        named.rendered = true;
        return m_cli.sink.Show(named);
    }
    bool Chip(const StationShown& station, const ProducedChip& chip) override {
        if (m_report.Add(chip, WriterLabel(station)))
            return true;
        m_ledgerFailed = true;
        return false;
    }
    bool LedgerFailed() const { return m_ledgerFailed; }

private:
    CliContext& m_cli;
    ChipReport& m_report;
    bool m_ledgerFailed = false;
};

CliExit ProduceOnGang(CliContext& cli, SmartRun& smart, const CommandArguments& args, int count) {
    ProgrammingRun& run = smart.Run();
    const std::optional<std::vector<PresentWriter>> writers = ChosenWriters(cli, run.Link(), args.Value(u"--writers"));
    if (!writers)
        return CliExit::Failed;
    const ProductionPlan plan = PlanOf(cli, args);
    ChipReport report(cli);
    GangFront front(cli, report);
    CGangRun gang(cli.state, run.Drivers(), run.Set(), plan, front);
    const QString& device = run.Device();
    gang.Open(run.Link(), *writers, device, HasUserSpecifiedData(cli.state.folders.DeviceFolders, device),
              run.Packages());
    Message refusal;
    if (!gang.Check(&refusal)) {
        cli.sink.Show(refusal);
        return CliExit::Failed;
    }
    if (!report.OpenLedger(args, gang.ItemNames(), true))
        return CliExit::FileError;
    if (!run.Programmer().BuildDownloadImage())
        return CliExit::Failed;
    TellPools(cli, plan, gang.Pools());
    if (!gang.Start({count, args.Has(u"--keep-going")})) {
        cli.sink.Show({QStringLiteral("S_Err27")});
        return CliExit::Failed;
    }
    gang.Wait();
    if (front.LedgerFailed())
        return CliExit::FileError;
    return gang.Succeeded() ? CliExit::Ok : CliExit::Failed;
}

}  // namespace

CliExit RunSmartShowCommand(CliContext& cli, const CommandArguments& args) {
    SmartRun smart(cli);
    if (const CliExit exit = smart.OpenFile(args.Operand(0)); exit != CliExit::Ok)
        return exit;
    cli.out << "device\t" << smart.Run().Device() << '\n'
            << "steps\t" << StepNames(smart.Smart().Steps().Flags()) << '\n';
    return PrintUserData(cli, cli.state.UserSpecifiedData) ? CliExit::Ok : CliExit::Failed;
}

CliExit RunSmartSetCommand(CliContext& cli, const CommandArguments& args) {
    const std::optional<int> wanted = ParseSteps(args.Value(u"--steps"));
    if (!wanted)
        return CliExit::BadUsage;
    SmartRun smart(cli);
    if (const CliExit exit = smart.OpenFile(args.Operand(0)); exit != CliExit::Ok)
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

CliExit RunUserDataCommand(CliContext& cli, const CommandArguments& args) {
    const std::optional<std::vector<GroupFill>> fills = GroupFills(args);
    if (!fills)
        return CliExit::BadUsage;
    SmartRun smart(cli);
    if (const CliExit exit = smart.OpenFile(args.Operand(0)); exit != CliExit::Ok)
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

CliExit RunProduceCommand(CliContext& cli, const CommandArguments& args) {
    bool counted = false;
    const int count = args.Value(u"--count").toInt(&counted);
    if (!counted || count < 1)
        return CliExit::BadUsage;
    // An option that names something names it: an empty store would be a
    // temporary one, an empty list or pool none at all.
    for (const QStringView named : {u"--serials", u"--pool", u"--values"}) {
        if (args.Has(named) && args.Value(named).isEmpty())
            return CliExit::BadUsage;
    }
    if (args.Has(u"--writers") && args.Value(u"--writers").trimmed().isEmpty())
        return CliExit::BadUsage;
    SmartRun smart(cli);
    if (args.Has(u"--writers")) {
        if (const CliExit exit = smart.StartGang(args.Operand(0), ProgrammingOptionsOf(args)); exit != CliExit::Ok)
            return exit;
        return ProduceOnGang(cli, smart, args, count);
    }
    if (const CliExit exit = smart.StartProduction(args.Operand(0), ProgrammingOptionsOf(args)); exit != CliExit::Ok)
        return exit;
    return Produce(cli, smart, args, count);
}
