#pragma once

#include "data/store/sync_records.h"
#include "data/sync/engine/part_context.h"
#include "data/sync/push/item_sender.h"
#include "data/sync/push/outbox_judge.h"
#include "data/sync/push/outbox_reply.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <optional>

namespace tesra::sync {

class AiExchange;

// The outbox: queued pushes (blob first, then the sealed envelope) and deletes, sent oldest first with a few
// requests of different items out at once, each answer judged in queue order (OutboxJudge) and written back to the
// queue in batches. While the server fails, the outbox sends only at the engine's retries, one request each; this
// device's AI records go out at the end of every pass that did not meet a failing server.
class Outbox {
public:
    static constexpr int kSkipCap = 10;
    // Outbox requests of different items out at once at most (Qt's connections to one host). Each round trip
    // costs more than a millisecond even over loopback, so 10,000 queued items sent one after the other take
    // longer than the quarter of an hour the user waits for them. The window opens one step per item sent and
    // closes to one at any other answer, so a failing server still sees one request at a time.
    static constexpr int kMaxInFlight = 6;
    // How long an outbox outcome may wait to be written with those that follow it.
    static constexpr std::chrono::milliseconds kSettleDelay{50};

    Outbox(PartContext context, AiExchange& ai);
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    // One pass over the queue; a pass asked for while one runs follows it. Rethrows what failed the pass (the
    // queue could not be read or written).
    [[nodiscard]] QCoro::Task<void> flush();
    // A pass now, unless the server fails: the outbox then sends at the retries only.
    void start();

    [[nodiscard]] bool flushing() const { return m_flushing; }
    [[nodiscard]] const ItemSender& sender() const { return m_sender; }
    void forgetProgress() { m_sender.forgetProgress(); }

private:
    // An outcome judged and not yet written to the queue, with the time it was judged at.
    struct Judged {
        store::PendingOp op;
        Outcome outcome;
        qint64 at = 0;
    };
    // A queued operation whose request is out and whose outcome is not judged yet.
    struct Sending {
        store::PendingOp op;
        QCoro::Task<Reply> reply;
        bool alone = false; // a push that uploads its blob first: nothing else goes out beside it
    };

    // Sends `op`'s request; none when it must wait until nothing else is out.
    [[nodiscard]] std::optional<Sending> send(const store::PendingOp& op, bool nothingOut);
    // The queued operations in the order this pass sends them, without those it leaves for a later pass.
    [[nodiscard]] QList<store::PendingOp> inTurn(QList<store::PendingOp> ops, const QSet<QString>& failedLastPass);
    // Writes the outcomes judged so far to the queue and the rejections, in one transaction. Throws when the
    // write fails; the outcomes then wait for the next try.
    void settleJudged();

    PartContext m_ctx;
    AiExchange& m_ai;
    ItemSender m_sender;
    OutboxJudge m_judge;
    // Outcomes of the running pass not yet written: written when the pass ends, and meanwhile at most kSettleDelay
    // after the first of them was judged.
    QList<Judged> m_judged;
    QTimer m_settleTimer;
    // When the server last failed (5xx, 429) on each queued item, on the clock's steady reading.
    QHash<QString, qint64> m_failedAtMs;
    QSet<QString> m_failedThisPass;
    bool m_following = false; // the pass about to run follows the last at once
    bool m_flushing = false;
    bool m_flushAgain = false;
};

} // namespace tesra::sync
