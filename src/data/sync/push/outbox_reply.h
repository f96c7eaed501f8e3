#pragma once

#include "data/sync/api/api_response.h"

#include <QString>

#include <optional>

namespace tesra::sync {

// What becomes of a queued operation once its answer is judged.
enum class OutboundKind {
    sent,     // it went through (or there was nothing left to send): off the queue
    retry,    // the pass ends here and the operation waits for the next one
    skip,     // this operation waits; the pass goes on with the next
    rejected, // the server will never take it: kept as a rejection until the user retries
};

struct Outcome {
    OutboundKind kind = OutboundKind::sent;
    int status = 0;
};

// What came back for one outbox request: the answer, or the text of the transport error.
struct Exchange {
    std::optional<ApiResponse> answer;
    QString error;
};

// An outbox request's result: the outcome when it is known without judging an answer (nothing to send, no key, a
// blob pushed first), else the exchange; for an item pushed, the time its envelope carried.
struct Reply {
    std::optional<Outcome> outcome;
    Exchange exchange;
    std::optional<qint64> pushedAt;
};

} // namespace tesra::sync
