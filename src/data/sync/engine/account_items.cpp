#include "data/sync/engine/account_items.h"

#include <algorithm>

namespace tesra::sync {

void AccountItems::seed(QSet<QString> uids) {
    m_uids = std::move(uids);
    m_known = true;
}

void AccountItems::forget() {
    m_uids.clear();
    m_collecting.reset();
    m_known = false;
    m_excused = 0;
    m_removedSinceCount = 0;
}

void AccountItems::beginWholeWalk() { m_collecting.emplace(); }

void AccountItems::endWholeWalk() {
    if (!m_collecting) return;
    m_uids = std::move(*m_collecting);
    m_collecting.reset();
    m_known = true;
}

void AccountItems::seen(const QString& uid) {
    m_uids.insert(uid);
    if (m_collecting) m_collecting->insert(uid);
}

void AccountItems::removed(const QString& uid) {
    if (m_uids.remove(uid)) ++m_removedSinceCount;
    if (m_collecting) m_collecting->remove(uid);
}

qint64 AccountItems::missing(qint64 accountCount) const {
    if (!m_known) return 0;
    return accountCount - qint64(m_uids.size()) - m_excused;
}

void AccountItems::counted(qint64 accountCount, bool looked) {
    m_removedSinceCount = 0;
    if (!m_known) return;
    const qint64 beyond = std::max<qint64>(0, accountCount - qint64(m_uids.size()));
    if ((looked && beyond > m_excused) || beyond < m_excused - kSmallMove) m_excused = beyond;
}

} // namespace tesra::sync
