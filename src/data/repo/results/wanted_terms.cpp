/*
 * Offers each idle step to learnWanted first and passes it to m_then only when that returns false.
 */
#include "data/repo/results/wanted_terms.h"

#include "data/store/ranking/word_rank.h"
#include "data/store/tesra_db.h"

namespace tesra::repo {

bool WantedTerms::step(store::TesraDb& db) {
    if (store::WordRank::learnWanted(db.connection())) return true;
    return m_then && m_then->step(db);
}

} // namespace tesra::repo
