#pragma once
// Uniquely named temporary files that the caller owns and deletes: decoded
// copies of scrambled files and files being written before they replace
// their target.

#include <QString>

namespace platform {

// Creates a new, empty file with a unique name in the folder; empty when the
// folder does not exist or is not writable.
QString CreateUniqueTempFile(const QString& folder);

// The system's temporary folder, or the fallback when that does not exist.
QString TempFolderOr(const QString& fallback);

}  // namespace platform
