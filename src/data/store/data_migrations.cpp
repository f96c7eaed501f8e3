// The numbered data migrations. Each step rewrites the rows an older version wrote so they carry what the
// current version would have given them. Steps run in order, each in a transaction of its own that also
// records its number in PRAGMA user_version, so a step and its version are kept together or not at all.
#include "data/store/data_migrations.h"

#include "data/sqlite/database.h"
#include "data/sqlite/statement.h"
#include "data/sqlite/transaction.h"
#include "data/store/item_row.h"
#include "data/store/savepoint.h"
#include "data/store/schema.h"
#include "data/store/tesra_db.h"
#include "data/tagging/heuristic_tags.h"
#include "models/files/file_type.h"
#include "util/threads/chunked_map.h"

#include <QSet>
#include <stdexcept>
#include <string>

namespace tesra::store {
namespace {

using TagSet = QSet<QString>;

// The columns of a row that the steps look at.
struct Row {
    QString uid;
    QString kind;
    std::optional<QString> content;
    std::optional<QString> title;
    std::optional<QString> preview;
    std::optional<QString> filename;
    QStringList tags;
    QStringList suppressed;

    // What the detectors read: the text, else the title, else the preview (an empty text counts as present).
    [[nodiscard]] QString detectionText() const {
        if (content) return *content;
        if (title) return *title;
        return preview.value_or(QString());
    }
};

// The reindexing a step needs after its work.
enum class Reindex { none, full };

// The steps reach the full-text index through a TesraDb; the connection is lent to one for the duration and
// handed back afterwards.
class BorrowedStore {
public:
    explicit BorrowedStore(sql::Database& db) : m_owner(db), m_store(std::move(db)) {}
    ~BorrowedStore() { m_owner = std::move(m_store.connection()); }
    BorrowedStore(const BorrowedStore&) = delete;
    BorrowedStore& operator=(const BorrowedStore&) = delete;

    TesraDb& store() { return m_store; }

private:
    sql::Database& m_owner;
    TesraDb m_store;
};

TagSet tagSet(std::initializer_list<const char16_t*> tags) {
    TagSet set;
    for (const char16_t* tag : tags)
        set.insert(QString::fromUtf16(tag));
    return set;
}

// Tags that mark stored secrets: only the secret detector, run on capture or by step 13, decides them.
bool isSecretTag(const QString& tag) { return tag == u"secret" || tag == u"jwt"; }

QList<Row> readRows(sql::Database& db, const char* where) {
    sql::Statement st = db.prepare(QStringLiteral("SELECT uid, kind, content, title, preview, filename, tags, "
                                                  "suppressed_tags FROM tesras ") +
                                   QLatin1String(where));
    QList<Row> rows;
    while (st.step()) {
        rows.append(Row{.uid = st.text(0),
                        .kind = st.text(1),
                        .content = st.optText(2),
                        .title = st.optText(3),
                        .preview = st.optText(4),
                        .filename = st.optText(5),
                        .tags = jsonList(st.optText(6)),
                        .suppressed = jsonList(st.optText(7))});
    }
    return rows;
}

// The detected tags of each row, in row order; none for a row whose detection text is empty. The detectors
// are pure and thread-safe, and over a long history they take seconds, so they run on workers.
QList<QStringList> detectAll(const QList<Row>& rows) {
    return threads::blockingMapped(rows.size(), [&rows](qsizetype i) {
        const QString text = rows[i].detectionText();
        return text.isEmpty() ? QStringList() : tagging::detectTags(text);
    });
}

QStringList withoutRepeats(const QStringList& tags) {
    QStringList result;
    for (const QString& tag : tags)
        if (!result.contains(tag)) result.append(tag);
    return result;
}

QStringList withoutLowerCased(const QStringList& tags, const TagSet& dropped) {
    QStringList result;
    for (const QString& tag : tags)
        if (!dropped.contains(tag.toLower())) result.append(tag);
    return result;
}

QString jsonText(const QStringList& tags) { return json::write(json::Value(tags)); }

class Steps {
public:
    explicit Steps(TesraDb& store) : m_store(store), m_db(store.connection()) {}

    // Runs the steps above `version` up to `lastStep`; stops at the first that fails, leaving it for the next
    // open.
    //
    // Each step is a transaction of its own (a savepoint) that records its version with its work, so a failed
    // step rolls back alone and earlier steps keep theirs. The steps of one open commit together, after one
    // rebuild of the full-text index for all of them: a rebuild per step would cost a long history a minute at
    // start-up, and committing a step before its rebuild could leave the index stale for good after a crash.
    // If the run cannot commit, nothing of it stays and every step runs again at the next open. `rebuildIndex`
    // asks for the rebuild even when no step needs one.
    void run(int version, int lastStep, bool rebuildIndex) {
        try {
            sql::Transaction steps(m_db);
            bool rebuild = rebuildIndex;
            for (int number = version + 1; number <= lastStep; ++number) {
                try {
                    Savepoint step(m_db);
                    const Reindex reindex = runStep(number);
                    m_db.setUserVersion(number);
                    step.release();
                    rebuild = rebuild || reindex == Reindex::full;
                } catch (const std::exception&) {
                    // Rolled back to where the step began; it runs again at the next open.
                    break;
                }
            }
            // An error such as a full disk makes SQLite roll the whole transaction back: nothing is left to keep.
            if (!m_db.inTransaction()) return;
            if (rebuild) m_store.reindexAll();
            steps.commit();
        } catch (const std::exception&) {
            // The guard rolled the whole run back; the database stays as it was opened.
        }
    }

private:
    // The step that brings the data to version `number`. A switch rather than a table of member-function
    // pointers: gcc's bounds check misreads an index into such a table and reports it out of range.
    Reindex runStep(int number) {
        static_assert(kDataVersion == 13, "a new data version needs its case here");
        switch (number) {
        case 1:
            return fileChips();
        case 2:
            return filePreviews();
        case 3:
            return reindexOnly();
        case 4:
            return detectedNumbers();
        case 5:
            return reindexOnly();
        case 6:
            return detectedEntities();
        case 7:
            return vectorChunks();
        case 8:
            return staleNumbers();
        case 9:
            return redetectText();
        case 10:
            return cleanTagLists();
        case 11:
            return reindexOnly();
        case 12:
            return richSizes();
        case 13:
            return aiKeySecrets();
        }
        throw std::logic_error("no data step for version " + std::to_string(number));
    }

    void writeTags(const QString& uid, const QStringList& tags) {
        if (!m_writeTags)
            m_writeTags.emplace(m_db.prepare(QStringLiteral("UPDATE tesras SET tags = ?1 WHERE uid = ?2")));
        m_writeTags->bind(1, jsonText(tags)).bind(2, uid).run();
    }

    // 1: files carry their type chips; the old catch-all tags go.
    Reindex fileChips() {
        static const TagSet kDropped = tagSet({u"file", u"archive", u"binary"});
        for (const Row& row : readRows(m_db, "WHERE kind = 'file'")) {
            const QStringList chips = files::fileTypeChips(row.filename);
            if (chips.isEmpty()) continue;
            writeTags(row.uid, withoutRepeats(withoutLowerCased(chips + row.tags, kDropped)));
        }
        return Reindex::full;
    }

    // 2: a file shows its name, and text detectors no longer tag files.
    Reindex filePreviews() {
        static const TagSet kDropped = tagSet({u"code", u"json", u"markdown"});
        sql::Statement write =
            m_db.prepare(QStringLiteral("UPDATE tesras SET preview = filename, tags = ?1 WHERE uid = ?2"));
        for (const Row& row : readRows(m_db, "WHERE kind = 'file'"))
            write.bind(1, jsonText(withoutLowerCased(row.tags, kDropped))).bind(2, row.uid).run();
        return Reindex::full;
    }

    Reindex reindexOnly() { return Reindex::full; }

    // Appends the detected tags of `added` that a text row lacks.
    void appendDetected(const TagSet& added) {
        const QList<Row> rows = readRows(m_db, "WHERE kind = 'string'");
        const QList<QStringList> detected = detectAll(rows);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QStringList tags = rows[i].tags;
            for (const QString& tag : detected[i])
                if (added.contains(tag) && !tags.contains(tag)) tags.append(tag);
            if (tags.size() != rows[i].tags.size()) writeTags(rows[i].uid, tags);
        }
    }

    // 4: the detectors learned numbers, money, units and handles.
    Reindex detectedNumbers() {
        appendDetected(
            tagSet({u"number", u"currency", u"percent", u"duration", u"time", u"measurement", u"handle", u"hashtag"}));
        return Reindex::full;
    }

    // 6: the detectors learned identifiers, banking, documents and more.
    Reindex detectedEntities() {
        appendDetected(
            tagSet({u"doi",     u"arxiv",    u"orcid",  u"paper",  u"iban",     u"bank",    u"ssn", u"vin",
                    u"vehicle", u"postcode", u"base64", u"geo",    u"location", u"table",   u"csv", u"markdown",
                    u"isbn",    u"book",     u"swift",  u"commit", u"port",     u"hexdump", u"env", u"math",
                    u"ticket",  u"routing",  u"coupon", u"color",  u"currency"}));
        return Reindex::full;
    }

    // 7: items keep one vector per text chunk; an old table's single vector becomes chunk 0.
    Reindex vectorChunks() {
        bool hasChunk = false;
        {
            sql::Statement info = m_db.prepare(QStringLiteral("PRAGMA table_info(vectors)"));
            while (info.step())
                hasChunk = hasChunk || info.text(1) == u"chunk";
        }
        if (!hasChunk) {
            m_db.exec(QStringLiteral("ALTER TABLE vectors RENAME TO vectors_old"));
            createSchema(m_db); // creates "vectors" with its current definition and touches nothing else
            m_db.exec(QStringLiteral("INSERT INTO vectors (uid, chunk, dim, vec) SELECT uid, 0, dim, vec FROM "
                                     "vectors_old; DROP TABLE vectors_old"));
        }
        return Reindex::full;
    }

    // 8: number-like tags that the current detectors no longer find in the text go.
    Reindex staleNumbers() {
        static const TagSet kRechecked = tagSet({u"currency", u"percent", u"duration", u"time", u"measurement",
                                                 u"number", u"handle", u"hashtag", u"color"});
        QList<Row> rows = readRows(m_db, "WHERE tags IS NOT NULL");
        rows.removeIf([](const Row& row) {
            return std::none_of(row.tags.cbegin(), row.tags.cend(),
                                [](const QString& t) { return kRechecked.contains(t); });
        });
        const QList<QStringList> detected = detectAll(rows);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QStringList tags;
            for (const QString& tag : rows[i].tags)
                if (!kRechecked.contains(tag) || detected[i].contains(tag)) tags.append(tag);
            if (tags.size() < rows[i].tags.size()) writeTags(rows[i].uid, tags);
        }
        return Reindex::full;
    }

    // 9: text items get exactly the automatic tags the current detectors find, except the secret markers
    // (left to the secret detector) and tags the user removed.
    Reindex redetectText() {
        const QList<Row> rows = readRows(m_db, "WHERE kind = 'string'");
        const QList<QStringList> detected = detectAll(rows);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const Row& row = rows[i];
            if (row.detectionText().isEmpty()) continue;
            QStringList tags;
            for (const QString& tag : row.tags)
                if (!tagging::isHeuristicTag(tag) || detected[i].contains(tag) || isSecretTag(tag)) tags.append(tag);
            for (const QString& tag : detected[i])
                if (!row.tags.contains(tag) && !isSecretTag(tag) && !row.suppressed.contains(tag)) tags.append(tag);
            if (jsonText(tags) != jsonText(row.tags)) writeTags(row.uid, tags);
        }
        return Reindex::full;
    }

    // 10: photos and files lose text tags their text does not support, and no item lists a tag twice in
    // different letter case. The vocabulary test is case-sensitive: "Code" or "Email" is a file chip, not a
    // detector's tag.
    Reindex cleanTagLists() {
        QList<Row> rows = readRows(m_db, "WHERE tags IS NOT NULL");
        rows.removeIf([](const Row& row) { return row.tags.isEmpty(); });
        QList<Row> others;
        for (const Row& row : rows)
            if (row.kind != u"string") others.append(row);
        const QList<QStringList> detected = detectAll(others);
        QHash<QString, QStringList> detectedByUid;
        for (qsizetype i = 0; i < others.size(); ++i)
            detectedByUid.insert(others[i].uid, detected[i]);

        for (const Row& row : rows) {
            QStringList tags = row.tags;
            if (row.kind != u"string") {
                const QStringList found = detectedByUid.value(row.uid);
                tags.removeIf([&found](const QString& tag) {
                    return tagging::isHeuristicTag(tag) && !found.contains(tag) && !isSecretTag(tag);
                });
            }
            QStringList distinct;
            QSet<QString> seen;
            for (const QString& tag : tags) {
                const QString folded = tag.toLower();
                if (seen.contains(folded)) continue;
                seen.insert(folded);
                distinct.append(tag);
            }
            if (jsonText(distinct) != jsonText(row.tags)) writeTags(row.uid, distinct);
        }
        return Reindex::full;
    }

    // Queues a push of every listed unheld item, or refreshes the time of a queued one. A held item belongs
    // to another account and must never reach the bound one.
    static constexpr const char* kQueuePushes =
        "INSERT INTO pending_ops (uid, op, queued_at) SELECT t.uid, 'push', CAST(strftime('%s', 'now') AS INTEGER) "
        "FROM tesras t WHERE t.held_by IS NULL AND t.uid IN (%1) "
        "ON CONFLICT(uid, op) DO UPDATE SET queued_at = excluded.queued_at";

    // 12: a text's rich body counts in its size; pushes refused for that size are tried again.
    Reindex richSizes() {
        m_db.exec(QStringLiteral("UPDATE tesras SET byte_size = length(CAST(content AS BLOB)) + "
                                 "length(CAST(rich AS BLOB)) WHERE rich IS NOT NULL AND content IS NOT NULL "
                                 "AND blob_key IS NULL"));
        // Only the rejections whose push is queued again are forgotten: a held item keeps its record.
        const QString refused = QStringLiteral("SELECT j.uid FROM sync_rejections j JOIN tesras r ON r.uid = j.uid "
                                               "WHERE j.op = 'push' AND j.status = 400 AND r.rich IS NOT NULL "
                                               "AND r.held_by IS NULL");
        m_db.exec(QString::fromLatin1(kQueuePushes).arg(refused));
        m_db.exec(QStringLiteral("DELETE FROM sync_rejections WHERE op = 'push' AND uid IN (%1)").arg(refused));
        return Reindex::none;
    }

    // 13: AI-API keys captured before the secret detector knew them become secrets: tagged, without rich
    // body or copy context, and pushed again so other devices mask them too.
    Reindex aiKeySecrets() {
        const QString secret = QStringLiteral("secret");
        sql::Statement mark = m_db.prepare(QStringLiteral("UPDATE tesras SET tags = ?1, rich = NULL WHERE uid = ?2"));
        sql::Statement forget = m_db.prepare(QStringLiteral("DELETE FROM copy_context WHERE uid = ?1"));
        sql::Statement queue = m_db.prepare(QString::fromLatin1(kQueuePushes).arg(QStringLiteral("?1")));
        bool changed = false;
        for (const Row& row : readRows(m_db, "WHERE kind = 'string' AND content LIKE '%sk-%'")) {
            if (row.tags.contains(secret)) continue;
            if (!tagging::detectTags(row.content.value_or(QString())).contains(secret)) continue;
            mark.bind(1, jsonText(QStringList(row.tags) << secret)).bind(2, row.uid).run();
            forget.bind(1, row.uid).run();
            queue.bind(1, row.uid).run();
            changed = true;
        }
        return changed ? Reindex::full : Reindex::none;
    }

    TesraDb& m_store;
    sql::Database& m_db;
    std::optional<sql::Statement> m_writeTags;
};

} // namespace

void migrateData(sql::Database& db, int lastStep) {
    const int version = db.userVersion();
    // A word index of older options is rebuilt with the steps' own rebuild, or on its own.
    const bool staleIndex = !fullTextTablesCurrent(db);
    if (version >= lastStep && !staleIndex) return;
    BorrowedStore borrowed(db);
    Steps(borrowed.store()).run(version, std::max(version, std::min(lastStep, kDataVersion)), staleIndex);
}

} // namespace tesra::store
