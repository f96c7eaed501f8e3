#include "data/repo/memory/list_ops.h"
#include "data/search/filter_words.h"
#include "data/search/query_page.h"
#include "data/search/query_parser.h"
#include "data/store/tesra_db.h"

#include <gtest/gtest.h>

namespace tesra::repo {
namespace {

using models::Kind;
using models::Scope;
using models::Tesra;

Tesra made(const char* uid, qint64 createdAt, Tesra fields) {
    fields.uid = QString::fromLatin1(uid);
    fields.createdAt = createdAt;
    fields.updatedAt = createdAt;
    if (!fields.content && fields.kind == Kind::string) fields.content = QStringLiteral("text of ") + fields.uid;
    return fields;
}

// Items that tell the meanings of every filter apart: a tag as an automatic and as a user tag in other letter
// cases, a tag that holds another tag's name, the hidden secret tag, a voice item's own tag, tags with LIKE's
// wildcards, every kind, kept items and items with a blob.
QList<Tesra> agreementItems() {
    return {
        made("work", 1, {.tags = {QStringLiteral("work")}}),
        made("user-work", 2, {.userTags = {QStringLiteral("Work")}}),
        made("workshop", 3, {.tags = {QStringLiteral("workshop")}}),
        made("secret", 4, {.tags = {QStringLiteral("secret"), QStringLiteral("chrome")}}),
        made("photo", 5,
             {.kind = Kind::photo,
              .promoted = true,
              .blobKey = QStringLiteral("b1"),
              .tags = {QStringLiteral("screenshot")}}),
        made("file", 6, {.kind = Kind::file, .filename = QStringLiteral("a.pdf"), .blobKey = QStringLiteral("b2")}),
        made("other", 7, {.kind = Kind::other, .content = QStringLiteral("raw")}),
        made("kept", 8, {.promoted = true, .userTags = {QStringLiteral("Éclair"), QStringLiteral("work")}}),
        made("voice", 9, {.voice = json::Object{{QStringLiteral("mode"), QStringLiteral("voice_note")}}}),
        made("wildcards", 10, {.tags = {QStringLiteral("a_b"), QStringLiteral("100%")}}),
        made("plain", 11, {}),
    };
}

// Every filter token: each word with each value it knows (as typed and in capitals), the kind it does not know,
// and tag names that are whole tags, parts of tags, in other letter cases, hidden or full of wildcards.
QStringList filterTokens() {
    QStringList tokens;
    for (const search::FilterWordEntry& entry : search::filterWords()) {
        const QString key = entry.key.toString();
        for (const search::FilterValue& value : entry.values) {
            tokens << key + u':' + value.typed.toString();
            tokens << key.toUpper() + u':' + value.typed.toString().toUpper();
        }
    }
    tokens << QStringLiteral("kind:video");
    for (const char* tag : {"work", "WORK", "wor", "ork", "workshop", "secret", "chrome", "screenshot", "voice-note",
                            "dictation", "éclair", "ÉCLAIR", "eclair", "a_b", "axb", "100%", "100", "nothing"})
        tokens << QStringLiteral("tag:") + QString::fromUtf8(tag);
    return tokens;
}

QStringList uidsOf(const QList<Tesra>& items) {
    QStringList uids;
    for (const Tesra& item : items)
        uids << item.uid;
    return uids;
}

// The desktop's SQL search and the lists searched in memory give every filter the same meaning: alone, in pairs
// and with a third, in both scopes. The query language negates words, never filters, so there is no negated
// filter to run.
TEST(FilterAgreement, EveryFilterFindsTheSameItemsInTheStoreAndInAList) {
    const QList<Tesra> items = agreementItems();
    store::TesraDb db = store::TesraDb::memory();
    for (const Tesra& item : items)
        db.upsert(item);

    const QStringList tokens = filterTokens();
    QStringList queries = tokens;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        for (qsizetype j = i + 1; j < tokens.size(); ++j)
            queries << tokens[i] + u' ' + tokens[j];
    }
    queries << QStringLiteral("tag:work is:kept kind:text") << QStringLiteral("has:blob kind:photo tag:screenshot")
            << QStringLiteral("tag:work tag:Work TAG:WORK");

    for (const QString& query : std::as_const(queries)) {
        SCOPED_TRACE(query.toStdString());
        ASSERT_TRUE(search::parseQuery(query).residual.isEmpty()) << "only filters are compared";
        for (const Scope scope : {Scope::all, Scope::vault}) {
            const QStringList inStore = uidsOf(search::queryPage(db, query, scope, 100, false));
            const QStringList inList = uidsOf(filterTesras(items, query, scope, {}, {}, models::SortMode::newest));
            EXPECT_EQ(inStore, inList) << (scope == Scope::all ? "all: " : "vault: ") << "store ["
                                       << inStore.join(u',').toStdString() << "], list ["
                                       << inList.join(u',').toStdString() << ']';
        }
    }
}

} // namespace
} // namespace tesra::repo
