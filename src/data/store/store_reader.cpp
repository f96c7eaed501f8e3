/*
 * Calls the read inside the coroutine itself, never asking Wanted.
 */
#include "data/store/store_reader.h"

namespace tesra::store {

QCoro::Task<void> InlineStoreReader::run(Read read, Wanted) {
    read(m_db);
    co_return;
}

} // namespace tesra::store
