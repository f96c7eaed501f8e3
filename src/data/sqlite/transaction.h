#pragma once

namespace tesra::sql {

class Database;

// BEGIN on construction; commit() ends it; a guard destroyed without commit() rolls back, so an exception
// thrown inside the block undoes every write of the block and passes on to the caller.
//
// It begins IMMEDIATE: it takes the write lock before its first read, waiting (busy timeout) while another
// connection holds it, as the checkpointer does while it cuts the log. Begun deferred, a transaction that has
// read cannot wait for the lock when it first writes (SQLite answers "database is locked" at once), and after
// the log restarted under it, its snapshot is stale. On a read-only connection SQLite takes no lock for it, so
// a reader's snapshot never holds up the writer.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    Database& m_db;
    bool m_open = true;
};

} // namespace tesra::sql
