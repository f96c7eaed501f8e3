/*
 * Builds the popup's search row and paints its key badges. User edits go from the line edit to the
 * change callback, while each text change, typed or set by code, and each focus change updates the
 * icon colour. The help badge starts hidden and shows once a help action is set.
 */
#include "ui/popup/search/search_field.h"

#include "theme/input_focus_ring.h"
#include "theme/tesra_theme.h"
#include "ui/popup/popup_glyphs.h"
#include "widgets/glyph_view.h"
#include "widgets/rounded_box.h"
#include "widgets/tooltip_bubble.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace tesra::ui {

using theme::TesraColors;
using theme::TesraTheme;

namespace {
QFont badgeFont() { return TesraTheme::mono(10, std::nullopt, std::nullopt, std::nullopt, 500).font(); }
} // namespace

KeyBadge::KeyBadge(QString text, std::function<void()> onTap, QWidget* parent)
    : Hoverable(parent), m_text(std::move(text)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setOnTap(std::move(onTap));
}

QSize KeyBadge::sizeHint() const {
    const QSize text = widgets::paddedTextSize(badgeFont(), m_text, 5, 2);
    // The width has a floor of 20, equal to the height, so a one-character badge is never narrower
    // than a square.
    return {std::max(text.width(), 20), 20};
}

void KeyBadge::paintEvent(QPaintEvent*) {
    const auto& c = TesraTheme::lookup(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Hover alone does not light the border: a badge without a tap action keeps its plain outline.
    widgets::paintRoundedBox(p, rect(), 6, Qt::transparent, isHovered() && hasHandler() ? c.accent : c.borderStrong);
    p.setFont(badgeFont());
    p.setPen(c.hint);
    p.drawText(rect(), Qt::AlignCenter, m_text);
}

SearchField::SearchField(std::function<void(const QString&)> onChanged, QWidget* parent)
    : QWidget(parent), m_onChanged(std::move(onChanged)) {
    setObjectName(QStringLiteral("searchField"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 14, 12);
    row->setSpacing(10);
    m_icon = new widgets::GlyphView(PopupGlyphs::search, 15, theme::token(&TesraColors::hint), this);
    row->addWidget(m_icon);

    m_box = new QLineEdit(this);
    m_box->setObjectName(QStringLiteral("searchBox"));
    m_box->setPlaceholderText(QString::fromUtf8(kPlaceholder));
    m_box->setFrame(false);
    // The field is the box: the input draws neither border nor fill, and no focus outline of its own.
    theme::InputFocusRing::exclude(m_box);
    m_box->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; padding: 0; }"));
    m_box->setFont(TesraTheme::mono(13.5).font());
    m_box->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_box->installEventFilter(this);
    // textEdited stays silent on setText and clear, so code that changes the text itself must also
    // start the query.
    connect(m_box, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_onChanged) m_onChanged(text);
    });
    // textChanged also fires for text set by code, so clearing the box without focus returns the
    // icon to the hint colour.
    connect(m_box, &QLineEdit::textChanged, this, &SearchField::updateIcon);
    row->addWidget(m_box, 1);

    m_help = new KeyBadge(QStringLiteral("?"), {}, this);
    m_help->setObjectName(QStringLiteral("helpBadge"));
    new widgets::TooltipBubble(m_help, QStringLiteral("Search operators and shortcuts"));
    row->addWidget(m_help);
    m_help->hide();
    m_esc = new KeyBadge(QStringLiteral("Esc"), {}, this);
    m_esc->setObjectName(QStringLiteral("escBadge"));
    row->addWidget(m_esc);
}

void SearchField::setHelp(std::function<void()> onHelp) {
    // The test must come before the move, which may leave onHelp empty and so hide the badge.
    m_help->setVisible(bool(onHelp));
    m_help->setOnTap(std::move(onHelp));
}

bool SearchField::eventFilter(QObject* watched, QEvent* event) {
    // Qt moves the focus before it sends these events, so hasFocus already gives the new state.
    // The event itself is passed on.
    if (watched == m_box && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) updateIcon();
    return QWidget::eventFilter(watched, event);
}

void SearchField::updateIcon() {
    const bool active = m_box->hasFocus() || !m_box->text().isEmpty();
    m_icon->setColor(theme::token(active ? &TesraColors::accent : &TesraColors::hint));
}

} // namespace tesra::ui
