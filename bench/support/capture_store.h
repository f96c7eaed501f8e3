#pragma once

// The capture benchmarks' desktop repository: a data folder seeded with a history, loaded and settled as the
// application is after its first seconds, on a host that answers nothing and a clock that stands still.
#include "data/repo/local_desk_repo.h"
#include "data/store/tesra_db.h"
#include "fakes/time/manual_time.h"
#include "models/tesra.h"
#include "platform/channel/host_channels.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>

namespace tesra::bench {

// A host that answers every call with nothing at once.
class SilentHost final : public platform::HostChannels {
public:
    QCoro::Task<QVariant> invoke(QString, QString, QVariant, std::optional<std::chrono::milliseconds>) override {
        co_return QVariant();
    }
};

// A made-up 1 KB text, different for each `n`.
inline QString kilobyteText(int n) {
    QString text = QStringLiteral("Meeting notes %1: call https://example.com/agenda/%1 about the budget. ").arg(n);
    while (text.size() < 1'024)
        text += QStringLiteral("Follow up with the team on item %1 and write it down. ").arg(n);
    return text.left(1'024);
}

struct CaptureStore {
    static constexpr qint64 kStart = 1'600'000'000;

    QTemporaryDir dir;
    SilentHost host;
    ManualTime time;
    std::unique_ptr<repo::LocalDeskRepo> repo;

    // One item per text, created a second apart from kStart; with `keptEvery`, every such item is kept.
    explicit CaptureStore(const QStringList& texts, int keptEvery = 0) {
        {
            auto db = store::TesraDb::open(dir.filePath(QStringLiteral("tesras.db")));
            QList<models::Tesra> rows;
            rows.reserve(texts.size());
            for (qsizetype i = 0; i < texts.size(); ++i) {
                rows.append(models::Tesra{.uid = QStringLiteral("seed-%1").arg(i),
                                          .createdAt = kStart + i,
                                          .updatedAt = kStart + i,
                                          .promoted = keptEvery > 0 && i % keptEvery == 0,
                                          .byteSize = texts[i].toUtf8().size(),
                                          .content = texts[i],
                                          .preview = texts[i].left(80)});
            }
            db.bulkLoad(rows, [](const models::Tesra&) { return false; });
        }
        repo = std::make_unique<repo::LocalDeskRepo>(
            repo::LocalDeskRepoDeps{.dataDir = dir.path(), .host = &host, .clock = &time, .timers = &time});
        auto loading = repo->load();
        while (!loading.isReady())
            QCoreApplication::processEvents();
        // What the application does in its first seconds (warming the tag detectors, the turns queued by the
        // load) is done before the first copy.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        // A limit well above the history: every capture checks it, none deletes.
        repo->settings().setRetainCount(10'000'000);
        time.advance(1'000);
    }
};

} // namespace tesra::bench
