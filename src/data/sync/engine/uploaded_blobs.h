#pragma once

#include <QSet>
#include <QString>

namespace tesra::sync {

// The blob keys the server is known to hold, so a push does not upload a blob again; kept in
// "uploaded.json" as a JSON array of texts, which the owner writes (off the event loop). Losing the file only
// costs uploads that are sent again.
class UploadedBlobs {
public:
    explicit UploadedBlobs(QString path) : m_path(std::move(path)) {}

    [[nodiscard]] const QString& path() const { return m_path; }

    [[nodiscard]] const QSet<QString>& keys() const { return m_keys; }
    [[nodiscard]] bool contains(const QString& key) const { return m_keys.contains(key); }
    // Learned in memory; `dirty` until the next save.
    void add(const QString& key);
    // False when the key was not there.
    bool forget(const QString& key);
    void clear();
    [[nodiscard]] bool dirty() const { return m_dirty; }

    // Adds the keys of a readable file; anything else leaves the set as it was.
    void load();
    // The file's contents, taken to be written: no longer dirty. A write that then fails calls unsaved(), so
    // the next save tries again.
    [[nodiscard]] QByteArray takeForSaving();
    void unsaved() { m_dirty = true; }

private:
    QString m_path;
    QSet<QString> m_keys;
    bool m_dirty = false;
};

} // namespace tesra::sync
