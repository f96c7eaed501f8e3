/*
 * Answers paged searches over the item list from an in-memory database, and from a plain list
 * filter while that database is not ready. A query resets the window and may fix a ranking; the
 * window is then filled from that ranking or from a page query, and refilled after changes. The
 * database is built in slices between other work, while the uids written meanwhile are noted and
 * replayed before it goes into service. Database errors stay inside: a failed write leaves a stale
 * row, a failed build leaves no database.
 */
#include "data/repo/worker/worker_search_index.h"

#include "data/repo/memory/list_ops.h"
#include "data/search/lexical_hybrid.h"
#include "data/search/query_page.h"
#include "data/search/query_parser.h"
#include "data/store/ai/attachment_text_store.h"
#include "data/store/index_text.h"
#include "data/store/tags/tag_counts.h"
#include "data/store/tesra_db.h"
#include "data/sync/jobs/sync_jobs.h"
#include "util/time/clock.h"
#include "util/time/timer_source.h"

#include <QCoroTimer>

namespace tesra::repo {

using models::Tesra;
using namespace std::chrono_literals;

namespace {

QHash<QString, store::IndexText> byUid(const QList<store::IndexText>& texts) {
    QHash<QString, store::IndexText> out;
    out.reserve(texts.size());
    for (const store::IndexText& text : texts)
        out.insert(text.uid, text);
    return out;
}

// Index texts derived on a worker; none when that fails (the database then derives its own).
QCoro::Task<QHash<QString, store::IndexText>> deriveTexts(QList<Tesra> items) {
    QList<store::IndexText> texts;
    try {
        texts = co_await sync::deriveIndexTextOffThread(std::move(items));
    } catch (const std::exception&) {
        texts.clear();
    }
    co_return byUid(texts);
}

} // namespace

// The fallback asks the source for its items on each call and so follows the list without a copy.
// Its lambda holds this, which ties it to this object's address.
WorkerSearchIndex::WorkerSearchIndex(WorkerIndexSource source)
    : m_source(std::move(source)), m_fallback([this] { return m_source.items(); }) {}

WorkerSearchIndex::~WorkerSearchIndex() {
    // Ended before the database goes, so that a build or batch write asleep at this moment stops
    // at its next lifetime check.
    m_lifetime.end();
    if (m_db) m_db->dispose();
}

// ---- Reads ----

void WorkerSearchIndex::setQuery(const QString& text, models::Scope scope, std::optional<qint64> from,
                                 std::optional<qint64> to, models::SortMode sort) {
    // Stored even while the fallback answers, because buildChunked runs this same query as soon as
    // its database is installed.
    m_query = text;
    m_scope = scope;
    m_from = from;
    m_to = to;
    m_sort = sort;
    m_visibleCount = QueryWindow::kPage;
    // The ranking belongs to the previous query. If it stayed, refreshWindow would go on showing
    // its items whenever the new query does not qualify for one.
    m_ranked.reset();
    if (ready())
        runQuery();
    else
        m_fallback.setQuery(text, scope, from, to, sort);
}

void WorkerSearchIndex::loadMore() {
    if (!ready()) {
        m_fallback.loadMore();
        return;
    }
    if (!hasMore()) return;
    m_visibleCount += QueryWindow::kPage;
    refreshWindow();
}

QList<Tesra> WorkerSearchIndex::visible() const { return ready() ? m_window : m_fallback.visible(); }
int WorkerSearchIndex::matchCount() const { return ready() ? m_matchCount : m_fallback.matchCount(); }
bool WorkerSearchIndex::hasMore() const { return ready() ? m_visibleCount < m_matchCount : m_fallback.hasMore(); }

// None means that the counts are unknown, with no database or a failed read. A tag that is merely
// missing from the map has no items.
std::optional<QHash<QString, int>> WorkerSearchIndex::tagCounts(const QStringList& tags, bool vaultOnly) const {
    if (!m_db) return std::nullopt;
    QHash<QString, int> counts;
    try {
        store::TagCounts reader(*m_db);
        for (const QString& tag : tags) {
            if (const int n = reader.countTag(tag, vaultOnly); n > 0) counts.insert(tag, n);
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return counts;
}

bool WorkerSearchIndex::wantsHybrid(const QString& query) {
    // The legs apply no filters, so a filtered query would be ranked with items its filters left out.
    return !search::parseQuery(query).narrows();
}

void WorkerSearchIndex::runQuery() {
    if (!m_db) return;
    try {
        // The cheap tests come first, as the count reads the database. The trimmed query needs at
        // least three characters: "ab" is paged plainly, "abc" may be ranked.
        if (m_sort == models::SortMode::relevance && m_query.trimmed().size() > 2 && wantsHybrid(m_query) &&
            search::countMatching(*m_db, m_query, m_scope, m_from, m_to) <= kHybridMostMatches) {
            m_ranked = search::lexicalHybridUids(*m_db, m_query, m_scope, m_source.clock.nowSecs(), m_from, m_to);
        }
    } catch (const std::exception&) {
        m_ranked.reset();
    }
    refreshWindow();
}

// Fills the window and the match count for the current query without ranking anew, so changes to
// items do not reorder ranked results under the reader.
void WorkerSearchIndex::refreshWindow() {
    if (!m_db) return;
    try {
        if (!m_ranked) {
            const search::PageAndCount page = search::pageAndCount(*m_db, m_query, m_scope, int(m_visibleCount),
                                                                   m_sort == models::SortMode::relevance, m_from, m_to,
                                                                   m_sort == models::SortMode::oldest);
            m_window = page.items;
            m_matchCount = page.count;
            return;
        }
        // A ranked uid whose item has gone since the ranking leaves the ranking.
        while (true) {
            const QStringList wanted = m_ranked->mid(0, qsizetype(m_visibleCount));
            QList<Tesra> items = m_db->byUids(wanted);
            // Fewer items than uids means some have gone. They leave the ranking and the slice is
            // cut again: if one of three is missing, the next ranked uid moves up into the third
            // place. With distinct uids each round shortens the ranking, so the loop ends.
            if (items.size() < wanted.size()) {
                QSet<QString> found;
                for (const Tesra& item : items)
                    found.insert(item.uid);
                m_ranked->removeIf([&](const QString& uid) { return wanted.contains(uid) && !found.contains(uid); });
                continue;
            }
            m_window = std::move(items);
            m_matchCount = int(m_ranked->size());
            return;
        }
    } catch (const std::exception&) {
        // The window stays as it was; the next change or query tries again.
    }
}

// ---- Upkeep ----

void WorkerSearchIndex::install(std::unique_ptr<store::TesraDb> db) {
    // Takes ownership of the new database and disposes of the old one; null leaves the index
    // without any. The raised generation tells a suspended upsertMany that its target has been
    // replaced.
    if (m_db) m_db->dispose();
    m_db = std::move(db);
    ++m_generation;
}

// The flag is tested again when the timer fires, so a rebuild made in the meantime calls the
// delayed build off.
void WorkerSearchIndex::scheduleBuild() {
    m_buildWanted = true;
    m_buildTimer = m_source.timers.singleShot(kBuildDelay, [this] {
        if (m_buildWanted) (void)buildChunked();
    });
}

void WorkerSearchIndex::writeAttachmentText(store::TesraDb& db, const Tesra& item) const {
    if (const QString text = m_source.attachmentText(item.uid); !text.isEmpty())
        store::AttachmentTextStore(db).setAttachmentText(item.uid, text);
}

// Builds a database beside the one in service and swaps it in at the end. Only one build runs at a
// time, and clearing m_buildWanted stops it at the next step.
QCoro::Task<void> WorkerSearchIndex::buildChunked() {
    if (m_building || !m_buildWanted) co_return;
    const auto alive = m_lifetime.watch();
    m_building = true;
    // Cleared and followed by the snapshot with no suspension between, so each change is either in
    // the snapshot or noted in m_touched.
    m_touched.clear();
    const QList<Tesra> snapshot = m_source.items();
    const QHash<QString, store::IndexText> derived = co_await deriveTexts(snapshot);
    co_await alive;
    if (m_source.mark) m_source.mark(QStringLiteral("worker index texts"));
    std::unique_ptr<store::TesraDb> fresh;
    bool failed = false;
    try {
        if (m_buildWanted) fresh = std::make_unique<store::TesraDb>(store::TesraDb::memory());
    } catch (const std::exception&) {
        failed = true;
    }
    for (qsizetype at = 0; fresh && !failed && at < snapshot.size(); at += kSlice) {
        if (at > 0) {
            // A sleep of zero hands control back to the event loop between slices, so a long list
            // does not block the thread.
            co_await QCoro::sleepFor(0ms);
            co_await alive;
        }
        if (!m_buildWanted) break;
        try {
            const QList<Tesra> slice = snapshot.mid(at, kSlice);
            fresh->bulkLoad(slice, m_source.haveImage, derived);
            for (const Tesra& item : slice)
                writeAttachmentText(*fresh, item);
        } catch (const std::exception&) {
            failed = true;
        }
    }
    // From here to the install there is no suspension. With one, a change could arrive after the
    // replay and be missing from the new database.
    if (fresh && !failed && m_buildWanted) {
        try {
            // What changed while the slices went in, as the list holds it now.
            const QList<Tesra>& live = m_source.items();
            const QHash<QString, qsizetype> liveAt = uidPositions(live);
            QList<Tesra> changed;
            for (const QString& uid : std::as_const(m_touched)) {
                if (const auto at = liveAt.constFind(uid); at != liveAt.cend())
                    changed.append(live[*at]);
                else
                    fresh->deleteItem(uid);
            }
            // No derived texts are passed, because those at hand were made from the snapshot and
            // these items have changed since.
            fresh->upsertMany(changed, {}, m_source.haveImage);
            for (const Tesra& item : std::as_const(changed))
                writeAttachmentText(*fresh, item);
        } catch (const std::exception&) {
            failed = true;
        }
    }
    // A failed build also removes the database in service. With the flag cleared, a later sync
    // pass that moves items can schedule another build.
    if (failed) {
        m_buildWanted = false;
        install(nullptr);
        if (fresh) fresh->dispose();
    } else if (fresh && m_buildWanted) {
        m_buildWanted = false;
        install(std::move(fresh));
        // The list filter may have shown more already; the index keeps that much in view.
        m_visibleCount = std::max<qint64>(m_visibleCount, m_fallback.visible().size());
        runQuery();
        if (m_source.mark) m_source.mark(QStringLiteral("worker index ready"));
    } else if (fresh) {
        // The build was called off while it ran; the half-filled database was never installed and
        // is disposed of here.
        fresh->dispose();
    }
    m_building = false;
    m_touched.clear();
}

void WorkerSearchIndex::upsert(const Tesra& item) {
    // During a build the change goes both to the database in service and into the replay for the
    // one being filled.
    if (m_building) m_touched.insert(item.uid);
    if (!m_db) return;
    try {
        m_db->upsert(item, m_source.haveImage(item));
        writeAttachmentText(*m_db, item);
    } catch (const std::exception&) {
        // The row stays stale until the next rebuild.
    }
}

// The items must already be in the source's list: after the derivation, whatever the list does not
// hold in exactly this form is dropped. Uids are noted before the database test, as during the
// first build there is none yet.
QCoro::Task<void> WorkerSearchIndex::upsertMany(QList<Tesra> items) {
    if (items.isEmpty()) co_return;
    if (m_building) {
        for (const Tesra& item : items)
            m_touched.insert(item.uid);
    }
    if (!m_db) co_return;
    const auto alive = m_lifetime.watch();
    const quint64 generation = m_generation;
    const QHash<QString, store::IndexText> derived = co_await deriveTexts(items);
    co_await alive;
    // An item replaced in the list meanwhile is left to the write of its newer form.
    const QList<Tesra>& live = m_source.items();
    const QHash<QString, qsizetype> liveAt = uidPositions(live);
    items.removeIf([&](const Tesra& item) {
        const auto at = liveAt.constFind(item.uid);
        return at == liveAt.cend() || !(live[*at] == item);
    });
    for (qsizetype at = 0; at < items.size(); at += kSlice) {
        if (at > 0) {
            co_await QCoro::sleepFor(0ms);
            co_await alive;
        }
        // Another database has taken over, or there is none any more. A new one was loaded from
        // the list, which already held these items, so the remaining slices are not needed.
        if (!m_db || m_generation != generation) co_return;
        const QList<Tesra> slice = items.mid(at, kSlice);
        try {
            m_db->upsertMany(slice, derived, m_source.haveImage);
            for (const Tesra& item : slice)
                writeAttachmentText(*m_db, item);
        } catch (const std::exception&) {
            // The rest of this slice stays stale until the next rebuild.
        }
    }
}

void WorkerSearchIndex::remove(const QString& uid) {
    // The replay finds the uid missing from the list and deletes it from the new database, where
    // the snapshot may have put it.
    if (m_building) m_touched.insert(uid);
    if (!m_db) return;
    try {
        m_db->deleteItem(uid);
    } catch (const std::exception&) {
    }
}

// Loads the whole list in one go, without suspending, so it can read the live list by reference
// where buildChunked needs a snapshot. Clearing the flag makes a waiting or running chunked build
// give way to this one.
void WorkerSearchIndex::rebuild() {
    m_buildWanted = false;
    std::unique_ptr<store::TesraDb> fresh;
    try {
        fresh = std::make_unique<store::TesraDb>(store::TesraDb::memory());
        const QList<Tesra>& items = m_source.items();
        fresh->bulkLoad(items, m_source.haveImage);
        for (const Tesra& item : items)
            writeAttachmentText(*fresh, item);
    } catch (const std::exception&) {
        if (fresh) fresh->dispose();
        // The old database goes too, rather than answering from contents that called for a
        // rebuild.
        install(nullptr);
        return;
    }
    install(std::move(fresh));
    refreshWindow();
}

} // namespace tesra::repo
