#pragma once

#include "data/sync/engine/part_context.h"

#include <QCoroTask>

namespace tesra::models {
struct AiRecord;
}

namespace tesra::store {
class TesraDb;
}

namespace tesra::sync {

class PullReach;
struct PullPass;

// AI records (what an analysis found for an item: tags, title, text of attachments) between this device and the
// account: this device's go out at the end of every flush; other devices' come in page by page under their own
// cursor at the end of every pull and are merged into their items, or wait for an item that has not come yet.
class AiExchange {
public:
    AiExchange(PartContext context, const PullReach& reach) : m_ctx(std::move(context)), m_reach(reach) {}

    // Pulls the records changed since `since` (where the pass's plan starts them), moving the AI cursor; whether any
    // item changed. The records stored from elsewhere, and when the list began once it all came in, go to `pass`. A
    // page that could not be fetched or read reports the server failing; a refused one leaves the records for the
    // next pass.
    [[nodiscard]] QCoro::Task<bool> pull(qint64 since, PullPass& pass);
    // Merges the records that came before their items; whether any item changed.
    [[nodiscard]] bool applyPending(store::TesraDb& db);
    // Pushes this device's records not yet pushed, seeding them once first (see converge).
    [[nodiscard]] QCoro::Task<void> push();

private:
    [[nodiscard]] bool apply(store::TesraDb& db, const models::AiRecord& record);
    // The one-time seeding of AI records from items analysed before records existed, off the event loop.
    [[nodiscard]] QCoro::Task<void> converge();

    PartContext m_ctx;
    const PullReach& m_reach;
};

} // namespace tesra::sync
