/*
 * Builds the recovery key card, 560 wide and as tall as its content, and keeps one piece of state:
 * whether the tick is set. A tap on the tick row runs toggleSaved(), which flips m_saved and then
 * brings the button, the tick's text and the tick box into line with it. The box reads m_saved
 * through a reference, while the button and the text have to be told. The view itself paints the
 * frame, the gradient strip and the badge's background beneath its children.
 */
#include "ui/gallery/recovery_kit_view.h"

#include "theme/tesra_theme.h"
#include "ui/gallery/gallery_parts.h"
#include "widgets/ghost_button.h"
#include "widgets/glyph.h"
#include "widgets/glyph_view.h"
#include "widgets/hoverable.h"
#include "widgets/rounded_box.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tesra::ui::gallery {

using theme::TesraColors;
using theme::TesraTheme;
using widgets::TextLabel;

namespace {

// The gradient's two ends are fixed colours, not taken from TesraColors, so they stay the same
// when the theme changes.
const QColor kGradientFrom(0xFF, 0xD6, 0x16);
const QColor kGradientTo(0xF2, 0xAE, 0x38);

// Runs left to right over the given box, so the 3 px strip and the 22 px tick box each show the
// full range of colours across their own width.
QLinearGradient accentGradient(const QRectF& box) {
    QLinearGradient gradient(box.topLeft(), box.topRight());
    gradient.setColorAt(0, kGradientFrom);
    gradient.setColorAt(1, kGradientTo);
    return gradient;
}

// The 22 px tick box: the accent gradient with a check mark when ticked, else an empty outline.
class TickBox final : public QWidget {
public:
    // Keeps a reference, not a copy, so a later paint sees the new state without a setter. The
    // bool must therefore outlive the box, and whoever changes it must ask for a repaint.
    TickBox(const bool& ticked, QWidget* parent) : QWidget(parent), m_ticked(ticked) { setFixedSize(22, 22); }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = TesraTheme::lookup(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        // The inset is half of the 1.5 px pen, so the outline's outer edge falls on the widget's
        // edge and is not clipped. The radius follows suit: 7.25 on the path plus 0.75 of pen
        // gives 8 on the outside.
        box.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 7.25, 7.25);
        if (m_ticked) {
            p.fillPath(box, accentGradient(rect()));
            // 3.5 + 15 + 3.5 = 22, which centres the check mark in the box.
            widgets::paintGlyph(p, QRectF(3.5, 3.5, 15, 15), widgets::Glyphs::check, 15, QColor(0x33, 0x20, 0x0A));
        } else {
            p.strokePath(box, QPen(c.borderStrong, 1.5));
        }
    }

private:
    const bool& m_ticked;
};

// The box around the key: tinted, radius 18.
class KeyBlock final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = TesraTheme::lookup(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        widgets::paintRoundedBox(p, rect(), 18, c.sunken, c.border);
    }
};

} // namespace

RecoveryKitView::RecoveryKitView(QString recoveryKey, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("recoveryKitView"));
    setFixedWidth(560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 43, 40, 40); // below the 3 px strip
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    auto* badge = new widgets::GlyphView(widgets::Glyphs::key, 28, theme::token(&TesraColors::accent), this);
    // paintEvent looks the badge up by this name to paint the box behind it.
    badge->setObjectName(QStringLiteral("recoveryBadge"));
    badge->setFixedSize(60, 60);
    header->addWidget(badge);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    // With its twin below the titles, this stretch centres the two lines against the 60 px badge.
    titles->addStretch(1);
    titles->addWidget(new TextLabel(
        QStringLiteral("SHOWN ONCE \u00b7 TESRA KEEPS NO COPY"),
        [](const TesraColors& c) { return TesraTheme::kicker(c.accentText); }, this));
    titles->addWidget(new TextLabel(
        QStringLiteral("Save your recovery key"), [](const TesraColors& c) { return TesraTheme::headline(c.text, 26); },
        this));
    titles->addStretch(1);
    header->addLayout(titles, 1);
    column->addLayout(header);
    column->addSpacing(18);

    // "only" stands out in the primary text colour and medium weight.
    auto* body = new TextLabel(
        QStringLiteral("This is the only way back into your vault if you forget your passphrase. Write it down or "
                       "store it in a password manager, somewhere offline and safe."),
        [](const TesraColors& c) { return TesraTheme::sans(13.5, c.textSecondary, 1.6); }, this);
    body->setObjectName(QStringLiteral("recoveryBody"));
    column->addWidget(body);
    column->addSpacing(20);

    auto* block = new KeyBlock(this);
    auto* blockColumn = new QVBoxLayout(block);
    blockColumn->setContentsMargins(20, 20, 20, 20);
    blockColumn->setSpacing(8);
    auto* blockHead = new QHBoxLayout;
    blockHead->addWidget(new TextLabel(
        QStringLiteral("RECOVERY KEY"), [](const TesraColors& c) { return TesraTheme::kicker(c.textSecondary); },
        block));
    blockHead->addStretch(1);
    // The empty handler keeps the button in its enabled look; a press copies nothing.
    blockHead->addWidget(new widgets::GhostButton(
        {.icon = widgets::Glyphs::layers, .label = QStringLiteral("Copy"), .size = 26, .onTap = [] {}}, block));
    blockColumn->addLayout(blockHead);
    // Six groups to a line, each line whole: the key is copied by eye, so no group is ever split.
    const QStringList groups = recoveryKey.split(u' ', Qt::SkipEmptyParts);
    // Fourteen groups start lines at 0, 6 and 12, giving 6, 6 and 2 groups, as mid() stops at the
    // end of the list. Repeated spaces in the key add no empty groups, and an empty key gives no
    // lines.
    for (qsizetype at = 0; at < groups.size(); at += 6) {
        auto* line = new TextLabel(
            groups.mid(at, 6).join(u' '), [](const TesraColors& c) { return TesraTheme::mono(15, c.text, 1.9); },
            block);
        line->setOverflow(TextLabel::Overflow::elide);
        line->setObjectName(QStringLiteral("recoveryKeyLine"));
        blockColumn->addWidget(line);
    }
    column->addWidget(block);
    column->addSpacing(20);

    auto* tick = new widgets::Hoverable(this);
    tick->setObjectName(QStringLiteral("recoveryTick"));
    tick->setCursor(Qt::PointingHandCursor);
    // toggleSaved() uses m_continue unchecked, and that is set only further down. This holds
    // because a tap can't arrive before the constructor has returned.
    tick->setOnTap([this] { toggleSaved(); });
    auto* tickLine = new QHBoxLayout(tick);
    tickLine->setContentsMargins(0, 0, 0, 0);
    tickLine->setSpacing(10);
    // Passes the member itself, since the box holds on to a reference to it.
    tickLine->addWidget(new TickBox(m_saved, tick));
    auto* tickText = new TextLabel(
        QStringLiteral("I\u2019ve saved this somewhere safe."),
        [this](const TesraColors& c) { return TesraTheme::sans(13.5, m_saved ? c.text : c.textSecondary); }, tick);
    tickText->setObjectName(QStringLiteral("recoveryTickText"));
    tickLine->addWidget(tickText, 1);
    m_tickRow = tick;
    column->addWidget(tick);
    column->addSpacing(20);

    // Starts disabled to match m_saved, which starts false; the two must agree, as toggleSaved()
    // updates the button only on a change.
    m_continue = ctaButton(QStringLiteral("Continue"), false, this);
    m_continue->setObjectName(QStringLiteral("recoveryContinue"));
    column->addWidget(m_continue);
    column->addSpacing(10);
    auto* note = new TextLabel(
        QStringLiteral("Continue stays disabled until the box is ticked."),
        [](const TesraColors& c) { return TesraTheme::sans(11, c.hint); }, this);
    note->setAlignment(Qt::AlignHCenter);
    column->addWidget(note);
}

void RecoveryKitView::toggleSaved() {
    m_saved = !m_saved;
    // The handler decides whether the button is enabled: an empty function disables it, while a
    // lambda that does nothing enables it. m_saved has to be flipped before this line, and before
    // the restyling below, because both read the new value.
    m_continue->setOnTap(m_saved ? std::function<void()>([] {}) : std::function<void()>());
    // The tick text takes its colour from the state: restyle it.
    if (auto* text = findChild<TextLabel*>(QStringLiteral("recoveryTickText")))
        text->setStyle(
            [this](const TesraColors& c) { return TesraTheme::sans(13.5, m_saved ? c.text : c.textSecondary); });
    // Repainting the row also repaints the tick box inside it, which has no other way to learn
    // that the bool changed.
    m_tickRow->update();
    update();
}

void RecoveryKitView::paintEvent(QPaintEvent*) {
    const auto& c = TesraTheme::lookup(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintCardFrame(p, rect(), c);
    const QRectF strip(0, 0, width(), 3);
    // Painted after the frame, so the strip covers the frame's top edge.
    p.fillRect(strip, accentGradient(strip));
    if (auto* badge = findChild<QWidget*>(QStringLiteral("recoveryBadge")))
        widgets::paintRoundedBox(p, QRectF(badge->geometry()), 18, c.surfaceRaised, c.border);
}

} // namespace tesra::ui::gallery
