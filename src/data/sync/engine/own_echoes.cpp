/*
 * Holds sent pushes and deletes in two hashes keyed by uid, so one item can await both. Taking an
 * entry removes it, so a second take finds nothing.
 */
#include "data/sync/engine/own_echoes.h"

namespace tesra::sync {

namespace {

template <typename Sent>
void note(QHash<QString, Sent>& changes, const QString& uid, Sent sent) {
    // A full hash is emptied, not trimmed: with 10,000 uids held, a new one ends up alone, while
    // one already held just replaces its entry.
    if (changes.size() >= OwnEchoes::kMax && !changes.contains(uid)) changes.clear();
    changes.insert(uid, sent);
}

template <typename Sent>
std::optional<qint64> take(QHash<QString, Sent>& changes, const QString& uid) {
    const auto found = changes.constFind(uid);
    if (found == changes.cend()) return std::nullopt;
    // Read before the erase, which invalidates the iterator.
    const qint64 answeredMs = found->answeredMs;
    changes.erase(found);
    return answeredMs;
}

} // namespace

void OwnEchoes::pushed(const QString& uid, qint64 stamp, qint64 answeredMs) {
    note(m_pushes, uid, Sent{stamp, answeredMs});
}

void OwnEchoes::deleted(const QString& uid, qint64 stamp, qint64 answeredMs) {
    note(m_deletes, uid, Sent{stamp, answeredMs});
}

std::optional<qint64> OwnEchoes::takePush(const QString& uid) { return take(m_pushes, uid); }

std::optional<qint64> OwnEchoes::takeDelete(const QString& uid) { return take(m_deletes, uid); }

QList<qint64> OwnEchoes::takePushesBefore(qint64 since) {
    QList<qint64> answered;
    m_pushes.removeIf([&](const auto& change) {
        // A push stamped exactly at `since` stays.
        if (change.value().stamp >= since) return false;
        answered << change.value().answeredMs;
        return true;
    });
    return answered;
}

void OwnEchoes::clear() {
    m_pushes.clear();
    m_deletes.clear();
}

} // namespace tesra::sync
