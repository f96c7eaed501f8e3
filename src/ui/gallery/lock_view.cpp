/*
 * Draws the locked-vault card as a fixed 460 by 480 column: a top bar, a middle that takes the
 * leftover height, and a bottom bar. The constructor builds the children once from `incorrect`,
 * which nothing changes afterwards, so the other state needs another view. Painting is split: the
 * view paints the frame and the badge's tint, and the child widgets draw on top of them. The
 * badge's object name links the two halves.
 */
#include "ui/gallery/lock_view.h"

#include "theme/tesra_theme.h"
#include "ui/gallery/gallery_parts.h"
#include "widgets/ghost_button.h"
#include "widgets/glyph.h"
#include "widgets/glyph_view.h"
#include "widgets/rounded_box.h"
#include "widgets/tesra_mark.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tesra::ui::gallery {

using theme::TesraColors;
using theme::TesraTheme;
using widgets::TextLabel;

namespace {

// A band across the card: top or bottom bar.
class Band final : public QWidget {
public:
    Band(bool top, QWidget* parent) : QWidget(parent), m_top(top) {}

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = TesraTheme::lookup(this);
        QPainter p(this);
        if (!m_top) p.fillRect(rect(), c.sunken);
        // The line sits on the edge that faces the middle: the last pixel row of the top bar, the
        // first of the bottom one. It comes after the fill, which would otherwise cover it.
        p.fillRect(m_top ? QRect(0, height() - 1, width(), 1) : QRect(0, 0, width(), 1), c.border);
    }

private:
    bool m_top;
};

} // namespace

LockView::LockView(bool incorrect, QWidget* parent) : QWidget(parent), m_incorrect(incorrect) {
    setObjectName(QStringLiteral("lockView"));
    setFixedSize(460, 480);
    auto* column = new QVBoxLayout(this);
    // The 1 px margin keeps the bars off the frame's edge, which the view paints beneath its
    // children; the bottom bar's fill would hide it.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto* top = new Band(true, this);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(18, 12, 18, 12);
    topRow->addWidget(new widgets::TesraWordmark(16, std::nullopt, top));
    topRow->addStretch(1);
    topRow->addWidget(
        new widgets::GlyphView(widgets::Glyphs::lock, 14, theme::token(&TesraColors::textSecondary), top));
    column->addWidget(top);

    auto* middle = new QVBoxLayout;
    middle->setContentsMargins(40, 0, 40, 0);
    middle->setSpacing(0);
    // Equal stretches here and after the button centre the group. The card's height is fixed, so
    // the extra row of the incorrect state shifts the group up instead of growing the card.
    middle->addStretch(1);
    auto* badge = new widgets::GlyphView(widgets::Glyphs::lock, 30, theme::token(&TesraColors::accent), this);
    // paintEvent finds the badge by this name; a mismatch drops the tinted square without any
    // error.
    badge->setObjectName(QStringLiteral("lockBadge"));
    badge->setFixedSize(72, 72);
    middle->addWidget(badge, 0, Qt::AlignHCenter);
    middle->addSpacing(18);
    auto* title = new TextLabel(
        QStringLiteral("Tesra is locked"), [](const TesraColors& c) { return TesraTheme::headline(c.text, 20); }, this);
    title->setAlignment(Qt::AlignHCenter);
    middle->addWidget(title);
    middle->addSpacing(6);
    auto* hint = new TextLabel(
        QStringLiteral("Enter your passphrase to continue."),
        [](const TesraColors& c) { return TesraTheme::sans(12.5, c.textSecondary); }, this);
    hint->setAlignment(Qt::AlignHCenter);
    middle->addWidget(hint);
    middle->addSpacing(22);
    // bulletCount() reads m_incorrect, which the initializer list has already set by now.
    auto* field = new DrawnPassField({.edge = incorrect ? DrawnPassField::Edge::danger : DrawnPassField::Edge::focused,
                                      .bullets = bulletCount(),
                                      .spacing = 1.6,
                                      .lead = widgets::Glyphs::key,
                                      .eye = false},
                                     this);
    field->setObjectName(QStringLiteral("lockField"));
    middle->addWidget(field);
    if (incorrect) {
        auto* row = new QHBoxLayout;
        // The 10 px gap belongs to the row itself, so no space is left behind when the row is
        // absent.
        row->setContentsMargins(0, 10, 0, 0);
        row->setSpacing(6);
        row->addWidget(new widgets::GlyphView(widgets::Glyphs::warning, 13, theme::token(&TesraColors::danger), this));
        auto* wrong = new TextLabel(
            QString::fromUtf8(kIncorrect), [](const TesraColors& c) { return TesraTheme::sans(12, c.danger); }, this);
        wrong->setObjectName(QStringLiteral("lockIncorrect"));
        row->addWidget(wrong, 1);
        middle->addLayout(row);
    }
    middle->addSpacing(18);
    middle->addWidget(ctaButton(QStringLiteral("Unlock"), true, this));
    middle->addStretch(1);
    column->addLayout(middle, 1);

    auto* bottom = new Band(false, this);
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(18, 12, 18, 12);
    auto* note = new TextLabel(
        QStringLiteral("On-screen content stays hidden while locked"),
        [](const TesraColors& c) { return TesraTheme::sans(11, c.hint); }, bottom);
    note->setAlignment(Qt::AlignHCenter);
    bottomRow->addWidget(note);
    column->addWidget(bottom);
}

void LockView::paintEvent(QPaintEvent*) {
    const auto& c = TesraTheme::lookup(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The frame goes first because it covers the whole card with the window background and would
    // wipe out the badge's tint.
    paintCardFrame(p, rect(), c);
    // The tinted square behind the lock.
    if (auto* badge = findChild<QWidget*>(QStringLiteral("lockBadge")))
        widgets::paintRoundedBox(p, QRectF(badge->geometry()), 24, c.accentWash, std::nullopt);
}

} // namespace tesra::ui::gallery
