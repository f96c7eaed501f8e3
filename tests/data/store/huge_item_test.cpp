// A copy near the item size limit (a log file, a dump) is stored at a cost in pages near its own size: its index
// rows hold its beginning only, which is what it is found by through the index.
#include "data/store/index_text.h"
#include "data/store/indexed_length.h"
#include "store_fixture.h"

using namespace tesra::store;
using namespace tesra::store::test;

namespace {

// Words with a rare one at both ends, `chars` characters in all.
QString hugeText(qsizetype chars) {
    const QString closing = QStringLiteral(" closingword");
    QString text = QStringLiteral("openingword ");
    while (text.size() < chars)
        text += QStringLiteral("lorem ipsum dolor 12345 amet, ");
    text.truncate(chars - closing.size());
    return text + closing;
}

class HugeItemTest : public StoreTest {
protected:
    qint64 pages() { return scalar(QStringLiteral("PRAGMA page_count")) * scalar(QStringLiteral("PRAGMA page_size")); }
    qint64 indexHits(const char* table, const QString& match) {
        tesra::sql::Statement st = db.connection().prepare(
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %1 MATCH ?1").arg(QLatin1String(table)));
        st.bind(1, match);
        return st.step() ? st.int64(0) : -1;
    }
};

TEST_F(HugeItemTest, IsStoredInLittleMoreThanItsSizeAndFoundByItsBeginning) {
    const QString text = hugeText(8 * kIndexedChars);
    const qint64 size = text.toUtf8().size();
    const qint64 before = pages();
    db.upsert(textItem(QStringLiteral("huge"), text));
    EXPECT_LT(pages() - before, 2 * size);
    EXPECT_EQ(db.getByUid(QStringLiteral("huge"))->content, text);
    EXPECT_EQ(indexHits("tesras_fts", QStringLiteral("openingword")), 1);
    EXPECT_EQ(indexHits("tesras_tri", QStringLiteral("\"eningwor\"")), 1);
    // Its end is past what the index holds.
    EXPECT_EQ(indexHits("tesras_fts", QStringLiteral("closingword")), 0);
}

TEST_F(HugeItemTest, ATextUpToTheIndexedLengthIsIndexedWhole) {
    const QString text = hugeText(kIndexedChars);
    db.upsert(textItem(QStringLiteral("long"), text));
    EXPECT_EQ(indexHits("tesras_fts", QStringLiteral("closingword")), 1);
    EXPECT_EQ(indexHits("tesras_tri", QStringLiteral("\"losingwor\"")), 1);
    EXPECT_EQ(indexTextFor(textItem(QStringLiteral("long"), text)).body.size(), text.size() + 2);
}

} // namespace
