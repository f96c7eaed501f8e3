// The picker window (520 x 680, offscreen) over the shared history of 100,000 items:
//  - A keystroke: from the debounce firing until the window is repainted with the new rows, over every prefix of
//    the four shared queries in typing order. When the ranking lands after the first page, the window is painted
//    twice and the keystroke ends with the second paint. The repository's search (setQuery from its call until
//    its last page is shown) is timed apart; goal: p95 beyond the search under 16 ms. With the in-memory
//    repository holding the newest 1,000 items, whose search runs inside the window's refresh (timed apart
//    too), the goal is p95 in total under 16 ms.
//  - A key press in the search box until the box is repainted; goal: p95 under 5 ms.
//  - The 36 collection counts; goal: p95 under 100 ms.
// Each paint repaints the whole window, an upper bound on the region Qt would paint for the change. Beside the
// wall-clock figures, the UI thread's processor time per keystroke (the search's share on it left out) shows
// the picker's own work without the time a loaded machine kept the thread waiting.
//
// Floors measured in the same run: the bare FTS5 top 50 plus count for each prefix (the search's floor), the
// window repainted with nothing changed (what any frame costs), a bare line edit in a bare window taking the
// same keys, and one bare SQL read of the 36 tags' tallies.
//
// The history comes from the history generator (bench/data/gen_history.py 100000, run in a scratch folder): set
// TESRA_BENCH_DATA to the folder holding items-100000.json; without it the benchmarks over it are skipped. With
// TESRA_BENCH_DB_DIR set, the loaded data folder is kept there and reused by later runs.
#include "../support/at_end.h"
#include "../support/latency.h"
#include "bench_app.h"
#include "data/repo/local_desk_repo.h"
#include "data/repo/memory/memory_repo.h"
#include "data/repo/output/toolkit_clipboard.h"
#include "data/search/fts_expression.h"
#include "data/sqlite/statement.h"
#include "data/store/tesra_db.h"
#include "data/tagging/heuristic_tags.h"
#include "fakes/time/manual_time.h"
#include "platform/channel/host_channels.h"
#include "platform/clipboard/clipboard_bridge.h"
#include "theme/tesra_theme.h"
#include "ui/popup/filters/collections.h"
#include "ui/popup/popup_view.h"
#include "util/json/json_value.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <memory>
#include <type_traits>
#include <vector>

using tesra::bench::percentile;
using tesra::bench::timed;

namespace {

using namespace tesra;
using namespace tesra::ui;
using models::Tesra;
using Instant = std::chrono::steady_clock::time_point;

constexpr int kItems = 100'000;
constexpr int kMemoryItems = 1'000;
// The newest item was copied a minute before "now"; one item a minute before it.
constexpr qint64 kNewest = 1'700'000'000 + qint64(kItems) * 60;
constexpr qint64 kNowMs = (kNewest + 60) * 1000;
const char* const kQueries[] = {"server", "network timeout", "docs.python.org/3/library", "qzxjvw"};

Instant now() { return std::chrono::steady_clock::now(); }
double millis(Instant from, Instant to) { return std::chrono::duration<double, std::milli>(to - from).count(); }

QStringList prefixesOf(const QString& query) {
    QStringList prefixes;
    for (qsizetype n = 1; n <= query.size(); ++n)
        prefixes.append(query.left(n));
    return prefixes;
}

std::optional<QStringList> historyTexts() {
    QFile file(qEnvironmentVariable("TESRA_BENCH_DATA") + QStringLiteral("/items-%1.json").arg(kItems));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const auto parsed = json::tryParse(file.readAll());
    if (!parsed || !parsed->isArray()) return std::nullopt;
    return parsed->stringListOr();
}

// The i-th text of the history as the capture stores it: tagged by the detectors, every 50th kept.
Tesra historyItem(int i, int count, const QString& text) {
    Tesra item;
    item.uid = QStringLiteral("item-%1").arg(i);
    item.createdAt = item.updatedAt = kNewest - qint64(count - 1 - i) * 60;
    item.promoted = i % 50 == 0;
    item.byteSize = text.toUtf8().size();
    item.tags = tagging::detectTags(text);
    item.content = text;
    item.preview = text.left(200);
    return item;
}

// A host that answers every call with nothing at once.
class SilentHost final : public platform::HostChannels {
public:
    QCoro::Task<QVariant> invoke(QString, QString, QVariant, std::optional<std::chrono::milliseconds>) override {
        co_return QVariant();
    }
};

// How a benchmark's repository times its search within one keystroke.
class SearchTiming {
public:
    virtual ~SearchTiming() = default;
    // A search has started and not yet shown its last page.
    [[nodiscard]] virtual bool searching() const = 0;
    // The keystroke's search so far, in milliseconds.
    [[nodiscard]] virtual double searchMs() const = 0;
    // The processor time the search took on the UI thread so far, in milliseconds.
    [[nodiscard]] virtual double searchCpuMs() const = 0;
    virtual void startKeystroke() = 0;
    // Called when a search has shown its last page.
    std::function<void()> onSearchDone;
};

// The desktop repository with its search timed: from the call of setQuery until its last page is shown (the
// ranked one, when a ranking follows the first page).
class TimedDeskRepo final : public repo::LocalDeskRepo, public SearchTiming {
public:
    using LocalDeskRepo::LocalDeskRepo;

    QCoro::Task<void> setQuery(QString text, models::Scope scope, std::optional<qint64> from, std::optional<qint64> to,
                               models::SortMode sort) override {
        m_start = now();
        m_searching = true;
        co_await LocalDeskRepo::setQuery(std::move(text), scope, from, to, sort);
        m_end = now();
        m_searching = false;
        if (onSearchDone) onSearchDone();
    }

    [[nodiscard]] bool searching() const override { return m_searching; }
    [[nodiscard]] double searchMs() const override { return millis(m_start, m_end); }
    // Its legs and pages are read on worker threads; the UI thread only hands them over.
    [[nodiscard]] double searchCpuMs() const override { return 0; }
    void startKeystroke() override {}

private:
    Instant m_start;
    Instant m_end;
    bool m_searching = false;
};

// The in-memory repository with its search timed: it filters the whole list on every read of the window (the
// rows, the match count, whether there are more), all inside the picker's refresh.
class TimedMemoryRepo final : public repo::MemoryRepo, public SearchTiming {
public:
    using MemoryRepo::MemoryRepo;

    [[nodiscard]] QList<Tesra> visible() const override {
        return timedRead([this] { return MemoryRepo::visible(); });
    }
    [[nodiscard]] int matchCount() const override {
        return timedRead([this] { return MemoryRepo::matchCount(); });
    }
    [[nodiscard]] bool hasMore() const override {
        return timedRead([this] { return MemoryRepo::hasMore(); });
    }

    // The tour is over: it would cover the window a few keystrokes in.
    [[nodiscard]] bool coachMarksSeen() const override { return true; }

    [[nodiscard]] bool searching() const override { return false; }
    [[nodiscard]] double searchMs() const override { return m_ms; }
    [[nodiscard]] double searchCpuMs() const override { return m_cpuMs; }
    void startKeystroke() override { m_ms = m_cpuMs = 0; }

private:
    template <typename Read>
    std::invoke_result_t<Read> timedRead(Read read) const {
        const Instant start = now();
        const double cpuStart = bench::threadCpuMillis();
        auto value = read();
        m_ms += millis(start, now());
        m_cpuMs += bench::threadCpuMillis() - cpuStart;
        return value;
    }

    mutable double m_ms = 0;
    mutable double m_cpuMs = 0;
};

// The data folder of the desktop repository, its store filled with the shared history.
struct DeskHistory {
    QTemporaryDir scratch;
    SilentHost host;
    ManualTime time{kNowMs}; // the repository's own timers never fire
    std::unique_ptr<TimedDeskRepo> repo;

    bool load() {
        const QString keepDir = qEnvironmentVariable("TESRA_BENCH_DB_DIR");
        const QString folder =
            (keepDir.isEmpty() ? scratch.path() : keepDir) + QStringLiteral("/picker-%1").arg(kItems);
        const QString dbPath = folder + QStringLiteral("/tesras.db");
        if (!QFile::exists(dbPath)) {
            const auto texts = historyTexts();
            if (!texts || !QDir().mkpath(folder)) return false;
            QList<Tesra> items;
            items.reserve(texts->size());
            for (qsizetype i = 0; i < texts->size(); ++i)
                items.append(historyItem(int(i), int(texts->size()), (*texts)[i]));
            auto db = store::TesraDb::open(dbPath);
            db.bulkLoad(items, {});
            db.connection().exec(QStringLiteral("PRAGMA optimize"));
        }
        repo = std::make_unique<TimedDeskRepo>(
            repo::LocalDeskRepoDeps{.dataDir = folder, .host = &host, .clock = &time, .timers = &time});
        auto loading = repo->load();
        while (!loading.isReady())
            QCoreApplication::processEvents();
        // The tour is over: it would cover the window a few keystrokes in.
        auto seen = repo->markCoachMarksSeen();
        while (!seen.isReady())
            QCoreApplication::processEvents();
        return true;
    }
};

DeskHistory* deskHistory() {
    bench::uiApp();
    static DeskHistory* loaded = [] {
        auto* history = new DeskHistory;
        if (history->load()) {
            // The pickers over it are never destroyed either; its store goes with the run's end.
            bench::atEnd([history] { history->scratch.remove(); });
            return history;
        }
        delete history;
        return static_cast<DeskHistory*>(nullptr);
    }();
    return loaded;
}

// The in-memory repository holding the newest items of the shared history.
struct MemoryHistory {
    SilentHost host;
    ManualTime time{kNowMs};
    platform::ClipboardBridge clipboard{host};
    repo::QtToolkitClipboard toolkit;
    TimedMemoryRepo repo{time, clipboard, toolkit};

    bool load() {
        const auto texts = historyTexts();
        if (!texts) return false;
        QList<Tesra> items;
        for (qsizetype i = texts->size() - kMemoryItems; i < texts->size(); ++i)
            items.append(historyItem(int(i), int(texts->size()), (*texts)[i]));
        repo.setItems(items);
        return true;
    }
};

MemoryHistory* memoryHistory() {
    bench::uiApp();
    static MemoryHistory* loaded = [] {
        auto* history = new MemoryHistory;
        if (history->load()) return history;
        delete history;
        return static_cast<MemoryHistory*>(nullptr);
    }();
    return loaded;
}

// One keystroke's timeline, in milliseconds from the debounce firing.
struct Keystroke {
    double total = 0;
    double search = 0;
    double uiCpu = 0; // the UI thread's processor time, the search's share on it left out
    int paints = 0;
};

// The picker in a themed window with its search box focused, on a clock and debounce that move only when told.
// A refresh is followed by a paint of the whole window, as the next frame would paint it.
class Picker {
public:
    Picker(repo::TesraRepo& repo, SearchTiming& timing) : m_timing(timing) {
        new theme::TesraTheme(&m_window, theme::TesraColors::dark());
        auto* column = new QVBoxLayout(&m_window);
        column->setContentsMargins(0, 0, 0, 0);
        // One device on a signed-in account, nothing dismissed: every banner, nudge and hint rule is reached on
        // every keystroke.
        m_view = new PopupView(PopupHost{.repo = &repo,
                                         .onClose = [] {},
                                         .onConnect = [] {},
                                         .capturePaused = &m_paused,
                                         .onResumeCapture = [] {},
                                         .deviceCount = &m_devices,
                                         .onAddPhone = [] {},
                                         .onLinkVault = [] {},
                                         .deviceLabel = QStringLiteral("This desktop")},
                               PopupServices{.clock = &m_time, .timers = &m_time}, &m_window);
        column->addWidget(m_view);
        m_window.resize(520, 680);
        m_window.show();
        QApplication::setActiveWindow(&m_window);
        m_view->searchBox()->setFocus(Qt::OtherFocusReason);
        // After the view's own listener, so a change is marked once the view has asked for its refresh.
        QObject::connect(&repo, &repo::TesraRepo::changed, &m_window, [this] { m_changedSincePaint = true; });
        QObject::connect(m_view, &PopupView::refreshed, &m_window, [this] { paintAfterRefresh(); });
        m_timing.onSearchDone = [this] { searchDone(); };
        settle();
    }

    ~Picker() { m_timing.onSearchDone = nullptr; }

    // Types `prefix` into the box, fires the debounce and waits until the window is painted with what the
    // search found (its last page); none when that never came.
    std::optional<Keystroke> type(const QString& prefix) {
        m_view->searchBox()->setText(prefix);
        m_view->onSearchChanged(prefix);
        QCoreApplication::processEvents();
        m_done = false;
        m_paints = 0;
        m_timing.startKeystroke();
        m_start = now();
        m_cpuStart = bench::threadCpuMillis();
        m_time.advance(PopupView::kDebounceMs);
        if (!m_done) {
            QTimer guard;
            guard.setSingleShot(true);
            QObject::connect(&guard, &QTimer::timeout, &m_loop, &QEventLoop::quit);
            guard.start(30'000);
            m_loop.exec();
        }
        if (!m_done) return std::nullopt;
        return Keystroke{.total = millis(m_start, m_end),
                         .search = m_timing.searchMs(),
                         .uiCpu = m_cpuEnd - m_cpuStart - m_timing.searchCpuMs(),
                         .paints = m_paints};
    }

    // Lets the first query and every refresh it asks for run; the window is painted and quiet afterwards.
    void settle() {
        QCoreApplication::processEvents();
        while (m_timing.searching())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
        m_window.repaint();
    }

    [[nodiscard]] QWidget& window() { return m_window; }
    [[nodiscard]] QLineEdit* box() const { return m_view->searchBox(); }

private:
    void paintAfterRefresh() {
        m_window.repaint();
        ++m_paints;
        m_changedSincePaint = false;
        if (!m_timing.searching()) finish(now());
    }

    void searchDone() {
        // The last page's change is painted by the refresh it asked for; without a change since the last paint
        // the window already shows it.
        if (!m_changedSincePaint && m_paints > 0) finish(now());
    }

    void finish(Instant at) {
        if (m_done) return;
        m_done = true;
        m_end = at;
        m_cpuEnd = bench::threadCpuMillis();
        m_loop.quit();
    }

    SearchTiming& m_timing;
    ManualTime m_time{kNowMs};
    Observable<bool> m_paused{false};
    Observable<std::optional<int>> m_devices{1};
    QWidget m_window;
    PopupView* m_view = nullptr;
    QEventLoop m_loop;
    Instant m_start;
    Instant m_end;
    double m_cpuStart = 0;
    double m_cpuEnd = 0;
    bool m_done = false;
    bool m_changedSincePaint = false;
    int m_paints = 0;
};

// Types every prefix of the benchmark's query, in order, one keystroke per iteration.
void typePrefixes(benchmark::State& state, Picker& picker) {
    const QStringList prefixes = prefixesOf(QString::fromLatin1(kQueries[state.range(0)]));
    state.SetLabel(kQueries[state.range(0)]);
    std::vector<double> total;
    std::vector<double> search;
    std::vector<double> beyond;
    std::vector<double> uiCpu;
    int paints = 0;
    qsizetype next = 0;
    for (auto _ : state) {
        const auto keystroke = picker.type(prefixes[next]);
        next = (next + 1) % prefixes.size();
        if (!keystroke) {
            state.SkipWithError("the window was never painted with the search's last page");
            return;
        }
        total.push_back(keystroke->total);
        search.push_back(keystroke->search);
        beyond.push_back(keystroke->total - keystroke->search);
        uiCpu.push_back(keystroke->uiCpu);
        paints += keystroke->paints;
    }
    state.counters["total_p50_ms"] = percentile(total, 0.5);
    state.counters["total_p95_ms"] = percentile(total, 0.95);
    state.counters["search_p95_ms"] = percentile(search, 0.95);
    state.counters["beyond_p50_ms"] = percentile(beyond, 0.5);
    state.counters["beyond_p95_ms"] = percentile(beyond, 0.95);
    state.counters["ui_cpu_p50_ms"] = percentile(uiCpu, 0.5);
    state.counters["ui_cpu_p95_ms"] = percentile(uiCpu, 0.95);
    state.counters["paints_per_key"] = double(paints) / double(total.size());
}

// The one picker over the desktop repository (a second window would refresh on every change too); none without
// the history. Windows, like the application, are never destroyed: at exit the font database is gone first.
Picker* deskPicker(benchmark::State& state) {
    DeskHistory* history = deskHistory();
    if (!history) {
        state.SkipWithError("no items-100000.json in TESRA_BENCH_DATA (run bench/data/gen_history.py 100000)");
        return nullptr;
    }
    static auto* picker = new Picker(*history->repo, *history->repo);
    return picker;
}

void BM_KeystrokeDesk100k(benchmark::State& state) {
    if (Picker* picker = deskPicker(state)) typePrefixes(state, *picker);
}

void BM_KeystrokeMemory(benchmark::State& state) {
    MemoryHistory* history = memoryHistory();
    if (!history) {
        state.SkipWithError("no items-100000.json in TESRA_BENCH_DATA (run bench/data/gen_history.py 100000)");
        return;
    }
    static auto* picker = new Picker(history->repo, history->repo);
    typePrefixes(state, *picker);
}

// The search's floor: the same prefix's MATCH expression on the full-text table alone, top 50 by bm25 plus a
// count, over every prefix in turn.
void BM_FloorBareFts5(benchmark::State& state) {
    DeskHistory* history = deskHistory();
    if (!history) {
        state.SkipWithError("no history");
        return;
    }
    sql::Database& db = history->repo->db()->connection();
    QStringList expressions;
    for (const QString& prefix : prefixesOf(QString::fromLatin1(kQueries[state.range(0)]))) {
        if (const auto expression = search::detail::ftsExpr(prefix)) expressions.append(*expression);
    }
    state.SetLabel(kQueries[state.range(0)]);
    qsizetype next = 0;
    timed(state, [&] {
        const QString& expression = expressions[next];
        next = (next + 1) % expressions.size();
        sql::Statement top = db.prepare(
            QStringLiteral("SELECT uid FROM tesras_fts WHERE tesras_fts MATCH ?1 ORDER BY bm25(tesras_fts) LIMIT 50"));
        top.bind(1, expression);
        while (top.step())
            benchmark::DoNotOptimize(top.text(0));
        sql::Statement count = db.prepare(QStringLiteral("SELECT COUNT(*) FROM tesras_fts WHERE tesras_fts MATCH ?1"));
        count.bind(1, expression);
        count.step();
        benchmark::DoNotOptimize(count.int64(0));
    });
}

// The paint's floor: the picker's window, showing the newest rows, repainted with nothing changed.
void BM_FloorWindowRepaint(benchmark::State& state) {
    if (Picker* picker = deskPicker(state)) timed(state, [&] { picker->window().repaint(); });
}

// Key presses as a keyboard sends them to the focused widget, until `box` has painted them: typing the words of
// a shared query, then erasing them again.
void pressKeys(benchmark::State& state, QLineEdit* box) {
    struct Painted : QObject {
        bool painted = false;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) painted = true;
            return false;
        }
    } watch;
    box->installEventFilter(&watch);
    const QString words = QStringLiteral("network timeout");
    qsizetype step = 0;
    timed(state, [&] {
        const bool erasing = step >= words.size();
        const QChar typed = erasing ? QChar() : words[step];
        const int key = erasing ? int(Qt::Key_Backspace) : int(typed.toUpper().unicode());
        const QString text = erasing ? QString() : QString(typed);
        step = (step + 1) % (2 * words.size());
        watch.painted = false;
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : box;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &release);
        // What the key queued (the box's repaint among it) runs; a paint Qt left for later is done now.
        QCoreApplication::processEvents();
        if (!watch.painted) box->repaint();
    });
    box->removeEventFilter(&watch);
}

void BM_KeyPressToSearchBoxPainted(benchmark::State& state) {
    Picker* picker = deskPicker(state);
    if (!picker) return;
    QApplication::setActiveWindow(&picker->window());
    picker->box()->setFocus(Qt::OtherFocusReason);
    picker->box()->clear();
    pressKeys(state, picker->box());
}

// The key press's floor: a bare line edit, alone in a bare window, taking the same keys.
void BM_FloorBareLineEdit(benchmark::State& state) {
    bench::uiApp();
    static auto* window = new QWidget;
    static QLineEdit* box = [] {
        auto* edit = new QLineEdit(window);
        edit->setGeometry(16, 16, 488, 32);
        window->resize(520, 680);
        window->show();
        return edit;
    }();
    QApplication::setActiveWindow(window);
    box->setFocus(Qt::OtherFocusReason);
    box->clear();
    pressKeys(state, box);
}

// The 36 collection counts the strip shows, over all items (0) or the Vault's (1).
void BM_CollectionCounts(benchmark::State& state) {
    DeskHistory* history = deskHistory();
    if (!history) {
        state.SkipWithError("no history");
        return;
    }
    const QStringList tags = collectionTags();
    const bool vault = state.range(0) == 1;
    state.SetLabel(vault ? "vault" : "all");
    int counted = 0;
    timed(state, [&] { counted = int(history->repo->tagCounts(tags, vault).size()); });
    state.counters["tags_with_items"] = counted;
}

// The counts' floor: one bare read of the same tags' tallies, the tags written into the SQL.
void BM_FloorBareTallyRead(benchmark::State& state) {
    DeskHistory* history = deskHistory();
    if (!history) {
        state.SkipWithError("no history");
        return;
    }
    QStringList quoted;
    for (const QString& tag : collectionTags())
        quoted.append(u'\'' + tag + u'\'');
    const QString sql =
        QStringLiteral("SELECT tag, SUM(items) FROM tag_tally WHERE tag IN (%1) GROUP BY tag").arg(quoted.join(u','));
    sql::Database& db = history->repo->db()->connection();
    timed(state, [&] {
        sql::Statement st = db.prepare(sql);
        while (st.step())
            benchmark::DoNotOptimize(st.int64(1));
    });
}

void queries(benchmark::internal::Benchmark* bench) {
    for (int query = 0; query < int(std::size(kQueries)); ++query)
        bench->Arg(query);
    bench->Unit(benchmark::kMillisecond)->Iterations(100);
}

BENCHMARK(BM_KeystrokeDesk100k)->Apply(queries);
BENCHMARK(BM_KeystrokeMemory)->Apply(queries);
BENCHMARK(BM_FloorBareFts5)->Apply(queries);
BENCHMARK(BM_FloorWindowRepaint)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_KeyPressToSearchBoxPainted)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_FloorBareLineEdit)->Unit(benchmark::kMillisecond)->Iterations(300);
BENCHMARK(BM_CollectionCounts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_FloorBareTallyRead)->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace
