#pragma once

#include "data/account/pairing/http_relay.h"
#include "fakes/time/manual_time.h"

#include "data/sync/pending.h"

namespace tesra::test {

// Processes events until `done`; whenever a pairing sleeps between two polls, the clock moves on to the end
// of that sleep (never to a request's deadline, which lies seconds away).
template <typename Pred>
[[nodiscard]] bool pumpPolls(ManualTime& time, Pred done, int ms = 30'000) {
    return waitUntil(
        [&] {
            if (done()) return true;
            const auto due = time.nextDueMs();
            if (due && *due - time.nowMs() <= account::HttpRelay::kPollEvery.count()) time.advance(*due - time.nowMs());
            return done();
        },
        ms);
}

} // namespace tesra::test
