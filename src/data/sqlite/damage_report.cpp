/*
 * Passes corruption result codes to a callback that is copied under the mutex but called after its
 * release, so it may itself call set().
 */
#include "data/sqlite/damage_report.h"

#include <sqlite3.h>

namespace tesra::sql {

void DamageReport::set(std::function<void()> report) {
    const std::lock_guard lock(m_mutex);
    m_report = std::move(report);
}

void DamageReport::note(int rc) const {
    if ((rc & 0xff) != SQLITE_CORRUPT) return;
    std::function<void()> report;
    {
        const std::lock_guard lock(m_mutex);
        report = m_report;
    }
    if (report) report();
}

} // namespace tesra::sql
