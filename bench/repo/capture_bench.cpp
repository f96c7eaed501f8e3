// captureText end to end (duplicate lookup, tags, item row, index rows, window refresh) into a large history.
#include "data/repo/local_desk_repo.h"
#include "data/store/tesra_db.h"
#include "platform/channel/host_channels.h"
#include "util/time/manual_time.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tesra;

namespace {

// A host that answers every call with nothing at once.
class SilentHost final : public platform::HostChannels {
public:
    QCoro::Task<QVariant> invoke(QString, QString, QVariant, std::optional<std::chrono::milliseconds>) override {
        co_return QVariant();
    }
};

QString kilobyteText(int n) {
    QString text = QStringLiteral("Meeting notes %1: call https://example.com/agenda/%1 about the budget. ").arg(n);
    while (text.size() < 1'024)
        text += QStringLiteral("Follow up with the team on item %1 and write it down. ").arg(n);
    return text.left(1'024);
}

struct History {
    QTemporaryDir dir;
    SilentHost host;
    ManualTime time;
    std::unique_ptr<repo::LocalDeskRepo> repo;

    explicit History(int items) {
        {
            auto db = store::TesraDb::open(dir.filePath(QStringLiteral("tesras.db")));
            QList<models::Tesra> rows;
            rows.reserve(items);
            for (int i = 0; i < items; ++i) {
                models::Tesra t;
                t.uid = QStringLiteral("seed-%1").arg(i);
                t.createdAt = 1'600'000'000 + i;
                t.updatedAt = t.createdAt;
                t.content = kilobyteText(i);
                t.preview = t.content->left(80);
                t.byteSize = 1'024;
                rows.append(t);
            }
            db.bulkLoad(rows, [](const models::Tesra&) { return false; });
        }
        repo = std::make_unique<repo::LocalDeskRepo>(
            repo::LocalDeskRepoDeps{.dataDir = dir.path(), .host = &host, .clock = &time, .timers = &time});
        auto loading = repo->load();
        while (!loading.isReady())
            QCoreApplication::processEvents();
    }
};

void BM_CaptureTextInto100kHistory(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "capture_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static History history(100'000);
    static int next = 1'000'000;
    for (auto _ : state) {
        const QString text = kilobyteText(next++);
        benchmark::DoNotOptimize(history.repo->captureText(text));
        history.time.advance(1'000);
    }
}
BENCHMARK(BM_CaptureTextInto100kHistory)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
