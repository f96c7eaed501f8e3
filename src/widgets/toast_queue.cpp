#include "widgets/toast_queue.h"

#include <algorithm>

namespace tesra::widgets {

ToastColors toastColors(ToastSeverity severity, const theme::TesraColors& c) {
    switch (severity) {
    case ToastSeverity::success: return {c.success, c.surfaceRaised, c.border};
    case ToastSeverity::accent: return {c.accent, c.surfaceRaised, c.border};
    case ToastSeverity::neutral: return {c.textSecondary, c.surfaceRaised, c.border};
    case ToastSeverity::warning: {
        QColor edge = c.warning;
        edge.setAlphaF(0.35f);
        return {c.warning, c.warningBg, edge};
    }
    case ToastSeverity::danger: {
        QColor edge = c.danger;
        edge.setAlphaF(0.4f);
        return {c.dangerText, c.dangerBg, edge};
    }
    }
    return {c.textSecondary, c.surfaceRaised, c.border};
}

ToastQueue::ToastQueue(TimerSource& timers, QObject* parent) : QObject(parent), m_timers(timers) {}

// Pending timers die with the queue (their handles cancel on destruction), so none fires into a dead queue.
ToastQueue::~ToastQueue() = default;

void ToastQueue::show(ToastHandle msg) {
    if (!msg) return;
    std::erase_if(m_timerHandles, [](const auto& h) { return !h->isActive(); });
    m_items.append(msg);
    emit changed();
    m_timerHandles.push_back(m_timers.singleShot(msg->duration, [this, msg] { dismiss(msg); }));
}

ToastHandle ToastQueue::show(ToastMsg msg) {
    auto handle = std::make_shared<const ToastMsg>(std::move(msg));
    show(handle);
    return handle;
}

void ToastQueue::dismiss(const ToastHandle& msg) {
    const auto at = m_items.indexOf(msg);
    if (at < 0) return;
    m_items.removeAt(at);
    emit changed();
}

} // namespace tesra::widgets
