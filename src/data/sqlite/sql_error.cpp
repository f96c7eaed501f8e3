#include "data/sqlite/sql_error.h"

namespace tesra::sql {

SqlError::SqlError(int code, int extendedCode, const QString& message)
    : std::runtime_error(message.toStdString()), m_code(code), m_extended(extendedCode) {}

} // namespace tesra::sql
