#pragma once

#include "widgets/toast_msg.h"

#include "util/time/timer_source.h"

#include <QList>
#include <QObject>

#include <memory>
#include <vector>

namespace tesra::widgets {

// The visible in-window notices, oldest first. Every shown message stays until its own timer fires, it is
// dismissed, or its action runs; equal messages are never merged and the list has no limit.
class ToastQueue final : public QObject {
    Q_OBJECT
public:
    explicit ToastQueue(TimerSource& timers, QObject* parent = nullptr);
    ~ToastQueue() override;

    [[nodiscard]] QList<ToastHandle> items() const { return m_items; }
    [[nodiscard]] bool contains(const ToastHandle& msg) const { return m_items.contains(msg); }

    // Appends the message and starts its one timer; showing the same handle twice shows it twice.
    void show(ToastHandle msg);
    // Convenience for callers that build the message in place; the handle lets them test membership later.
    ToastHandle show(ToastMsg msg);
    // Removes the first entry that is this message. Nothing happens, and nobody hears, when it is not shown.
    void dismiss(const ToastHandle& msg);

signals:
    void changed();

private:
    TimerSource& m_timers;
    QList<ToastHandle> m_items;
    std::vector<std::unique_ptr<TimerHandle>> m_timerHandles;
};

} // namespace tesra::widgets
