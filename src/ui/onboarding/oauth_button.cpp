/*
 * Draws a sign-in button by hand from the provider it was built with. The provider alone picks the
 * wording, the icon file and the colours, and each paint derives them again. Whether the button
 * has a tap handler decides the rest: without one it is dimmed and ignores hovering, and a handler
 * change repaints it.
 */
#include "ui/onboarding/oauth_button.h"

#include "theme/tesra_theme.h"
#include "widgets/rounded_box.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QSvgRenderer>

namespace tesra::ui {

using account::SupabaseProvider;

QString OAuthButton::label(SupabaseProvider provider) {
    switch (provider) {
    case SupabaseProvider::google:
        return QStringLiteral("Continue with Google");
    case SupabaseProvider::github:
        return QStringLiteral("Continue with GitHub");
    case SupabaseProvider::apple:
        break;
    }
    return QStringLiteral("Continue with Apple");
}

// The same provider name also ends the object name, so a changed name needs its SVG renamed too.
QString OAuthButton::iconPath(SupabaseProvider provider) {
    return QStringLiteral(":/assets/brand/%1.svg").arg(account::providerName(provider));
}

OAuthButton::OAuthButton(SupabaseProvider provider, std::function<void()> onPressed, QWidget* parent)
    : Hoverable(parent), m_provider(provider) {
    setObjectName(QStringLiteral("oauth-") + account::providerName(provider));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(50);
    setOnTap(std::move(onPressed));
}

void OAuthButton::paintEvent(QPaintEvent*) {
    struct Look {
        QColor background;
        QColor label;
        QColor border;
    };
    const Look look = [this]() -> Look {
        switch (m_provider) {
        case SupabaseProvider::google:
            return {Qt::white, QColor(0x1F, 0x1F, 0x1F), QColor(0, 0, 0, 31)};
        case SupabaseProvider::github:
            return {QColor(0x24, 0x29, 0x2F), Qt::white, QColor(255, 255, 255, 51)};
        case SupabaseProvider::apple:
            break;
        }
        return {Qt::black, Qt::white, QColor(255, 255, 255, 51)};
    }();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The opacity holds for everything painted after it, so box, mark and label fade together.
    if (!hasHandler()) p.setOpacity(0.45);
    QColor fill = look.background;
    // The lightness test picks the direction: white (255) darkens slightly, while GitHub's dark
    // grey (about 41) lightens.
    if (hasHandler() && isHovered()) fill = fill.lightness() > 128 ? fill.darker(104) : fill.lighter(125);
    widgets::paintRoundedBox(p, rect(), 12, fill, look.border);

    const auto style = theme::TesraTheme::sans(15, look.label).withWeight(QFont::DemiBold);
    const QFont font = style.font();
    const QString text = label(m_provider);
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text);
    constexpr qreal kIcon = 20;
    constexpr qreal kGap = 12;
    // Centres mark, gap and label as one group: at width 380 with a 168-wide label, left is (380 -
    // 200) / 2 = 90 and the text starts at 122.
    const qreal left = (width() - (kIcon + kGap + textWidth)) / 2;
    QSvgRenderer icon(iconPath(m_provider));
    icon.render(&p, QRectF(left, (height() - kIcon) / 2, kIcon, kIcon));
    p.setFont(font);
    p.setPen(look.label);
    p.drawText(QRectF(left + kIcon + kGap, 0, textWidth + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
}

} // namespace tesra::ui
