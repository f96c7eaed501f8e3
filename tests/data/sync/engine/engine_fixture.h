#pragma once

#include "crypto/tesra_crypto.h"
#include "data/blobs/blob_folder.h"
#include "data/store/tesra_db.h"
#include "data/sync/api/api_client.h"
#include "data/sync/engine/sync_engine.h"
#include "data/sync/engine/sync_host.h"
#include "data/sync/jobs/sync_jobs.h"
#include "data/sync/push/item_envelope.h"
#include "fakes/time/manual_time.h"
#include "platform/log/app_log.h"

#include "data/sync/pending.h"
#include "support/coro.h"
#include "support/fake_account/fake_account_server.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

#include <QNetworkAccessManager>
#include <QTest>

#include <gtest/gtest.h>

namespace tesra::test {

// The repository side of the engine, over an in-memory store: it records what the engine tells it.
class RecordingSyncHost : public sync::SyncHost {
public:
    explicit RecordingSyncHost(store::TesraDb& db) : m_db(db) {}

    store::TesraDb* syncStore() override { return open ? &m_db : nullptr; }
    std::optional<QString> syncDeviceId() const override { return device; }
    std::optional<QString> syncAppVersion() const override { return QStringLiteral("1.2.3"); }
    void syncChanged(bool itemsChanged) override {
        ++notifications;
        if (!itemsChanged) return;
        ++windowRefreshes;
        if (onItemsChanged) onItemsChanged();
    }
    void syncDeletedItem(const QString& uid) override { deleted << uid; }
    void prefetchPhotos() override { ++prefetches; }
    bool aiRecordsConverged() const override { return converged; }
    void markAiRecordsConverged() override { converged = true; }

    bool open = true;
    std::optional<QString> device = QStringLiteral("dev-a");
    int notifications = 0;
    int windowRefreshes = 0;
    int prefetches = 0;
    QStringList deleted;
    bool converged = true;
    // Runs inside each refresh of the windows, as slow work of the screens would.
    std::function<void()> onItemsChanged;

private:
    store::TesraDb& m_db;
};

// A refresher that answers what the test scripted and counts the calls.
class ScriptedRefresher : public sync::SessionRefresher {
public:
    QCoro::Task<sync::RefreshedSession> refresh(QString token) override {
        ++calls;
        lastToken = token;
        if (revoked) throw sync::SessionRevoked();
        if (failure) throw std::runtime_error(failure->toStdString());
        co_return next;
    }
    QCoro::Task<void> storeRefreshToken(QString scope, QString token) override {
        stored.append({scope, token});
        co_return;
    }

    sync::RefreshedSession next;
    bool revoked = false;
    std::optional<QString> failure;
    int calls = 0;
    QString lastToken;
    QList<std::pair<QString, QString>> stored;
};

inline const crypto::SecretBytes kVaultKey(QByteArray(32, 'k'));

// A text item.
inline models::Tesra textItem(const QString& uid, qint64 updatedAt, const QString& content, bool promoted = false) {
    models::Tesra item;
    item.uid = uid;
    item.createdAt = updatedAt;
    item.updatedAt = updatedAt;
    item.promoted = promoted;
    item.content = content;
    item.preview = content;
    item.byteSize = content.toUtf8().size();
    return item;
}

// The envelope another device would have pushed for `item`.
inline json::Object sealedEnvelope(const models::Tesra& item, const crypto::SecretBytes& key = kVaultKey) {
    return sync::itemEnvelope(item, crypto::TesraCrypto::sealTesraPayloadSync(key, item.uid, sync::itemPayload(item)));
}

// The item a pushed envelope holds, opened with the vault key.
inline std::optional<models::Tesra> openedItem(const json::Object& envelope) {
    const auto payload = crypto::TesraCrypto::openTesraPayloadSync(kVaultKey, envelope);
    if (!payload) return std::nullopt;
    return sync::tesraFromEnvelope(envelope, *payload, models::Kind::string);
}

enum class StoreOn { memory, file };

// One sync engine over a store and a fake account, with every timer on a manual clock. A store in memory is
// written on its own connection; a store file also by the engine's second writer, on a worker, as in the program.
template <StoreOn kStore>
class EngineFixtureOn : public testing::Test {
protected:
    ManualTime time;
    TempDir dir;
    store::TesraDb db = kStore == StoreOn::file ? store::TesraDb::open(dir.file(QStringLiteral("tesras.db")))
                                                : store::TesraDb::memory();
    blobs::BlobFolder blobs{dir.file(QStringLiteral("blobs"))};
    platform::AppLog log{[this] { return dir.file(QStringLiteral("logs")); }, time};
    QNetworkAccessManager network;
    sync::ApiClient api{network, time, time};
    fake::FakeAccountServer server{{.basePath = QStringLiteral("/api"), .clock = &time}};
    RecordingSyncHost host{db};
    ScriptedRefresher refresher;
    sync::SyncEngine engine{{.dataDir = dir.path(),
                             .clock = time,
                             .timers = time,
                             .api = api,
                             .blobs = blobs,
                             .log = log,
                             .host = host,
                             .refresher = &refresher}};

    [[nodiscard]] qint64 now() const { return time.nowSecs(); }

    sync::SyncBinding binding() const {
        return {.baseUrl = server.baseUrl() + u'/',
                .accessToken = QString::fromLatin1(fake::FakeAccountServer::kToken),
                .masterKey = kVaultKey};
    }
    // A new binding (as from another account, so nothing stored is queued again), settled: the first pull
    // done and the socket connected.
    void bind(sync::SyncBinding with) {
        engine.bind(std::move(with), true);
        waitSettled();
    }
    void bind() { bind(binding()); }
    void waitSettled() {
        ASSERT_TRUE(waitUntil(
            [&] { return engine.socketConnected() && engine.cursors().lastPullAt > 0 && engine.idle(); }, 10'000));
    }
    void waitIdle() {
        ASSERT_TRUE(waitUntil([&] { return engine.idle(); }, 10'000));
    }
    // Moves the clock in steps of `step`, letting the engine finish what each step started.
    void advanceIdle(qint64 ms, qint64 step = 1'000) {
        for (qint64 done = 0; done < ms; done += step) {
            time.advance(std::min(step, ms - done));
            waitIdle();
        }
    }

    [[nodiscard]] int countOf(const QString& route) const { return int(server.requestsMatching(route).size()); }
    [[nodiscard]] QString logText() const { return QString::fromUtf8(readFile(log.filePath())); }

    void queuePush(const models::Tesra& item) { db.upsert(item, false, true); }
};

using EngineFixture = EngineFixtureOn<StoreOn::memory>;

} // namespace tesra::test
