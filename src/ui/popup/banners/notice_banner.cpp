/*
 * Builds and paints two notice strips of the popup, one for general notices with a gradient pill
 * and one for paused capture with a Resume button. Both lay out their children through stripRow
 * and bannerText and paint their background through paintStrip, so they share margins, text style
 * and the line along the bottom edge. NoticeBanner takes its callbacks once, in the constructor,
 * and afterwards offers only setText for changes. PausedBanner starts without text or a handler
 * and gets both through setFields.
 */
#include "ui/popup/banners/notice_banner.h"

#include "theme/tesra_theme.h"
#include "ui/popup/popup_glyphs.h"
#include "widgets/ghost_button.h"
#include "widgets/glyph_view.h"
#include "widgets/rounded_box.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QPainter>

namespace tesra::ui {

using theme::TesraColors;
using theme::TesraTheme;

namespace {
// The pill's fixed colours: the same in both colour sets.
const QColor kPillFrom(0xFF, 0xD6, 0x16);
const QColor kPillTo(0xF2, 0xAE, 0x38);
const QColor kPillInk(0x33, 0x20, 0x0A);

// Both sizeHint and paintEvent take the font from here, so the label is drawn in the font it was
// measured with.
QFont pillFont() { return TesraTheme::sans(12, std::nullopt, std::nullopt, 600).font(); }

// The fill goes down first and the line over its last pixel row; swapping the two would cover the
// line. At a height of 40 the line is at y = 39.
void paintStrip(QWidget* strip, const QColor& fill) {
    const auto& c = TesraTheme::lookup(strip);
    QPainter p(strip);
    p.fillRect(strip->rect(), fill);
    p.fillRect(QRect(0, strip->height() - 1, strip->width(), 1), c.border);
}

QHBoxLayout* stripRow(QWidget* strip) {
    auto* row = new QHBoxLayout(strip);
    // The bottom margin is one pixel larger than the top one because paintStrip uses the last row
    // for its line, which leaves 8 px on both sides of the content.
    row->setContentsMargins(14, 8, 10, 9);
    row->setSpacing(10);
    return row;
}

widgets::TextLabel* bannerText(const QString& text, QWidget* parent) {
    auto* label = new widgets::TextLabel(
        text, [](const TesraColors& c) { return TesraTheme::sans(12.5, c.textSecondary, 1.35); }, parent);
    label->setObjectName(QStringLiteral("bannerText"));
    return label;
}

} // namespace

BannerPill::BannerPill(QString label, std::function<void()> onTap, QWidget* parent)
    : Hoverable(parent), m_label(std::move(label)) {
    setObjectName(QStringLiteral("bannerPill"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(m_label);
    setOnTap(std::move(onTap));
}

QSize BannerPill::sizeHint() const { return widgets::paddedTextSize(pillFont(), m_label, 12, 5); }

void BannerPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, width(), height());
    fill.setColorAt(0, kPillFrom);
    fill.setColorAt(1, kPillTo);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.setFont(pillFont());
    p.setPen(kPillInk);
    p.drawText(rect(), Qt::AlignCenter, m_label);
}

NoticeBanner::NoticeBanner(Options o, QWidget* parent) : Hoverable(parent) {
    setObjectName(QStringLiteral("noticeBanner"));
    // Only a banner that acts as a whole takes clicks (and shows the hand) over its width.
    if (o.wholeStrip) {
        // onAction is copied here rather than moved, since the pill below needs it too.
        setOnTap(o.onAction);
        setKeyboardActivation(false);
    }
    auto* row = stripRow(this);
    row->addWidget(new widgets::GlyphView(o.glyph, 15, theme::token(&TesraColors::accent), this));
    m_text = bannerText(o.text, this);
    row->addWidget(m_text, 1);
    m_pill = new BannerPill(o.pillLabel, o.onAction, this);
    row->addWidget(m_pill, 0, Qt::AlignVCenter);
    // Depends on onHide alone, whatever wholeStrip says; without it m_hide stays null, and
    // hideButton() returns null.
    if (o.onHide) {
        m_hide = new widgets::GhostIconButton({.icon = PopupGlyphs::close,
                                               .onTap = o.onHide,
                                               .size = 24,
                                               .iconSize = 13,
                                               .tooltip = QStringLiteral("Hide this")},
                                              this);
        row->addWidget(m_hide, 0, Qt::AlignVCenter);
    }
}

void NoticeBanner::setText(const QString& text) { m_text->setText(text); }
QString NoticeBanner::text() const { return m_text->text(); }

void NoticeBanner::paintEvent(QPaintEvent*) { paintStrip(this, TesraTheme::lookup(this).chip); }

PausedBanner::PausedBanner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pausedBanner"));
    auto* row = stripRow(this);
    row->addWidget(new widgets::GlyphView(PopupGlyphs::paused, 15, theme::token(&TesraColors::warning), this));
    m_text = bannerText(QString(), this);
    row->addWidget(m_text, 1);
    m_resume = new widgets::GhostButton({.label = QStringLiteral("Resume"), .size = 26, .labelSize = 12}, this);
    row->addWidget(m_resume, 0, Qt::AlignVCenter);
}

void PausedBanner::setFields(const QString& text, std::function<void()> onResume) {
    m_text->setText(text);
    // The test has to come before the move in the next line, which leaves onResume in an
    // unspecified state. An empty onResume hides the button and also replaces the earlier handler.
    m_resume->setVisible(bool(onResume));
    m_resume->setOnTap(std::move(onResume));
}

QString PausedBanner::text() const { return m_text->text(); }

void PausedBanner::paintEvent(QPaintEvent*) { paintStrip(this, TesraTheme::lookup(this).warningBg); }

} // namespace tesra::ui
