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

    [[nodiscard]] QList<ToastHandle> items() const;
    [[nodiscard]] bool contains(const ToastHandle& msg) const;

    // Appends the message and starts its one timer; showing the same handle twice shows it twice. The timer ends
    // that one showing: once the showing was dismissed, its timer does nothing, so it never cuts short a later
    // showing of the same message.
    void show(ToastHandle msg);
    // Convenience for callers that build the message in place; the handle lets them test membership later.
    ToastHandle show(ToastMsg msg);
    // Removes the first entry that is this message. Nothing happens, and nobody hears, when it is not shown.
    void dismiss(const ToastHandle& msg);

signals:
    void changed();

private:
    // One showing of a message; its timer removes this showing only.
    struct Entry {
        ToastHandle msg;
        quint64 id;
    };
    void removeEntry(quint64 id);

    TimerSource& m_timers;
    QList<Entry> m_items;
    quint64 m_nextId = 0;
    std::vector<std::unique_ptr<TimerHandle>> m_timerHandles;
};

} // namespace tesra::widgets
