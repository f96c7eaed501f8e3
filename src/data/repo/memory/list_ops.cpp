/*
 * Searches, counts and retags items held in a plain list, with no index behind it. A query is
 * split into filters and lower-cased words; the words are matched against one lower-cased text per
 * item, and the surviving positions are sorted by creation time. That text can be built per search
 * or prepared by the caller and reused, as long as it stays in step with the items. The tag
 * functions work on the stored tag lists, and only the retagging changes the items it is given.
 */
#include "data/repo/memory/list_ops.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace tesra::repo {

using models::Tesra;

// The words are what the parser leaves over after taking out its filters. Splitting on runs of
// white space and skipping empty parts means a blank query gives no words, which then match every
// item.
ListQuery ListQuery::parse(const QString& query) {
    static const QRegularExpression kWhite(QStringLiteral("\\s+"));

    const search::ParsedQuery parsed = search::parseQuery(query);
    return ListQuery{.filters = parsed.applied(), .words = parsed.residual.toLower().split(kWhite, Qt::SkipEmptyParts)};
}

// Absent fields become empty strings. Since the parts are joined by blanks and a query word
// contains no white space, a word cannot match across two fields.
QString searchHaystack(const Tesra& item) {
    QStringList parts{item.content.value_or(QString()), item.title.value_or(QString()),
                      item.preview.value_or(QString()), item.filename.value_or(QString()),
                      item.note.value_or(QString())};
    parts += item.allTags();
    return parts.join(u' ').toLower();
}

// Convenience form for a single search: it parses the query and builds the haystacks itself, but
// only when there are words to look for.
QList<Tesra> filterTesras(const QList<Tesra>& items, const QString& query, models::Scope scope,
                          std::optional<qint64> from, std::optional<qint64> to, models::SortMode sort) {
    const ListQuery parsed = ListQuery::parse(query);
    QStringList haystacks;
    if (!parsed.words.isEmpty()) {
        haystacks.reserve(items.size());
        for (const Tesra& item : items)
            haystacks.append(searchHaystack(item));
    }
    return filterTesras(items, haystacks, parsed, scope, from, to, sort);
}

// `haystacks` is read only when the query has words; it then needs an entry for every item at the
// same index.
QList<Tesra> filterTesras(const QList<Tesra>& items, const QStringList& haystacks, const ListQuery& query,
                          models::Scope scope, std::optional<qint64> from, std::optional<qint64> to,
                          models::SortMode sort) {
    // all_of over an empty list is true, so a query without filters lets every item pass.
    const auto passesFilters = [&](const Tesra& item) {
        return std::all_of(query.filters.begin(), query.filters.end(),
                           [&](const search::QueryFilter& f) { return search::passes(item, f); });
    };
    const auto hasWords = [&](const QString& haystack) {
        return std::all_of(query.words.begin(), query.words.end(),
                           [&](const QString& w) { return haystack.contains(w); });
    };
    // Positions, not items, are sorted: an item is a large record to move.
    std::vector<qsizetype> kept;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Tesra& item = items[i];
        // The cheap checks run first, so filters and text search are spent only on items within
        // scope and dates.
        if (scope == models::Scope::vault && !item.promoted) continue;
        // With `from` 100 and `to` 200, items created at 100 and 199 stay and one at 200 goes.
        if (from && item.createdAt < *from) continue;
        if (to && item.createdAt >= *to) continue;
        if (!passesFilters(item)) continue;
        if (!query.words.isEmpty() && !hasWords(haystacks[i])) continue;
        kept.push_back(i);
    }
    const bool oldestFirst = sort == models::SortMode::oldest;
    // Creation times 5, 9, 5 give positions 1, 0, 2 newest first and 0, 2, 1 oldest first. Both
    // comparisons are strict, as the sort requires, and its stability keeps equal times in list
    // order.
    std::stable_sort(kept.begin(), kept.end(), [&](qsizetype a, qsizetype b) {
        return oldestFirst ? items[a].createdAt < items[b].createdAt : items[a].createdAt > items[b].createdAt;
    });
    QList<Tesra> out;
    out.reserve(qsizetype(kept.size()));
    for (qsizetype i : kept)
        out.append(items[i]);
    return out;
}

QHash<QString, qsizetype> uidPositions(const QList<Tesra>& items) {
    QHash<QString, qsizetype> positions;
    positions.reserve(items.size());
    // Backwards, so the first position of a repeated uid is the one kept.
    for (qsizetype i = items.size() - 1; i >= 0; --i)
        positions.insert(items[i].uid, i);
    return positions;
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

TagFreq tagFreqOf(const QList<models::Tesra>& items, bool vaultOnly, const QStringList& customTags) {
    TagFreq freq = tagFreqOf(items, vaultOnly);
    for (const QString& tag : customTags) {
        // Only missing tags are added, so a count already found is not reset to 0.
        if (!freq.user.contains(tag)) freq.user.insert(tag, 0);
    }
    return freq;
}

// The result is keyed by the spelling asked for: \"Ops\" also counts items tagged \"ops\", under
// \"Ops\". An item holding the tag in both lists counts once.
QHash<QString, int> tagCountsOf(const QList<models::Tesra>& items, const QStringList& tags, bool vaultOnly) {
    QHash<QString, int> counts;
    for (const QString& tag : tags) {
        const auto n = std::count_if(items.begin(), items.end(), [&](const models::Tesra& item) {
            return (!vaultOnly || item.promoted) &&
                   (item.tags.contains(tag, Qt::CaseInsensitive) || item.userTags.contains(tag, Qt::CaseInsensitive));
        });
        if (n > 0) counts.insert(tag, int(n));
    }
    return counts;
}

int retagInPlace(QList<Tesra>& items, const QString& oldTag, const std::optional<QString>& newTag, bool userTags) {
    // Refused in both directions: the automatic secret tag can be neither renamed away nor given
    // to items by renaming another tag to it. User tags are not restricted.
    if (!userTags && (oldTag.toLower() == models::kSecretTag || (newTag && newTag->toLower() == models::kSecretTag)))
        return 0;
    int changed = 0;
    for (Tesra& item : items) {
        const QStringList& current = userTags ? item.userTags : item.tags;
        if (!current.contains(oldTag)) continue;
        QStringList renamed;
        // Renaming a to b in [a, b, c] gives [b, c]: a becomes b, the old b is then a repeat and
        // is skipped. `current` refers into the item, so the item is replaced only after the loop.
        for (const QString& tag : current) {
            // This also guards the dereference below: past this line a matching tag has a
            // non-empty new name.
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
