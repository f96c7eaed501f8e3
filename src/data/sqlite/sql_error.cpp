/*
 * Keeps a failed call's result codes beside its message, which std::runtime_error holds as UTF-8
 * for what().
 */
#include "data/sqlite/sql_error.h"

#include <sqlite3.h>

namespace tesra::sql {

SqlError::SqlError(int code, int extendedCode, const QString& message)
    : std::runtime_error(message.toStdString()), m_code(code), m_extended(extendedCode) {}

bool SqlError::isInterrupt() const { return m_code == SQLITE_INTERRUPT; }

} // namespace tesra::sql
