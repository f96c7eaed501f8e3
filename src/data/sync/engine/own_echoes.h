#pragma once

#include <QHash>
#include <QString>

namespace tesra::sync {

// Changes this device sent that the account has not yet shown back. The account tells every device of a change,
// the one that made it too (a server may leave that one out): a nudge whose pass brings back only this device's
// own changes came from them, while one that brings nothing at all says something changed further back than the
// walks reach. Each change is held with the time it was stamped with; one stamped before where a walk started
// (an old item queued again) can never show in it, and is taken as the cause of a nudge it cannot explain
// otherwise.
class OwnEchoes {
public:
    // More than this many unseen changes (a whole history queued after a sign-in) are not kept.
    static constexpr qsizetype kMax = 10'000;

    void pushed(const QString& uid, qint64 stamp);
    void deleted(const QString& uid, qint64 stamp);
    // Whether the item, or the deletion, came back; each comes back once.
    bool takePush(const QString& uid);
    bool takeDelete(const QString& uid);
    // How many pushes not yet seen were stamped before `since` (where the walk started); those are dropped.
    int takePushesBefore(qint64 since);
    void clear();

private:
    QHash<QString, qint64> m_pushes;
    QHash<QString, qint64> m_deletes;
};

} // namespace tesra::sync
