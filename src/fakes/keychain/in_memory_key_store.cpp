/*
 * Serves slots from a map; each operation checks for the scripted failure first, so a failing one
 * changes neither the entries nor the logs.
 */
#include "fakes/keychain/in_memory_key_store.h"

namespace tesra::crypto {

void InMemoryKeyStore::throwIfFailing() const {
    if (failing) throw failure;
}

QCoro::Task<std::optional<QString>> InMemoryKeyStore::readSlot(QString slot) {
    throwIfFailing();
    const auto it = entries.constFind(slot);
    // A missing slot gives none, which stays distinct from a slot holding empty text. Reads are
    // not logged.
    if (it == entries.cend()) co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> InMemoryKeyStore::writeSlot(QString slot, QString value) {
    throwIfFailing();
    writes.append(slot);
    entries.insert(slot, value);
    co_return;
}

QCoro::Task<void> InMemoryKeyStore::deleteSlot(QString slot) {
    throwIfFailing();
    deletes.append(slot);
    entries.remove(slot);
    co_return;
}

} // namespace tesra::crypto
