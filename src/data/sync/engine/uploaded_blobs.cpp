/*
 * Holds a set of keys in memory and turns it into a JSON array and back, with a dirty flag telling
 * the owner when a save is due.
 */
#include "data/sync/engine/uploaded_blobs.h"

#include "util/json/json_value.h"

#include <QFile>

namespace tesra::sync {

void UploadedBlobs::add(const QString& key) {
    if (m_keys.contains(key)) return;
    m_keys.insert(key);
    m_dirty = true;
}

bool UploadedBlobs::forget(const QString& key) {
    if (!m_keys.remove(key)) return false;
    m_dirty = true;
    return true;
}

void UploadedBlobs::clear() {
    m_keys.clear();
    m_dirty = true;
}

void UploadedBlobs::load() {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) return;
    const auto decoded = json::tryParse(file.readAll());
    if (!decoded || !decoded->isArray()) return;
    // All entries are checked before the first insert, so one that is not a text leaves the set
    // untouched rather than half loaded.
    for (const json::Value& key : decoded->toArray()) {
        if (!key.isString()) return;
    }
    for (const json::Value& key : decoded->toArray())
        m_keys.insert(key.toString());
}

QByteArray UploadedBlobs::takeForSaving() {
    QStringList keys(m_keys.begin(), m_keys.end());
    keys.sort();
    m_dirty = false;
    return json::writeUtf8(json::Value(keys));
}

} // namespace tesra::sync
