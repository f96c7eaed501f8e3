#include "data/search/prefix_learning.h"

#include "data/search/fts_expression.h"
#include "data/search/query_page.h"
#include "data/search/query_parser.h"
#include "data/store/ranking/word_rank.h"
#include "data/store/savepoint.h"
#include "data/store/tesra_db.h"

namespace tesra::search {

PrefixLearning learnTypedPrefix(store::TesraDb& db, const QString& typed) {
    // The expression the query itself would send, so the memory learns the very entry the query asks for.
    const std::optional<QString> expression = detail::ftsExpr(parseQuery(typed).residual);
    if (!expression) return {};
    sql::Database& connection = db.connection();
    // One snapshot for the walk and the log position the memory starts from. The memory learns a text it does
    // not know with one walk of the word index the first time it is asked for its best rows.
    store::Savepoint snapshot(connection);
    const qint64 walks = store::WordRank::prefixWalks(connection);
    const auto known = store::WordRank::bestOfPrefix(connection, *expression, relevanceWeights(), 1);
    snapshot.release();
    if (!known) return {};
    const bool walked = store::WordRank::prefixWalks(connection) != walks;
    return {.step = walked ? PrefixLearning::Step::walked : PrefixLearning::Step::keptCurrent,
            .matches = known->matches};
}

} // namespace tesra::search
