/*
 * Keeps one reader matched to the store that the callback returns, checking on each request
 * whether it still fits and building a new one only when it does not.
 */
#include "data/repo/results/store_readers.h"

#include "data/repo/results/first_keystrokes.h"
#include "data/repo/results/wanted_terms.h"
#include "data/repo/results/worker_store_reader.h"
#include "data/store/tesra_db.h"

namespace tesra::repo {

StoreReaders::StoreReaders(std::function<store::TesraDb*()> db) : m_db(std::move(db)) {}

StoreReaders::~StoreReaders() = default;

// The reader stays owned here, so the returned pointer is good only until a later call replaces or
// drops it.
store::StoreReader* StoreReaders::current() {
    store::TesraDb* db = m_db();
    if (!db) {
        // The store closed: so does the reader's connection.
        m_reader.reset();
        m_for = nullptr;
        return nullptr;
    }
    const QString path = db->connection().path();
    // The path is compared too, because a new store object can land at the address of an old one.
    if (db != m_for || path != m_path || !m_reader) {
        m_reader.reset();
        if (path == QStringLiteral(":memory:")) {
            m_reader = std::make_unique<store::InlineStoreReader>(*db);
        } else {
            auto worker = std::make_unique<WorkerStoreReader>(
                path, std::make_unique<WantedTerms>(std::make_unique<FirstKeystrokes>()));
            worker->setDamageReport(db->damageReport());
            m_reader = std::move(worker);
        }
        m_for = db;
        m_path = path;
    }
    return m_reader.get();
}

} // namespace tesra::repo
