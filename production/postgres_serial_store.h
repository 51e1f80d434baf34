#pragma once
// The serial store of a production line: one PostgreSQL server that every
// station draws from, each through its own connection.

#include "production/serial_store.h"

#include <memory>

// Whether `text` names a PostgreSQL server rather than a store file: its
// scheme, in any case, is `postgresql:` or `postgres:`.
bool IsPostgresUri(const QString& text);

// Opens the store named by a libpq URI, `postgresql://user@host:port/db` or
// `postgresql:///db?host=/socket/dir&port=N&user=U`, creating the schema in an
// empty database (to read only, an empty database is no store). Nothing, and
// the reason in `error`, for a URI of another form, a server that cannot be
// reached or refuses us, or a database that is no store or has a newer schema.
std::unique_ptr<SerialStore> OpenPostgresSerialStore(const QString& uri, Message* error,
                                                     StoreAccess access = StoreAccess::ReadWrite);
