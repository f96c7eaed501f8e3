#include "widgets/toast_stack.h"

#include "theme/shadows.h"
#include "widgets/toast_card.h"
#include "widgets/toast_queue.h"

#include <QEvent>
#include <QVBoxLayout>

namespace tesra::widgets {

ToastStack::ToastStack(ToastQueue& queue, QWidget* parent) : QWidget(parent), m_queue(queue) {
    setObjectName(QStringLiteral("toastStack"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 0, 14, 0);
    column->setSpacing(0);
    if (parent) {
        parent->installEventFilter(this);
        // The toasts' shadows spread over the window they are laid over, beyond the stack's own box.
        theme::markShadowSurface(parent);
    }
    connect(&queue, &ToastQueue::changed, this, &ToastStack::sync);
    sync();
}

QList<ToastCard*> ToastStack::cards() const {
    QList<ToastCard*> out;
    for (const auto& card : m_cards)
        if (card) out << card.data();
    return out;
}

void ToastStack::sync() {
    // The queue only appends and removes, so the messages still shown keep their order: walk the old cards
    // once, reuse each one whose message comes next and drop the ones passed over.
    const auto items = m_queue.items();
    QList<QPointer<ToastCard>> next;
    qsizetype old = 0;
    auto* column = static_cast<QVBoxLayout*>(layout());
    for (const auto& msg : items) {
        qsizetype found = -1;
        for (qsizetype k = old; k < m_cards.size(); ++k) {
            if (m_cards[k] && m_cards[k]->message() == msg) {
                found = k;
                break;
            }
        }
        if (found >= 0) {
            for (qsizetype k = old; k < found; ++k) {
                if (!m_cards[k]) continue;
                m_cards[k]->hide();
                m_cards[k]->deleteLater(); // may be running its own action handler right now
            }
            next << m_cards[found];
            old = found + 1;
            continue;
        }
        // The card's action removes this very message first, then runs the caller's action.
        auto* card = new ToastCard(
            msg,
            [queue = &m_queue, msg] {
                queue->dismiss(msg);
                if (msg->onAction) msg->onAction();
            },
            this);
        column->addWidget(card);
        card->show();
        next << card;
    }
    for (qsizetype k = old; k < m_cards.size(); ++k) {
        if (!m_cards[k]) continue;
        m_cards[k]->hide();
        m_cards[k]->deleteLater();
    }
    m_cards = next;
    setVisible(!m_cards.isEmpty());
    place();
}

void ToastStack::place() {
    auto* host = parentWidget();
    if (!host) return;
    if (m_cards.isEmpty()) {
        setGeometry(0, host->height() - kBottomGap, host->width(), 0);
        return;
    }
    layout()->activate();
    const int h = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(host->width())
                                                : layout()->totalSizeHint().height();
    setGeometry(0, host->height() - kBottomGap - h, host->width(), h);
    raise();
}

bool ToastStack::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return false;
}

} // namespace tesra::widgets
