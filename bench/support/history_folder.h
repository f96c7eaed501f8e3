#pragma once

// The shared generated history (gen_history.py) as a data folder whose store holds it, for the benchmarks of the
// running application. TESRA_BENCH_DATA names the folder holding items-<count>.json.
#include "at_end.h"
#include "data/store/tesra_db.h"
#include "models/tesra.h"
#include "theme/embedded_fonts.h"
#include "util/json/json_value.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

namespace tesra::bench {

// The one widget application of a benchmark program; off screen unless QT_QPA_PLATFORM says otherwise.
inline void ensureWidgetApplication() {
    static int argc = 1;
    static char name[] = "app_bench";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: on X11 its destructor at exit would run after Qt's own statics are gone.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    theme::registerEmbeddedFonts();
}

struct HistoryFolder {
    static constexpr qint64 kStart = 1'700'000'000;
    int count;
    QTemporaryDir dir;
    bool ready = false;

    explicit HistoryFolder(int itemCount) : count(itemCount) {
        QFile file(qEnvironmentVariable("TESRA_BENCH_DATA") + QStringLiteral("/items-%1.json").arg(count));
        if (!file.open(QIODevice::ReadOnly)) return;
        const auto parsed = json::tryParse(file.readAll());
        if (!parsed || !parsed->isArray()) return;
        const QStringList texts = parsed->stringListOr();
        QList<models::Tesra> items;
        items.reserve(texts.size());
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const QString& text = texts[i];
            items.append(
                models::Tesra{.uid = QStringLiteral("%1-0000-4000-8000-000000000000").arg(i, 8, 10, QLatin1Char('0')),
                              .createdAt = kStart + i * 60,
                              .updatedAt = kStart + i * 60,
                              .byteSize = text.toUtf8().size(),
                              .content = text,
                              .preview = text.left(200)});
        }
        store::TesraDb db = store::TesraDb::open(storePath());
        db.bulkLoad(items, {});
        ready = true;
    }
    [[nodiscard]] QString storePath() const { return dir.filePath(QStringLiteral("tesras.db")); }

    // One made for the whole run and never destroyed (a program that ran on it may still be ending at exit): its
    // folder, hundreds of megabytes, goes with the run's end.
    [[nodiscard]] static HistoryFolder* forTheRun(int itemCount) {
        auto* made = new HistoryFolder(itemCount);
        atEnd([made] { made->dir.remove(); });
        return made;
    }
};

// `history` when its store was made; otherwise null, with the benchmark skipped and told how to make the data.
inline HistoryFolder* readyOrSkip(HistoryFolder& history, benchmark::State& state) {
    if (history.ready) return &history;
    // Google Benchmark keeps its own copy of the message.
    state.SkipWithError(QStringLiteral("no items-%1.json in TESRA_BENCH_DATA (run gen_history.py %1)")
                            .arg(history.count)
                            .toUtf8()
                            .constData());
    return nullptr;
}

} // namespace tesra::bench
