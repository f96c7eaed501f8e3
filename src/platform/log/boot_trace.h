#pragma once

#include "util/time/clock.h"

#include <QList>
#include <QString>

#include <optional>

namespace tesra::platform {

struct BootMark {
    QString label;
    qint64 elapsedMs = 0;
    friend bool operator==(const BootMark&, const BootMark&) = default;
};

// A start-up stopwatch with marks, to see where start-up time goes. It starts once and never stops; marks
// taken before it starts are dropped, because their times would mean nothing.
class BootTrace {
public:
    explicit BootTrace(const Clock& clock) : m_clock(clock) {}

    // Starts the stopwatch and takes the first mark; does nothing when it runs already.
    void begin(const QString& label = QStringLiteral("begin"));
    void mark(const QString& label);

    [[nodiscard]] const QList<BootMark>& marks() const { return m_marks; }

    // The process's trace, on the system clock.
    [[nodiscard]] static BootTrace& process();

private:
    const Clock& m_clock;
    std::optional<qint64> m_startMs;
    QList<BootMark> m_marks;
};

} // namespace tesra::platform
