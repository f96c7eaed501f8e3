/*
 * Collects labelled times counted from the first begin(), which sets the start time before it
 * calls mark(), since mark() ignores calls without one.
 */
#include "platform/log/boot_trace.h"

namespace tesra::platform {

void BootTrace::begin(const QString& label) {
    if (m_startMs) return;
    m_startMs = m_clock.nowMs();
    mark(label);
}

void BootTrace::mark(const QString& label) {
    if (!m_startMs) return;
    m_marks.append(BootMark{.label = label, .elapsedMs = m_clock.nowMs() - *m_startMs});
}

BootTrace& BootTrace::process() {
    static BootTrace trace(SystemClock::instance());
    return trace;
}

} // namespace tesra::platform
