// The query language: every typed text is split into filters, words, phrases and exclusions, and each FTS5
// expression built from it must be one that FTS5 accepts, since an expression it refuses fails the search.
#include "data/search/fts_expression.h"
#include "data/search/near_words.h"
#include "data/search/query_parser.h"
#include "fuzz_input.h"

#include <sqlite3.h>

namespace {

using namespace tesra;

struct Index {
    sqlite3* db = nullptr;
    Index() {
        sqlite3_open(":memory:", &db);
        // The same tokenizers as the store's word and trigram indexes.
        sqlite3_exec(db,
                     "CREATE VIRTUAL TABLE words USING fts5(body, tokenize='porter unicode61', prefix='1 2');"
                     "CREATE VIRTUAL TABLE grams USING fts5(body, tokenize='trigram');"
                     "INSERT INTO words VALUES ('a quick fox'); INSERT INTO grams VALUES ('a quick fox');",
                     nullptr, nullptr, nullptr);
    }
};

void mustMatch(const char* table, const QString& expression) {
    static Index index;
    const QByteArray sql = QByteArray("SELECT rowid FROM ") + table + " WHERE " + table + " MATCH ?";
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(index.db, sql.constData(), -1, &statement, nullptr);
    const QByteArray utf8 = expression.toUtf8();
    sqlite3_bind_text(statement, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    int status = SQLITE_ROW;
    while (status == SQLITE_ROW)
        status = sqlite3_step(statement);
    const QString message = QString::fromUtf8(sqlite3_errmsg(index.db));
    sqlite3_finalize(statement);
    if (status != SQLITE_DONE) fuzz::fail("FTS5 refused an expression", expression + QStringLiteral(" : ") + message);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return -1;
    const QString text = fuzz::text(data, size);
    const search::ParsedQuery parsed = search::parseQuery(text);
    (void)search::storedKindFor(text);
    (void)search::splitOnWhiteSpace(text);
    (void)search::queryPhrases(parsed.residual);
    const QStringList terms = search::queryTerms(parsed.residual);
    const QStringList excluded = search::negTerms(parsed.residual);
    (void)search::withoutPhrases(parsed.residual);
    (void)search::memoryTerms(text);
    (void)search::allStopWords(terms);

    using namespace search::detail;
    for (const ExprOptions options : {ExprOptions{}, ExprOptions{.expand = true}, ExprOptions{.any = true}}) {
        const std::optional<QString> first = ftsExpr(parsed.residual, options);
        if (!first) continue;
        mustMatch("words", *first);
        for (const QString& retry : retryLadder(parsed.residual, *first))
            mustMatch("words", retry);
    }
    if (!terms.isEmpty()) {
        mustMatch("words", concatenatedExpr(terms, excluded));
        mustMatch("words", prefixTermsExpr(terms, false));
        mustMatch("words", prefixTermsExpr(terms, true));
    }
    if (const std::optional<QString> grams = trigramExpr(parsed.residual)) mustMatch("grams", *grams);
    if (const std::optional<QString> phrases = phrasesExpr(parsed.residual)) mustMatch("words", *phrases);
    // The typed text read as an item's text: every run of it compared with every run of the query.
    (void)search::NearWords(trigramWords(parsed.residual)).heldBy(text);
    return 0;
}
