#pragma once

namespace tesra::sql {

class Database;

// BEGIN on construction; commit() ends it; a guard destroyed without commit() rolls back, so an exception
// thrown inside the block undoes every write of the block and passes on to the caller.
class Transaction {
public:
    enum class Mode { Deferred, Immediate };
    explicit Transaction(Database& db, Mode mode = Mode::Deferred);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    Database& m_db;
    bool m_open = true;
};

} // namespace tesra::sql
