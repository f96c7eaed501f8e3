#pragma once

#include <QByteArray>
#include <QList>

#include <sqlite3.h>

#include <mutex>
#include <thread>

namespace tesra::test {

// Which thread ran each statement on every SQLite connection opened while one lives: tells work a caller waits for
// from work handed to another thread. Connections opened before it are not seen.
class StatementThreads {
public:
    struct Run {
        std::thread::id thread;
        QByteArray sql;
    };

    StatementThreads() {
        {
            const std::lock_guard lock(state().mutex);
            state().runs.clear();
            state().watching = true;
        }
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&watch));
    }
    ~StatementThreads() {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&watch));
        const std::lock_guard lock(state().mutex);
        state().watching = false;
    }
    StatementThreads(const StatementThreads&) = delete;
    StatementThreads& operator=(const StatementThreads&) = delete;

    // The statements run so far whose text holds `part`.
    [[nodiscard]] QList<Run> containing(const char* part) const {
        const std::lock_guard lock(state().mutex);
        QList<Run> found;
        for (const Run& run : state().runs) {
            if (run.sql.contains(part)) found.append(run);
        }
        return found;
    }

private:
    struct State {
        std::mutex mutex;
        bool watching = false;
        QList<Run> runs;
    };
    static State& state() {
        // Connections outlive a watch: their traces find it gone, never destroyed.
        static auto* made = new State;
        return *made;
    }
    static int trace(unsigned, void*, void* statement, void*) {
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        const std::lock_guard lock(state().mutex);
        if (state().watching && sql) state().runs.append({std::this_thread::get_id(), QByteArray(sql)});
        return 0;
    }
    static int watch(sqlite3* db, const char**, const void*) {
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &trace, nullptr);
        return SQLITE_OK;
    }
};

} // namespace tesra::test
