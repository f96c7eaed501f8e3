#pragma once

#include <QSet>
#include <QString>

#include <optional>

namespace tesra::sync {

// The items the account holds as far as this device can tell: every uid a walk of the items brought, and every
// item a push of this device's placed there, less those a tombstone or a delete of this device's took away. Set
// against the account's own count of its items (the kept and history counts of its summary), it tells when the
// account holds items no walk brought here: items pushed long after the time they were stamped with (changed
// offline, or by a device whose clock is far behind), older than the walks reach back. A nudge says only that
// something changed, and while other devices keep changing things every walk brings something; the count still
// tells that something older came.
//
// A walk of the whole account tells exactly; until one has run, the store's bookkeeping stands in (seed). What the
// account counts that a whole walk did not bring (items it keeps but never lists, deleted ones it still counts, or
// a count that is simply off) is taken as the account's own and not looked for again. The count is a hint: one that
// wanders by a few (kSmallMove) leaves that excuse as it is.
class AccountItems {
public:
    // How far the count may come in below what is excused and still be taken for the same count.
    static constexpr qint64 kSmallMove = 5;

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
    void placed(const QString& uid) { seen(uid); }
    // A tombstone, or a delete of this device's, took it away.
    void removed(const QString& uid);
    // How many known items were taken away since the account was last counted (counted()).
    [[nodiscard]] qint64 removedSinceCount() const { return m_removedSinceCount; }

    // How many items the account counts (`accountCount`) beyond those known here and those excused; 0 or less when
    // none.
    [[nodiscard]] qint64 missing(qint64 accountCount) const;
    // The account counted `accountCount` items as a pass ended. After a walk of the whole account (`looked`), what
    // it still counts beyond is its own, never to be found by a walk. A count that came in lower than what is excused
    // by more than kSmallMove is believed, and what it no longer counts is not excused any more.
    void counted(qint64 accountCount, bool looked);
    [[nodiscard]] qint64 excused() const { return m_excused; }

private:
    QSet<QString> m_uids;
    std::optional<QSet<QString>> m_collecting;
    bool m_known = false;
    qint64 m_excused = 0;
    qint64 m_removedSinceCount = 0;
};

} // namespace tesra::sync
