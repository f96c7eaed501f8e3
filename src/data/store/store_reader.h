#pragma once

#include <QCoroTask>

#include <functional>
#include <optional>
#include <utility>

namespace tesra::store {
class TesraDb;
}

namespace tesra::store {

// Where the result window and the ranking run their reads of the store. A read gets a store that sees every
// committed write; the awaiting coroutine resumes on its own thread with the read's outcome, and an exception
// the read threw passes on to it.
class StoreReader {
public:
    using Read = std::function<void(store::TesraDb&)>;
    // Whether a read is still of use; asked from any thread.
    using Wanted = std::function<bool()>;

    virtual ~StoreReader() = default;
    // Reads run one at a time, in the order they were asked for.
    virtual QCoro::Task<void> run(Read read, Wanted wanted = {}) = 0;
    // Stops the read running now when it is no longer wanted: its statements fail with SQLITE_INTERRUPT
    // (sql::SqlError::isInterrupt). Nothing when reads run where they are asked for.
    virtual void interruptUnwanted() {}
};

// Reads on the store's own connection, at once, on the caller's thread: for a store that has no file a
// second connection could open (in memory), and as the synchronous path the worker is checked against.
class InlineStoreReader final : public StoreReader {
public:
    explicit InlineStoreReader(store::TesraDb& db) : m_db(db) {}
    QCoro::Task<void> run(Read read, Wanted wanted = {}) override;

private:
    store::TesraDb& m_db;
};

namespace detail {
// Builds the read outside any coroutine: GCC 12 miscompiles lambdas that capture coroutine parameters.
template <typename T>
StoreReader::Read storeInto(std::optional<T>& out, std::function<T(store::TesraDb&)> read) {
    return [&out, read = std::move(read)](store::TesraDb& db) { out.emplace(read(db)); };
}
} // namespace detail

// Runs `read` through `reader` and answers what it returned.
template <typename T>
QCoro::Task<T> readStore(StoreReader& reader, std::function<T(store::TesraDb&)> read, StoreReader::Wanted wanted = {}) {
    std::optional<T> out;
    co_await reader.run(detail::storeInto(out, std::move(read)), std::move(wanted));
    co_return std::move(*out);
}

} // namespace tesra::store
