/*
 * Turns the current date label and tag list into a wrapping row of pills. ActiveFilters keeps the
 * last values it was given and, when they differ, throws away its child widgets and builds new
 * ones, each carrying the callback its click runs. No QLayout is involved: flow() both measures
 * and places, so the height promised by heightForWidth() matches the lines the pills really take.
 * A pill's sizeHint() adds up the same paddings, icon, gap and text that its paintEvent() steps
 * through, so a change to one needs the same change in the other.
 */
#include "ui/popup/filters/active_filters.h"

#include "theme/tesra_theme.h"
#include "ui/popup/popup_glyphs.h"
#include "widgets/rounded_box.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tesra::ui {

using theme::TesraTheme;

namespace {

// The ink of accent pills, the `onAccent` value of both colour sets.
const QColor kOnAccent = QColor::fromRgba(0xFF33200A);
constexpr int kPillHeight = 24;
constexpr qreal kIcon = 12;
constexpr qreal kClose = 11;
constexpr qreal kPadX = 9;
constexpr qreal kGap = 5;
constexpr int kSpacing = 6;
constexpr int kPadY = 6;

// "Clear": plain text in `textSecondary`, not a pill.
class ClearLink final : public widgets::Hoverable {
public:
    ClearLink(std::function<void()> onTap, QWidget* parent) : Hoverable(parent) {
        setObjectName(QStringLiteral("clearTags"));
        setOnTap(std::move(onTap));
    }
    [[nodiscard]] QSize sizeHint() const override {
        // The text is drawn centred, so the extra 8 px leave about 4 px on each side of the word.
        return {int(std::ceil(QFontMetricsF(font()).horizontalAdvance(QStringLiteral("Clear")))) + 8, kPillHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font());
        const auto& c = TesraTheme::lookup(this);
        p.setPen(isHovered() ? c.text : c.textSecondary);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Clear"));
    }

private:
    static QFont font() { return TesraTheme::sans(12, std::nullopt, std::nullopt, 500).font(); }
};

} // namespace

FilterPill::FilterPill(std::optional<widgets::Glyph> icon, QString text, bool mono, std::function<void()> onTap,
                       QWidget* parent)
    : Hoverable(parent), m_icon(icon), m_text(std::move(text)), m_mono(mono) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setOnTap(std::move(onTap));
}

void FilterPill::setText(const QString& text) {
    // An unchanged text costs neither a new layout pass nor a repaint.
    if (text == m_text) return;
    m_text = text;
    updateGeometry();
    update();
}

// Hides QWidget::font(), so measuring and painting both use this theme font and not the one set on
// the widget.
QFont FilterPill::font() const {
    return (m_mono ? TesraTheme::mono(11.5, std::nullopt, std::nullopt, std::nullopt, 600)
                   : TesraTheme::sans(12, std::nullopt, std::nullopt, 600))
        .font();
}

QSize FilterPill::sizeHint() const {
    // A text 40 px wide without an icon gives 9 + 40 + 5 + 11 + 9 - 2 = 72; a leading icon adds 12
    // + 5 and makes it 89.
    qreal w = kPadX + QFontMetricsF(font()).horizontalAdvance(m_text) + kGap + kClose + kPadX - 2;
    if (m_icon) w += kIcon + kGap;
    return {int(std::ceil(w)), kPillHeight};
}

void FilterPill::paintEvent(QPaintEvent*) {
    const auto& c = TesraTheme::lookup(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    widgets::paintRoundedBox(p, rect(), height() / 2.0, isHovered() ? c.accentBright : c.accent);
    qreal x = kPadX;
    if (m_icon) {
        widgets::paintGlyph(p, QRectF(x, (height() - kIcon) / 2, kIcon, kIcon), *m_icon, kIcon, kOnAccent);
        x += kIcon + kGap;
    }
    p.setFont(font());
    p.setPen(kOnAccent);
    const qreal text = QFontMetricsF(font()).horizontalAdvance(m_text);
    // The rectangle is a pixel wider than the measured text, which leaves room for a fractional
    // width; x then moves on by the true width.
    p.drawText(QRectF(x, 0, text + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    x += text + kGap;
    QColor closeInk = kOnAccent;
    closeInk.setAlphaF(0.8);
    widgets::paintGlyph(p, QRectF(x, (height() - kClose) / 2, kClose, kClose), PopupGlyphs::close, kClose, closeInk);
}

ActiveFilters::ActiveFilters(Actions actions, QWidget* parent) : QWidget(parent), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("activeFilters"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ActiveFilters::setFilters(const std::optional<QString>& dateLabel, const QStringList& tags) {
    // Equal input keeps the present pills. The first call with no label and no tags also ends
    // here, as the members start out empty.
    if (dateLabel == m_dateLabel && tags == m_tags) return;
    m_dateLabel = dateLabel;
    m_tags = tags;
    qDeleteAll(m_pills);
    m_pills.clear();
    if (dateLabel) {
        auto* pill = new FilterPill(PopupGlyphs::calendar, *dateLabel, false, m_actions.onClearDate, this);
        pill->setObjectName(QStringLiteral("dateChip"));
        m_pills.append(pill);
    }
    for (const QString& tag : tags) {
        // The lambda owns copies of the callback and the tag, so it does not depend on `tags`
        // outliving this call.
        auto* pill = new FilterPill(
            std::nullopt, QStringLiteral("#") + tag, true, [remove = m_actions.onRemoveTag, tag] { remove(tag); },
            this);
        pill->setObjectName(QStringLiteral("tagChip"));
        m_pills.append(pill);
    }
    if (tags.size() >= 2) m_pills.append(new ClearLink(m_actions.onClearTags, this));
    // Qt leaves a child hidden when it is added to a parent that is already visible, so new pills
    // need an explicit show().
    for (QWidget* pill : m_pills)
        pill->show();
    updateGeometry();
    flow(width(), true);
}

// At width 200 the right limit is 186. Pills of 80, 80 and 60 px start at x 14, 100 and 186; the
// third would end at 246, so it moves to x 14, y 6 + 24 + 6 = 36, and the result is 36 + 24 + 6 =
// 66. Without pills the result is the two paddings, 12.
int ActiveFilters::flow(int width, bool place) const {
    const int left = 14, right = 14;
    int x = left, y = kPadY, lineHeight = 0;
    for (QWidget* pill : m_pills) {
        const QSize size = pill->sizeHint();
        // The `x > left` test keeps a pill wider than the strip on the line it starts, so it never
        // leaves an empty line above itself.
        if (x > left && x + size.width() > width - right) {
            x = left;
            y += lineHeight + kSpacing;
            lineHeight = 0;
        }
        if (place) pill->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + kSpacing;
        lineHeight = std::max(lineHeight, size.height());
    }
    return y + lineHeight + kPadY;
}

int ActiveFilters::heightForWidth(int width) const { return flow(width, false); }

QSize ActiveFilters::sizeHint() const {
    // Until the widget has a width, 400 stands in for it, and the height is worked out for that
    // same width.
    return {width() > 0 ? width() : 400, heightForWidth(width() > 0 ? width() : 400)};
}

void ActiveFilters::resizeEvent(QResizeEvent*) {
    flow(width(), true);
    // A new width may need another number of lines.
    if (heightForWidth(width()) != height()) updateGeometry();
}

} // namespace tesra::ui
