#pragma once

#include "data/store/store_reader.h"

#include <QString>

#include <functional>
#include <memory>

namespace tesra::repo {

// Hands out the reader of the store open now: a background worker with its own read-only connection for a
// store file (which learns the first keystrokes' queries while it has nothing to read), the store's own connection for
// one in memory; none while no store is open. A store opened again gets a new reader.
class StoreReaders {
public:
    explicit StoreReaders(std::function<store::TesraDb*()> db);
    ~StoreReaders();

    [[nodiscard]] store::StoreReader* current();

private:
    std::function<store::TesraDb*()> m_db;
    store::TesraDb* m_for = nullptr;
    QString m_path;
    std::unique_ptr<store::StoreReader> m_reader;
};

} // namespace tesra::repo
