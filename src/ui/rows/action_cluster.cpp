/*
 * Lays out and paints the strip of buttons that covers the right end of a row. The buttons are all
 * created once, in the constructor, and refresh() then decides which ones show for the current
 * item, resizes the strip and places them. The strip holds a reference to the row's fields, not a
 * copy, so clicks act on whatever the row is bound to at that moment. That means the fields must
 * outlive the strip, and refresh() has to run after they change. sizeHint() and layoutButtons()
 * walk the same buttons with the same gaps and must be changed together.
 */
#include "ui/rows/action_cluster.h"

#include "theme/tesra_theme.h"
#include "ui/rows/row_glyphs.h"
#include "ui/rows/row_rules.h"
#include "widgets/ghost_button.h"
#include "widgets/shard_painter.h"

#include <QPainter>
#include <QPainterPath>

namespace tesra::ui {

using widgets::GhostButton;
using widgets::GhostStyle;

namespace {
constexpr int kButton = 28;
constexpr int kPadLeft = 4;
constexpr int kPadRight = 8;
constexpr int kRadius = 13;

// Runs a callback if one is set, so a row may leave actions unset and the click then does nothing.
void call(const std::function<void()>& action) {
    if (action) action();
}
} // namespace

ActionCluster::ActionCluster(const ResultRowFields& fields, std::function<void()> onReveal, QWidget* parent)
    : QWidget(parent), m_fields(fields) {
    // Shared setup for the buttons: one size, and taps swallowed so that a click here does not
    // also count as a click on the row beneath.
    auto button = [this](const char* name, GhostButton::Options options) {
        options.size = kButton;
        options.swallowTaps = true;
        auto* b = new GhostButton(std::move(options), this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    m_delete =
        button("clusterDelete",
               {.icon = RowGlyphs::trash, .style = GhostStyle::danger, .onTap = [this] { call(m_fields.onDelete); }});
    // The gem is drawn by hand because its look depends on the item: filled and in the accent
    // colour when kept, otherwise in the colour the button passes in. `promoted` is read at each
    // paint.
    m_keep = button("clusterKeep", {.iconBuilder =
                                        [this](QPainter& p, const QRectF& box, const QColor& color) {
                                            const bool kept = m_fields.item.promoted;
                                            const QColor ink = kept ? theme::TesraTheme::lookup(this).accent : color;
                                            p.save();
                                            p.translate(box.topLeft());
                                            widgets::shard::paint(p, box.size(), ink, kept);
                                            p.restore();
                                            return true;
                                        },
                                    .onTap = [this] { call(m_fields.onPromote); }});
    m_reveal = button("clusterReveal", {.icon = RowGlyphs::view, .onTap = std::move(onReveal)});
    m_link = button("clusterOpenLink", {.icon = RowGlyphs::open, .onTap = [this] { call(m_fields.onOpenLink); }});
    // One button serves images and other files. The choice is made at click time with the same
    // image rule that refresh() uses for its icon and tooltip.
    m_file = button("clusterFile", {.icon = RowGlyphs::view, .onTap = [this] {
                                        call(RowRules::of(m_fields.item).image ? m_fields.onEdit : m_fields.onOpenFile);
                                    }});
    m_download =
        button("clusterDownload", {.icon = RowGlyphs::download, .onTap = [this] { call(m_fields.onDownload); }});
    // Passes the button's rectangle in global coordinates, so the receiver can place something
    // next to it without knowing this widget.
    m_more = button("clusterMore", {.icon = RowGlyphs::more, .onTap = [this] {
                                        if (m_fields.onMore)
                                            m_fields.onMore(QRect(m_more->mapToGlobal(QPoint(0, 0)), m_more->size()));
                                    }});
    m_copy = button("clusterCopy",
                    {.icon = RowGlyphs::copy, .style = GhostStyle::filled, .onTap = [this] { call(m_fields.onCopy); }});
}

// Delete, keep, more and copy are left visible for any item; the others depend on the item, its
// rules or a set callback.
void ActionCluster::refresh(bool revealed) {
    const RowRules rules = RowRules::of(m_fields.item);
    m_keep->setTooltip(m_fields.item.promoted ? QStringLiteral("Take out of the Vault")
                                              : QStringLiteral("Keep forever"));
    // The gem's icon is painted from `promoted`, so it needs a repaint when that flag changes.
    m_keep->update();
    m_reveal->setVisible(m_fields.item.isSecret());
    m_reveal->setIcon(revealed ? RowGlyphs::hide : RowGlyphs::view);
    m_reveal->setGhostStyle(revealed ? GhostStyle::active : GhostStyle::ghost);
    m_reveal->setTooltip(revealed ? QStringLiteral("Hide") : QStringLiteral("Show"));
    m_link->setVisible(rules.openLink);
    m_file->setVisible(rules.image || rules.openFile);
    m_file->setIcon(rules.image ? RowGlyphs::view : RowGlyphs::open);
    m_file->setTooltip(rules.image ? QStringLiteral("View") : QString());
    m_download->setVisible(bool(m_fields.onDownload));
    resize(sizeHint().width(), height());
    // Needed besides resizeEvent(): swapping one button for another, say reveal for link, leaves
    // the width the same, and a resize to the same size sends no event.
    layoutButtons();
}

// With delete, keep, more and copy showing, the width is 22 + 4 + 8 for fade and padding, 4 × 28
// for the buttons and 5 + 3 + 3 for the gaps: 157.
QSize ActionCluster::sizeHint() const {
    int width = kFade + kPadLeft + kPadRight;
    bool first = true;
    for (const QWidget* b : {m_delete, m_keep, m_reveal, m_link, m_file, m_download, m_more, m_copy}) {
        // isHidden() reflects the button's own state. isVisible() would be false for all of them
        // while the strip itself is not shown, and the width would come out too small.
        if (b->isHidden()) continue;
        width += (first ? 0 : (b == m_keep ? 5 : 3)) + kButton;
        first = false;
    }
    return {width, 75};
}

void ActionCluster::resizeEvent(QResizeEvent*) { layoutButtons(); }

// Places the buttons from the left, starting after the fade. In the 157 px example they start at
// 26, 59, 90 and 121; the last ends at 149, which leaves the 8 px right padding.
void ActionCluster::layoutButtons() {
    int x = kFade + kPadLeft;
    const int y = (height() - kButton) / 2;
    bool first = true;
    for (QWidget* b : {m_delete, m_keep, m_reveal, m_link, m_file, m_download, m_more, m_copy}) {
        if (b->isHidden()) continue;
        if (!first) x += b == m_keep ? 5 : 3;
        b->setGeometry(x, y, kButton, kButton);
        x += kButton;
        first = false;
    }
}

void ActionCluster::paintEvent(QPaintEvent*) {
    const QColor card = theme::TesraTheme::lookup(this).selectedCard;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The same colour with zero alpha, so that only the opacity changes along the fade.
    QColor clear = card;
    clear.setAlpha(0);
    QLinearGradient fade(0, 0, kFade, 0);
    fade.setColorAt(0, clear);
    fade.setColorAt(1, card);
    p.fillRect(QRectF(0, 0, kFade, height()), fade);
    // Square on the left, where it meets the fade; rounded on the right, with the card.
    QPainterPath panel;
    const QRectF box(kFade, 0, width() - kFade, height());
    panel.moveTo(box.topLeft());
    panel.lineTo(box.right() - kRadius, box.top());
    // Angles count anticlockwise from three o'clock, so 90 with a sweep of -90 runs from the top
    // of the corner to its right side; the lower arc goes on from 0 to the bottom.
    panel.arcTo(QRectF(box.right() - 2 * kRadius, box.top(), 2 * kRadius, 2 * kRadius), 90, -90);
    panel.lineTo(box.right(), box.bottom() - kRadius);
    panel.arcTo(QRectF(box.right() - 2 * kRadius, box.bottom() - 2 * kRadius, 2 * kRadius, 2 * kRadius), 0, -90);
    panel.lineTo(box.bottomLeft());
    panel.closeSubpath();
    p.fillPath(panel, card);
}

} // namespace tesra::ui
