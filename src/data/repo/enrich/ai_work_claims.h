#pragma once

#include "models/tesra.h"
#include "util/coro/lifetime.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <chrono>

class QUrl;

namespace tesra::json {
class Object;
}

namespace tesra::sync {
class ApiClient;
struct ApiResponse;
} // namespace tesra::sync

namespace tesra::store {
class TesraDb;
}

namespace tesra::repo {

class AiAccount;

// Claims at the account API, so that the devices of one account analyse each item once: the server grants
// some items to this device and reports others as already analysed elsewhere.
class AiWorkClaims {
public:
    static constexpr std::chrono::seconds kTimeout{10};

    // All three must outlive this object. The account API aborts what is in flight when it goes, later than
    // the repository's other collaborators: a claim then answered stays suspended once `owner` has ended.
    AiWorkClaims(AiAccount& account, store::TesraDb& db, sync::ApiClient& api,
                 std::optional<Lifetime::Watch> owner = std::nullopt);

    // The uids of `items` this device may analyse for `level` (4 for a photo when the level is 3). Items the
    // server reports done get its level when theirs is lower. Without a vault key or a device id, or when the
    // claim fails in any way, every item is granted: analysing twice is better than not at all.
    [[nodiscard]] QCoro::Task<QSet<QString>> claim(QList<models::Tesra> items, int level);
    // Gives unfinished claims back; the answer and every failure are ignored.
    [[nodiscard]] QCoro::Task<void> release(QSet<QString> uids);

private:
    // A JSON POST with the account headers; throws when no answer came.
    [[nodiscard]] QCoro::Task<sync::ApiResponse> post(QUrl url, json::Object body);

    AiAccount& m_account;
    store::TesraDb& m_db;
    sync::ApiClient& m_api;
    std::optional<Lifetime::Watch> m_owner;
};

} // namespace tesra::repo
