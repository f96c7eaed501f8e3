#include "data/store/data_migrations.h"

namespace tesra::store {

// The numbered steps arrive with the data-migration work; until then a database keeps the version it has,
// so none of them is skipped later.
void migrateData(sql::Database&) {}

} // namespace tesra::store
