// The settings window's "Vault and storage" pane over a large installation: 100,000 items in the store and
// 10,000 files in the blob folder. The pane reads the database's size at every update and has a worker measure
// the blob folder, so BM_VaultPaneUpdate times one repository notification until the shown pane is repainted
// (goal: under 16 ms), beside BM_VaultPaneRepaint, the same repaint with nothing changed (what any frame
// costs). BM_ImageCacheMeasure is the worker's measurement of the blob folder, off the event loop.
#include "bench_app.h"
#include "data/repo/local_desk_repo.h"
#include "data/store/tesra_db.h"
#include "fakes/time/manual_time.h"
#include "platform/channel/host_channels.h"
#include "theme/tesra_theme.h"
#include "ui/settings/settings_view.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace tesra;
using models::Tesra;

constexpr int kItems = 100'000;
constexpr int kBlobFiles = 10'000;

// A host that answers every call with nothing at once.
class SilentHost final : public platform::HostChannels {
public:
    QCoro::Task<QVariant> invoke(QString, QString, QVariant, std::optional<std::chrono::milliseconds>) override {
        co_return QVariant();
    }
};

// The installation and the window over it, made once for both benchmarks.
struct Installation {
    QTemporaryDir dir;
    SilentHost host;
    ManualTime time;
    std::unique_ptr<repo::LocalDeskRepo> repo;
    std::unique_ptr<QWidget> window;
    ui::settings::SettingsView* view = nullptr;

    Installation() {
        bench::uiApp();
        {
            store::TesraDb db = store::TesraDb::open(dir.filePath(QStringLiteral("tesras.db")));
            QList<Tesra> items;
            items.reserve(kItems);
            for (int i = 0; i < kItems; ++i) {
                Tesra item{.uid = QStringLiteral("item-%1").arg(i), .createdAt = 1'600'000'000 + i};
                item.updatedAt = item.createdAt;
                item.content = QStringLiteral("history text number %1").arg(i);
                item.promoted = i % 10 == 0;
                items.append(std::move(item));
            }
            db.bulkLoad(items, {});
        }
        QDir().mkpath(dir.filePath(QStringLiteral("blobs")));
        const QByteArray bytes(1024, 'b');
        for (int i = 0; i < kBlobFiles; ++i) {
            QFile file(dir.filePath(QStringLiteral("blobs/blob%1").arg(i)));
            if (file.open(QIODevice::WriteOnly)) file.write(bytes);
        }
        repo = std::make_unique<repo::LocalDeskRepo>(
            repo::LocalDeskRepoDeps{.dataDir = dir.path(), .host = &host, .clock = &time, .timers = &time});
        QCoro::waitFor(repo->load());
        window = std::make_unique<QWidget>();
        new theme::TesraTheme(window.get(), theme::TesraColors::light());
        view = new ui::settings::SettingsView({.sources = ui::settings::SettingsSources::of(*repo)},
                                              {.clock = &time, .timers = &time}, window.get());
        window->resize(view->size());
        window->show();
        view->selectSection(ui::settings::SettingsView::vault);
        QCoreApplication::processEvents();
    }
};

Installation& installation() {
    static Installation made;
    return made;
}

void BM_VaultPaneUpdate(benchmark::State& state) {
    Installation& s = installation();
    for (auto _ : state) {
        Q_EMIT s.repo->changed();
        s.view->repaint();
    }
}
BENCHMARK(BM_VaultPaneUpdate)->Unit(benchmark::kMillisecond)->Iterations(50)->Repetitions(3);

void BM_ImageCacheMeasure(benchmark::State& state) {
    Installation& s = installation();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.repo->blobs().totalBytes());
}
BENCHMARK(BM_ImageCacheMeasure)->Unit(benchmark::kMillisecond)->Iterations(50)->Repetitions(3);

void BM_VaultPaneRepaint(benchmark::State& state) {
    Installation& s = installation();
    for (auto _ : state)
        s.view->repaint();
}
BENCHMARK(BM_VaultPaneRepaint)->Unit(benchmark::kMillisecond)->Iterations(50)->Repetitions(3);

} // namespace
