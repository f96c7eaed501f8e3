/*
 * Paints a switch with a sliding knob and describes it to screen readers. A click only runs the
 * handler. setValue changes m_value at once and starts an animation that moves m_position, so the
 * two disagree while it runs: the knob's place and the strength of the gold follow m_position, the
 * knob's colour follows m_value.
 */
#include "widgets/settings_toggle.h"

#include "theme/tesra_theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace tesra::widgets {

namespace {

constexpr int kSlideMs = 140;
constexpr qreal kInset = 2;
constexpr qreal kKnob = 19;

// Screen readers hear an on/off switch rather than an unnamed widget.
class ToggleAccessible final : public QAccessibleWidget {
public:
    explicit ToggleAccessible(SettingsToggle* toggle) : QAccessibleWidget(toggle, QAccessible::CheckBox) {}
    QAccessible::State state() const override {
        auto s = QAccessibleWidget::state();
        auto* toggle = static_cast<SettingsToggle*>(widget());
        s.checkable = true;
        s.checked = toggle->value();
        // Replaces the base answer, which follows the widget's enabled flag and knows nothing of
        // handlers.
        s.disabled = !toggle->hasHandler();
        return s;
    }
};

// Answers null for other class names, so Qt goes on to its other factories.
QAccessibleInterface* toggleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(SettingsToggle::staticMetaObject.className()) && object->isWidgetType())
        return new ToggleAccessible(static_cast<SettingsToggle*>(object));
    return nullptr;
}

} // namespace

SettingsToggle::SettingsToggle(bool value, std::function<void()> onToggle, QWidget* parent)
    : Hoverable(parent), m_value(value), m_position(value ? 1 : 0), m_slide(new QVariantAnimation(this)) {
    // A static initialiser runs once, so the first switch registers the factory and later ones do
    // not add it again. The comma supplies a value, as installFactory returns none.
    static const bool factoryInstalled = (QAccessible::installFactory(toggleFactory), true);
    Q_UNUSED(factoryInstalled);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_slide->setDuration(kSlideMs);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_position = v.toReal();
        update();
    });
    setOnTap(std::move(onToggle));
}

void SettingsToggle::setValue(bool value) {
    if (value == m_value) return;
    m_value = value;
    // The slide starts from where the knob is now: switched off at 0.6, it moves back from 0.6
    // without a jump.
    m_slide->stop();
    m_slide->setStartValue(m_position);
    m_slide->setEndValue(value ? 1.0 : 0.0);
    m_slide->start();
    // In this event a set bit means that the state changed, not that it is now on, so `checked` is
    // set in both directions. The new value comes from state().
    QAccessibleStateChangeEvent event(this, [] {
        QAccessible::State s;
        s.checked = true;
        return s;
    }());
    QAccessible::updateAccessibility(&event);
}

void SettingsToggle::paintEvent(QPaintEvent*) {
    const auto& c = theme::TesraTheme::lookup(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(paintOpacity());
    const QRectF track = QRectF(0, 0, 40, 23).translated(QRectF(rect()).center() - QPointF(20, 11.5));
    QPainterPath pill;
    pill.addRoundedRect(track, track.height() / 2, track.height() / 2);
    // For a track starting at x = 0 the gradient runs from x = 10 at the top to x = 30 at the
    // bottom, so it lies at a slant.
    QLinearGradient gold(QPointF(track.center().x() - track.width() / 4, track.top()),
                         QPointF(track.center().x() + track.width() / 4, track.bottom()));
    gold.setColorAt(0, QColor::fromRgba(0xFFFFD616));
    gold.setColorAt(1, QColor::fromRgba(0xFFF2AE38));
    // The off fill stays underneath while the gold fades in with the knob.
    p.fillPath(pill, c.track);
    p.save();
    // setOpacity replaces the earlier value, so the disabled factor is multiplied in again:
    // halfway through, a disabled switch gets 0.45 * 0.5 = 0.225.
    p.setOpacity(paintOpacity() * m_position);
    p.fillPath(pill, gold);
    p.restore();
    if (focusHighlight()) p.strokePath(pill, QPen(c.borderStrong, 1));

    // The travel is 40 - 4 - 19 = 17 px, which moves the knob's centre from 11.5 to 28.5 px within
    // the track.
    const qreal travel = track.width() - 2 * kInset - kKnob;
    const QPointF knobCentre(track.left() + kInset + kKnob / 2 + travel * m_position, track.center().y());
    p.setPen(Qt::NoPen);
    p.setBrush(m_value ? c.paper : c.hint);
    p.drawEllipse(knobCentre, kKnob / 2, kKnob / 2);
}

} // namespace tesra::widgets
