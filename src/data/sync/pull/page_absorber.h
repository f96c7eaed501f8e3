#pragma once

#include "data/store/index_text.h"
#include "data/sync/engine/part_context.h"
#include "models/tesra.h"

#include <QCoroTask>
#include <QHash>
#include <QList>

#include <functional>
#include <optional>

namespace tesra::sync {

struct PullPass;

// Applies one opened page of a walk: the items that win over this device's copies are written by the pulled writer,
// off the event loop, and each is noted in the pass as a change from elsewhere with its stamp. Items that did not
// open, or whose blob key could name another place, are counted and left out.
class PageAbsorber {
public:
    // `flushSoon`: the writes answered queued operations of this device's, which the outbox may send now.
    PageAbsorber(PartContext context, std::function<void()> flushSoon)
        : m_ctx(std::move(context)), m_flushSoon(std::move(flushSoon)) {}

    // Whether it wrote any item.
    [[nodiscard]] QCoro::Task<bool> absorb(QList<std::optional<models::Tesra>> items,
                                           QHash<QString, store::IndexText> texts, PullPass& pass);

private:
    PartContext m_ctx;
    std::function<void()> m_flushSoon;
};

} // namespace tesra::sync
