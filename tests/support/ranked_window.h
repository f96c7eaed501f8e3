#pragma once

#include "data/prefs/preferences.h"
#include "data/repo/results/hybrid_ranker.h"
#include "data/repo/results/result_window.h"
#include "data/repo/results/vector_index.h"
#include "data/search/search_tuning.h"
#include "data/store/store_reader.h"
#include "data/store/tesra_db.h"
#include "fakes/time/manual_time.h"

#include "support/temp_dir.h"

#include <QStringList>

namespace tesra::test {

// One result window with its own ranking over one way of reading the store, so tests can hold two readers'
// pages side by side.
struct RankedWindow {
    RankedWindow(store::StoreReader& reader, const repo::VectorIndex& vectors, const search::SearchTuning& tuning,
                 const prefs::Preferences& prefs, ManualTime& time)
        : ranker([&reader] { return &reader; }, vectors, tuning, prefs, time),
          window([&reader] { return &reader; }, ranker, {}) {}

    [[nodiscard]] QStringList uids() const {
        QStringList uids;
        for (const models::Tesra& item : window.visible())
            uids.append(item.uid);
        return uids;
    }

    repo::HybridRanker ranker;
    repo::ResultWindow window;
};

// A store file and what ranked windows over it share; readers open `path` as the application's worker does.
struct WindowStore {
    explicit WindowStore(qint64 nowSecs) : time{nowSecs * 1000} {}

    TempDir dir;
    QString path = dir.file(QStringLiteral("tesras.db"));
    store::TesraDb db = store::TesraDb::open(path);
    search::SearchTuning tuning{dir.path()};
    prefs::Preferences prefs;
    ManualTime time;
    repo::VectorIndex vectors;
};

} // namespace tesra::test
