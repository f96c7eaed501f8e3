/*
 * Maps a refusal's HTTP status and age to user-facing texts; an unlisted status gets the general
 * reason and no second line.
 */
#include "ui/popup/sync/refusal_texts.h"

#include "models/display_labels.h"

namespace tesra::ui {

namespace {
// From three days on an age is a date, which takes no " ago".
constexpr qint64 kDatedAfterSecs = 259'200;
} // namespace

QString refusalReason(int status) {
    switch (status) {
    case 403:
        return QStringLiteral("Confirm your email to sync");
    case 409:
        return QStringLiteral("A newer copy exists elsewhere");
    default:
        return QStringLiteral("Sync error");
    }
}

std::optional<QString> refusalSubLine(int status) {
    if (status == 409) return QStringLiteral("This usually resolves itself on the next sync.");
    return std::nullopt;
}

QString refusedAgo(qint64 rejectedAt, qint64 now) {
    const QString age = models::relativeAge(rejectedAt, now);
    // At 259,199 seconds " ago" is still added, at 259,200 no longer. "just now" is excluded
    // because it already reads as a complete age.
    const bool ago = now - rejectedAt < kDatedAfterSecs && age != QStringLiteral("just now");
    return QStringLiteral("refused ") + age + (ago ? QStringLiteral(" ago") : QString());
}

} // namespace tesra::ui
