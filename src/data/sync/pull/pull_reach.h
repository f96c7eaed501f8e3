#pragma once

#include "data/sync/pull/clock_lag.h"

#include <QtGlobal>

namespace tesra {
class Clock;
}

namespace tesra::sync {

// Where the walks of a pull start and how far their cursors may move. Cursors are device times: a push can reach
// the server after another device's cursor passed its time. Every walk starts kOverlapSecs behind its cursor (and,
// when asked, as far again as other devices' clocks were found behind, see ClockLag), a walk of the whole account
// runs once a day, and no cursor moves past this device's clock plus kClockSkewSecs, so one envelope stamped by a clock
// far ahead cannot move it past every change the other devices make until their clocks get there. When this device's
// clock runs behind the server's (a wrong time zone; the answers' "Date" tells), the server's clock stands in for it
// there, up to ClockLag::kMaxFarSecs ahead: the other devices, on time, stamp their changes ahead of this clock, and
// a cursor held back at it would have every walk list again all they changed since this clock's time.
//
// The overlap is for pushes that reach the server up to kOverlapSecs after their time: one that came later still
// than the last listing (a walk that ended, a list of tombstones) began was stamped no earlier than kOverlapSecs
// before that, by the server's clock (its answer's "Date"), which the devices' clocks are set against. So the overlap
// reaches back no further than that, and never past the cursor itself: on an account where nothing changed for a
// while, the cursor stays at the last change, and the whole overlap behind it would be listed again at every pass,
// however many changes that last stretch held (a history imported at once, thousands of deletions).
class PullReach {
public:
    static constexpr qint64 kOverlapSecs = 600;
    static constexpr qint64 kFullWalkEverySecs = 86'400;
    // How far ahead of this device's clock another device's may run and still move a cursor.
    static constexpr qint64 kClockSkewSecs = 300;

    // What a listing covers, for the overlap behind it.
    enum class Listing { items, tombstones };

    explicit PullReach(const Clock& clock) : m_clock(clock) {}

    // The latest time a cursor may move to: now (on the server's clock when this one runs behind it) plus
    // kClockSkewSecs.
    [[nodiscard]] qint64 ceiling() const;
    // An answer of the server's said it was `serverSecs` (epoch seconds, its clock) as it answered.
    void heardServerAt(qint64 serverSecs);
    // Where the walks from `cursor` reach back to before the clock lag: kOverlapSecs behind it, or behind the
    // ceiling when it lies past that (a cursor saved by an earlier version, or before this clock was set back).
    [[nodiscard]] qint64 reach(qint64 cursor) const;
    // The same for the listings of `listing`: no further back than kOverlapSecs before the last of them began, nor
    // later than the cursor.
    [[nodiscard]] qint64 reach(qint64 cursor, Listing listing) const;
    // Where a walk from `cursor` starts: 0 for a full walk, else its reach less the clock lag found.
    [[nodiscard]] qint64 overlapped(qint64 cursor, bool fullWalk) const;
    // Where a listing of `listing` from `cursor` starts: 0 for a full walk, else its reach, and `lagSecs` further back
    // when it looks for the changes of a clock found behind. Without `overlap` (nothing asked for it: no nudge came,
    // and nudges are heard) it starts at the cursor, and a list of tombstones one second past the newest deletion
    // listed: what came late, or within that second, came with a nudge, whose pass asks for the overlap.
    [[nodiscard]] qint64 start(qint64 cursor, bool fullWalk, Listing listing, bool overlap = true,
                               qint64 lagSecs = 0) const;
    // How far behind this device's walks other devices' clocks were found (ClockLag).
    [[nodiscard]] qint64 lagSecs() const;
    // A day has passed since `lastFullWalkAt`.
    [[nodiscard]] bool fullWalkDue(qint64 lastFullWalkAt) const;

    // A listing of `listing` that the server began to answer at `at` (its clock, epoch seconds) has all come in.
    void listed(Listing listing, qint64 at);

    [[nodiscard]] ClockLag& lag() { return m_lag; }
    // Another account's clocks tell nothing of this one's, nor its listings.
    void forgetLag() {
        m_lag = {};
        m_listedAt[0] = m_listedAt[1] = 0;
    }

private:
    const Clock& m_clock;
    ClockLag m_lag;
    qint64 m_listedAt[2] = {0, 0};
    qint64 m_serverAheadSecs = 0; // how far the server's clock ran ahead of this one's at its last answer
};

} // namespace tesra::sync
