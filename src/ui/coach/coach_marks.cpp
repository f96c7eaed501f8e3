/*
 * Draws a guided tour over a window and walks it from step to step. A change of step goes through
 * showStep(): the card is refilled and resized first, then the event filter moves to the step's
 * control, then relayout() places the card by its new height and repaints the scrim. Window
 * resizes, changes of the watched control and changes in the target registry lead back to
 * relayout(), which works out the control's rectangle afresh instead of storing it. Card and
 * overlay share one Options object, owned by the overlay.
 */
#include "ui/coach/coach_marks.h"

#include "theme/shadows.h"
#include "theme/tesra_theme.h"
#include "ui/coach/coach_targets.h"
#include "widgets/ghost_button.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace tesra::ui {

using theme::TesraColors;
using theme::TesraTheme;
using widgets::GhostButton;
using widgets::GhostStyle;
using widgets::TextLabel;

namespace {

constexpr qreal kHoleRadius = 10;
constexpr int kDot = 6;

// One dot per step, the current one in `accent`.
class StepDots final : public QWidget {
public:
    StepDots(int count, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("coachDots"));
        setCount(count);
    }
    void setCount(int count) {
        m_count = count;
        // Gaps of 4 px lie only between dots: three steps are 3 * 6 + 2 * 4 = 26 px wide, and the
        // last dot is drawn from x = 2 * (6 + 4) = 20 to 26.
        setFixedSize(count * kDot + (count - 1) * 4, kDot);
        update();
    }
    void setCurrent(int current) {
        m_current = current;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const TesraColors& c = TesraTheme::lookup(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < m_count; ++i) {
            p.setBrush(i == m_current ? c.accent : c.track);
            p.drawEllipse(QRectF(i * (kDot + 4), 0, kDot, kDot));
        }
    }

private:
    int m_count = 0;
    int m_current = 0;
};

} // namespace

// The card beside the hole; rebuilt in place for each step.
class CoachCallout final : public QWidget {
public:
    // Puts the card together once; showStep() then only swaps its contents. "Next" reports to the
    // overlay through `onNext`, while "Skip" calls the tour's onDone directly.
    CoachCallout(const CoachMarks::Options& options, std::function<void()> onNext, QWidget* parent)
        : QWidget(parent), m_options(options) {
        setObjectName(QStringLiteral("coachCallout"));
        setFixedWidth(int(CoachMarks::kCalloutWidth));
        theme::attachShadow(this, theme::Shadows::window, 18);
        theme::markShadowSurface(this); // the glow of "Next" spreads over the card
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 12);
        column->setSpacing(0);
        m_title = new TextLabel(
            {}, [](const TesraColors& c) { return TesraTheme::headline(c.text, 15); }, this);
        m_title->setObjectName(QStringLiteral("coachTitle"));
        column->addWidget(m_title);
        column->addSpacing(8);
        m_body = new TextLabel(
            {}, [](const TesraColors& c) { return TesraTheme::sans(12.5, c.textSecondary, 1.45); }, this);
        m_body->setObjectName(QStringLiteral("coachBody"));
        column->addWidget(m_body);
        column->addSpacing(16);
        m_dotsRow = new QHBoxLayout;
        m_dotsRow->setSpacing(4);
        m_dots = new StepDots(int(options.steps.size()), this);
        m_dotsRow->addWidget(m_dots, 0, Qt::AlignVCenter);
        m_dotsRow->addSpacing(4);
        // One link for every step, pointed at each step's topic: made here, before the card is shown, so the
        // height measured for a step always counts it.
        m_learnMore =
            new widgets::LearnMore(options.defaultTopic, options.links, QStringLiteral("Learn more"), 11.5, this);
        m_learnMore->setObjectName(QStringLiteral("coachLearnMore"));
        m_dotsRow->addWidget(m_learnMore, 0, Qt::AlignVCenter);
        m_dotsRow->addStretch(1);
        column->addLayout(m_dotsRow);
        column->addSpacing(12);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        buttons->addStretch(1);
        m_buttons = buttons;
        m_main = new GhostButton(
            {.label = QStringLiteral("Next"), .size = 30, .style = GhostStyle::filled, .onTap = std::move(onNext)},
            this);
        m_main->setObjectName(QStringLiteral("coachNext"));
        buttons->addWidget(m_main);
        column->addLayout(buttons);
    }

    // Expects an index inside the current list. The list is read afresh on each call, dot count
    // included, since setSteps() may have changed its length.
    void showStep(int index) {
        const CoachStep& step = m_options.steps[index];
        const bool last = index == m_options.steps.size() - 1;
        m_title->setText(step.title);
        m_body->setText(step.body);
        m_dots->setCount(int(m_options.steps.size()));
        m_dots->setCurrent(index);
        const QString topic = step.helpTopic.value_or(m_options.defaultTopic);
        m_learnMore->setHelpKey(topic);
        // A tour of one step has no "Skip" at all; a longer one hides it on its last step.
        if (!m_skip && m_options.steps.size() > 1) {
            // Made on demand rather than in the constructor, because a one-step tour can grow
            // through setSteps(). Once made it is kept and only hidden or shown.
            m_skip = new GhostButton(
                {.label = QStringLiteral("Skip"), .size = 30, .style = GhostStyle::ghost, .onTap = m_options.onDone},
                this);
            m_skip->setObjectName(QStringLiteral("coachSkip"));
            // Index 0 is the stretch that pushes the buttons to the right, so index 1 puts "Skip"
            // between it and "Next".
            m_buttons->insertWidget(1, m_skip);
        }
        if (m_skip) m_skip->setVisible(!last);
        m_main->setLabel(last ? QStringLiteral("Got it") : QStringLiteral("Next"));
        // As tall as the wrapped text needs at the fixed width.
        layout()->activate();
        // Only the height is free, as the width is fixed at 280. It has to be set before the
        // overlay's relayout() runs, which reads it to choose between below and above the control.
        resize(width(), layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : sizeHint().height());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const TesraColors& c = TesraTheme::lookup(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(c.border, 1));
        p.setBrush(c.surface);
        // A 1 px pen straddles its path, so the inset of half a pixel keeps the whole border
        // inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 17.5, 17.5);
    }
    // Clicks on the card's empty parts stop here, like clicks on the scrim.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

private:
    // Refers to the overlay's m_options, so it must not be bound to a temporary. Through it the
    // card sees a list replaced by setSteps() without being told.
    const CoachMarks::Options& m_options;
    TextLabel* m_title;
    TextLabel* m_body;
    StepDots* m_dots;
    QHBoxLayout* m_dotsRow;
    widgets::LearnMore* m_learnMore;
    QHBoxLayout* m_buttons;
    GhostButton* m_skip = nullptr;
    GhostButton* m_main;
};

CoachMarks::CoachMarks(Options options, const CoachTargets& targets, QWidget* window)
    : QWidget(window), m_options(std::move(options)), m_targets(&targets) {
    // currentTarget() and the card index the list without a check, so it must hold at least one
    // step from here on.
    Q_ASSERT(!m_options.steps.isEmpty());
    setObjectName(QStringLiteral("coachMarks"));
    theme::markShadowSurface(this); // the callout's shadow falls on the scrim
    // Gets m_options, not the moved-from parameter. The card must exist before the filter and the
    // connection below, as both can lead to relayout(), which moves it.
    m_callout = new CoachCallout(
        m_options, [this] { next(); }, this);
    window->installEventFilter(this);
    // The key may now name another control or none, so the filter moves over before the hole and
    // the card are placed again.
    connect(&targets, &CoachTargets::changed, this, [this] {
        watchTarget();
        relayout();
    });
    setGeometry(window->rect());
    showStep();
    raise();
    // A child made after its window is shown stays hidden until shown; the tour shows the moment it is made.
    show();
}

CoachMarks::~CoachMarks() = default;

QWidget* CoachMarks::callout() const { return m_callout; }

// Keeps the position in the list, not the step itself: at index 4, a new list of three steps gives
// min(4, 2) = 2.
void CoachMarks::setSteps(QList<CoachStep> steps) {
    Q_ASSERT(!steps.isEmpty());
    m_options.steps = std::move(steps);
    // A list that shrank under the current step shows its last step.
    m_index = std::min(m_index, int(m_options.steps.size()) - 1);
    showStep();
}

void CoachMarks::next() {
    if (m_index < m_options.steps.size() - 1) {
        ++m_index;
        showStep();
        return;
    }
    // Called through a copy, so the function object stays alive while it runs even if the callback
    // deletes this overlay. No member is touched after the call.
    if (auto onDone = m_options.onDone) onDone();
}

void CoachMarks::back() {
    if (m_index == 0) return;
    --m_index;
    showStep();
}

bool CoachMarks::takeKey(const QKeyEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = event->key();
    const bool forward = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Right;
    if (!forward && key != Qt::Key_Left && key != Qt::Key_Escape) return false;
    // Tested after the key check, so repeats of keys the tour does not use are still left to the
    // caller.
    if (event->isAutoRepeat()) return true;
    if (forward) {
        next();
    } else if (key == Qt::Key_Left) {
        // On the first step back() does nothing, yet the key still counts as taken.
        back();
    } else if (auto onDone = m_options.onDone) {
        onDone();
    }
    return true;
}

void CoachMarks::showStep() {
    m_callout->showStep(m_index);
    watchTarget();
    relayout();
}

// Null when the registry is gone, the key is unknown or the registered control has been destroyed;
// callers treat these alike as "no target".
QWidget* CoachMarks::currentTarget() const {
    return m_targets ? m_targets->find(m_options.steps[m_index].target) : nullptr;
}

// Keeps the filter on the current step's control alone, so a control from an earlier step no
// longer causes a relayout. If the old control was destroyed, m_watched has already become null
// and there is nothing to remove.
void CoachMarks::watchTarget() {
    QWidget* control = currentTarget();
    if (control == m_watched) return;
    if (m_watched) m_watched->removeEventFilter(this);
    m_watched = control;
    if (m_watched) m_watched->installEventFilter(this);
}

// Goes through global coordinates because the control may sit at any depth in the window. A 100 x
// 30 control at (50, 40) in the overlay gives a rectangle at (45, 35) of 110 x 40.
std::optional<QRectF> CoachMarks::targetRect() const {
    QWidget* control = currentTarget();
    if (!control || !control->isVisible() || control->width() <= 0 || control->height() <= 0) return std::nullopt;
    const QPoint at = mapFromGlobal(control->mapToGlobal(QPoint(0, 0)));
    return QRectF(QRect(at, control->size())).adjusted(-kHoleGrow, -kHoleGrow, kHoleGrow, kHoleGrow);
}

// For an 800 x 600 overlay and a card 196 tall: a target spanning y 35 to 75 puts the top at 75 +
// 12 = 87. One spanning 500 to 540 would give 552, and 552 + 196 passes 588, so the card goes
// above, at 500 - 196 - 12 = 292.
QPointF CoachMarks::calloutOrigin(QSizeF overlay, std::optional<QRectF> target, qreal calloutHeight) {
    const qreal w = overlay.width();
    const qreal h = overlay.height();
    if (!target) return {(w - kCalloutWidth) / 2, (h - kCalloutHeight) / 2};
    // The lower bound wins when the bounds cross: in an overlay 290 wide the upper one is 290 -
    // 280 - 12 = -2, and the card stays at 12. std::clamp has undefined behaviour for such bounds.
    auto clamp = [](qreal v, qreal lo, qreal hi) { return std::max(lo, std::min(v, hi)); };
    const qreal left = clamp(target->center().x() - kCalloutWidth / 2, kMargin, w - kCalloutWidth - kMargin);
    qreal top = target->bottom() + kMargin;
    if (top + calloutHeight > h - kMargin)
        top = clamp(target->top() - calloutHeight - kMargin, kMargin, h - calloutHeight - kMargin);
    return {left, top};
}

void CoachMarks::relayout() {
    // Placed by the card's real height: a long step in the small window must not run past its bottom edge.
    m_callout->move(
        calloutOrigin(size(), targetRect(), std::max<qreal>(kCalloutHeight, m_callout->height())).toPoint());
    // The hole can move while the card stays where it is, so the overlay is repainted either way.
    update();
}

// Only observes: it returns false so that the window and the control still handle their own
// events. A resize event arrives after the new size is set, so rect() is already current.
bool CoachMarks::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (watched == parent() && type == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        relayout();
    } else if (watched == m_watched &&
               (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide)) {
        relayout();
    }
    return false;
}

void CoachMarks::paintEvent(QPaintEvent*) {
    const TesraColors& c = TesraTheme::lookup(this);
    QColor scrim = c.shadowWindow;
    // Replaces whatever alpha the shadow colour carries.
    scrim.setAlphaF(c.isDark ? 0.74f : 0.58f);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath area;
    area.addRect(QRectF(rect()));
    const auto hole = targetRect();
    if (!hole) {
        p.fillPath(area, scrim);
        return;
    }
    QPainterPath ring;
    ring.addRoundedRect(*hole, kHoleRadius, kHoleRadius);
    p.fillPath(area.subtracted(ring), scrim);
    // The stroke is centred on the hole's edge, so 1 px of the ring lies over the scrim and 1 px
    // inside the hole.
    p.strokePath(ring, QPen(c.accent, 2));
}

// The scrim takes every click, the hole's too: the window below gets nothing.
void CoachMarks::mousePressEvent(QMouseEvent* event) { event->accept(); }
// Qt passes an ignored mouse or wheel event on to the parent widget, here the window, so each kind
// needs a handler that accepts it.
void CoachMarks::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void CoachMarks::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void CoachMarks::wheelEvent(QWheelEvent* event) { event->accept(); }

} // namespace tesra::ui
