/*
 * Paints a picture thumbnail, or a drawn placeholder while there is no picture to show.
 * `paintPhotoThumb` asks the cache for a picture already fitted to the box, and that request also
 * starts a decode when one is needed. When the cache signals `ready`, `PhotoThumb` repaints and
 * the next request finds the result.
 */
#include "ui/tiles/photo_thumb.h"

#include "theme/tesra_theme.h"
#include "ui/icons/file_icons.h"
#include "ui/tiles/thumbnail_cache.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tesra::ui {

using theme::TesraColors;

namespace {
constexpr qreal kMockSide = 50;
constexpr qreal kMockBand = 13;
constexpr qreal kMockInset = 6;
constexpr qreal kMockBarHeight = 4;
constexpr qreal kMockBarGap = 3;
const QColor kMockBar = QColor::fromRgba(0xFF3A4F5E);

QPainterPath roundedBox(const QRectF& box, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    return path;
}

void outline(QPainter& p, const QRectF& box, qreal radius, const QColor& color) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(color, 1));
    // A pen one unit wide straddles its path, so the path moves in by half a unit to keep the
    // stroke inside the box. The radius shrinks with it and stops at zero for square corners.
    const QRectF inner = box.adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(inner, std::max<qreal>(0, radius - 0.5), std::max<qreal>(0, radius - 0.5));
}
} // namespace

void paintImageMock(QPainter& p, const QRectF& box, qreal size, qreal radius, const TesraColors& c) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = roundedBox(box, radius);
    p.fillPath(shape, c.imageWell);
    if (size >= 30) {
        // The band is a plain rectangle; the clip gives its top corners the rounding of the box.
        p.setClipPath(shape, Qt::IntersectClip);
        p.fillRect(QRectF(box.left(), box.top(), box.width(), kMockBand), c.imageWellIcon);
        const qreal inner = box.width() - 2 * kMockInset;
        qreal y = box.top() + kMockBand + kMockInset;
        p.setPen(Qt::NoPen);
        p.setBrush(kMockBar);
        // In a 50 px box the bars start 19 px down, 7 px apart, and are 80, 58 and 42 percent of
        // the inner 38 px: about 30, 22 and 16 wide.
        for (const qreal share : {0.80, 0.58, 0.42}) {
            p.drawRoundedRect(QRectF(box.left() + kMockInset, y, inner * share, kMockBarHeight), 2, 2);
            y += kMockBarHeight + kMockBarGap;
        }
        p.setClipping(false);
    } else {
        const qreal glyph = 0.58 * size;
        widgets::paintGlyph(p, QRectF(box.center() - QPointF(glyph, glyph) / 2, QSizeF(glyph, glyph)),
                            ItemGlyphs::image, glyph, c.hint);
    }
    outline(p, box, radius, c.border);
    p.restore();
}

QSizeF photoThumbExtent(const std::optional<QString>& path, qreal size) {
    if (path) return {size, size};
    // Size 44 gives a 50 px placeholder without a path but a 44 px box with one, so a finished
    // decode never changes the extent.
    const qreal side = size >= 30 ? kMockSide : size;
    return {side, side};
}

int thumbDecodeWidth(qreal size) { return int(std::lround(size * 3)); }

void paintPhotoThumb(QPainter& p, const QPointF& topLeft, const std::optional<QString>& path, qreal size, qreal radius,
                     const TesraColors& c, ThumbnailCache& cache) {
    const QRectF box(topLeft, photoThumbExtent(path, size));
    if (!path) {
        paintImageMock(p, box, size, radius, c);
        return;
    }
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1;
    // Box and radius go over in device pixels: size 44 and radius 10 at ratio 2 ask for 88 x 88
    // with radius 20, from a decode 132 wide. Null means either pending or failed.
    QImage image = cache.fitted(*path, thumbDecodeWidth(size), (box.size() * dpr).toSize(), radius * dpr);
    if (image.isNull()) {
        paintImageMock(p, box, size, radius, c);
        return;
    }
    // Makes the 88 pixels cover 44 units again; without it the picture would be drawn at twice its
    // size.
    image.setDevicePixelRatio(dpr);
    p.save();
    p.drawImage(box.topLeft(), image);
    p.setRenderHint(QPainter::Antialiasing);
    outline(p, box, radius, c.border);
    p.restore();
}

PhotoThumb::PhotoThumb(ThumbnailCache& cache, std::optional<QString> path, qreal size, qreal radius, QWidget* parent)
    : QWidget(parent), m_cache(cache), m_path(std::move(path)), m_size(size), m_radius(radius) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The signal comes for any path the cache decodes, so others are filtered out; an empty
    // `m_path` matches none. The cache is held by reference and must outlive the widget.
    connect(&m_cache, &ThumbnailCache::ready, this, [this](const QString& done) {
        if (m_path == done) update();
    });
}

QSize PhotoThumb::sizeHint() const { return photoThumbExtent(m_path, m_size).toSize(); }

void PhotoThumb::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintPhotoThumb(p, QPointF(0, 0), m_path, m_size, m_radius, theme::TesraTheme::lookup(this), m_cache);
}

} // namespace tesra::ui
