#pragma once

#include "models/tesra.h"

#include <QString>

#include <functional>
#include <optional>

namespace tesra {
class Clock;
}

namespace tesra::store {
class TesraDb;
}

namespace tesra::prefs {
struct Preferences;
}

namespace tesra::repo {

// What personal ranking learns from a pick: the item was used, it was picked for the current query's words,
// and it and its tags were picked while that application was in front. Only while personal ranking is on.
class PickMemory {
public:
    PickMemory(std::function<store::TesraDb*()> db, const prefs::Preferences& prefs, Clock& clock);

    // Store errors pass on (sql::SqlError), after the failed transaction rolled back.
    void record(const models::Tesra& item, const QString& queryText, const std::optional<QString>& app);

private:
    std::function<store::TesraDb*()> m_db;
    const prefs::Preferences& m_prefs;
    Clock& m_clock;
};

} // namespace tesra::repo
