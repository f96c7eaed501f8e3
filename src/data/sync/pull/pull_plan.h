#pragma once

#include <QtGlobal>

#include <array>
#include <optional>

namespace tesra::sync {

// What a pull pass lists, one list of each kind.
enum class ListKind { items, tombstones, aiRecords };
inline constexpr int kListKinds = 3;

// Why a list starts where it does: the reason that reached furthest back (see planPass).
enum class ListReason {
    cursor,     // the poll: from the kind's cursor
    pastNewest, // tombstones: one second past the newest deletion listed, once that is older than the overlap
    overlap,    // pushes that reach the account late: kOverlapSecs behind the cursor
    lag,        // a device whose clock was found behind: the overlap, and as far again as its lag
    ahead,      // cursors a clock ahead moved past the account's now: now and then, from the overlap before its now
    far,        // a change that may lie as far back as a device's clock can be off
    paused,     // a walk that paused over pages that brought nothing goes on
    rewalk,     // a delete the account did not carry out: back to its time
    whole,      // the account's count says items are missing that no shorter walk brought: the whole account
    daily,      // once a day, everything
};

// Everything a pass's plan depends on, gathered as it starts. Times are epoch seconds: cursors and stamps on the
// devices' clocks, `serverNow` on the account's.
struct PassFacts {
    // What asked for the pass.
    bool nudged = false;      // the socket said the account changed since the last pass began
    bool overlapOwed = false; // nudges may have been missed (the socket connected or dropped), or the last
                              // pass's lists did not all come in whole
    // The cursors are ahead of the account's clock, and no list reached back before its now for a while: where the
    // catch-up starts at the latest (the overlap before the last list that did, by the account's clock).
    std::optional<qint64> catchUpFrom;
    bool lookFar = false;      // a nudge that nothing explained, or a count that rose past what came here
    bool wholeAccount = false; // the count's walk of the whole account is due
    bool daily = false;        // a day has passed since everything was last listed
    std::optional<qint64> rewalkFrom;
    std::optional<qint64> pausedSince; // where a walk that paused over pages that brought nothing started

    // The clocks.
    qint64 serverNow = 0;
    qint64 ceiling = 0; // no cursor counts past this (see PullReach::ceiling)
    qint64 lagSecs = 0; // how far behind the account's another device's clock was found (ClockLag)

    // Per kind, in ListKind order: the cursor, and when (by the account's clock) the last listing that reached back
    // over the overlap began; none when none did yet.
    std::array<qint64, kListKinds> cursor{};
    std::array<std::optional<qint64>, kListKinds> listedAt{};
};

struct PlannedList {
    qint64 since = 0;
    ListReason reason = ListReason::cursor;
    friend bool operator==(const PlannedList&, const PlannedList&) = default;
};

// The lists of one pass, each from the earliest point any reason asks for; a list from an earlier point lists all
// that a later one would. `overlapFrom` is where the overlap of each kind starts, the point the lag of a change
// found behind it is measured from; a list that starts at or before it covers the overlap.
struct PullPlan {
    std::array<PlannedList, kListKinds> lists{};
    std::array<qint64, kListKinds> overlapFrom{};

    [[nodiscard]] const PlannedList& of(ListKind kind) const { return lists[int(kind)]; }
    [[nodiscard]] bool coversOverlap(ListKind kind) const { return lists[int(kind)].since <= overlapFrom[int(kind)]; }
};

// How long after its stamp a push may reach the account and still be listed by the passes that answer nudges.
inline constexpr qint64 kOverlapSecs = 600;
// The furthest a device's clock may be off (two time zones' clocks lie at most this far apart): how far back a
// change found nowhere nearer is looked for before the whole account is walked.
inline constexpr qint64 kFarSecs = 26 * 3'600;

// Where each list of a pass starts; a plain function of the pass's facts, so the pass itself only fetches.
[[nodiscard]] PullPlan planPass(const PassFacts& facts);

} // namespace tesra::sync
