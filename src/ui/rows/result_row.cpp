/*
 * Lays out, paints and handles the mouse for one result row. Binding stores the fields and runs a
 * full relayout that fills one layout struct and positions the child controls; painting then reads
 * that struct together with the fields, so a change to either needs a relayout before the next
 * repaint. The trailing part is laid out first, because the text body gets the width it leaves.
 * Reveal state and the last tap are kept in the shared row memory, not in the widget. A timer
 * drives repaints while a ring without a known fraction is showing.
 */
#include "ui/rows/result_row.h"

#include "theme/shadows.h"
#include "theme/tesra_theme.h"
#include "ui/icons/file_icons.h"
#include "ui/paint/item_fonts.h"
#include "ui/paint/progress_ring.h"
#include "ui/paint/soft_shadow.h"
#include "ui/rows/action_cluster.h"
#include "ui/rows/row_glyphs.h"
#include "ui/rows/row_memory.h"
#include "ui/rows/row_rules.h"
#include "ui/rows/tag_link.h"
#include "ui/tiles/meta_chip.h"
#include "ui/tiles/secret_badge.h"
#include "ui/tiles/thumbnail_cache.h"
#include "ui/tiles/tile.h"
#include "util/time/clock.h"
#include "widgets/ghost_button.h"
#include "widgets/shard_painter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tesra::ui {

using models::Tesra;
using theme::TesraColors;
using widgets::GhostButton;
using widgets::GhostStyle;

namespace {

constexpr qreal kPadX = 14;
// 84 / 2 = 42. The tile, buttons, status icon and text block are all centred on this line.
constexpr qreal kMidY = ResultRow::kHeight / 2.0; // content is padded 12 px top and bottom: its centre
constexpr qreal kTileGap = 11;
constexpr qreal kTrailingGap = 8;
constexpr qreal kButton = 30;
constexpr qreal kItemGap = 6;
constexpr qreal kCardTop = 4;
constexpr qreal kCardBottom = 5;
constexpr qreal kCardRadius = 14;
constexpr qreal kStatusRing = 12;
constexpr qreal kMetaRing = 10;
constexpr qreal kGem = 14;
// Sixteen bullets whatever the content is, so a masked row does not give away the length of its
// secret.
const QString kMask = QStringLiteral("\u2022\u2022\u2022\u2022 \u2022\u2022\u2022\u2022 \u2022\u2022\u2022\u2022 "
                                     "\u2022\u2022\u2022\u2022");

void call(std::function<void()> action) {
    // A copy: the action may bind the row again, replacing the stored one while it runs.
    if (action) action();
}

// A title that is not blank wins over everything and is drawn in the normal font. Without one,
// files, items of kind other and items tagged url, code, json or path get the monospaced font. A
// title made only of spaces counts as no title.
bool wantsMonoTitle(const Tesra& item) {
    if (item.title && !item.title->trimmed().isEmpty()) return false;
    if (item.kind == models::Kind::file || item.kind == models::Kind::other) return true;
    for (const char* tag : {"url", "code", "json", "path"})
        if (item.tags.contains(QLatin1String(tag))) return true;
    return false;
}

// Only the height is centred; x stays the left edge. A 12 px icon on the row's midline 42 gets its
// top at 36.
QRectF centredBox(qreal x, qreal width, qreal midY, qreal height) { return {x, midY - height / 2, width, height}; }

// The angle comes from the clock and not from a counter, so a late or skipped frame does not slow
// the ring. At 250 ms into a second it is 250 * 0.36 = 90 degrees.
qreal spinDegrees(const Clock& clock) {
    // One turn a second, the same phase in every row.
    return qreal(clock.nowMs() % 1000) * 0.36;
}

} // namespace

// Creates the fixed set of controls once. Their handlers look up m_fields when tapped, so binding
// another item needs no rewiring. Tag chips, tag links and the action cluster are made later, when
// a binding first needs them.
ResultRow::ResultRow(const Clock& clock, RowMemory& memory, ThumbnailCache& thumbs, QWidget* parent)
    : QWidget(parent), m_clock(clock), m_memory(memory), m_thumbs(thumbs), m_fonts(ItemFonts::shared()) {
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    auto button = [this](const char* name, widgets::Glyph icon, std::function<void()> onTap) {
        auto* b =
            new GhostButton({.icon = icon, .size = kButton, .swallowTaps = true, .onTap = std::move(onTap)}, this);
        b->setObjectName(QString::fromLatin1(name));
        b->hide();
        return b;
    };
    m_reveal = button("revealButton", RowGlyphs::view, [this] { m_memory.toggleReveal(m_fields.item.uid); });
    m_link = button("openLinkButton", RowGlyphs::open, [this] { call(m_fields.onOpenLink); });
    // The same button serves two cases: for an image it calls onEdit, for other files onOpenFile.
    // The rules are worked out again at the tap, so they match the item bound at that moment.
    m_file = button("fileButton", RowGlyphs::view,
                    [this] { call(RowRules::of(m_fields.item).image ? m_fields.onEdit : m_fields.onOpenFile); });
    m_copy = button("copyButton", RowGlyphs::copy, [this] { call(m_fields.onCopy); });
    m_copy->show();
    m_metaBadge = new BadgeArea(this);
    m_metaBadge->setObjectName(QStringLiteral("metaSyncBadge"));
    m_metaBadge->setOnTap([this] { syncBadgeTapped(m_metaBadge); });
    m_metaBadge->hide();
    m_statusBadge = new BadgeArea(this);
    m_statusBadge->setObjectName(QStringLiteral("statusSyncBadge"));
    m_statusBadge->setOnTap([this] { syncBadgeTapped(m_statusBadge); });
    m_statusBadge->hide();

    connect(&m_spin, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    // About 30 repaints a second, each moving the ring on by roughly 12 degrees.
    m_spin.setInterval(33);
    // The signal does not say which item changed, so each secret row lays itself out again. A
    // repaint alone is not enough: the text, its font and the button's icon and tooltip are all
    // chosen during layout.
    connect(&m_memory, &RowMemory::revealsChanged, this, [this] {
        if (!m_fields.item.isSecret()) return;
        relayout();
        update();
    });
    // The cache serves many rows, so only the one showing this path repaints. A row without a
    // local image path never matches.
    connect(&m_thumbs, &ThumbnailCache::ready, this, [this](const QString& path) {
        if (m_fields.localImagePath == path) update();
    });
}

ResultRow::~ResultRow() = default;

bool ResultRow::isRevealed() const { return m_memory.isRevealed(m_fields.item.uid); }

void ResultRow::bind(ResultRowFields fields) {
    m_fields = std::move(fields);
    relayout();
    update();
}

void ResultRow::resizeEvent(QResizeEvent*) { relayout(); }

// The order matters: layoutTrailing gives the right limit of the body, the body layout needs that
// width, the cluster is raised over controls that may just have been created, and the spinner
// check reads the finished status and meta line.
void ResultRow::relayout() {
    const Tesra& item = m_fields.item;
    Layout& l = m_layout;
    // Starts from an empty layout, so a row that changes between secret and ordinary keeps no text
    // or boxes of its former item.
    l = Layout{};
    const QSizeF tile = tileExtent(item, m_fields.localImagePath);
    l.tile = QRectF(QPointF(kPadX, kMidY - tile.height() / 2), tile);
    l.bodyLeft = kPadX + tile.width() + kTileGap;
    const qreal trailingLeft = layoutTrailing();
    // In a 520 px row with only the copy button, the trailing part starts at 520 - 14 - 30 = 476.
    // A 48 px wide tile puts bodyLeft at 73, which leaves 476 - 8 - 73 = 395. In a very narrow row
    // the width stops at 0 and does not go negative.
    l.bodyWidth = std::max<qreal>(0, trailingLeft - kTrailingGap - l.bodyLeft);
    if (item.isSecret())
        layoutSecret(kMidY);
    else
        layoutTitleAndMeta(kMidY);
    placeCluster();
    updateSpinner();
}

// Works from the right edge to the left, with x as the left edge of what has been placed so far:
// copy, file, link, then the status. A hidden button takes no room, so the ones after it move
// right.
qreal ResultRow::layoutTrailing() {
    const Tesra& item = m_fields.item;
    const RowRules rules = RowRules::of(item);
    Layout& l = m_layout;
    qreal x = width() - kPadX;
    auto place = [&](GhostButton* b, bool shown) {
        b->setVisible(shown);
        if (!shown) return;
        // Copy is the outermost button and has no neighbour to keep a gap from. At 520 px wide it
        // starts at 476 and a file button next to it at 476 - 6 - 30 = 440.
        if (b != m_copy) x -= kItemGap;
        x -= kButton;
        b->setGeometry(QRectF(x, kMidY - kButton / 2, kButton, kButton).toRect());
    };
    place(m_copy, true);
    place(m_file, rules.image || rules.openFile);
    m_file->setIcon(rules.image ? RowGlyphs::view : RowGlyphs::open);
    m_file->setTooltip(rules.image ? QStringLiteral("View") : QString());
    place(m_link, rules.openLink);

    l.status = trailingStatusFor(m_fields);
    const bool revealed = isRevealed();
    m_reveal->setIcon(revealed ? RowGlyphs::hide : RowGlyphs::view);
    m_reveal->setGhostStyle(revealed ? GhostStyle::active : GhostStyle::ghost);
    m_reveal->setTooltip(revealed ? QStringLiteral("Hide") : QStringLiteral("Show"));
    // Reveal is not placed with the other buttons, because it belongs to the secret status and
    // gets its position in that case below.
    m_reveal->setVisible(l.status == TrailingStatus::secret);
    // With no status there is no gap either, so the returned edge is that of the leftmost button.
    if (l.status != TrailingStatus::none) x -= kItemGap;
    switch (l.status) {
    case TrailingStatus::uploadRing:
    case TrailingStatus::syncingRing:
        x -= kStatusRing;
        l.statusIcon = centredBox(x, kStatusRing, kMidY, kStatusRing);
        break;
    case TrailingStatus::blocked:
        x -= 13;
        l.statusIcon = centredBox(x, 13, kMidY, 13);
        break;
    case TrailingStatus::kept: {
        // The height is fixed at 14 px and the width follows from the shard's design proportions,
        // so the gem is not distorted.
        const qreal w = kGem * widgets::shard::kDesignWidth / widgets::shard::kDesignHeight;
        x -= w;
        l.statusIcon = centredBox(x, w, kMidY, kGem);
        break;
    }
    // From right to left: the reveal button, a gap, then the badge. Only the badge goes into
    // statusIcon, since the button is a child control that draws itself.
    case TrailingStatus::secret: {
        x -= kButton;
        m_reveal->setGeometry(QRectF(x, kMidY - kButton / 2, kButton, kButton).toRect());
        x -= kItemGap;
        const QSizeF badge = secretBadgeSize(*m_fonts);
        x -= badge.width();
        l.statusIcon = centredBox(x, badge.width(), kMidY, badge.height());
        break;
    }
    case TrailingStatus::none:
        break;
    }
    // The warning glyph is painted, so a separate area is laid over it to take clicks. Without a
    // handler the area stays hidden and a click on the glyph counts as a click on the row.
    const bool statusBadge = l.status == TrailingStatus::blocked && bool(m_fields.onSyncBadgeTap);
    m_statusBadge->setVisible(statusBadge);
    if (statusBadge) m_statusBadge->setGeometry(l.statusIcon.toAlignedRect());
    return x;
}

void ResultRow::layoutSecret(qreal midY) {
    Layout& l = m_layout;
    const Tesra& item = m_fields.item;
    const QString content = item.content.value_or(QString()).trimmed();
    // A revealed secret whose content is empty or blank still shows the mask, though its label
    // loses the "hidden" suffix because that depends on the reveal alone.
    l.secretShown = isRevealed() && !content.isEmpty();
    // Line breaks become spaces because the secret is drawn as a single line.
    l.secretLine = l.secretShown ? QString(content).replace(u'\n', u' ') : kMask;
    l.secretLabel = isRevealed() ? item.safeTitle() : item.safeTitle() + QStringLiteral(" \u00b7 hidden");
    const MeasuredFont& lineFont = l.secretShown ? m_fonts->secretShown : m_fonts->secretMask;
    l.secretLineRun = m_fonts->runWithin(lineFont, l.secretLine, l.bodyWidth);
    l.secretLabelRun = m_fonts->runWithin(m_fonts->meta, l.secretLabel, l.bodyWidth);
    const qreal lineHeight = lineFont.height();
    const qreal labelHeight = m_fonts->meta.height();
    // Centres both lines and the 3 px between them as one block. With heights of 18 and 14 the
    // block is 35 px, so it starts at 42 - 17.5 = 24.5 and the label at 45.5.
    const qreal top = midY - (lineHeight + 3 + labelHeight) / 2;
    l.secretLineRect = QRectF(l.bodyLeft, top, l.bodyWidth, lineHeight);
    l.secretLabelRect = QRectF(l.bodyLeft, top + lineHeight + 3, l.bodyWidth, labelHeight);
    // Secret rows never reach placeTags, so controls left over from an ordinary item have to be
    // hidden here or they would stay over the secret.
    m_metaBadge->hide();
    for (auto* chip : std::as_const(m_chips))
        chip->hide();
    for (auto* link : std::as_const(m_tagLinks))
        link->hide();
}

// The title takes up to two lines, and the block of title, 4 px gap and meta line is centred on
// midY. The meta line is then either a status (icon and text) or the normal sequence of text,
// attachments, tags and a count of further tags.
void ResultRow::layoutTitleAndMeta(qreal midY) {
    Layout& l = m_layout;
    const ItemFonts& f = *m_fonts;
    l.monoTitle = wantsMonoTitle(m_fields.item);
    const MeasuredFont& titleFont = l.monoTitle ? f.titleMono : f.title;
    const qreal lineHeight = l.monoTitle ? f.titleMonoLineHeight : f.titleLineHeight;
    l.title = WrappedText(m_fields.item.displayTitle(), titleFont, l.bodyWidth, 2, lineHeight);
    l.meta = metaLineFor(m_fields, l.bodyWidth, f);

    // User tags are drawn as chips, 4 px taller than their text, so a single one can make the
    // whole meta line higher.
    const bool chips = std::any_of(l.meta.tags.begin(), l.meta.tags.end(), [](const auto& t) { return t.user; });
    const qreal metaHeight = chips ? std::max(f.meta.height(), 4 + f.tag.height()) : f.meta.height();
    const qreal titleHeight = l.title.height();
    // With a 40 px title and a 16 px meta line the block is 60 px: the title starts at 42 - 30 =
    // 12 and the meta line at 56.
    l.titleTop = midY - (titleHeight + 4 + metaHeight) / 2;
    const qreal top = l.titleTop + titleHeight + 4;
    l.metaBox = QRectF(l.bodyLeft, top, l.bodyWidth, metaHeight);
    const qreal metaMid = top + metaHeight / 2;
    qreal x = l.bodyLeft;

    if (l.meta.kind != MetaLine::Kind::normal) {
        const bool warning = l.meta.kind == MetaLine::Kind::blocked;
        const qreal icon = warning ? 11 : kMetaRing;
        l.metaIcon = centredBox(x, icon, metaMid, icon);
        x += icon + (warning ? 4 : kItemGap);
        // The icon and its gap have already been taken from the body, so the text gets only what
        // remains up to the body's right edge.
        l.metaRun = f.runWithin(f.meta, l.meta.text, std::max<qreal>(0, l.bodyLeft + l.bodyWidth - x));
        l.metaText = QRectF(x, top, l.metaRun.width(), metaHeight);
        l.metaBadge = l.metaIcon.united(l.metaText);
        // Called for status lines too, because it also hides the chips and links that an earlier
        // binding left visible.
        placeTags(x, top, metaHeight);
        const bool badge = l.meta.isSyncBadge() && bool(m_fields.onSyncBadgeTap);
        // The click area covers icon and text together, and appears only when the line is a sync
        // badge and there is a handler for it.
        m_metaBadge->setVisible(badge);
        if (badge) m_metaBadge->setGeometry(l.metaBadge.toAlignedRect());
        return;
    }
    m_metaBadge->hide();

    // The left text takes what the attachments, tags and count leave, cut with an ellipsis.
    if (l.meta.attachments > 0) l.attachRun = f.run(f.meta, QString::number(l.meta.attachments));
    if (l.meta.more > 0) l.moreRun = f.run(f.tag, u'+' + QString::number(l.meta.more));
    // Sums the parts that must not be cut. With a 300 px body and 90 px of fixed parts the text
    // may use 210 px; if the fixed parts alone exceed the body, the text gets 0.
    qreal fixed = l.meta.attachments > 0 ? metaAttachmentsWidth(l.meta.attachments, f) : 0;
    for (const auto& tag : l.meta.tags)
        fixed += tag.width;
    if (l.meta.more > 0) fixed += metaMoreWidth(l.meta.more, f);
    l.metaRun = f.runWithin(f.meta, l.meta.text, std::max<qreal>(0, l.bodyWidth - fixed));
    l.metaText = QRectF(x, top, l.metaRun.width(), metaHeight);
    x += l.metaRun.width();
    if (l.meta.attachments > 0) {
        // These steps should add up to what metaAttachmentsWidth reserved above: 7 before the
        // icon, 10.5 for it, 2 after it, then the number. Change both together, or the tags drift
        // from the space kept for them.
        x += 7;
        l.attachIcon = centredBox(x, 10.5, metaMid, 10.5);
        x += 10.5 + 2;
        l.attachCount = QRectF(x, top, l.attachRun.width(), metaHeight);
        x += l.attachRun.width();
    }
    placeTags(x, top, metaHeight);
    // placeTags advances its own copy of x, so the widths are added again here to find where the
    // count begins.
    for (const auto& tag : l.meta.tags)
        x += tag.width;
    if (l.meta.more > 0) {
        x += kItemGap;
        l.more = QRectF(x, top, l.moreRun.width(), metaHeight);
    }
}

// Chips and links are pooled: the row creates one only when it needs more than it ever had, and
// otherwise gives existing ones a new text, handler and position. This avoids creating and
// deleting widgets on each relayout.
void ResultRow::placeTags(qreal x, qreal top, qreal height) {
    const ItemFonts& f = *m_fonts;
    int chipsUsed = 0;
    int linksUsed = 0;
    for (const MetaLine::Tag& tag : m_layout.meta.tags) {
        // A tag's width includes the gap before it. A width of 46 therefore means a 6 px gap and a
        // 40 px control.
        const qreal w = tag.width - kItemGap;
        x += kItemGap;
        widgets::Hoverable* view = nullptr;
        if (tag.user) {
            if (chipsUsed == m_chips.size()) {
                auto* chip = new MetaChip(QString(), {}, this);
                chip->setObjectName(QStringLiteral("metaChip%1").arg(m_chips.size()));
                m_chips.append(chip);
            }
            MetaChip* chip = m_chips[chipsUsed++];
            chip->setTag(tag.text);
            view = chip;
        } else {
            if (linksUsed == m_tagLinks.size()) {
                auto* link = new TagLink(this);
                link->setObjectName(QStringLiteral("metaTag%1").arg(m_tagLinks.size()));
                m_tagLinks.append(link);
            }
            TagLink* link = m_tagLinks[linksUsed++];
            link->setTag(tag.text);
            view = link;
        }
        // The handler keeps its own copy of the text, because the tag belongs to m_layout, which
        // the next relayout clears. It is set again on each pass, so a reused control reports its
        // present tag.
        const QString text = tag.text;
        view->setOnTap([this, text] {
            if (auto onTagTap = m_fields.onTagTap) onTagTap(text);
        });
        const qreal h = tag.user ? 4 + f.tag.height() : height;
        view->setGeometry(QRectF(x, top + (height - h) / 2, w, h).toAlignedRect());
        view->show();
        x += w;
    }
    // Controls beyond the number used stay in the pool for later, but must not show tags of the
    // previous item.
    for (int i = chipsUsed; i < m_chips.size(); ++i)
        m_chips[i]->hide();
    for (int i = linksUsed; i < m_tagLinks.size(); ++i)
        m_tagLinks[i]->hide();
}

void ResultRow::placeCluster() {
    if (!m_fields.selected) {
        if (m_cluster) m_cluster->hide();
        return;
    }
    // Created at the first selection and then kept, so rows that are never selected do not pay for
    // it.
    if (!m_cluster) {
        m_cluster = new ActionCluster(
            m_fields, [this] { m_memory.toggleReveal(m_fields.item.uid); }, this);
        m_cluster->setObjectName(QStringLiteral("actionCluster"));
    }
    m_cluster->refresh(isRevealed());
    const int w = m_cluster->sizeHint().width();
    // Fits inside the selected card: 1 px in from the right edge, from y = 4 and 84 - 4 - 5 = 75
    // px high.
    m_cluster->setGeometry(width() - 1 - w, int(kCardTop), w, int(kHeight - kCardTop - kCardBottom));
    m_cluster->show();
    // Chips and links created since the last pass lie on top of older children, so the cluster has
    // to be brought forward each time.
    m_cluster->raise();
}

// True only for rings that turn. An upload with a fraction above 0 draws a fixed arc and needs no
// timer; at 0 or below there is nothing to measure yet, so it spins.
bool ResultRow::needsSpinner() const {
    const Layout& l = m_layout;
    const bool uploadSpins = m_fields.uploadFraction && *m_fields.uploadFraction <= 0;
    if ((l.status == TrailingStatus::uploadRing && uploadSpins) || l.status == TrailingStatus::syncingRing) return true;
    // Secret rows do not paint a meta line, so only their trailing status can call for the timer.
    if (m_fields.item.isSecret()) return false;
    switch (l.meta.kind) {
    case MetaLine::Kind::uploading:
        return uploadSpins;
    case MetaLine::Kind::syncing:
    case MetaLine::Kind::analyzing:
        return true;
    default:
        return false;
    }
}

void ResultRow::updateSpinner() {
    // Spinners cost a repaint per frame: they run only while the row is on screen.
    if (isVisible() && needsSpinner()) {
        // Starting a running timer would restart its interval, so frequent relayouts could keep
        // pushing the next frame back.
        if (!m_spin.isActive()) m_spin.start();
    } else {
        m_spin.stop();
    }
}

// A row bound while hidden did not start its timer, so the need is checked again once it is shown.
void ResultRow::showEvent(QShowEvent*) { updateSpinner(); }
void ResultRow::hideEvent(QHideEvent*) { m_spin.stop(); }

void ResultRow::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void ResultRow::leaveEvent(QEvent* event) {
    m_hovered = false;
    // A press does not outlive the pointer leaving the row, so a later release is not taken for a
    // click.
    m_pressed = false;
    update();
    QWidget::leaveEvent(event);
}

void ResultRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        m_pressed = false;
        // A right click between two left clicks breaks the pair, so the second left click does not
        // open the editor.
        m_memory.forgetTap();
        // The handler is copied before the call, for the same reason as in call(): it may bind the
        // row again while it runs.
        if (auto onContextMenu = m_fields.onContextMenu) onContextMenu(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    event->accept();
}

// The second press of a quick pair arrives as a double-click event; the row times its own double click.
void ResultRow::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void ResultRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // A click needs both the press and the release on the row. Releasing outside it cancels, as
    // does cancelPress() when a drag has begun.
    const bool click = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click) tap(event->modifiers());
}

// The first plain click reports onTap at once, without waiting to see whether a second follows. A
// second one on the same item within 500 ms calls onEdit instead of onTap.
void ResultRow::tap(Qt::KeyboardModifiers modifiers) {
    const QString uid = m_fields.item.uid;
    if (modifiers & (Qt::ControlModifier | Qt::MetaModifier | Qt::ShiftModifier)) {
        // A click with Ctrl, Meta or Shift never counts towards a double click, neither as the
        // first nor as the second.
        m_memory.forgetTap();
        if (auto onTap = m_fields.onTap) onTap(modifiers);
        return;
    }
    const qint64 now = m_clock.nowMs();
    const auto& last = m_memory.lastTap();
    // Clicks at 1000 and 1400 ms make a pair; at 1000 and 1500 they do not, as the difference must
    // be below 500. Comparing the uid keeps clicks on two different items apart, even if the same
    // widget was rebound between them.
    if (last && last->uid == uid && now - last->atMs < kDoubleClickMs) {
        // Forgetting the tap makes a third quick click start a new pair instead of opening the
        // editor again.
        m_memory.forgetTap();
        call(m_fields.onEdit);
        return;
    }
    // Recorded before the handler runs, since onTap may rebind the row; the uid was copied at the
    // top for the same reason.
    m_memory.setLastTap({uid, now});
    if (auto onTap = m_fields.onTap) onTap(modifiers);
}

void ResultRow::syncBadgeTapped(QWidget* area) {
    // Passes the badge's rectangle in screen coordinates, not in those of the row.
    if (auto onBadge = m_fields.onSyncBadgeTap) onBadge(QRect(area->mapToGlobal(QPoint(0, 0)), area->size()));
}

// Draws from back to front: card, tile, check mark, texts, trailing status. Nothing is measured
// here; positions come from the last relayout, and the child controls paint themselves on top.
void ResultRow::paintEvent(QPaintEvent*) {
    const TesraColors& c = theme::TesraTheme::lookup(this);
    const Layout& l = m_layout;
    const qreal spin = m_spin.isActive() ? spinDegrees(m_clock) : 0;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // Frame.
    const QRectF card(0, kCardTop, width(), kHeight - kCardTop - kCardBottom);
    if (m_fields.selected) {
        paintSoftShadow(p, card, kCardRadius, theme::Shadows::selected(c));
        p.setPen(QPen(c.selectedBorder, 1));
        p.setBrush(c.selectedCard);
        // The half pixel inset keeps the 1 px border sharp and inside the card, and the radius
        // shrinks by the same amount so the corners stay parallel.
        p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius - 0.5, kCardRadius - 0.5);
    } else if (m_fields.multiSelected || m_hovered) {
        // Selection by the card style comes first, then multi-selection, then hover, so a
        // multi-selected row does not change its fill under the pointer.
        QColor fill = m_fields.multiSelected ? c.selectedFill : c.hover;
        if (m_fields.multiSelected) fill.setAlphaF(0.45f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(card, kCardRadius, kCardRadius);
    }

    paintTile(p, l.tile.topLeft(), c, m_fields.item, m_fields.selected, m_fields.localImagePath, m_thumbs);

    if (m_fields.multiSelected) {
        const QRectF mark(m_fields.selected ? 13 : 3, m_fields.selected ? 7 : 5, 15, 15);
        p.setPen(Qt::NoPen);
        p.setBrush(c.accent);
        p.drawEllipse(mark);
        widgets::paintGlyph(p, mark, RowGlyphs::check, 10, c.onAccent);
    }

    const QColor metaColor = m_fields.selected ? c.accentText : c.textFaint;
    if (m_fields.item.isSecret()) {
        l.secretLineRun.draw(p, l.secretLineRect, l.secretShown ? c.text : c.secretText);
        l.secretLabelRun.draw(p, l.secretLabelRect, metaColor);
    } else {
        l.title.draw(p, QPointF(l.bodyLeft, l.titleTop), c.text);
        paintMeta(p, c, spin);
    }
    paintTrailingStatus(p, c, spin);
}

// The status kinds paint their icon and text and return; only a normal line goes on to attachments
// and the count. Tags are child controls and are not drawn here.
void ResultRow::paintMeta(QPainter& p, const TesraColors& c, qreal spin) const {
    const Layout& l = m_layout;
    const QColor metaColor = m_fields.selected ? c.accentText : c.textFaint;
    switch (l.meta.kind) {
    case MetaLine::Kind::uploading:
    case MetaLine::Kind::syncing:
    case MetaLine::Kind::analyzing:
        paintProgressRing(p, l.metaIcon, 1.5, c.accentText, l.meta.fraction, spin);
        l.metaRun.draw(p, l.metaText, c.accentText);
        return;
    case MetaLine::Kind::blocked:
        widgets::paintGlyph(p, l.metaIcon, RowGlyphs::warning, 11, c.pending);
        l.metaRun.draw(p, l.metaText, c.pending);
        return;
    case MetaLine::Kind::normal:
        break;
    }
    l.metaRun.draw(p, l.metaText, metaColor);
    if (l.meta.attachments > 0) {
        widgets::paintGlyph(p, l.attachIcon, ItemGlyphs::attachments, 10.5, metaColor);
        l.attachRun.draw(p, l.attachCount, metaColor);
    }
    if (l.meta.more > 0) l.moreRun.draw(p, l.more, c.hint);
}

void ResultRow::paintTrailingStatus(QPainter& p, const TesraColors& c, qreal spin) const {
    const Layout& l = m_layout;
    switch (l.status) {
    case TrailingStatus::uploadRing: {
        // Relies on trailingStatusFor reporting an upload ring only while uploadFraction is set,
        // since the optional is read without a check.
        const double fraction = *m_fields.uploadFraction;
        // A fraction of 0 is passed as no value, giving the turning ring. This is the same limit
        // needsSpinner uses, so the timer runs exactly when this ring has to move.
        paintProgressRing(p, l.statusIcon, 1.5, c.hint, fraction > 0 ? std::optional(fraction) : std::nullopt, spin);
        break;
    }
    case TrailingStatus::syncingRing:
        paintProgressRing(p, l.statusIcon, 1.5, c.hint, std::nullopt, spin);
        break;
    case TrailingStatus::blocked:
        widgets::paintGlyph(p, l.statusIcon, RowGlyphs::warning, 13, c.pending);
        break;
    case TrailingStatus::kept:
        p.save();
        // The shard is given only a size, so the painter's origin is moved to the icon's corner
        // and restored afterwards.
        p.translate(l.statusIcon.topLeft());
        widgets::shard::paint(p, l.statusIcon.size(), c.accent, true);
        p.restore();
        break;
    case TrailingStatus::secret:
        paintSecretBadge(p, l.statusIcon.topLeft(), c, *m_fonts);
        break;
    case TrailingStatus::none:
        break;
    }
}

} // namespace tesra::ui
