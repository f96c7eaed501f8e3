/*
 * Paints a tag with its count as a pill and tells a click, a long press and a right click apart. A
 * left press starts a hold timer if there is an edit handler; if the timer fires first, m_held
 * marks the press as used and the release that follows does not reach the base class. Tag, count
 * and selection are fixed at construction, so a change of state needs a new pill.
 */
#include "ui/dialogs/tags/tag_pill.h"

#include "theme/tesra_theme.h"
#include "ui/dialogs/shared/dialog_glyphs.h"
#include "util/time/timer_source.h"
#include "widgets/rounded_box.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleHints>

#include <cmath>

namespace tesra::ui::dialogs {

using theme::TesraTheme;

namespace {
constexpr qreal kHeight = 32;
constexpr qreal kPadX = 14;
// The ink for the name, count and check on the accent fill of a selected pill.
const QColor kOnAccent = QColor::fromRgba(0xFF33200A);

QFont nameFont() { return TesraTheme::mono(12).font(); }
QFont countFont() { return TesraTheme::mono(10.5).font(); }
} // namespace

// The timer source is kept by reference and has to outlive the pill.
TagPill::TagPill(QString tag, int count, bool selected, std::function<void()> onTap, std::function<void()> onEdit,
                 TimerSource& timers, QWidget* parent)
    : Hoverable(parent), m_tag(std::move(tag)), m_count(count), m_selected(selected), m_onEdit(std::move(onEdit)),
      m_timers(timers) {
    setObjectName(QStringLiteral("tagPill"));
    setAccessibleName(m_tag);
    setOnTap(std::move(onTap));
    setFixedSize(sizeHint());
}

// Defined here because the header only forward-declares TimerHandle, and destroying the unique_ptr
// needs the complete type.
TagPill::~TagPill() = default;

QSize TagPill::sizeHint() const {
    // A 50 px name and a 12 px count give 14 + 50 + 6 + 12 + 14 = 96 px; the check of a selected
    // pill adds 16, making 112. paintEvent advances by the same steps.
    qreal width = kPadX + QFontMetricsF(nameFont()).horizontalAdvance(m_tag) + 6 +
                  QFontMetricsF(countFont()).horizontalAdvance(QString::number(m_count)) + kPadX;
    if (m_selected) width += 11 + 5;
    return {int(std::ceil(width)), int(kHeight)};
}

void TagPill::mousePressEvent(QMouseEvent* event) {
    Hoverable::mousePressEvent(event);
    // Each press starts afresh, so a hold whose release never arrived cannot swallow a later
    // click.
    m_held = false;
    if (!m_onEdit || event->button() != Qt::LeftButton) return;
    QPointer<TagPill> self(this);
    const auto hold = std::chrono::milliseconds(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    m_hold = m_timers.singleShot(hold, [self] {
        if (!self) return;
        // Set before the edit runs, so that a release arriving afterwards is already known to
        // belong to a long press.
        self->m_held = true;
        // The edit replaces this pill; it runs after the timer's own call returns.
        auto edit = self->m_onEdit;
        edit();
    });
}

void TagPill::mouseReleaseEvent(QMouseEvent* event) {
    m_hold.reset();
    if (m_held) {
        // The press became a long press: it edits and does not also filter.
        m_held = false;
        event->accept();
        return;
    }
    Hoverable::mouseReleaseEvent(event);
}

void TagPill::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    if (!m_onEdit) return;
    // The local copy keeps the callable alive even if the edit destroys this pill.
    auto edit = m_onEdit;
    edit();
}

void TagPill::paintEvent(QPaintEvent*) {
    const auto& c = TesraTheme::lookup(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half the height, 16 px, as the radius makes the ends full half circles.
    widgets::paintRoundedBox(p, rect(), height() / 2.0, m_selected ? c.accent : c.chip);
    const QColor ink = m_selected ? kOnAccent : c.chipText;
    qreal x = kPadX;
    if (m_selected) {
        widgets::paintGlyph(p, QRectF(x, (height() - 11) / 2.0, 11, 11), DialogGlyphs::check, 11, ink);
        x += 11 + 5;
    }
    p.setFont(nameFont());
    p.setPen(ink);
    const qreal nameWidth = QFontMetricsF(nameFont()).horizontalAdvance(m_tag);
    // The extra pixel keeps rounding from clipping the last letter. The name starts at 14, or at
    // 30 behind a check.
    p.drawText(QRectF(x, 0, nameWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, m_tag);
    x += nameWidth + 6;
    QColor faded = ink;
    faded.setAlphaF(0.7f);
    p.setFont(countFont());
    p.setPen(faded);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, QString::number(m_count));
    if (focusHighlight()) p.strokePath(widgets::roundedBox(rect(), height() / 2.0), QPen(c.accent, 2));
}

} // namespace tesra::ui::dialogs
