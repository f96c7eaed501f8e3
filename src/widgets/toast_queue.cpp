/*
 * Keeps the list of shown notices and maps severities to colours. Each showing gets an id and a
 * timer that removes just that id, while dismiss() searches by message instead. The list is always
 * changed before changed() is emitted, so listeners read the new state.
 */
#include "widgets/toast_queue.h"

#include <algorithm>

namespace tesra::widgets {

ToastColors toastColors(ToastSeverity severity, const theme::TesraColors& c) {
    switch (severity) {
    case ToastSeverity::success:
        return {c.success, c.surfaceRaised, c.border};
    case ToastSeverity::accent:
        return {c.accent, c.surfaceRaised, c.border};
    case ToastSeverity::neutral:
        return {c.textSecondary, c.surfaceRaised, c.border};
    case ToastSeverity::warning: {
        // A translucent copy serves as the border; the theme's own colour is left as it is.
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
    // Reached only by a value outside the enumeration, which then looks neutral.
    return {c.textSecondary, c.surfaceRaised, c.border};
}

ToastQueue::ToastQueue(TimerSource& timers, QObject* parent) : QObject(parent), m_timers(timers) {}

// Pending timers die with the queue (their handles cancel on destruction), so none fires into a dead queue.
ToastQueue::~ToastQueue() = default;

QList<ToastHandle> ToastQueue::items() const {
    QList<ToastHandle> out;
    out.reserve(m_items.size());
    for (const auto& e : m_items)
        out << e.msg;
    return out;
}

bool ToastQueue::contains(const ToastHandle& msg) const {
    return std::any_of(m_items.begin(), m_items.end(), [&](const Entry& e) { return e.msg == msg; });
}

void ToastQueue::show(ToastHandle msg) {
    if (!msg) return;
    // Drops the handles of finished timers so the vector does not grow with each notice.
    // removeEntry() leaves them alone, as it runs from a timer's own callback.
    std::erase_if(m_timerHandles, [](const auto& h) { return !h->isActive(); });
    const quint64 id = m_nextId++;
    m_items.append(Entry{msg, id});
    emit changed();
    // A listener may already have dismissed the message during changed(); the local handle keeps
    // it alive, and the timer will then find no entry.
    m_timerHandles.push_back(m_timers.singleShot(msg->duration, [this, id] { removeEntry(id); }));
}

void ToastQueue::removeEntry(quint64 id) {
    const auto it = std::find_if(m_items.begin(), m_items.end(), [id](const Entry& e) { return e.id == id; });
    if (it == m_items.end()) return;
    m_items.erase(it);
    emit changed();
}

ToastHandle ToastQueue::show(ToastMsg msg) {
    auto handle = std::make_shared<const ToastMsg>(std::move(msg));
    // The handle's type selects the other overload, so this does not call itself.
    show(handle);
    return handle;
}

// If one message is shown twice, this removes the older showing. The timer keeps running and later
// finds its id gone.
void ToastQueue::dismiss(const ToastHandle& msg) {
    const auto it = std::find_if(m_items.begin(), m_items.end(), [&](const Entry& e) { return e.msg == msg; });
    if (it == m_items.end()) return;
    m_items.erase(it);
    emit changed();
}

} // namespace tesra::widgets
