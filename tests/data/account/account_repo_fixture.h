#pragma once

#include "data/account/account_endpoints.h"
#include "data/account/binding/account_binding.h"
#include "data/sync/engine/sync_engine.h"
#include "platform/log/app_log.h"

#include "data/account/account_fixture.h"
#include "data/repo/repo_fixture.h"
#include "support/file_io.h"

namespace tesra::test {

inline constexpr auto kPassphrase = "correct horse battery staple";

// The loaded desktop repository of RepoFixture whose hosted service is the fake on 127.0.0.1 (account API under
// "/api", authentication service at the root), with a log of its own.
class AccountRepoFixture : public RepoFixture {
protected:
    fake::FakeAccountServer server{{.basePath = QStringLiteral("/api"), .clock = &time}};
    platform::AppLog log{[this] { return dir.file(QStringLiteral("logs")); }, time};
    crypto::SecureKeyStore* keyStore = &keys;

    void adjust(repo::LocalDeskRepoDeps& deps) override {
        deps.keyStore = keyStore;
        deps.log = &log;
        deps.endpoints = endpoints();
    }
    // The repository goes before the server and the log it uses.
    void TearDown() override { repo.reset(); }

    // A repository over this data folder with the given keychain (in place of the last one).
    void build(crypto::SecureKeyStore& store) {
        repo.reset();
        keyStore = &store;
        RepoFixture::SetUp();
    }

    [[nodiscard]] account::AccountEndpoints endpoints() const {
        return {.apiBase = server.baseUrl() + u'/',
                .auth = {.base = server.root(),
                         .publishableKey = QString::fromLatin1(fake::FakeAuth::kPublishableKey),
                         .passwordResetPage = QStringLiteral("https://tesra.test/reset")},
                .webPairingPage = QStringLiteral("https://tesra.test/pair")};
    }

    [[nodiscard]] account::AccountBinding& binding() { return repo->accounts().binding(); }
    [[nodiscard]] sync::SyncEngine& engine() { return repo->syncEngine(); }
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
