/*
 * Keeps a set of uids in step with walks, pushes and deletions; during a whole walk changes also
 * go to a second set, which replaces the first when the walk ends.
 */
#include "data/sync/engine/account_items.h"

namespace tesra::sync {

void AccountItems::seed(QSet<QString> uids) {
    m_uids = std::move(uids);
    m_known = true;
}

// The fresh object also zeroes the counts and drops a collection under way.
void AccountItems::forget() { *this = AccountItems(); }

void AccountItems::beginWholeWalk() { m_collecting.emplace(); }

void AccountItems::endWholeWalk() {
    if (!m_collecting) return;
    m_uids = std::move(*m_collecting);
    m_collecting.reset();
    m_known = true;
}

void AccountItems::seen(const QString& uid) {
    if (m_collecting) m_collecting->insert(uid);
    if (m_uids.contains(uid)) return;
    m_uids.insert(uid);
    ++m_added;
    ++m_found;
}

void AccountItems::placed(const QString& uid) {
    if (m_collecting) m_collecting->insert(uid);
    if (m_uids.contains(uid)) return;
    m_uids.insert(uid);
    ++m_added;
}

void AccountItems::removed(const QString& uid) {
    if (m_uids.remove(uid)) ++m_removed;
    if (m_collecting) m_collecting->remove(uid);
}

} // namespace tesra::sync
