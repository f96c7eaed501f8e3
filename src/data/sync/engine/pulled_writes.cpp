/*
 * Makes the writer on demand for the store at hand; finishing keeps the object, so later writes
 * can reuse it.
 */
#include "data/sync/engine/pulled_writes.h"

#include "crypto/background.h"

namespace tesra::sync {

PulledWriter& PulledWrites::writer(store::TesraDb& db) {
    if (!m_writer || !m_writer->writesTo(db)) m_writer = std::make_unique<PulledWriter>(db);
    return *m_writer;
}

QCoro::Task<void> PulledWrites::finish() {
    if (!m_writer) co_return;
    (void)co_await crypto::awaitBackground(m_writer->finish());
}

} // namespace tesra::sync
