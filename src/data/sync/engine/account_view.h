#pragma once

#include "data/sync/engine/account_items.h"
#include "data/sync/engine/own_echoes.h"

#include <optional>

namespace tesra::sync {

// What this device knows of the account beyond its store, learned by the outbox as changes go through and by the
// pull as walks list them: the items the account holds, the own changes it has not shown back yet, and how far
// back the next walk must reach for a delete the account did not carry out. Forgotten with the binding.
struct AccountView {
    AccountItems items;
    OwnEchoes echoes;
    // A delete the account did not carry out, as it holds a newer version of the item: the next walk reaches back
    // to this time to bring that version here.
    std::optional<qint64> rewalkFrom;
    // AI records of this device's that went out since the last pull began: a nudge may be their echo.
    int aiPushed = 0;

    // Each queued delete's time wins over a later one's: the walk reaches back to the earliest.
    void rewalkBackTo(qint64 from) { rewalkFrom = rewalkFrom ? std::min(*rewalkFrom, from) : from; }
};

} // namespace tesra::sync
