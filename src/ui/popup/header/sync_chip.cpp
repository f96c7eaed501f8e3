/*
 * Turns the sync fields into a small painted status chip. setFields runs them through
 * syncChipLook, which picks one indicator and one text, and the result drives the size hint, the
 * spin timer and the painting. The timer runs only for a visible spinner, so a change of fields, a
 * show and a hide all go through updateSpin. A left press and release inside the chip runs onTap
 * when there is one.
 */
#include "ui/popup/header/sync_chip.h"

#include "models/display_labels.h"
#include "theme/tesra_theme.h"
#include "ui/paint/progress_ring.h"
#include "ui/popup/popup_glyphs.h"
#include "widgets/tooltip_bubble.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace tesra::ui {

using sync::SyncKind;
using theme::TesraTheme;
using Indicator = SyncChipLook::Indicator;

namespace {

constexpr qreal kIndicator = 11;
constexpr qreal kGap = 6;
constexpr qreal kPadX = 8;
constexpr int kHeight = 24;
constexpr int kSpinStepMs = 16;
// Three days: 3 × 86,400 s. It has to match the age at which relativeAge turns to a date, or the
// label would read "ago" after a date or lack it after an age.
constexpr qint64 kDateAgeSecs = 259'200;

QFont chipFont() { return TesraTheme::mono(10.5, std::nullopt, std::nullopt, std::nullopt, 500).font(); }

} // namespace

// The first match wins, so the order is the precedence: local hides even a running upload, and an
// upload hides busy and the stored state.
SyncChipLook syncChipLook(const SyncChipFields& f) {
    if (f.local) return {Indicator::ring, QStringLiteral("Local only")};
    if (f.uploadFraction) {
        const double fraction = *f.uploadFraction;
        // A fraction of 0.426 reads "Uploading 43%", and a tiny one such as 0.004 already reads
        // "Uploading 0%". At exactly 0 there is no progress to show yet, so the spinner stands in.
        if (fraction > 0)
            return {Indicator::progress, QStringLiteral("Uploading %1%").arg(std::lround(fraction * 100))};
        return {Indicator::spinner, QStringLiteral("Uploading\u2026")};
    }
    if (f.busy) return {Indicator::spinner, QStringLiteral("Syncing\u2026")};
    switch (f.state.kind) {
    case SyncKind::synced:
        return {Indicator::dot, QStringLiteral("Synced")};
    case SyncKind::pending:
        return {Indicator::pendingIcon, QStringLiteral("%1 pending").arg(f.state.count)};
    case SyncKind::offline:
        return {Indicator::offlineIcon, QStringLiteral("Offline")};
    case SyncKind::quotaFull:
        return {Indicator::pendingIcon, QStringLiteral("%1 not synced").arg(f.state.count)};
    }
    // Reached only by a kind outside the cases above; the look is then a dot without text.
    return {};
}

// With relativeAge giving "5 min" for 300 s, the label is "Last synced 5 min ago · click to sync";
// at 259,200 s or more the "ago" is dropped. "just now" is matched by its exact text, so a change
// of that wording in relativeAge must be made here too.
QString lastSyncLabel(const std::optional<QDateTime>& lastSyncedAt, qint64 nowSecs) {
    const QString click = QStringLiteral(" \u00B7 click to sync");
    if (!lastSyncedAt) return QStringLiteral("Not synced yet") + click;
    const qint64 then = lastSyncedAt->toSecsSinceEpoch();
    const QString age = models::relativeAge(then, nowSecs);
    if (age == QStringLiteral("just now")) return QStringLiteral("Last synced just now") + click;
    // From three days on the age is a date, which takes no "ago".
    const QString ago = nowSecs - then < kDateAgeSecs ? QStringLiteral(" ago") : QString();
    return QStringLiteral("Last synced ") + age + ago + click;
}

SyncChip::SyncChip(QWidget* parent) : QWidget(parent), m_tooltip(new widgets::TooltipBubble(this, QString())) {
    setObjectName(QStringLiteral("syncChip"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Gives sizeHint and the painting a text from the default fields before the first setFields.
    m_look = syncChipLook(m_fields);
    m_spin.setInterval(kSpinStepMs);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        // 6° each 16 ms makes a full turn in 60 steps, a little under a second; fmod keeps the
        // angle below 360.
        m_angle = std::fmod(m_angle + 6, 360);
        update();
    });
}

void SyncChip::setFields(SyncChipFields fields) {
    m_fields = std::move(fields);
    const SyncChipLook look = syncChipLook(m_fields);
    // Compared before m_look is overwritten. The text alone counts, since the indicator takes the
    // same 11 px whatever its kind.
    const bool resized = look.text != m_look.text;
    m_look = look;
    m_tooltip->setText(m_fields.tooltip.value_or(QString()));
    setCursor(m_fields.onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (resized) updateGeometry();
    updateSpin();
    update();
}

QSize SyncChip::sizeHint() const {
    const qreal text = QFontMetricsF(chipFont()).horizontalAdvance(m_look.text);
    // Rounded up so that the last letter is not cut: a text of 40.2 px gives 16 + 11 + 6 + 40.2 =
    // 73.2, so 74 px.
    return {int(std::ceil(kPadX * 2 + kIndicator + kGap + text)), kHeight};
}

void SyncChip::updateSpin() {
    const bool spinning = isVisible() && m_look.indicator == Indicator::spinner;
    // Starting an active QTimer restarts its interval, so frequent setFields calls would hold back
    // the next step without this check.
    if (spinning && !m_spin.isActive()) m_spin.start();
    if (!spinning) m_spin.stop();
}

void SyncChip::showEvent(QShowEvent*) { updateSpin(); }
void SyncChip::hideEvent(QHideEvent*) { updateSpin(); }

void SyncChip::mousePressEvent(QMouseEvent* event) {
    m_pressed = m_fields.onTap && event->button() == Qt::LeftButton;
    // An inert chip, or another button, leaves the press unaccepted, so it goes on to the parent
    // widget.
    event->setAccepted(m_pressed);
}

void SyncChip::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    // onTap is checked again because setFields may have taken it away between press and release.
    if (click && m_fields.onTap) m_fields.onTap();
}

void SyncChip::paintEvent(QPaintEvent*) {
    const auto& c = TesraTheme::lookup(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(kPadX, (height() - kIndicator) / 2, kIndicator, kIndicator);
    // The word's colour too. The synced dot has its own green and leaves the word muted.
    QColor ink = c.textMuted;
    switch (m_look.indicator) {
    case Indicator::progress:
    case Indicator::spinner: {
        ink = c.accentText;
        // The look decides, not the field: an upload at 0 shows a spinner while uploadFraction is
        // still set, and its 0 must not reach the ring as progress.
        const auto fraction = m_look.indicator == Indicator::progress ? m_fields.uploadFraction : std::nullopt;
        paintProgressRing(p, box.adjusted(0.5, 0.5, -0.5, -0.5), 1.6, c.accent, fraction, m_angle);
        break;
    }
    case Indicator::dot:
        p.setPen(Qt::NoPen);
        p.setBrush(c.success);
        p.drawEllipse(box.center(), 3.5, 3.5);
        break;
    case Indicator::pendingIcon:
        ink = c.pending;
        widgets::paintGlyph(p, box, PopupGlyphs::pending, kIndicator, ink);
        break;
    case Indicator::offlineIcon:
        widgets::paintGlyph(p, box, PopupGlyphs::offline, kIndicator, ink);
        break;
    case Indicator::ring:
        // Hollow where "Synced" is filled: the items are fine, they just live on this device alone.
        p.setPen(QPen(ink, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(box.center(), 3.5, 3.5);
        break;
    }
    p.setFont(chipFont());
    p.setPen(ink);
    // The text starts at 8 + 11 + 6 = 25 px, the same sum as in sizeHint; change both together.
    p.drawText(QRectF(box.right() + kGap, 0, width() - box.right() - kGap, height()), Qt::AlignLeft | Qt::AlignVCenter,
               m_look.text);
}

} // namespace tesra::ui
