#pragma once

#include "data/account/account_error.h"
#include "data/account/auth/supabase_auth.h"
#include "data/sync/api/api_client.h"
#include "fakes/time/manual_time.h"

#include "data/sync/pending.h"
#include "support/coro.h"
#include "support/fake_account/fake_account_server.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace tesra::test {

// What a task failed with: the exception's text, or "(no failure)" when it succeeded.
template <typename T>
QString failureOf(QCoro::Task<T>&& task) {
    try {
        await(std::move(task));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("(no failure)");
}

// The fake account API and authentication service on one loopback server, the one HTTP client, and a clock
// that moves only when told to (request deadlines included).
class AccountFixture : public testing::Test {
protected:
    ManualTime time;
    QNetworkAccessManager network;
    sync::ApiClient api{network, time};
    fake::FakeAccountServer server{{.basePath = QStringLiteral("/api"), .clock = &time}};

    [[nodiscard]] account::AuthService authService() const {
        return {.base = server.root() + u'/',
                .publishableKey = QString::fromLatin1(fake::FakeAuth::kPublishableKey),
                .passwordResetPage = QStringLiteral("https://tesra.test/reset")};
    }
    [[nodiscard]] fake::FakeAuth& fakeAuth() { return server.auth(); }
    [[nodiscard]] int countOf(const QString& route) const { return int(server.requestsMatching(route).size()); }
    [[nodiscard]] qint64 now() const { return time.nowSecs(); }
};

} // namespace tesra::test
