#include "platform/linux/focus_reader.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QFuture>
#include <QGuiApplication>
#include <QPromise>
#include <QScreen>

#include <memory>

namespace tesra::platform::linux_host {

QPointF logicalPoint(QPoint device, const QList<ScreenScale>& screens) {
    // Qt keeps each screen's top left corner where the X server has it and scales only what lies within.
    const auto within = [&](const ScreenScale& screen) {
        const QPointF origin(screen.geometry.topLeft());
        return origin + (QPointF(device) - origin) / screen.ratio;
    };
    for (const ScreenScale& screen : screens) {
        if (QRectF(QPointF(screen.geometry.topLeft()), QSizeF(screen.geometry.size()) * screen.ratio).contains(device))
            return within(screen);
    }
    return screens.isEmpty() ? QPointF(device) : within(screens.first());
}

FocusReader::FocusReader(EwmhWindows& windows) : m_windows(windows) {
    // One read at a time is the normal load; the second thread serves a read that comes while an application
    // that hung keeps the first waiting until its deadline.
    m_workers.setMaxThreadCount(2);
}

FocusReader::~FocusReader() {
    // Nothing waiting on a worker may touch this reader again. The workers end by their deadlines, which the
    // pool's destructor waits for before the bus they use goes.
    m_lifetime.end();
}

std::optional<qint64> FocusReader::activeProcess() {
    const auto window = m_windows.activeWindow();
    if (!window) return std::nullopt;
    const auto pid = m_windows.windowPid(*window);
    if (!pid || *pid == QCoreApplication::applicationPid()) return std::nullopt;
    return pid;
}

template <typename T, typename Read>
QCoro::Task<std::optional<T>> FocusReader::onBus(qint64 pid, std::chrono::milliseconds limit, Read read) {
    auto promise = std::make_shared<QPromise<std::optional<T>>>();
    QFuture<std::optional<T>> future = promise->future();
    promise->start();
    const QDeadlineTimer deadline(limit);
    AccessibilityBus* bus = &m_bus;
    m_workers.start([promise, bus, pid, deadline, read] {
        std::optional<T> result;
        if (const auto connection = bus->connection(deadline)) {
            AccessibleFocus focus(*connection, deadline);
            if (const auto object = focus.focusedIn(pid)) result = read(focus, *object);
        }
        promise->addResult(std::move(result));
        promise->finish();
    });
    co_return co_await future;
}

QCoro::Task<QVariant> FocusReader::caretScreenPoint() {
    const Lifetime::Watch alive = m_lifetime.watch();
    const auto pid = activeProcess();
    if (!pid) co_return QVariant();
    const auto point =
        co_await onBus<QPoint>(*pid, kCaretLimit, [](AccessibleFocus& focus, const AccessibleObject& object) {
            return focus.caretPoint(object);
        });
    co_await alive;
    if (!point) co_return QVariant();
    QList<ScreenScale> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(ScreenScale{.geometry = screen->geometry(), .ratio = screen->devicePixelRatio()});
    const QPointF logical = logicalPoint(*point, screens);
    co_return QVariantList{logical.x(), logical.y()};
}

QCoro::Task<QVariant> FocusReader::copyContext() {
    const Lifetime::Watch alive = m_lifetime.watch();
    const auto window = m_windows.activeWindow();
    if (!window) co_return QVariant();
    QVariantMap context;
    if (const auto title = m_windows.windowTitle(*window)) context.insert(QStringLiteral("title"), *title);
    const auto pid = m_windows.windowPid(*window);
    if (pid && *pid != QCoreApplication::applicationPid()) {
        const auto around = co_await onBus<SelectionAround>(
            *pid, kContextLimit,
            [](AccessibleFocus& focus, const AccessibleObject& object) { return focus.selectionAround(object); });
        co_await alive;
        if (around) {
            context.insert(QStringLiteral("selected"), around->selected);
            context.insert(QStringLiteral("before"), around->before);
            context.insert(QStringLiteral("after"), around->after);
        }
    }
    if (context.isEmpty()) co_return QVariant();
    co_return context;
}

} // namespace tesra::platform::linux_host
