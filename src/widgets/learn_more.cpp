/*
 * Draws a text link and, on a click, turns its help key into an address for the launcher. The
 * click handler goes through openHelp, which folds each failure into false, and passes the answer
 * on through opened().
 */
#include "widgets/learn_more.h"

#include "theme/tesra_theme.h"
#include "widgets/rounded_box.h"

#include <QDesktopServices>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tesra::widgets {

bool HelpLinks::defaultLaunch(const QUrl& url) { return QDesktopServices::openUrl(url); }

bool openHelp(const QString& helpKey, const HelpLinks& links) {
    try {
        if (!links.urlFor || !links.launch) return false;
        // Strict parsing rejects a malformed address instead of repairing it. One without a
        // scheme, such as "help/page", counts as relative and is refused too.
        const QUrl url(links.urlFor(helpKey), QUrl::StrictMode);
        if (!url.isValid() || url.isRelative()) return false;
        return links.launch(url);
    } catch (...) {
        return false;
    }
}

namespace {
theme::TextStyle linkStyle(qreal size, const QColor& color, bool hovered) {
    return theme::TesraTheme::sans(size, color, std::nullopt, 500).withUnderline(hovered);
}
} // namespace

LearnMore::LearnMore(QString helpKey, HelpLinks links, QString label, qreal size, QWidget* parent)
    : Hoverable(parent), m_helpKey(std::move(helpKey)), m_links(std::move(links)), m_label(std::move(label)),
      m_size(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(m_label);
    // The key is read at the time of the click, so setHelpKey needs no new handler.
    setOnTap([this] { emit opened(openHelp(m_helpKey, m_links)); });
}

// Only the font matters for the size, so the colour passed here is arbitrary.
QSize LearnMore::sizeHint() const { return paddedTextSize(linkStyle(m_size, Qt::black, false).font(), m_label, 0, 0); }

void LearnMore::paintEvent(QPaintEvent*) {
    const auto& c = theme::TesraTheme::lookup(this);
    const auto style = linkStyle(m_size, c.accentText, isHovered());
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(style.font());
    p.setPen(c.accentText);
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, m_label);
}

} // namespace tesra::widgets
