#include "data/repo/edit/edited_tags.h"

#include "data/tagging/heuristic_tags.h"

#include <QSet>

namespace tesra::repo {

namespace {

QSet<QString> lowerSet(const QStringList& tags) {
    QSet<QString> out;
    for (const QString& t : tags)
        out.insert(t.toLower());
    return out;
}

} // namespace

QStringList requestedTags(const models::Tesra& current, const models::Tesra& opened, const QStringList& edited) {
    QStringList tags = edited;
    if (current.isSecret() && !tags.contains(models::kSecretTag)) tags.append(models::kSecretTag.toString());
    for (const QString& t : current.tags) {
        if (!opened.tags.contains(t) && !tags.contains(t)) tags.append(t);
    }
    return tags;
}

QStringList retaggedForText(const QStringList& base, const QString& newText, const QStringList& suppressed,
                            bool maskSecrets) {
    const QStringList found = tagging::detectTags(newText);
    QStringList tags;
    for (const QString& t : base) {
        const bool sticky = t == models::kSecretTag || t == u"jwt";
        if (tagging::isHeuristicTag(t) && !sticky && !found.contains(t)) continue;
        tags.append(t);
    }
    const QSet<QString> blocked = lowerSet(suppressed);
    for (const QString& t : found) {
        if (base.contains(t) || blocked.contains(t.toLower())) continue;
        if (!maskSecrets && t == models::kSecretTag) continue;
        tags.append(t);
    }
    return tags;
}

std::optional<QStringList> suppressedAfterEdit(const QStringList& currentTags, const QStringList& requested,
                                               const QStringList& storedSuppressed) {
    const QSet<QString> kept = lowerSet(requested);
    QStringList suppressed;
    for (const QString& t : storedSuppressed) {
        if (!kept.contains(t) && !suppressed.contains(t)) suppressed.append(t);
    }
    for (const QString& t : currentTags) {
        const QString lower = t.toLower();
        if (!kept.contains(lower) && !suppressed.contains(lower)) suppressed.append(lower);
    }
    if (lowerSet(suppressed) == lowerSet(storedSuppressed)) return std::nullopt;
    return suppressed;
}

} // namespace tesra::repo
