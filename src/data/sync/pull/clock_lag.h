#pragma once

#include <QtGlobal>

namespace tesra::sync {

// How far behind the account's clock other devices stamp their changes. Cursors follow the newest stamp seen, and
// a device whose clock runs three hours behind stamps its changes three hours before where the passes that answer
// nudges start: they would never come. Once a list that reached further back (see planPass) wrote such a change
// here, the passes that answer nudges reach back as far, so that device's next changes come with their nudges. Of
// the changes one pass found behind the overlap, the newest tells the clock (items pushed late are older still);
// only what lies within kFarSecs (and the overlap) of the account's clock can be a clock at all. A lag that no change
// has shown for kMemorySecs is forgotten, measured on the steady clock.
class ClockLag {
public:
    static constexpr qint64 kMemorySecs = 6 * 3'600;
    // Beyond the change found: that device's clock may have been a little further behind when it was stamped.
    static constexpr qint64 kMarginSecs = 60;

    // How far the passes that answer nudges reach back beyond the overlap now (0 once forgotten).
    [[nodiscard]] qint64 secs(qint64 steadyMs) const;
    // The newest change from elsewhere that a pass wrote from behind the overlap was stamped `behindSecs` before the
    // account's clock.
    void observe(qint64 behindSecs, qint64 steadyMs);

private:
    qint64 m_secs = 0;
    qint64 m_seenAtMs = 0;
};

} // namespace tesra::sync
