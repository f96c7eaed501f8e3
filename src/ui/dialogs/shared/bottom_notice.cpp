/*
 * Shows one short message over the bottom of a window and takes it away by timer. showBottomNotice
 * finds the anchor's window, retires the notice it finds there and creates a new one, which then
 * looks after itself: it follows the window's size and deletes itself when its time is up. The
 * shared object name links the functions, as no pointer to the notice is kept.
 */
#include "ui/dialogs/shared/bottom_notice.h"

#include "util/time/timer_source.h"
#include "widgets/glyph.h"
#include "widgets/toast_card.h"

#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace tesra::ui::dialogs {

namespace {

const QString& noticeName() {
    static const QString name = QStringLiteral("bottomNotice");
    return name;
}

// The notice: a toast card kept at the bottom centre of its window until its timer ends.
class BottomNotice final : public QWidget {
public:
    BottomNotice(QString text, QWidget* window, TimerSource& timers) : QWidget(window), m_text(std::move(text)) {
        setObjectName(noticeName());
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12); // room for the card's shadow
        auto msg =
            std::make_shared<const widgets::ToastMsg>(widgets::ToastMsg{.text = m_text, .icon = widgets::Glyphs::info});
        column->addWidget(new widgets::ToastCard(msg, {}, this));
        window->installEventFilter(this);
        place();
        show();
        raise();
        QPointer<BottomNotice> self(this);
        // The callback goes through a QPointer because a newer notice or the end of the window may
        // delete this one before the time is up.
        m_timer = timers.singleShot(std::chrono::milliseconds(kBottomNoticeMs), [self] {
            if (self) self->deleteLater();
        });
    }
    [[nodiscard]] const QString& text() const { return m_text; }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) place();
        return false;
    }

private:
    void place() {
        QWidget* window = parentWidget();
        // The 16 px window margin wins over the 240 px minimum: a 200 px window gives 184, while
        // an 800 px window with a hint of 300 gives 300, placed at x = 250.
        const int width = std::min(window->width() - 16, std::max(240, sizeHint().width()));
        const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
        setGeometry((window->width() - width) / 2, window->height() - height - 8, width, height);
    }

    QString m_text;
    std::unique_ptr<TimerHandle> m_timer;
};

} // namespace

void showBottomNotice(QWidget* anchor, const QString& text, TimerSource& timers) {
    if (!anchor) return;
    QWidget* window = anchor->window();
    if (!window || !window->isVisible()) return;
    if (auto* old = window->findChild<BottomNotice*>(noticeName(), Qt::FindDirectChildrenOnly)) {
        // Deletion waits for the event loop, so the old notice is hidden now, and bottomNoticeText
        // skips it by its visibility.
        old->hide();
        old->deleteLater();
    }
    new BottomNotice(text, window, timers);
}

std::optional<QString> bottomNoticeText(const QWidget* window) {
    if (!window) return std::nullopt;
    const auto notices = window->findChildren<BottomNotice*>(noticeName(), Qt::FindDirectChildrenOnly);
    for (const BottomNotice* notice : notices)
        if (notice->isVisible()) return notice->text();
    return std::nullopt;
}

} // namespace tesra::ui::dialogs
