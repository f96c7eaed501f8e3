/*
 * Shows one short text at the bottom of its parent window and hides it again by timer. show() sets
 * the text before place(), because the height depends on how the text wraps. An event filter on
 * the window repeats the placing on resize while the notice is visible.
 */
#include "app/surfaces/snack.h"

#include "theme/tesra_theme.h"
#include "util/time/timer_source.h"
#include "widgets/rounded_box.h"
#include "widgets/text_label.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tesra::app {

using theme::TesraColors;
using theme::TesraTheme;

Snack::Snack(QWidget* window, TimerSource& timers) : QWidget(window), m_timers(timers) {
    setObjectName(QStringLiteral("snack"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    m_text = new widgets::TextLabel(
        {}, [](const TesraColors& c) { return TesraTheme::sans(13, c.text); }, this);
    column->addWidget(m_text);
    window->installEventFilter(this);
    hide();
}

// Defined here because the header only forward-declares TimerHandle, and unique_ptr needs the full
// type to delete it.
Snack::~Snack() = default;

void Snack::show(const QString& text) {
    m_text->setText(text);
    place();
    QWidget::show();
    raise();
    m_hide = m_timers.singleShot(std::chrono::milliseconds(kShowMs), [this] { hide(); });
}

QString Snack::text() const { return m_text->text(); }

void Snack::place() {
    const QWidget* window = parentWidget();
    const int width = window->width() - 2 * kMargin;
    // 32 and 28 are the layout's side and top-and-bottom margins. In a 400 by 600 window the
    // notice is 376 wide; text 18 high makes it 46 high, with its top at 542.
    const int height = m_text->heightForWidth(width - 32) + 28;
    setGeometry(kMargin, window->height() - kMargin - height, width, height);
}

bool Snack::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) place();
    return QWidget::eventFilter(watched, event);
}

void Snack::paintEvent(QPaintEvent*) {
    const TesraColors& colors = TesraTheme::lookup(this);
    QPainter painter(this);
    widgets::paintRoundedBox(painter, rect(), 18, colors.surfaceRaised, colors.border);
}

} // namespace tesra::app
