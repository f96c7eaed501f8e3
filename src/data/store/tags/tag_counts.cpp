/*
 * Answers tag questions by reading the tesras table directly, leaving held items out throughout.
 * The lookups for a single tag share one WHERE clause and one binding helper, so they agree on
 * which items carry a tag. The frequency count instead reads both JSON lists of each item and
 * tallies them in memory, keeping the stored spelling.
 */
#include "data/store/tags/tag_counts.h"

#include "data/sqlite/statement.h"
#include "data/store/item_list.h"
#include "data/store/item_row.h"
#include "data/store/tag_pattern.h"
#include "data/store/tesra_db.h"

namespace tesra::store {
namespace {

constexpr int kUidsWithTagLimit = 50;
constexpr int kSnippetLimit = 200;

// The items a lookup covers: unheld, and kept when ?1 is 1. The tag test binds its pattern as ?2 and ?3.
QByteArray taggedItems(const char* head, const char* tail) {
    // kTagTest uses bare ? marks, which SQLite numbers one above the highest so far. With ?1 ahead
    // of them they become 2 and 3, so a tail that needs a further value has to use ?4.
    return QByteArray(head) + " FROM tesras WHERE held_by IS NULL AND (?1 = 0 OR promoted = 1) AND " + kTagTest + tail;
}

void bindTag(sql::Statement& st, const QString& tag, bool keptOnly) {
    const QString pattern = tagLike(tag);
    st.bind(1, keptOnly).bind(2, pattern).bind(3, pattern);
}

void countInto(QHash<QString, int>& counts, const QStringList& tags) {
    for (const QString& tag : tags)
        ++counts[tag];
}

QString trimmed(const std::optional<QString>& text) { return text ? text->trimmed() : QString(); }

} // namespace

TagCounts::TagCounts(TesraDb& store) : m_sql(store.connection()) {}

TagFrequencies TagCounts::tagFrequencies(bool keptOnly) {
    auto st = m_sql("SELECT tags, user_tags FROM tesras WHERE held_by IS NULL AND (?1 = 0 OR promoted = 1)");
    st->bind(1, keptOnly);
    TagFrequencies frequencies;
    while (st->step()) {
        countInto(frequencies.automatic, jsonList(st->optText(0)));
        // The two lists are tallied apart. An item with "a" twice in tags and once in user_tags
        // adds 2 to automatic and 1 to user, while countTag counts that item once.
        countInto(frequencies.user, jsonList(st->optText(1)));
    }
    return frequencies;
}

int TagCounts::countTag(const QString& tag, bool keptOnly) {
    // Built on the first call and kept from then on, so the pointer handed to m_sql stays valid.
    static const QByteArray sql = taggedItems("SELECT COUNT(*)", "");
    auto st = m_sql(sql.constData());
    bindTag(*st, tag, keptOnly);
    return st->step() ? st->int32(0) : 0;
}

QStringList TagCounts::uidsWithTag(const QString& tag, bool keptOnly) {
    static const QByteArray sql = taggedItems("SELECT uid", " ORDER BY created_at DESC LIMIT ?4");
    auto st = m_sql(sql.constData());
    bindTag(*st, tag, keptOnly);
    st->bind(4, kUidsWithTagLimit);
    return textsOf(*st);
}

QList<SnippetTrigger> TagCounts::snippetTriggers(bool keptOnly) {
    static const QByteArray sql = taggedItems("SELECT uid, title, preview", " ORDER BY created_at DESC LIMIT ?4");
    auto st = m_sql(sql.constData());
    bindTag(*st, QStringLiteral("snippet"), keptOnly);
    st->bind(4, kSnippetLimit);
    QList<SnippetTrigger> triggers;
    while (st->step()) {
        QString label = trimmed(st->optText(1));
        if (label.isEmpty()) label = trimmed(st->optText(2));
        triggers.append({st->text(0), label});
    }
    return triggers;
}

} // namespace tesra::store
