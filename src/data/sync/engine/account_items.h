#pragma once

#include <QSet>
#include <QString>

#include <optional>

namespace tesra::sync {

// The items the account holds as far as this device can tell: every uid a walk of the items brought, and every
// item a push of this device's placed there, less those a tombstone or a delete of this device's took away. A walk
// of the whole account tells exactly; until one has run, the store's bookkeeping stands in (seed). Beside the set it
// counts how many uids came to be known, and how many were taken away, since it was seeded: set against the account's
// own count of its items (CountHint), they tell when the account holds items no walk brought here.
class AccountItems {
public:
    [[nodiscard]] bool known() const { return m_known; }
    [[nodiscard]] qsizetype size() const { return m_uids.size(); }
    [[nodiscard]] bool contains(const QString& uid) const { return m_uids.contains(uid); }

    // The uids the account holds by the store's bookkeeping: rows whose last change reached it, and rows deleted
    // here whose delete did not yet.
    void seed(QSet<QString> uids);
    // Another account, or none: nothing is known.
    void forget();

    // A walk of the whole account collects anew what it brings; once it ends, that replaces what was known.
    void beginWholeWalk();
    void endWholeWalk();
    void abandonWholeWalk() { m_collecting.reset(); }

    // A walk brought the item.
    void seen(const QString& uid);
    // A push of this device's placed the item on the account.
    void placed(const QString& uid);
    // A tombstone, or a delete of this device's, took it away.
    void removed(const QString& uid);

    // Uids that came to be known since the seed: found by walks, or placed by pushes.
    [[nodiscard]] qint64 added() const { return m_added; }
    // Of them, those a walk found.
    [[nodiscard]] qint64 found() const { return m_found; }
    // Known uids taken away since the seed.
    [[nodiscard]] qint64 removedCount() const { return m_removed; }

private:
    QSet<QString> m_uids;
    std::optional<QSet<QString>> m_collecting;
    bool m_known = false;
    qint64 m_added = 0;
    qint64 m_found = 0;
    qint64 m_removed = 0;
};

} // namespace tesra::sync
