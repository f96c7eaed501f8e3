/*
 * Lays out the gallery's navigation column and mirrors the gallery's state in it. Taps go out
 * through two callbacks, one carrying the surface and one for the theme; the marked item and the
 * theme button change only when the gallery calls show. An item's position in m_items equals its
 * surface's enum value, and both show and item rely on that.
 */
#include "app/gallery/gallery_rail.h"

#include "app/gallery/rail_item.h"
#include "theme/tesra_theme.h"
#include "widgets/ghost_button.h"
#include "widgets/tesra_mark.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tesra::app {

namespace {

// Lucide's sun and moon: the set each press switches to.
constexpr widgets::Glyph kSun = 0xE178;
constexpr widgets::Glyph kMoon = 0xE11E;

} // namespace

GalleryRail::GalleryRail(std::function<void(GallerySurface)> onSelect, std::function<void()> onFlipTheme,
                         QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("galleryRail"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    // The right margin is one wider than the left, leaving room for the hairline painted in the
    // last pixel column, x = 229.
    column->setContentsMargins(14, 20, 15, 16);
    column->setSpacing(0);
    auto* mark = new widgets::TesraWordmark(22, std::nullopt, this);
    column->addWidget(mark, 0, Qt::AlignLeft);
    column->addSpacing(18);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    scroll->viewport()->setAutoFillBackground(false);
    auto* items = new QVBoxLayout(list);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(2);
    // Needs enum values that run without gaps from 0 to kGallerySurfaceCount - 1. Each item keeps
    // its own copy of onSelect and its surface.
    for (int i = 0; i < kGallerySurfaceCount; ++i) {
        const auto surface = GallerySurface(i);
        auto* item = new RailItem(
            label(surface), [onSelect, surface] { onSelect(surface); }, list);
        item->setObjectName(QStringLiteral("rail-") + name(surface));
        m_items.append(item);
        items->addWidget(item);
    }
    items->addStretch(1);
    scroll->setWidget(list);
    list->setAutoFillBackground(false); // setWidget filled it; the rail's background shows through
    column->addWidget(scroll, 1);
    column->addSpacing(12);
    m_theme = new widgets::GhostButton({.icon = kMoon,
                                        .label = QStringLiteral("Dark theme"),
                                        .size = 34,
                                        .style = widgets::GhostStyle::ghost,
                                        .onTap = std::move(onFlipTheme),
                                        .iconSize = 15},
                                       this);
    m_theme->setObjectName(QStringLiteral("themeButton"));
    column->addWidget(m_theme, 0, Qt::AlignLeft);
}

// This overload hides QWidget::show() for callers holding a GalleryRail. Items whose state stays
// the same return early from setSelected, so a change of surface fades just the old item and the
// new one.
void GalleryRail::show(GallerySurface selected, bool dark) {
    for (int i = 0; i < m_items.size(); ++i)
        m_items[i]->setSelected(GallerySurface(i) == selected);
    // Label and icon tell the set in use, not the one a press leads to: the moon stands while dark
    // is on.
    m_theme->setLabel(dark ? QStringLiteral("Dark theme") : QStringLiteral("Light theme"));
    m_theme->setIcon(dark ? kMoon : kSun);
}

RailItem* GalleryRail::item(GallerySurface surface) const { return m_items.value(int(surface)); }

void GalleryRail::paintEvent(QPaintEvent*) {
    const auto& c = theme::TesraTheme::lookup(this);
    QPainter p(this);
    p.fillRect(QRect(width() - 1, 0, 1, height()), c.hairline);
}

} // namespace tesra::app
