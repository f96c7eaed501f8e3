// What a copy costs the UI thread once large texts are stored: the application (repository, application state and
// the picker, shown and painted) over a history of 2,000 copies of 1 KB, copies of 1 KB before and after a 95 MB
// text and twenty texts of 1 MB are stored. A copy is timed from the capture call, made as the clipboard makes it,
// until its item heads the picker's painted list and the index merges it left behind are done; every turn of the
// event loop in between is the UI thread's time for it. Reported side by side, before and after: the median of
// each copy's UI-thread time in all (busy_median_ms) and the longest single turn (busy_longest_ms). Goal: after
// within 1.5x of before, and no turn longer than 16 ms. The resident memory is read before the large texts are
// copied, once the 95 MB text is stored and once all of them are; goal: back within 50 MB of before.
#include "../support/capture_store.h"
#include "../support/history_folder.h"
#include "../support/latency.h"
#include "../support/running_app.h"
#include "data/repo/capture/capture_pipeline.h"
#include "data/repo/local_desk_repo.h"
#include "data/store/tesra_db.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace tesra;
using bench::percentile;

constexpr int kHistory = 2'000;
constexpr int kCopies = 30;
constexpr qsizetype kMegabyte = 1024 * 1024;

double residentMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// A log of `chars` characters, different for each `n`.
QString logText(qsizetype chars, int n) {
    static const QString block = [] {
        QString lines;
        for (int line = 0; lines.size() < 64 * 1024; ++line)
            lines += QStringLiteral("2024-03-15 10:%1:07 INFO worker-%2 request /api/items/%3 took %4 ms\n")
                         .arg(line % 60, 2, 10, QChar(u'0'))
                         .arg(line % 17)
                         .arg(line)
                         .arg(line % 997);
        return lines;
    }();
    QString text = QStringLiteral("copy %1\n").arg(n);
    text.reserve(chars);
    while (text.size() < chars)
        text += block;
    text.truncate(chars);
    return text;
}

// Counts the paints of the picker's list.
class Paints final : public QObject {
public:
    explicit Paints(ui::VirtualList* list) : m_list(list) { qApp->installEventFilter(this); }
    ~Paints() override { qApp->removeEventFilter(this); }
    int count = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched == m_list->viewport()) ++count;
        return false;
    }

private:
    ui::VirtualList* m_list;
};

struct Copies {
    std::vector<double> busy;    // each copy's UI-thread time in all
    std::vector<double> longest; // each copy's longest turn
};

// Whether the picker's list starts with the item of `text`.
bool heads(bench::RunningApp& app, const QString& text) {
    const QList<models::Tesra>& shown = app.state->popupView()->results();
    return !shown.isEmpty() && shown.front().content && text.startsWith(shown.front().content->left(64));
}

// Turns the loop until the clock's second changes: items are ordered by their creation time in whole seconds, and
// a copy made in the second of the one before would not head the list.
void nextSecond() {
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    while (QDateTime::currentSecsSinceEpoch() == second)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Copies `text` as the clipboard does, in a second of its own, and turns the loop until the picker painted it and
// the merges are done. Between turns the thread sleeps a little, as an idle loop would.
std::pair<double, double> copy(bench::RunningApp& app, Paints& paints, const QString& text) {
    nextSecond();
    double busy = 0;
    double longest = 0;
    const auto timed = [&](auto&& work) {
        const double cpu = bench::threadCpuMillis();
        work();
        const double spent = bench::threadCpuMillis() - cpu;
        busy += spent;
        longest = std::max(longest, spent);
    };
    const int paintsBefore = paints.count;
    const double cpu = bench::threadCpuMillis();
    QCoro::Task<bool> copied = app.repo->capture().captureTextInBackground(text);
    busy = longest = bench::threadCpuMillis() - cpu;
    const auto turn = [&] {
        timed([] { QCoreApplication::processEvents(); });
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    };
    while (!copied.isReady() || !heads(app, text) || app.repo->db()->mergingIndexes())
        turn();
    while (paints.count == paintsBefore && app.state->popupView()->isVisible())
        turn();
    // What the copy queued behind it.
    for (int i = 0; i < 5; ++i)
        turn();
    return {busy, longest};
}

Copies copies(bench::RunningApp& app, Paints& paints, int count, int& next) {
    Copies out;
    for (int i = 0; i < count; ++i) {
        const auto [busy, longest] = copy(app, paints, bench::kilobyteText(1'000'000 + next++));
        out.busy.push_back(busy);
        out.longest.push_back(longest);
    }
    return out;
}

// Turns the loop for a while, so what the last copies left for later (the reader's idle work, freed pages) is done.
void settle() {
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 2'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void BM_CopiesBeforeAndAfterLargeTexts(benchmark::State& state) {
    bench::ensureWidgetApplication();
    QTemporaryDir dir;
    {
        QList<models::Tesra> rows;
        for (int i = 0; i < kHistory; ++i) {
            const QString text = bench::kilobyteText(i);
            rows.append(models::Tesra{.uid = QStringLiteral("seed-%1").arg(i),
                                      .createdAt = bench::HistoryFolder::kStart + i,
                                      .updatedAt = bench::HistoryFolder::kStart + i,
                                      .byteSize = text.toUtf8().size(),
                                      .content = text,
                                      .preview = text.left(80)});
        }
        store::TesraDb::open(dir.filePath(QStringLiteral("tesras.db"))).bulkLoad(rows, {});
    }
    std::unique_ptr<bench::RunningApp> app = bench::startApp(dir.path());
    // A limit well above the history: every copy checks it, none deletes.
    app->repo->settings().setRetainCount(10'000'000);
    Paints paints(app->state->popupView()->list());
    int next = 0;
    for (auto _ : state) {
        copies(*app, paints, 5, next); // warms what the first copies of a start pay for
        settle();
        const Copies before = copies(*app, paints, kCopies, next);
        settle();
        const double residentBefore = residentMb();
        copy(*app, paints, logText(95 * kMegabyte, 0));
        settle();
        const double residentLargeStored = residentMb();
        for (int i = 1; i <= 20; ++i)
            copy(*app, paints, logText(kMegabyte, i));
        settle();
        const double residentStored = residentMb();
        const Copies after = copies(*app, paints, kCopies, next);
        state.counters["before_busy_median_ms"] = percentile(before.busy, 0.5);
        state.counters["after_busy_median_ms"] = percentile(after.busy, 0.5);
        state.counters["before_busy_longest_ms"] = percentile(before.longest, 1.0);
        state.counters["after_busy_longest_ms"] = percentile(after.longest, 1.0);
        state.counters["rss_before_mb"] = residentBefore;
        state.counters["rss_95mb_stored_mb"] = residentLargeStored;
        state.counters["rss_all_stored_mb"] = residentStored;
    }
}
BENCHMARK(BM_CopiesBeforeAndAfterLargeTexts)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
