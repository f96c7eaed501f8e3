#pragma once

#include <functional>
#include <mutex>

namespace tesra::sql {

// Where a connection tells that one of its statements failed on a damaged page (SQLITE_CORRUPT). Shared by the
// connection and every statement it prepared, so a report set after a statement was prepared still hears of it,
// and so the failure reaches whoever can mend it even where the error itself is answered another way (a search
// that falls back to substring matching). Statements of one connection run on one thread at a time; the report
// may be set from another.
class DamageReport {
public:
    void set(std::function<void()> report);
    // Calls the report, on this thread, when `rc` (a primary or extended result code) says the file is damaged.
    void note(int rc) const;

private:
    mutable std::mutex m_mutex;
    std::function<void()> m_report;
};

} // namespace tesra::sql
