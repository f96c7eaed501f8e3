#include "data/store/item_row.h"
#include "data/store/tesra_db.h"

#include "store_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

using tesra::models::Kind;
using tesra::models::kListedTextChars;
using tesra::models::Tesra;
using namespace tesra::store;
using namespace tesra::store::test;

namespace {

constexpr qsizetype N = kListedTextChars;

struct Case {
    const char* name;
    Tesra item;
    std::optional<QString> listed;
};

Tesra withSize(Tesra item, qint64 byteSize) {
    item.byteSize = byteSize;
    return item;
}

Tesra fileWithText(const QString& text) {
    Tesra item = textItem(QStringLiteral("file"), text);
    item.kind = Kind::file;
    item.filename = QStringLiteral("report.pdf");
    item.blobKey = QStringLiteral("k-file");
    item.byteSize = 20'000'000;
    return item;
}

Tesra photo() {
    Tesra item;
    item.uid = QStringLiteral("photo");
    item.createdAt = kNow;
    item.updatedAt = kNow;
    item.kind = Kind::photo;
    item.blobKey = QStringLiteral("k-photo");
    item.byteSize = 10'000'000;
    return item;
}

// Cycles through words, so no two long texts here share their beginning.
QString words(qsizetype chars, const QString& first) {
    QString text = first;
    for (int i = 0; text.size() < chars; ++i)
        text += QStringLiteral(" word%1").arg(i);
    return text.left(chars);
}

qint64 cacheMisses(TesraDb& db) {
    int current = 0;
    int highwater = 0;
    sqlite3_db_status(db.connection().handle(), SQLITE_DBSTATUS_CACHE_MISS, &current, &highwater, 1);
    return current;
}

} // namespace

// A result list holds a long copy by its beginning: never more than kListedTextChars characters, never half a
// character, whatever the row says its size is; short texts, NULL contents and the whole reads are as stored.
TEST(ListedItems, HoldTheBeginningOfALongTextAndTheRestAsStored) {
    const QString longText = words(3 * N, QStringLiteral("long"));
    const QString pairAtTheCut = QString(N - 1, u'x') + QStringLiteral("\U0001F600") + words(N, QStringLiteral("tail"));
    const QString accented = QString(N + 100, u'\u00e9');
    const Case cases[] = {
        {"short", textItem(QStringLiteral("short"), QStringLiteral("short words")), QStringLiteral("short words")},
        {"exactly listed", textItem(QStringLiteral("exact"), QString(N, u'e')), QString(N, u'e')},
        {"long", textItem(QStringLiteral("long"), longText), longText.left(N)},
        {"pair at the cut", textItem(QStringLiteral("pair"), pairAtTheCut), pairAtTheCut.left(N - 1)},
        {"accented", textItem(QStringLiteral("accented"), accented), accented.left(N)},
        {"size misreported", withSize(textItem(QStringLiteral("small"), words(2 * N, QStringLiteral("small"))), 0),
         words(2 * N, QStringLiteral("small")).left(N)},
        {"file text", fileWithText(words(2 * N, QStringLiteral("file"))), words(2 * N, QStringLiteral("file")).left(N)},
        {"photo", photo(), std::nullopt},
    };
    TesraDb db = TesraDb::memory();
    QStringList uids;
    for (const Case& c : cases) {
        db.upsert(c.item);
        uids << c.item.uid;
    }
    const QList<Tesra> listed = db.listedByUids(uids);
    const QList<Tesra> whole = db.byUids(uids);
    ASSERT_EQ(listed.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < listed.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(listed[i].content, c.listed);
        EXPECT_EQ(listed[i].contentMayBeCut(), c.listed && c.listed->size() >= N);
        EXPECT_EQ(whole[i].content, c.item.content);
        Tesra rest = listed[i];
        rest.content = c.item.content;
        EXPECT_EQ(rest, whole[i]) << "only the text is cut";
    }
}

// What the list reads of a long copy is its beginning: SQLite reads every page of a value before it hands any of
// it over, so a list that took the text and cut it would read all of a 4 MB copy after every capture.
TEST(ListedItems, AreReadWithoutTheRestOfALongText) {
    tesra::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("tesras.db"));
    {
        TesraDb db = TesraDb::open(path);
        db.upsert(textItem(QStringLiteral("big"), words(4'000'000, QStringLiteral("big"))));
    }
    TesraDb reader = TesraDb::openReader(path);
    (void)cacheMisses(reader);
    const QList<Tesra> listed = reader.listedByUids({QStringLiteral("big")});
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].content->size(), N);
    EXPECT_LT(cacheMisses(reader), 64) << "pages read for the listed item";

    TesraDb fresh = TesraDb::openReader(path);
    (void)cacheMisses(fresh);
    ASSERT_EQ(fresh.byUids({QStringLiteral("big")}).size(), 1);
    EXPECT_GT(cacheMisses(fresh), 500) << "the whole item's pages, which the listed read spares";
}

// The columns stored after a text (its preview line, its note) are reached through every page of it; listing a long
// copy leaves none of those pages in the reader's cache, where they would push out what searches reuse and stay with
// the program.
TEST(ListedItems, LeaveNoPagesOfALongTextInTheReadersCache) {
    tesra::test::TempDir dir;
    const QString path = dir.file(QStringLiteral("tesras.db"));
    {
        TesraDb db = TesraDb::open(path);
        Tesra big = textItem(QStringLiteral("big"), words(4'000'000, QStringLiteral("big")));
        big.preview = QStringLiteral("big word0 word1");
        big.note = QStringLiteral("kept for the report");
        db.upsert(big);
    }
    TesraDb reader = TesraDb::openReader(path);
    const QList<Tesra> listed = reader.listedByUids({QStringLiteral("big")});
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].preview, QStringLiteral("big word0 word1"));
    EXPECT_EQ(listed[0].note, QStringLiteral("kept for the report"));
    int used = 0;
    int highwater = 0;
    sqlite3_db_status(reader.connection().handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highwater, 0);
    EXPECT_LT(used, 512 * 1024) << "bytes of cached pages after listing a 4 MB text";
}
