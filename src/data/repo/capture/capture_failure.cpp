#include "data/repo/capture/capture_failure.h"

#include "data/sqlite/sql_error.h"

#include <sqlite3.h>

namespace tesra::repo {

CaptureFailure captureFailureOf(const std::exception& error) {
    // SQLITE_BUSY: another connection held the lock past the busy wait. Within this process the writers take turns
    // (WriterTurns), so the holder is another program.
    const auto* sql = dynamic_cast<const sql::SqlError*>(&error);
    return sql && sql->code() == SQLITE_BUSY ? CaptureFailure::storeLocked : CaptureFailure::notWritten;
}

} // namespace tesra::repo
