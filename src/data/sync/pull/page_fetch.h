#pragma once

#include "crypto/secret_bytes.h"
#include "data/store/index_text.h"
#include "data/sync/api/api_request.h"
#include "data/sync/api/api_response.h"
#include "models/tesra.h"
#include "util/json/json_value.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace tesra {
class Clock;
}

namespace tesra::sync {

class ApiClient;

// A page of items as it was opened off the event loop: the envelopes, one entry per envelope (the item, or none
// where it did not open), the index texts of the items that opened, by uid, and the next cursor. Not valid when
// the answer was not a page.
struct OpenedPage {
    bool valid = false;
    QList<json::Object> envelopes;
    QList<std::optional<models::Tesra>> items;
    QHash<QString, store::IndexText> texts;
    std::optional<QString> next;
};

// A page's answer, and the page opened when the answer is one (status 200).
struct FetchedPage {
    ApiResponse answer;
    OpenedPage page;
};

// Decodes and opens one page's answer and derives the index texts of its items; each takes longer than a frame
// for 500 envelopes, so it runs on a worker.
[[nodiscard]] OpenedPage openPage(const ApiResponse& answer, const crypto::SecretBytes& key);

// A page asked for: the walk's query it answers, when (on the engine's clock), the token it carried, and its
// answer to come. It holds nothing of the walk's: a page asked for ahead may still be on its way when the walk it
// was for has ended.
struct PageFetch {
    QueryItems query;
    qint64 sentAtMs = 0;
    std::optional<QString> token;
    QCoro::Task<FetchedPage> fetched;

    [[nodiscard]] std::chrono::milliseconds took(const Clock& clock) const;
};

// Asks for a page now; it is opened as soon as it comes.
[[nodiscard]] PageFetch askForPage(ApiClient& api, const Clock& clock, ApiRequest pageRequest, const QueryItems& query,
                                   const crypto::SecretBytes& key, std::optional<QString> token);

} // namespace tesra::sync
