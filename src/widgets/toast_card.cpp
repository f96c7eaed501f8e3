/*
 * Lays out one notice as a painted surface holding an icon, the text and, if the message has an
 * action label, a pill. The card keeps the message handle, so the message lives at least as long
 * as the card. Colours are looked up from the severity and the active colour set while painting,
 * so none are stored here. A click on the pill runs the callback given to the card, not the one
 * stored in the message.
 */
#include "widgets/toast_card.h"

#include "theme/shadows.h"
#include "theme/tesra_theme.h"
#include "widgets/glyph_view.h"
#include "widgets/hoverable.h"
#include "widgets/rounded_box.h"
#include "widgets/text_label.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace tesra::widgets {

using theme::TesraColors;
using theme::TesraTheme;

namespace {

// Shared by the shadow, the card outline and its light edge, which have to follow the same
// corners.
constexpr qreal kRadius = 18;
constexpr qreal kFillOpacity = 0.86;

// The rounded surface: severity fill at 86 %, severity border, and a 1 px light edge along the top inside.
class ToastSurface final : public QWidget {
public:
    ToastSurface(ToastSeverity severity, QWidget* parent) : QWidget(parent), m_severity(severity) {
        theme::attachShadow(this, theme::Shadows::window, kRadius);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = TesraTheme::lookup(this);
        const auto colors = toastColors(m_severity, c);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPainterPath box = roundedBox(rect(), kRadius);
        QColor fill = colors.background;
        // Multiplies the colour's own alpha instead of replacing it: an opaque background ends at
        // 0.86, a half transparent one at 0.43.
        fill.setAlphaF(float(fill.alphaF() * kFillOpacity));
        p.fillPath(box, fill);
        p.save();
        // Keeps the light edge inside the rounded card; restore() lifts the clip again before the
        // border is stroked.
        p.setClipPath(box);
        QPainterPath lowered;
        lowered.addRoundedRect(QRectF(rect()).adjusted(1, 2, -1, 0), kRadius, kRadius);
        // Taking away a copy whose top edge sits lower leaves a thin strip along the top that
        // follows the corners.
        p.fillPath(box.subtracted(lowered), c.highlight);
        p.restore();
        // Stroked last, so neither the fill nor the light edge covers the border.
        p.strokePath(box, QPen(colors.border, 1));
    }

private:
    ToastSeverity m_severity;
};

// The action pill: accent mono label, tinted while hovered. Without a handler the label is inert.
class ActionPill final : public Hoverable {
public:
    ActionPill(QString label, std::function<void()> onTap, QWidget* parent)
        : Hoverable(parent), m_label(std::move(label)) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setKeyboardActivation(false);
        // The label is painted rather than held by a child widget, so assistive tools need it as a
        // name.
        setAccessibleName(m_label);
        setOnTap(std::move(onTap));
    }
    QSize sizeHint() const override { return paddedTextSize(style().font(), m_label, 10, 5); }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = TesraTheme::lookup(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isHovered()) {
            QColor tint = c.accent;
            tint.setAlphaF(0.12f);
            QPainterPath pill;
            // Half the height as radius gives fully round ends: a pill 24 high gets 12.
            pill.addRoundedRect(rect(), height() / 2.0, height() / 2.0);
            p.fillPath(pill, tint);
        }
        p.setFont(style().font());
        p.setPen(c.accentText);
        p.drawText(rect(), Qt::AlignCenter, m_label);
    }

private:
    // Used for both measuring and painting. It hides QWidget::style() inside this class.
    static theme::TextStyle style() { return TesraTheme::mono(11, std::nullopt, std::nullopt, std::nullopt, 600); }
    QString m_label;
};

} // namespace

// `msg` must not be null: it is dereferenced at once. The body reads m_msg because the parameter
// has been moved from.
ToastCard::ToastCard(ToastHandle msg, std::function<void()> onAction, QWidget* parent)
    : QWidget(parent), m_msg(std::move(msg)) {
    setObjectName(QStringLiteral("toast"));
    auto* outer = new QVBoxLayout(this);
    // The 8 pixels lie above the surface and stay unpainted, which keeps the card apart from
    // whatever sits over it.
    outer->setContentsMargins(0, 8, 0, 0);
    auto* surface = new ToastSurface(m_msg->severity, this);
    outer->addWidget(surface);

    auto* row = new QHBoxLayout(surface);
    row->setContentsMargins(15, 12, 15, 12);
    row->setSpacing(0);
    const auto severity = m_msg->severity;
    auto* icon = new GlyphView(
        m_msg->icon, 16, [severity](const TesraColors& c) { return toastColors(severity, c).icon; }, surface);
    if (m_msg->iconBuilder) icon->setIconPainter(m_msg->iconBuilder);
    icon->setObjectName(QStringLiteral("toastIcon"));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addSpacing(11);
    auto* text = new TextLabel(
        m_msg->text, [](const TesraColors& c) { return TesraTheme::sans(13, c.text); }, surface);
    text->setObjectName(QStringLiteral("toastText"));
    row->addWidget(text, 1, Qt::AlignVCenter);
    if (m_msg->actionLabel) {
        row->addSpacing(10);
        // The message's own onAction is only tested here; if it is empty, the pill appears without
        // a handler even when the card was given one.
        auto* action = new ActionPill(*m_msg->actionLabel, m_msg->onAction ? std::move(onAction) : nullptr, surface);
        action->setObjectName(QStringLiteral("toastAction"));
        row->addWidget(action, 0, Qt::AlignVCenter);
    }
}

} // namespace tesra::widgets
