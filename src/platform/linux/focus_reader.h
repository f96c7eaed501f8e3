#pragma once

#include "platform/linux/accessibility_bus.h"
#include "platform/linux/accessible_focus.h"
#include "platform/linux/ewmh_windows.h"
#include "util/coro/lifetime.h"

#include <QCoroTask>
#include <QList>
#include <QPointF>
#include <QThreadPool>
#include <QVariant>

#include <chrono>

namespace tesra::platform::linux_host {

// The answers of "caretScreenPoint" and "copyContext": the active window (from the window manager) and its
// focused text field (from the accessibility bus). The bus is asked on a worker thread, within a time limit, so a
// slow or hung application never holds up the event loop; an application that publishes nothing there gives
// null, and its window title alone for the copy context.
class FocusReader {
public:
    explicit FocusReader(EwmhWindows& windows);
    ~FocusReader();
    FocusReader(const FocusReader&) = delete;
    FocusReader& operator=(const FocusReader&) = delete;

    // [x, y] in this program's screen coordinates, or null.
    [[nodiscard]] QCoro::Task<QVariant> caretScreenPoint();
    // {"title", "selected", "before", "after"}, each present when known, or null when nothing is.
    [[nodiscard]] QCoro::Task<QVariant> copyContext();

    // Below the copy context's own limit of 700 ms, so the window title still arrives when the field's
    // application is too slow.
    static constexpr std::chrono::milliseconds kContextLimit{550};
    // The history window waits for the caret before it opens; the same bound keeps a hung application from
    // holding it up for long.
    static constexpr std::chrono::milliseconds kCaretLimit{700};

private:
    template <typename T, typename Read>
    QCoro::Task<std::optional<T>> onBus(qint64 pid, std::chrono::milliseconds limit, Read read);
    // The process of the active window; none when there is none, it is this program, or it does not say.
    [[nodiscard]] std::optional<qint64> activeProcess();

    EwmhWindows& m_windows;
    AccessibilityBus m_bus;
    QThreadPool m_workers;
    Lifetime m_lifetime;
};

// A point in the X server's pixels as this program's screen coordinates, which differ within a scaled screen:
// `screens` holds each screen's geometry in this program's coordinates and its pixel ratio.
struct ScreenScale {
    QRect geometry;
    qreal ratio = 1;
};
[[nodiscard]] QPointF logicalPoint(QPoint device, const QList<ScreenScale>& screens);

} // namespace tesra::platform::linux_host
