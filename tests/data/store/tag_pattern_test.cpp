/*
 * Runs the SQL condition kTagTest with patterns from tagLike against stored items, to check that a
 * tag is matched whole, in any letter case, and with LIKE wildcards and JSON escapes taken
 * literally. Each case looks up one tag and compares the uids found.
 */
#include "data/store/tag_pattern.h"

#include "store_fixture.h"

#include <gtest/gtest.h>

using tesra::models::Tesra;
using namespace tesra::store;
using namespace tesra::store::test;

namespace {

class TagPattern : public StoreTest {
protected:
    QStringList carrying(const QString& tag) {
        auto st = db.connection().prepare(
            QStringLiteral("SELECT uid FROM tesras WHERE %1 ORDER BY uid").arg(QString::fromLatin1(kTagTest)));
        const QString pattern = tagLike(tag);
        // The condition has two placeholders and both take the same pattern, which lets a tag be
        // found among the automatic tags or the user's own.
        st.bind(1, pattern).bind(2, pattern);
        QStringList uids;
        while (st.step())
            uids << st.text(0);
        return uids;
    }
    void add(const QString& uid, const QStringList& tags, const QStringList& userTags = {}) {
        Tesra item = textItem(uid, uid);
        item.tags = tags;
        item.userTags = userTags;
        db.upsert(item);
    }
};

} // namespace

TEST_F(TagPattern, MatchesWholeTagsIgnoringCaseLiterally) {
    add("accents", {"Über", "Éclair"});
    add("user", {}, {"ÜBER"});
    add("longer", {"überall"});
    add("quote", {"say \"hi\""});
    add("slash", {"back\\slash"});
    add("percent", {"100%"});
    add("underscore", {"a_b"});
    // Decoys: an unescaped underscore in a_b would match axb, and an unescaped percent sign in
    // 100% would match 1000.
    add("plain", {"axb", "1000"});

    struct Case {
        const char* tag;
        QStringList want;
    };
    const Case cases[] = {
        {"über", {"accents", "user"}},
        {"ÉCLAIR", {"accents"}},
        {"say \"hi\"", {"quote"}},
        {"back\\slash", {"slash"}},
        {"backslash", {}},
        {"100%", {"percent"}},
        {"10%", {}},
        {"a_b", {"underscore"}},
        {"%", {}},
        {"\"", {}},
        {"ber", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(carrying(QString::fromUtf8(c.tag)), c.want);
    }
}
