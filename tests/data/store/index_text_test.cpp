#include "data/store/index_text.h"

#include "data/tagging/heuristic_tags.h"
#include "store_fixture.h"
#include "util/threads/chunked_map.h"

#include <gtest/gtest.h>

using tesra::models::Attachment;
using tesra::models::Tesra;
using namespace tesra::store;
namespace threads = tesra::threads;
using tesra::store::test::StoreTest;
using tesra::store::test::textItem;

namespace {

Tesra previewOnly(const QString& preview) {
    Tesra item;
    item.uid = QStringLiteral("p");
    item.preview = preview;
    return item;
}

QStringList auxWords(const Tesra& item) { return auxText(item).split(u' ', Qt::SkipEmptyParts); }

} // namespace

TEST(IndexText, ColumnTextsFollowTheItemsFields) {
    struct Case {
        const char* name;
        Tesra item;
        QString named, body, tags, tri;
    };
    Tesra full = textItem("f", "Crème brûlée recipe");
    full.title = QStringLiteral("Dessert");
    full.note = QStringLiteral("for Sunday");
    full.preview = QStringLiteral("  brûlée  ");
    full.tags = {QStringLiteral("Food")};
    full.userTags = {QStringLiteral("Mine")};
    full.attachments = {Attachment{.id = "1", .name = "Photo.JPG"}};

    Tesra distinctPreview = textItem("d", "body text");
    distinctPreview.preview = QStringLiteral("other");

    Tesra emptyContent = textItem("e", "");
    emptyContent.preview = QStringLiteral("shown");
    emptyContent.filename = QStringLiteral("");

    const Case cases[] = {
        // Only a preview: the empty named and attachment texts still leave their blanks.
        {"preview only", previewOnly("abc"), "", "abc  ", "", "abc  "},
        // The content holds the trimmed preview: the body does not repeat it, the trigram text keeps it.
        {"preview inside content", full, "Dessert for Sunday Photo.JPG",
         "Crème brûlée recipe Dessert for Sunday Photo.JPG ", "Food Mine",
         "creme brulee recipe dessert   brulee   for sunday photo.jpg  food mine"},
        {"preview beside content", distinctPreview, "", "body text other  ", "", "body text other  "},
        // An empty non-null file name is still joined; an empty content falls back to the preview.
        {"empty content", emptyContent, "", "shown  ", "", " shown   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IndexText text = indexTextFor(c.item);
        EXPECT_EQ(text.uid, c.item.uid);
        EXPECT_EQ(text.named, c.named);
        EXPECT_EQ(text.body, c.body);
        EXPECT_EQ(text.tags, c.tags);
        EXPECT_EQ(text.tri, c.tri);
    }
    // The stored attachment text joins the body and the trigram text.
    const IndexText withAttachment = indexTextFor(previewOnly("abc"), QStringLiteral("Scanned WORDS"));
    EXPECT_EQ(withAttachment.body, "abc  Scanned WORDS");
    EXPECT_EQ(withAttachment.tri, "abc scanned words ");
}

TEST(IndexText, FoldLowerCasesFirstThenReplacesDiacritics) {
    EXPECT_EQ(foldDiacritics(u"Æsir ØRE Straße þorn Œuvre ÀÉÎÕÜ Ÿ"), "aesir ore strasse thorn oeuvre aeiou y");
    EXPECT_EQ(foldDiacritics(u"ȘȚ ŁĐ ĞŘ ŻŹŽ ąįű"), "st ld gr zzz aiu");
    // Letters outside the fold map stay as lower-cased.
    EXPECT_EQ(foldDiacritics(u"ĦÉLLO Ωmega"), "ħello ωmega");
}

TEST(IndexText, DigitRunsWithSeparatorsBecomeOneToken) {
    struct Case {
        const char* text;
        QStringList want;
    };
    const Case cases[] = {
        {"call +1 (415) 555-0132 now", {"14155550132"}},
        {"pin 1234 and 20240102", {}},    // plain runs are one token already
        {"on 2024-01-02.", {"20240102"}}, // the trailing dot is not part of the run
        {"12.03.2024 and 4111 1111 1111 1111", {"12032024", "4111111111111111"}},
        {"12 34 56", {}}, // six digits are too few
        {"1-2-3-4-5-6-7", {"1234567"}},
        {"1111 2222 3333 4444 5555 6666 7777 8888 999", {}}, // 35 digits are too many
        {"1111 2222 3333 4444 5555 6666 7777 8888 99", {"1111222233334444555566667777888899"}},
        {"١٢٣ ٤٥٦ ٧٨٩", {}},                        // only ASCII digits count
        {"555\u00a0123\u20034567", {"5551234567"}}, // ECMAScript white space joins too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(compactDigitRuns(QString::fromUtf8(c.text)), c.want);
    }
}

TEST(IndexText, AuxTextCollectsEachTermOnceInOrder) {
    Tesra item = textItem("a", "Reach me at 555 123 4567");
    item.filename = QStringLiteral("report.PDF");
    item.attachments = {Attachment{.id = "1", .name = "notes.weird"}, Attachment{.id = "2", .name = "a.zip"}};
    item.tags = {QStringLiteral("email")};
    item.userTags = {QStringLiteral("phone"), QStringLiteral("no such tag")};
    item.device = QStringLiteral("Studio Mac");

    const QStringList words = auxWords(item);
    const QString aux = auxText(item);
    // File-type terms first (the unknown extension adds none), then synonyms, in-prose terms, digits, device.
    EXPECT_TRUE(aux.startsWith("pdf adobe acrobat portable document archive zip compressed address contact"))
        << qPrintable(aux);
    EXPECT_TRUE(aux.endsWith(" Studio Mac")) << qPrintable(aux);
    EXPECT_TRUE(words.contains("5551234567"));
    // "pdf" is both category and label, "archive" both category and keyword, "contact" a synonym of both
    // tags: each appears once, where it first came.
    EXPECT_EQ(aux.count(" contact "), 1);
    EXPECT_EQ(words.count("archive"), 1);
    EXPECT_TRUE(words.contains("telephone"));
    for (const QString& term : tesra::tagging::inProseSearchTerms(*item.content))
        EXPECT_TRUE(aux.contains(term)) << qPrintable(term);
}

TEST(IndexText, AuxProseTakesTitlePreviewAndNote) {
    Tesra item = textItem("a", "ring me today");
    // Words around each run: runs of neighbouring fields would join across the blank between them.
    item.title = QStringLiteral("a 111 222 3333 b");
    item.preview = QStringLiteral("c 444 555 6666 d");
    item.note = QStringLiteral("e 777 888 9999 f");
    const QStringList words = auxWords(item);
    for (const char* digits : {"1112223333", "4445556666", "7778889999"})
        EXPECT_TRUE(words.contains(digits)) << digits;
}

TEST_F(StoreTest, DerivedTextsEqualTheRowsTheStoreWrites) {
    EXPECT_TRUE(deriveIndexText({}).isEmpty());
    Tesra item = textItem("x", "Grüße aus Köln, call 030 1234 5678");
    item.title = QStringLiteral("Postkarte");
    item.tags = {QStringLiteral("phone")};
    db.upsert(item);
    const QList<IndexText> derived = deriveIndexText({item});
    ASSERT_EQ(derived.size(), 1);
    tesra::sql::Statement fts =
        db.connection().prepare(QStringLiteral("SELECT f.uid, f.named, f.body, f.aux, f.tags, t.body FROM tesras_fts f "
                                               "JOIN tesras_tri t ON t.rowid = f.rowid"));
    ASSERT_TRUE(fts.step());
    EXPECT_EQ((IndexText{fts.text(0), fts.text(1), fts.text(2), fts.text(3), fts.text(4), fts.text(5)}), derived[0]);
    EXPECT_FALSE(fts.step());
}

TEST(IndexText, DerivationOnManyThreadsMatchesOneThread) {
    // Bulk writers derive on worker threads; lazily built tables and compiled patterns must survive that.
    const QStringList samples{"Call +1 (415) 555-0132 or mail ann@example.com",
                              "https://docs.python.org/3/library",
                              "Crème brûlée, 12.03.2024, $1,249.00",
                              "SELECT id FROM users WHERE x = 1;",
                              "ghp_abcdefghijklmnopqrstuvwxyz0123456789",
                              "plain words only"};
    QList<Tesra> items;
    for (int i = 0; i < 600; ++i) {
        Tesra item = textItem(QString::number(i), samples[i % samples.size()] + u' ' + QString::number(i));
        item.tags = {QStringLiteral("email"), QStringLiteral("phone")};
        item.filename = QStringLiteral("file%1.pdf").arg(i);
        items << item;
    }
    const QList<IndexText> parallel =
        threads::blockingMapped(items.size(), [&items](qsizetype i) { return indexTextFor(items[i]); });
    EXPECT_EQ(parallel, deriveIndexText(items));
}
