#pragma once
// The embedded serial store: one SQLite file on a station. Processes that
// share the file wait for each other's reservations instead of failing.

#include "production/serial_store.h"

#include <memory>

// Opens the store in `path`, creating file and schema on first use. Nothing,
// and the reason in `error`, for a file that is no store, a read-only file
// (to read only, it need not be writable) or a store of a newer schema.
std::unique_ptr<SerialStore> OpenSqliteSerialStore(const QString& path, Message* error,
                                                   StoreAccess access = StoreAccess::ReadWrite);
