#pragma once

namespace tesra::store {
class TesraDb;
}

namespace tesra::repo {

// Work a store reader's thread does on its connection while no read waits, in small steps. A read asked for
// stops the step running (sql::SqlError, an interrupt); the step is tried again after the read.
class IdleReads {
public:
    virtual ~IdleReads() = default;
    // After every read, which may follow a change to the store: the steps start over.
    virtual void restart() = 0;
    // One step; false when nothing is left to do until the next restart. Throws sql::SqlError.
    virtual bool step(store::TesraDb& db) = 0;
};

} // namespace tesra::repo
