#pragma once

namespace tesra::sql {
class Database;
}

namespace tesra::store {

// A write scope that works on its own and inside a caller's transaction: it begins a transaction when none is
// open (IMMEDIATE, as sql::Transaction does) and nests as a SAVEPOINT otherwise.
// release() keeps the writes; a scope left without release() (an exception passing through) undoes every
// write made inside it and nothing before it.
class Savepoint {
public:
    explicit Savepoint(sql::Database& db);
    ~Savepoint();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

    void release();

private:
    sql::Database& m_db;
    bool m_outermost;
    bool m_open = true;
};

} // namespace tesra::store
