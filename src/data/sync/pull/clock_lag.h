#pragma once

#include <QtGlobal>

namespace tesra::sync {

// How far behind this device's walks another device stamps its changes. Cursors are times stamped by the devices'
// own clocks, and this device's cursor follows its own clock (its own changes come back in every walk): a device
// whose clock runs an hour behind stamps its changes an hour before where the walks start, and they would never
// come. Once a change from elsewhere is found that far back (by a walk that reached further, or by one of the
// account's whole walks), the walks start as far back as that change lay, so that device's next changes come
// with the next nudge or poll. Only what lies within kMaxSecs counts: an item stamped further back reached the
// account late (changed offline, pushed days later), which says nothing of the clock it was stamped by. A walk of
// the whole account sees further: what it brings that no walk from the cursors did, stamped up to kMaxFarSecs
// back, says how far behind a clock is (a wrong time zone sets one hours behind), and its newest such change tells
// it, as an item pushed late is older. A lag that no change has shown for kMemorySecs is forgotten.
class ClockLag {
public:
    static constexpr qint64 kMaxSecs = 2 * 3'600;
    // The furthest two time zones' clocks lie apart.
    static constexpr qint64 kMaxFarSecs = 26 * 3'600;
    static constexpr qint64 kMemorySecs = 6 * 3'600;
    // Beyond the change found: that device's clock may have been a little further behind when it was stamped.
    static constexpr qint64 kMarginSecs = 60;

    // How far before `reach` the walks start now (0 once forgotten). `now` is this device's time in epoch seconds.
    [[nodiscard]] qint64 secs(qint64 now) const;
    // A change from elsewhere stamped `stamp` was written while the walks reached back to `reach` without a lag.
    // `maxSecs`: how far back it may lie and still tell of a clock (kMaxFarSecs for a walk of the whole account).
    void observe(qint64 stamp, qint64 reach, qint64 now, qint64 maxSecs = kMaxSecs);

private:
    qint64 m_secs = 0;
    qint64 m_seenAt = 0;
};

} // namespace tesra::sync
