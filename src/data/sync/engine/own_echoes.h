#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tesra::sync {

// Changes this device sent that the account has not yet shown back. The account tells every device of a change,
// the one that made it too (a server may leave that one out): a nudge whose pass brings back only this device's
// own changes came from them, while one that brings nothing at all says something changed further back than the
// walks reach. Each change is held with the time it was stamped with and when the account answered it (on the
// steady clock): its nudge, where the account sends one, comes as it is answered, so a change shown back with a
// nudge heard long after came with some other change's nudge, and does not explain it. One stamped before where a
// walk started (an old item queued again) can never show in it, and is taken as the cause of a nudge it cannot
// explain otherwise.
class OwnEchoes {
public:
    // More than this many unseen changes (a whole history queued after a sign-in) are not kept.
    static constexpr qsizetype kMax = 10'000;

    void pushed(const QString& uid, qint64 stamp, qint64 answeredMs);
    void deleted(const QString& uid, qint64 stamp, qint64 answeredMs);
    // When the account answered the item's push, or its deletion, if it is this device's and came back; each comes
    // back once.
    std::optional<qint64> takePush(const QString& uid);
    std::optional<qint64> takeDelete(const QString& uid);
    // When the account answered each push not yet seen that was stamped before `since` (where the walk started); those
    // are dropped.
    QList<qint64> takePushesBefore(qint64 since);
    void clear();

private:
    struct Sent {
        qint64 stamp = 0;
        qint64 answeredMs = 0;
    };
    QHash<QString, Sent> m_pushes;
    QHash<QString, Sent> m_deletes;
};

} // namespace tesra::sync
