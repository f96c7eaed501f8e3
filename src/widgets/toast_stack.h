#pragma once

#include "widgets/toast_msg.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace tesra::widgets {

class ToastCard;
class ToastQueue;

// Shows a queue's notices as a column over the bottom of its parent, oldest at the top and the newest at the
// bottom edge. Cards of messages that stay shown are kept as they are when the queue changes.
class ToastStack final : public QWidget {
    Q_OBJECT
public:
    explicit ToastStack(ToastQueue& queue, QWidget* parent = nullptr);

    [[nodiscard]] QList<ToastCard*> cards() const;
    // Distance between the stack's bottom edge and the bottom of its parent.
    static constexpr int kBottomGap = 12;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();
    void place();

    ToastQueue& m_queue;
    QList<QPointer<ToastCard>> m_cards;
};

} // namespace tesra::widgets
