#pragma once

#include "data/sync/engine/account_view.h"
#include "data/sync/engine/part_context.h"
#include "data/sync/engine/pulled_writes.h"
#include "data/sync/engine/sync_files.h"
#include "data/sync/engine/sync_health.h"
#include "data/sync/engine/sync_link.h"

#include "engine/engine_fixture.h"

#include <memory>

namespace tesra::test {

// The engine's side of a part of it, played by the test: the binding the part sends with, and what it reported of
// the server's answers.
class TestLink final : public sync::SyncLink, public sync::SyncHealth {
public:
    TestLink(store::TesraDb& db, QString baseUrl) : m_db(db), m_baseUrl(std::move(baseUrl)) {}

    store::TesraDb* syncStore() { return &m_db; }
    store::TesraDb* store() const override { return &m_db; }
    const crypto::SecretBytes* masterKey() const override { return key ? &*key : nullptr; }
    bool bound() const override { return key.has_value() && !revoked; }
    bool maySend() const override { return bound(); }
    std::optional<QString> accessToken() const override { return token; }
    QUrl endpoint(const QString& path) const override { return sync::joinUrl(m_baseUrl, path); }
    sync::Headers requestHeaders() const override { return {{"Authorization", "Bearer " + token.toUtf8()}}; }

    bool serverFailing() const override { return failing; }
    void serverAnswered() override {
        ++answered;
        failing = false;
    }
    void serverFailed() override {
        ++failed;
        failing = true;
    }
    // The engine's judgement without the pull: pushes that went through beside the failed ones say the server works.
    bool pushesFailed(bool othersWentThrough) override {
        if (othersWentThrough) return false;
        serverFailed();
        return true;
    }
    QCoro::Task<bool> refreshAfterRefusal(std::optional<QString> refused, bool) override {
        refusals.append(refused.value_or(QString()));
        if (!freshToken) co_return false;
        token = *std::exchange(freshToken, std::nullopt);
        co_return true;
    }
    void sessionRevoked() override { revoked = true; }
    void emailUnverified(bool on) override { unverified = on; }

    std::optional<crypto::SecretBytes> key = kVaultKey;
    QString token = QString::fromLatin1(fake::FakeAccountServer::kToken);
    // What a refresh gives; none: the refresh fails.
    std::optional<QString> freshToken;
    bool failing = false;
    int answered = 0;
    int failed = 0;
    QStringList refusals; // the tokens whose refusal asked for a refresh
    bool revoked = false;
    bool unverified = false;

private:
    store::TesraDb& m_db;
    QString m_baseUrl;
};

// What a part of the sync engine is built with, over an in-memory store and the fake account, with every timer on
// a manual clock; the parts under test are made by each test.
class PartFixture : public testing::Test {
protected:
    ManualTime time;
    TempDir dir;
    store::TesraDb db = store::TesraDb::memory();
    blobs::BlobFolder blobs{dir.file(QStringLiteral("blobs"))};
    platform::AppLog log{[this] { return dir.file(QStringLiteral("logs")); }, time};
    QNetworkAccessManager network;
    sync::ApiClient api{network, time, time};
    fake::FakeAccountServer server{{.basePath = QStringLiteral("/api"), .clock = &time}};
    RecordingSyncHost host{db};
    TestLink link{db, server.baseUrl()};
    sync::SyncFiles files{dir.path()};
    sync::AccountView view;
    sync::PulledWrites writes;
    std::shared_ptr<char> alive = std::make_shared<char>();

    [[nodiscard]] sync::PartContext context() {
        return {.link = link,
                .health = link,
                .api = api,
                .clock = time,
                .timers = time,
                .blobs = blobs,
                .log = log,
                .host = host,
                .files = files,
                .view = view,
                .writes = writes,
                .alive = alive};
    }
    [[nodiscard]] qint64 now() const { return time.nowSecs(); }
    [[nodiscard]] int countOf(const QString& route) const { return int(server.requestsMatching(route).size()); }
    // An item another device pushed.
    void putRemote(const models::Tesra& item) { server.account().putItem(sealedEnvelope(item)); }
};

} // namespace tesra::test
