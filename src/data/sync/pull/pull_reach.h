#pragma once

#include "data/sync/pull/clock_lag.h"
#include "data/sync/pull/pull_plan.h"

#include <QtGlobal>

#include <array>
#include <optional>

namespace tesra {
class Clock;
}

namespace tesra::sync {

// What the pull knows of the clocks and of its own past listings, the facts every pass's plan (planPass) is made
// from besides the cursors: how far the account's clock runs from this one's (the answers' "Date"), how far behind
// other devices' clocks stamp their changes (ClockLag), when the last listing of each kind that reached over the
// overlap began, and the ceiling that no cursor moves past.
//
// The ceiling is this device's clock plus kClockSkewSecs, or the account's when this one runs behind it (a wrong time
// zone): one envelope stamped by a clock far ahead, or one that is not ours at all, would otherwise move a cursor
// past every change the other devices make until their clocks get there, while a cursor held back at a clock behind
// would have every pass list again all that the devices on time changed since.
class PullReach {
public:
    // How far ahead of this device's clock (or the account's) another device's may run and still move a cursor.
    static constexpr qint64 kClockSkewSecs = 300;

    explicit PullReach(const Clock& clock) : m_clock(clock) {}

    [[nodiscard]] qint64 ceiling() const;
    // The account's clock now, as its last answer told it (this one's until one did). Setting this device's clock
    // does not move it: what the last answer told is carried on by the steady clock.
    [[nodiscard]] qint64 serverNow() const;
    // An answer of the account's said it was `serverSecs` (epoch seconds, its clock) as it answered.
    void heardServerAt(qint64 serverSecs);

    // A listing of `kind` that reached back over the overlap and that the account began to answer at `at` (its clock)
    // has all come in.
    void listed(ListKind kind, qint64 at);
    [[nodiscard]] std::optional<qint64> listedAt(ListKind kind) const { return m_listedAt[int(kind)]; }

    [[nodiscard]] ClockLag& lag() { return m_lag; }
    [[nodiscard]] qint64 lagSecs() const;

    // Another account's clocks tell nothing of this one's, nor its listings.
    void forget();

private:
    const Clock& m_clock;
    ClockLag m_lag;
    std::array<std::optional<qint64>, kListKinds> m_listedAt{};
    qint64 m_serverAheadSecs = 0;    // how far the account's clock ran ahead of this one's at its last answer
    std::optional<qint64> m_setByMs; // Clock::setByMs at that answer
};

} // namespace tesra::sync
