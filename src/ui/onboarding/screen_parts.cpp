/*
 * Supplies the building blocks the account screens share: running an awaited call to a result that
 * can be inspected, buttons that can be refused, and small themed widgets. A screen typically
 * awaits through attempt(), stops if the result says it is gone, and otherwise can pass the
 * failure through failureText() to a MessageLine. The widgets hold colour functions or look the
 * theme up while painting instead of storing fixed colours, so a new colour set takes effect at
 * the next paint.
 */
#include "ui/onboarding/screen_parts.h"

#include "data/account/account_error.h"
#include "data/sync/sync_status.h"
#include "theme/tesra_theme.h"
#include "ui/paint/progress_ring.h"
#include "ui/text/failure_sentence.h"
#include "widgets/bullet_echo_style.h"
#include "widgets/hairline_box.h"
#include "widgets/rounded_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVariantAnimation>

namespace tesra::ui {

using theme::TesraColors;
using theme::TesraTheme;
using widgets::GhostStyle;

// Rethrows to get the exception's type back. The pointer must not be null, as rethrowing a null
// one is undefined. Something thrown that is not a std::exception gives an empty text, which a
// MessageLine shows as no line at all.
QString failureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return failureSentence(e, QStringLiteral("onboarding"));
    } catch (...) {
    }
    return {};
}

// The void form of the template in the header, needed because there is no answer to store.
QCoro::Task<Attempted<Nothing>> attempt(QPointer<QObject> screen, const bool& open, QCoro::Task<void> call) {
    Attempted<Nothing> out;
    try {
        co_await std::move(call);
        // A filled value marks success just as in the template, so callers can test `value` for
        // either form.
        out.value.emplace();
    } catch (...) {
        out.failure = std::current_exception();
    }
    // The order matters: `open` is a reference, usually to a member of the screen, so it may be
    // read only once `screen` is known to be alive.
    out.gone = !screen || !open;
    co_return out;
}

// The base class is initialised before m_action, so it gets a copy of the action and only then is
// the parameter moved.
ActionButton::ActionButton(const QString& label, GhostStyle style, qreal height, std::function<void()> action,
                           QWidget* parent)
    : GhostButton({.label = label, .size = height, .style = style, .onTap = action}, parent),
      m_action(std::move(action)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ActionButton::setBusy(bool busy) {
    if (m_busy == busy) return;
    m_busy = busy;
    refresh();
}

void ActionButton::setAllowed(bool allowed) {
    if (m_allowed == allowed) return;
    m_allowed = allowed;
    refresh();
}

// Busy and allowed are independent, and the action is handed out only when the button is allowed
// and not busy. Clearing busy on a button that is still not allowed therefore leaves it refused.
void ActionButton::refresh() {
    setOnTap(m_busy || !m_allowed ? std::function<void()>() : m_action);
    if (m_busy && options().style == GhostStyle::filled) {
        setIconPainter([](QPainter& p, const QRectF& box, const QColor& color) {
            // The ring takes 80 % of the shorter side and is centred: a 20 by 16 box gives a ring
            // 12.8 across.
            const qreal side = std::min(box.width(), box.height()) * 0.8;
            paintProgressRing(p, QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), 1.6, color,
                              std::nullopt, 0);
            return true;
        });
    } else {
        setIconPainter({});
    }
}

namespace {

widgets::TextLabel::StyleFn messageStyle(qreal size, theme::ColorFn color) {
    return [size, color = std::move(color)](const TesraColors& colors) {
        return TesraTheme::sans(size, color(colors), 1.4);
    };
}

} // namespace

// The base takes its style from a copy of the colour before the parameter is moved into m_color.
// Showing an empty text at the end makes the line start hidden.
MessageLine::MessageLine(qreal size, theme::ColorFn color, QWidget* parent)
    : TextLabel(QString(), messageStyle(size, color), parent), m_size(size), m_color(std::move(color)) {
    show(QString());
}

// Reuses the colour last given, not the constructor's: after a message in the danger colour, this
// form stays in that colour until another is passed.
void MessageLine::show(const QString& text) { show(text, m_color); }

// The colour comes by value, so the one-argument form can pass m_color itself.
void MessageLine::show(const QString& text, theme::ColorFn color) {
    m_color = std::move(color);
    setStyle(messageStyle(m_size, m_color));
    setText(text);
    // Uses setVisible() because the overloads here hide QWidget::show().
    setVisible(!text.isEmpty());
}

QLineEdit* accountField(const QString& hint, bool hidden, bool mono, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(hint);
    field->setFont((mono ? TesraTheme::mono(13) : TesraTheme::sans(13.5)).font());
    field->setMinimumHeight(40);
    if (hidden) {
        widgets::hideTyping(field);
    }
    return field;
}

} // namespace tesra::ui

namespace tesra::ui {

TintBox::TintBox(theme::ColorFn fill, std::optional<theme::ColorFn> edge, qreal radius, QWidget* parent)
    : QWidget(parent), m_fill(std::move(fill)), m_edge(std::move(edge)), m_radius(radius) {}

void TintBox::setColors(theme::ColorFn fill, std::optional<theme::ColorFn> edge) {
    m_fill = std::move(fill);
    m_edge = std::move(edge);
    update();
}

// Resolves the colour functions on each paint; without an edge function the box is painted with no
// border colour.
void TintBox::paintEvent(QPaintEvent*) {
    const auto& c = TesraTheme::lookup(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    widgets::paintRoundedBox(p, rect(), m_radius, m_fill(c),
                             m_edge ? std::optional<QColor>((*m_edge)(c)) : std::nullopt);
}

SelectableText::SelectableText(const QString& text, const QFont& font, QWidget* parent) : QLabel(text, parent) {
    setFont(font);
    // Keeps characters such as < and & as they are; QLabel would otherwise guess whether the text
    // is markup.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void SelectableText::paintEvent(QPaintEvent* event) {
    const QColor ink = TesraTheme::lookup(this).text;
    // Setting a palette asks for another repaint, so it is done only when the colour differs;
    // without the test each paint would cause the next.
    if (palette().color(QPalette::WindowText) != ink) {
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, ink);
        setPalette(colours);
    }
    QLabel::paintEvent(event);
}

QWidget* selectableMono(const QString& text, qreal size, QWidget* parent) {
    auto* label = new SelectableText(text, TesraTheme::mono(size).font(), parent);
    label->setWordWrap(true);
    return label;
}

QWidget* orDivider(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(10);
    // A hairline, not a filled box: a box's fill is inset half a pixel on each side, which leaves nothing of a
    // box one pixel high.
    const auto line = [row] {
        auto* l = new widgets::HairlineBox(widgets::HairlineBox::top, row);
        l->setObjectName(QStringLiteral("orLine"));
        l->setFixedHeight(1);
        return l;
    };
    layout->addWidget(line(), 1, Qt::AlignVCenter);
    layout->addWidget(new widgets::TextLabel(
        QStringLiteral("or"), [](const TesraColors& c) { return TesraTheme::sans(12, c.textMuted); }, row));
    layout->addWidget(line(), 1, Qt::AlignVCenter);
    return row;
}

// The animation is a child of the spinner and is only set up here; showEvent() starts it.
Spinner::Spinner(int side, QWidget* parent) : QWidget(parent), m_turn(new QVariantAnimation(this)) {
    setFixedSize(side, side);
    // Only the drawing turns: nothing waits on it, so it runs on the animation clock rather than a TimerSource.
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(900);
    // Loops until stopped, one turn in 900 ms, so 225 ms into a turn the angle is 90 degrees.
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void Spinner::paintEvent(QPaintEvent*) {
    const auto& c = TesraTheme::lookup(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A twelfth of the width but at least 2: a side of 48 gives 4, a side of 20 gives 2. The ring
    // is inset by the same amount to stay inside the widget.
    const qreal stroke = std::max(2.0, width() / 12.0);
    paintProgressRing(p, QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke), stroke, c.accent, std::nullopt,
                      m_turn->currentValue().toDouble());
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_turn->start();
}

// Stops the clock so that a hidden spinner requests no repaints; showing it again starts from
// angle 0.
void Spinner::hideEvent(QHideEvent* event) {
    m_turn->stop();
    QWidget::hideEvent(event);
}

} // namespace tesra::ui
