#pragma once

#include <QtGlobal>

namespace tesra::sql {
class Database;
}

namespace tesra::store {

// One state of the database as a connection sees it, for what a connection keeps from one read to the next: the
// commits of other connections (PRAGMA data_version) and the connection's own changes, which data_version leaves
// out.
struct ConnectionState {
    qint64 others = -1;
    qint64 own = -1;

    static ConnectionState of(sql::Database& db);
    friend bool operator==(const ConnectionState&, const ConnectionState&) = default;
};

} // namespace tesra::store
