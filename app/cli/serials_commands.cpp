/*
 * These two commands open a serial store read-only and either print one summary line per pool or
 * export the store to CSV. OpenNamedStore picks the store from --serials or from the station
 * settings, refuses a path that is neither a PostgreSQL address nor an existing file, and returns
 * null with the exit code written into refused. Each command returns that code unchanged, and
 * shows the store's LastError when a later query fails.
 */
#include "app/cli/serials_commands.h"

#include "production/postgres_serial_store.h"
#include "production/production_run.h"
#include "production/serial_store.h"
#include "shell/app_state.h"

#include <QFileInfo>

#include <memory>

namespace {

// The store the options name, else the station's, opened to read only;
// nothing after saying why it cannot be read, with the exit that says so.
std::unique_ptr<SerialStore> OpenNamedStore(CliContext& cli, const CommandArguments& args, CliExit& refused) {
    // --serials takes precedence over the station's configured store.
    const QString named = args.Has(u"--serials")
                              ? args.Value(u"--serials")
                              : StationSerialStore(cli.state.folders.SettingsFile, cli.state.folders.SerialStoreFile);
    // A misspelt server address is taken for a file: it is named without
    // its password.
    if (!IsPostgresUri(named) && !QFileInfo(named).isFile()) {
        cli.Tell(QStringLiteral("no file %1").arg(SerialStoreLocation(named)));
        refused = CliExit::FileError;
        return nullptr;
    }
    Message failure;
    // This is opened ReadOnly so that reading never creates or alters a store.
    std::unique_ptr<SerialStore> store = OpenSerialStore(named, &failure, StoreAccess::ReadOnly);
    if (!store) {
        cli.sink.Show(failure);
        // On success refused is left as the caller set it.
        refused = CliExit::Failed;
    }
    return store;
}

bool InPool(const QString& pool, const QString& wanted) {
    // With wanted "line1", the pool "line1" and "line1/a" match, but "line10" does not; an empty
    // filter matches every pool.
    return wanted.isEmpty() || pool == wanted || pool.startsWith(wanted + u'/');
}

}  // namespace

CliExit RunSerialsShowCommand(CliContext& cli, const CommandArguments& args) {
    CliExit refused = CliExit::Ok;
    const std::unique_ptr<SerialStore> store = OpenNamedStore(cli, args, refused);
    if (!store)
        return refused;
    // Nullopt means the query itself failed, which is distinct from a store with no pools.
    const std::optional<std::vector<PoolSummary>> summaries = store->Summaries();
    if (!summaries) {
        cli.sink.Show(store->LastError());
        return CliExit::Failed;
    }
    cli.out << "pool\tissued\tprogrammed\tfailed\tunknown\tnext\n";
    const QString wanted = args.Value(u"--pool");
    for (const PoolSummary& pool : *summaries) {
        if (!InPool(pool.pool, wanted))
            continue;
        // This prints one tab-separated row per pool, in the same column order as the header.
        cli.out << pool.pool << '\t' << pool.issued << '\t' << pool.programmed << '\t' << pool.failed << '\t'
                << pool.unknown << '\t' << (pool.nextValue ? SerialValueText(*pool.nextValue) : QStringLiteral("-"))
                << '\n';
    }
    return CliExit::Ok;
}

CliExit RunSerialsExportCommand(CliContext& cli, const CommandArguments& args) {
    CliExit refused = CliExit::Ok;
    const std::unique_ptr<SerialStore> store = OpenNamedStore(cli, args, refused);
    if (!store)
        return refused;
    if (!store->ExportCsv(args.Operand(0))) {
        cli.sink.Show(store->LastError());
        return CliExit::Failed;
    }
    return CliExit::Ok;
}
