#pragma once

#include "crypto/keychain/in_memory_key_store.h"
#include "data/account/account_endpoints.h"
#include "data/account/binding/account_binding.h"
#include "data/repo/local_desk_repo.h"
#include "data/store/tesra_db.h"
#include "data/sync/engine/sync_engine.h"
#include "platform/fake/fake_host.h"
#include "platform/log/app_log.h"
#include "util/time/manual_time.h"

#include "data/account/account_fixture.h"
#include "data/repo/repo_fixture.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

#include <QNetworkAccessManager>

namespace tesra::test {

inline constexpr auto kPassphrase = "correct horse battery staple";

// A loaded desktop repository whose hosted service is the fake on 127.0.0.1 (account API under "/api",
// authentication service at the root), with an in-memory keychain, a log of its own and a clock that moves
// only when told to.
class AccountRepoFixture : public testing::Test {
protected:
    ManualTime time;
    TempDir dir;
    platform::FakeHost host;
    FixedDeviceId deviceIds;
    crypto::InMemoryKeyStore keys;
    fake::FakeAccountServer server{{.basePath = QStringLiteral("/api"), .clock = &time}};
    platform::AppLog log{[this] { return dir.file(QStringLiteral("logs")); }, time};
    std::unique_ptr<repo::LocalDeskRepo> repo;

    void SetUp() override { build(keys); }

    // A repository over this data folder with the given keychain (a fresh one replaces the last).
    void build(crypto::SecureKeyStore& keyStore) {
        repo.reset();
        host.answer(QStringLiteral("tesra/login_item"), QStringLiteral("get"), true);
        repo = std::make_unique<repo::LocalDeskRepo>(repo::LocalDeskRepoDeps{
            .dataDir = dir.path(),
            .host = &host,
            .clock = &time,
            .timers = &time,
            .deviceIds = &deviceIds,
            .hostName = [] { return QStringLiteral("workstation"); },
            .computerName = [] { return std::optional<QString>(); },
            .appVersion = [] { return std::optional<QString>(QStringLiteral("1.2.3")); },
            .keyStore = &keyStore,
            .log = &log,
            .endpoints = endpoints(),
        });
        await(repo->load());
    }

    [[nodiscard]] account::AccountEndpoints endpoints() const {
        return {.apiBase = server.baseUrl() + u'/',
                .auth = {.base = server.root(),
                         .publishableKey = QString::fromLatin1(fake::FakeAuth::kPublishableKey),
                         .passwordResetPage = QStringLiteral("https://tesra.test/reset")},
                .webPairingPage = QStringLiteral("https://tesra.test/pair")};
    }

    [[nodiscard]] account::AccountBinding& binding() { return repo->binding(); }
    [[nodiscard]] sync::SyncEngine& engine() { return repo->syncEngine(); }
    [[nodiscard]] store::TesraDb& db() { return *repo->db(); }
    [[nodiscard]] qint64 now() const { return time.nowSecs(); }
    [[nodiscard]] int countOf(const QString& route) const { return int(server.requestsMatching(route).size()); }

    QString addUser(const QString& email, const QString& password = QStringLiteral("pw-123456")) {
        return server.withAuth([&](fake::FakeAuth& auth) { return auth.addUser(email, password); });
    }
    // Signs in with e-mail and password and binds with the passphrase; waits until sync settled.
    void connectHosted(const QString& email, const QString& password = QStringLiteral("pw-123456"),
                       const QString& passphrase = QString::fromLatin1(kPassphrase)) {
        await(binding().connectSupabase(email, password, passphrase));
        waitSettled();
    }
    // The first pull done, the socket connected and nothing running.
    void waitSettled() {
        ASSERT_TRUE(waitUntil(
            [&] { return engine().socketConnected() && engine().cursors().lastPullAt > 0 && engine().idle(); }));
    }

    [[nodiscard]] std::optional<json::Object> configJson() const {
        const QByteArray bytes = readFile(dir.file(QStringLiteral("config.json")));
        if (bytes.isEmpty()) return std::nullopt;
        return json::parse(bytes).toObject();
    }
    [[nodiscard]] QString logText() const { return QString::fromUtf8(readFile(log.filePath())); }
    // No secret of the run shows up in the log.
    void expectLogHoldsNone(const QStringList& secrets) const {
        const QString written = logText();
        for (const QString& secret : secrets) {
            if (secret.isEmpty()) continue;
            EXPECT_FALSE(written.contains(secret)) << "the log holds a secret";
        }
    }
};

} // namespace tesra::test
