#include "data/repo/memory/list_ops.h"

#include <QRegularExpression>

#include <algorithm>

namespace tesra::repo {

using models::Tesra;

namespace {

QString haystackOf(const Tesra& item) {
    QStringList parts{item.content.value_or(QString()), item.title.value_or(QString()),
                      item.preview.value_or(QString()), item.filename.value_or(QString()),
                      item.note.value_or(QString())};
    parts += item.allTags();
    return parts.join(u' ').toLower();
}

bool hasTagContaining(const Tesra& item, const QString& term) {
    const QStringList tags = item.allTags();
    return std::any_of(tags.begin(), tags.end(), [&](const QString& tag) { return tag.toLower().contains(term); });
}

} // namespace

QList<Tesra> filterTesras(const QList<Tesra>& items, const QString& query, models::Scope scope,
                          std::optional<qint64> from, std::optional<qint64> to, models::SortMode sort) {
    static const QRegularExpression kTagTerm(QStringLiteral("tag:(\\S+)"));
    static const QRegularExpression kWhite(QStringLiteral("\\s+"));

    QString rest = query.trimmed().toLower();
    QStringList tagTerms;
    for (auto it = kTagTerm.globalMatch(rest); it.hasNext();)
        tagTerms.append(it.next().captured(1));
    rest.replace(kTagTerm, QStringLiteral(" "));
    const QStringList words = rest.trimmed().split(kWhite, Qt::SkipEmptyParts);

    QList<Tesra> out;
    for (const Tesra& item : items) {
        if (scope == models::Scope::vault && !item.promoted) continue;
        if (from && item.createdAt < *from) continue;
        if (to && item.createdAt >= *to) continue;
        if (!std::all_of(tagTerms.begin(), tagTerms.end(), [&](const QString& t) { return hasTagContaining(item, t); }))
            continue;
        if (!words.isEmpty()) {
            const QString haystack = haystackOf(item);
            if (!std::all_of(words.begin(), words.end(), [&](const QString& w) { return haystack.contains(w); }))
                continue;
        }
        out.append(item);
    }
    const bool oldestFirst = sort == models::SortMode::oldest;
    std::stable_sort(out.begin(), out.end(), [oldestFirst](const Tesra& a, const Tesra& b) {
        return oldestFirst ? a.createdAt < b.createdAt : a.createdAt > b.createdAt;
    });
    return out;
}

TagFreq tagFreqOf(const QList<Tesra>& items, bool vaultOnly) {
    TagFreq freq;
    for (const Tesra& item : items) {
        if (vaultOnly && !item.promoted) continue;
        for (const QString& tag : item.tags)
            ++freq.automatic[tag];
        for (const QString& tag : item.userTags)
            ++freq.user[tag];
    }
    return freq;
}

int retagInPlace(QList<Tesra>& items, const QString& oldTag, const std::optional<QString>& newTag, bool userTags) {
    if (!userTags && (oldTag.toLower() == models::kSecretTag || (newTag && newTag->toLower() == models::kSecretTag)))
        return 0;
    int changed = 0;
    for (Tesra& item : items) {
        const QStringList& current = userTags ? item.userTags : item.tags;
        if (!current.contains(oldTag)) continue;
        QStringList renamed;
        for (const QString& tag : current) {
            if (tag == oldTag && newTag.value_or(QString()).isEmpty()) continue;
            const QString& next = tag == oldTag ? *newTag : tag;
            if (!renamed.contains(next)) renamed.append(next);
        }
        item =
            item.copyWith(userTags ? models::TesraChanges{.userTags = renamed} : models::TesraChanges{.tags = renamed});
        ++changed;
    }
    return changed;
}

} // namespace tesra::repo
