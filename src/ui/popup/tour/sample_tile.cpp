/*
 * Draws a fixed example item from the same kind of parts a real one would show, so there is
 * something to look at while no real item exists. The outer widget is a transparent page with
 * margins; the visible surface is an inner card that paints its own rounded box and carries the
 * shadow. The constructor builds everything once, and the colours are looked up from the theme at
 * each paint or passed as functions of the palette.
 */
#include "ui/popup/tour/sample_tile.h"

#include "theme/cast_shadow.h"
#include "theme/shadows.h"
#include "theme/tesra_theme.h"
#include "ui/popup/popup_glyphs.h"
#include "widgets/glyph_view.h"
#include "widgets/rounded_box.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tesra::ui {

using theme::TesraColors;
using theme::TesraTheme;
using widgets::TextLabel;

namespace {

constexpr qreal kRadius = 14;

class SampleCard final : public QWidget {
public:
    // The shadow takes the same kRadius as the box painted below, so the two outlines match.
    explicit SampleCard(QWidget* parent) : QWidget(parent) { theme::attachShadow(this, theme::Shadows::card, kRadius); }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = TesraTheme::lookup(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        widgets::paintRoundedBox(p, rect(), kRadius, c.surface, c.border);
    }
};

// A tag chip of the example: "#" and the tag in the mono style, in the tag-chip colours.
class SampleChip final : public QWidget {
public:
    // The size is fixed from the text with its "#" included, so m_text has to be set before the
    // body runs. The padding is 7 px at the sides and 3 px above and below.
    SampleChip(QString tag, QWidget* parent) : QWidget(parent), m_text(QStringLiteral("#") + tag) {
        setObjectName(QStringLiteral("sampleChip"));
        setFixedSize(widgets::paddedTextSize(font(), m_text, 7, 3));
    }
    [[nodiscard]] QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = TesraTheme::lookup(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        widgets::paintRoundedBox(p, rect(), 6, c.chip);
        p.setFont(font());
        p.setPen(c.chipText);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    // Hides QWidget::font() on purpose of use: measuring in the constructor and drawing in
    // paintEvent() both call it, so the text fits the size computed for it.
    [[nodiscard]] static QFont font() { return TesraTheme::mono(10.5).font(); }
    QString m_text;
};

} // namespace

// m_card is created in the initialiser list because the layouts and labels below are attached to
// it.
SampleTile::SampleTile(QWidget* parent) : QWidget(parent), m_card(new SampleCard(this)) {
    setObjectName(QStringLiteral("sampleTile"));
    m_card->setObjectName(QStringLiteral("sampleCard"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(12, 10, 12, 10);
    page->addWidget(m_card);
    // The stretch takes the spare height, so the card stays at the top at its natural height
    // instead of growing with the tile.
    page->addStretch(1);

    auto* row = new QHBoxLayout(m_card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(new widgets::GlyphView(PopupGlyphs::image, 20, theme::token(&TesraColors::accent), m_card), 0,
                   Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = new TextLabel(
        QString::fromLatin1(kTitle), [](const TesraColors& c) { return TesraTheme::sans(13, c.text, 1.3, 500); },
        m_card);
    title->setObjectName(QStringLiteral("sampleTitle"));
    texts->addWidget(title);
    auto* line = new TextLabel(
        QString::fromLatin1(kLine), [](const TesraColors& c) { return TesraTheme::sans(12, c.textMuted, 1.35); },
        m_card);
    line->setObjectName(QStringLiteral("sampleLine"));
    texts->addWidget(line);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(5);
    for (const char* tag : {"design", "checkout", "screenshot"})
        chips->addWidget(new SampleChip(QString::fromLatin1(tag), m_card));
    // Keeps the chips packed to the left when the row is wider than they need.
    chips->addStretch(1);
    texts->addSpacing(2);
    texts->addLayout(chips);
    row->addLayout(texts, 1);
}

} // namespace tesra::ui
