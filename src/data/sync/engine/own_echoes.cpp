#include "data/sync/engine/own_echoes.h"

namespace tesra::sync {

namespace {

void note(QHash<QString, qint64>& changes, const QString& uid, qint64 stamp) {
    if (changes.size() >= OwnEchoes::kMax && !changes.contains(uid)) changes.clear();
    changes.insert(uid, stamp);
}

} // namespace

void OwnEchoes::pushed(const QString& uid, qint64 stamp) { note(m_pushes, uid, stamp); }

void OwnEchoes::deleted(const QString& uid, qint64 stamp) { note(m_deletes, uid, stamp); }

bool OwnEchoes::takePush(const QString& uid) { return m_pushes.remove(uid) > 0; }

bool OwnEchoes::takeDelete(const QString& uid) { return m_deletes.remove(uid) > 0; }

int OwnEchoes::takePushesBefore(qint64 since) {
    return int(m_pushes.removeIf([since](const auto& change) { return change.value() < since; }));
}

void OwnEchoes::clear() {
    m_pushes.clear();
    m_deletes.clear();
}

} // namespace tesra::sync
