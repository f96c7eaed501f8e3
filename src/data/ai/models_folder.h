#pragma once

#include <QString>

namespace tesra::ai {

// The sidecar's folder of downloaded models, as far as this app measures and empties it. Symbolic links are
// never followed: a link inside the folder is never a way out of it.
class ModelsFolder {
public:
    // Entries directly in the folder that hold the user's own rules and survive a removal.
    static constexpr auto kUserRules = "user-rules.json";
    static constexpr auto kTaxonomy = "taxonomy.json";

    explicit ModelsFolder(QString path) : m_path(std::move(path)) {}
    [[nodiscard]] const QString& path() const { return m_path; }

    // The total length of every file below the folder; 0 when it does not exist. Never fails: unreadable
    // parts are left out.
    [[nodiscard]] qint64 bytes() const;

    // Whether emptying this folder can only hit the sidecar's models: an absolute, existing, real folder
    // named "models" whose parent is "tesra-kestle". With `anyParent` (the user pointed kestle at a home
    // of their own) the parent's name is not checked.
    [[nodiscard]] bool isSafeToEmpty(bool anyParent) const;

    // Deletes every file and folder directly inside, except the user's rules, and returns the bytes that were
    // there. Failed deletions are ignored; links and other special entries are left in place.
    qint64 empty() const;

private:
    QString m_path;
};

} // namespace tesra::ai
