/*
 * Requests a page of items and, when the answer is 200, opens it on a worker through offThread.
 * askForPage starts the request and returns a PageFetch at once, whose task yields the raw answer
 * with the opened page. Other statuses skip opening and leave the page not valid, so the caller
 * has to check the status first.
 */
#include "data/sync/pull/page_fetch.h"

#include "data/sync/api/api_client.h"
#include "data/sync/jobs/sync_jobs.h"
#include "util/time/clock.h"

namespace tesra::sync {

namespace {

struct OpenPageJob {
    ApiResponse answer;
    crypto::SecretBytes key;
    OpenedPage operator()() const { return openPage(answer, key); }
};

// Key and request are taken by value because the coroutine outlives the call that started it;
// `api` is a reference and must outlive the task.
QCoro::Task<FetchedPage> fetchPage(ApiClient& api, ApiRequest pageRequest, crypto::SecretBytes key) {
    FetchedPage fetched;
    fetched.answer = co_await api.send(std::move(pageRequest));
    if (fetched.answer.status != 200) co_return fetched;
    // The answer is copied, not moved, since the caller still reads its status and server time.
    OpenPageJob job{fetched.answer, std::move(key)};
    fetched.page = co_await offThread(std::move(job));
    co_return fetched;
}

} // namespace

OpenedPage openPage(const ApiResponse& answer, const crypto::SecretBytes& key) {
    OpenedPage page;
    const auto body = answer.object();
    if (!body) return page;
    const json::Value items = body->value(QStringLiteral("items"));
    const json::Value next = body->value(QStringLiteral("next_cursor"));
    if (!items.isArray() || !(next.isString() || next.isNull())) return page;
    // Entries that are not objects are dropped before opening, so envelopes and items keep
    // matching indexes: three entries with one a number give two of each.
    for (const json::Value& item : items.toArray()) {
        if (item.isObject()) page.envelopes.append(item.toObject());
    }
    if (next.isString()) page.next = next.toString();
    page.items = openTesraEnvelopesNow(key, page.envelopes, models::Kind::string);
    QList<models::Tesra> opened;
    for (const std::optional<models::Tesra>& item : std::as_const(page.items)) {
        if (item) opened.append(*item);
    }
    // A failure here costs only index texts; the page stays valid.
    try {
        for (store::IndexText& text : store::deriveIndexText(opened))
            page.texts.insert(text.uid, std::move(text));
    } catch (const std::exception&) {
        // The store derives what is missing itself.
    }
    page.valid = true;
    return page;
}

std::chrono::milliseconds PageFetch::took(const Clock& clock) const {
    return std::chrono::milliseconds(clock.nowMs() - sentAtMs);
}

PageFetch askForPage(ApiClient& api, const Clock& clock, ApiRequest pageRequest, const QueryItems& query,
                     const crypto::SecretBytes& key, std::optional<QString> token) {
    // Initializers run in order, so the clock is read before the request starts.
    return PageFetch{.query = query,
                     .sentAtMs = clock.nowMs(),
                     .token = std::move(token),
                     .fetched = fetchPage(api, std::move(pageRequest), key)};
}

} // namespace tesra::sync
