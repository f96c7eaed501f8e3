#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace tesra::sql {
class Database;
}

namespace tesra::store {

// Per-tag item counts kept current by triggers on the items table: for every unheld item, each tag of either
// list, lower-cased, counted once per item under the item's kept flag. Counting the collections of the
// picker is then one indexed read instead of one pass over the items per tag.
class TagTally {
public:
    // Creates the tally table and its triggers when missing and fills it from the rows already stored, in one
    // transaction (or savepoint).
    static void install(sql::Database& db);

    // How many unheld items (kept ones only with `keptOnly`) carry each asked tag, whole and ignoring letter
    // case, in either list; only tags with at least one item are answered, under the spelling asked.
    [[nodiscard]] static QHash<QString, int> counts(sql::Database& db, const QStringList& tags, bool keptOnly);
};

} // namespace tesra::store
