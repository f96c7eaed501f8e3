#pragma once

#include <QString>

#include <memory>

struct sqlite3;

namespace tesra::sql {
class Database;
}

namespace tesra::store {

// Copies the write-ahead log back into the store file on a background thread with a connection of its own, so
// no commit on the UI thread waits for it. Left to itself, SQLite checkpoints inside the commit that takes the
// log past 1,000 pages, and again in every later commit while a reader keeps it from finishing.
class WalCheckpointer {
public:
    static constexpr int kPages = 1'000;

    // Takes checkpointing over from `writer`, a connection in WAL mode to the file at `path`.
    WalCheckpointer(sql::Database& writer, QString path);
    // Waits for a checkpoint under way and hands checkpointing back to the writer.
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

private:
    struct Worker;
    static int afterCommit(void* self, sqlite3* db, const char* schema, int pages);

    sqlite3* m_writer;
    std::unique_ptr<Worker> m_worker;
};

} // namespace tesra::store
