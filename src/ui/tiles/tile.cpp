/*
 * Decides how an item's tile looks and paints it. `tileFace` turns the item into a look and
 * perhaps a glyph; `paintTile` hands pictures to `paintPhotoThumb` and otherwise draws a cached
 * frame with the glyph, or the wave mark when there is none. The `Tile` widget keeps what `bind`
 * gave it and paints through the same function, while `tileExtent` supplies its size.
 */
#include "ui/tiles/tile.h"

#include "theme/tesra_theme.h"
#include "ui/icons/file_icons.h"
#include "ui/tiles/photo_thumb.h"
#include "ui/tiles/short_text_glyph.h"
#include "ui/tiles/thumbnail_cache.h"

#include <QHash>
#include <QPainter>

#include <cmath>
#include <utility>

namespace tesra::ui {

using models::Kind;
using models::Tesra;

namespace {
constexpr qreal kTileRadius = 10;

// The tile's rounded box as a picture per colour pair and pixel density: every row draws one, and filling and
// stroking a rounded outline with antialiasing costs far more than copying its picture.
const QImage& tileFrame(const QColor& fill, const QColor& border, qreal dpr) {
    // Shared by all callers without a lock, so painting has to stay on one thread.
    static QHash<std::pair<quint64, int>, QImage> frames;
    // Both colours are packed with their alpha into 64 bits, so a translucent border gets its own
    // frame. The density becomes a whole number, 1.25 giving 80, to avoid comparing fractions.
    const std::pair<quint64, int> key{(quint64(fill.rgba()) << 32) | border.rgba(), qRound(dpr * 64)};
    if (auto it = frames.constFind(key); it != frames.constEnd()) return *it;
    // Keeps the store bounded when themes or densities change; frames still needed are simply
    // drawn again.
    if (frames.size() > 64) frames.clear();
    const int side = int(std::ceil(kTileSide * dpr));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is given its ratio and stored.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The image still has ratio 1 here, so the scale lets the drawing below use tile units.
        // Setting the ratio before painting as well would scale twice.
        p.scale(dpr, dpr);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(0, 0, kTileSide, kTileSide).adjusted(0.5, 0.5, -0.5, -0.5), kTileRadius - 0.5,
                          kTileRadius - 0.5);
    }
    image.setDevicePixelRatio(dpr);
    // The reference points into the hash and holds only until a later call inserts or clears, so
    // use it at once.
    return *frames.insert(key, image);
}
} // namespace

Glyph attachmentGlyph(const Tesra& item) {
    if (item.attachments.size() == 1) return fileIconFor(item.attachments.first().name);
    return ItemGlyphs::attachments;
}

std::optional<Glyph> textGlyph(const Tesra& item) {
    if (const auto glyph = primaryTagIcon(item.tags)) return glyph;
    // The preview stands in only when there is no content at all; empty content still counts as
    // content.
    const QString text = item.content ? *item.content : item.preview.value_or(QString());
    if (text.size() >= kLongTextLength) return ItemGlyphs::longText;
    // No glyph is a valid answer: `paintTile` then draws the short text mark.
    return std::nullopt;
}

TileFace tileFace(const Tesra& item, bool selected, bool hasImagePath) {
    // The order of the tests sets the priority. A picture wins over all else, and neither it nor a
    // secret shows the selection. `tileExtent` repeats this condition and must agree with it, or
    // the space reserved will not fit what is painted.
    if (item.kind == Kind::photo || hasImagePath) return {.look = TileFace::Look::picture};
    if (item.isSecret()) return {.look = TileFace::Look::secret, .glyph = ItemGlyphs::secretTile, .glyphSize = 19};
    TileFace face{.look = selected ? TileFace::Look::selected : TileFace::Look::plain};
    if (item.kind == Kind::other) {
        face.glyph = ItemGlyphs::otherKind;
        face.glyphSize = 19;
        face.hintGlyph = true;
    } else if (item.kind == Kind::file) {
        face.glyph = fileIconFor(item.filename);
        face.glyphSize = 19;
    } else if (item.hasAttachments()) {
        face.glyph = attachmentGlyph(item);
        face.glyphSize = 19;
    } else {
        face.glyph = textGlyph(item);
    }
    return face;
}

QSizeF tileExtent(const Tesra& item, const std::optional<QString>& imagePath) {
    if (item.kind == Kind::photo || imagePath) return photoThumbExtent(imagePath, kTileSide);
    return {kTileSide, kTileSide};
}

void paintTile(QPainter& p, const QPointF& topLeft, const theme::TesraColors& c, const Tesra& item, bool selected,
               const std::optional<QString>& imagePath, ThumbnailCache& cache) {
    const TileFace face = tileFace(item, selected, imagePath.has_value());
    if (face.look == TileFace::Look::picture) {
        paintPhotoThumb(p, topLeft, imagePath, kTileSide, kTileRadius, c, cache);
        return;
    }
    QColor fill = c.field;
    QColor border = c.border;
    QColor ink = c.textSecondary;
    if (face.look == TileFace::Look::secret) {
        fill = c.secretBg;
        border = c.secretBorder;
        ink = c.secretIcon;
    } else if (face.look == TileFace::Look::selected) {
        fill = c.accentWash;
        border = c.accent;
        border.setAlphaF(0.25f);
        ink = c.accentBright;
    }
    // Comes after the look's colours so that the hint ink also replaces the accent ink of a
    // selected tile.
    if (face.hintGlyph) ink = c.hint;

    const QRectF box(topLeft, QSizeF(kTileSide, kTileSide));
    p.drawImage(box.topLeft(), tileFrame(fill, border, p.device() ? p.device()->devicePixelRatioF() : 1));
    const qreal s = face.glyphSize;
    const QRectF glyphBox(box.center() - QPointF(s, s) / 2, QSizeF(s, s));
    if (face.glyph)
        widgets::paintGlyph(p, glyphBox, *face.glyph, s, ink);
    else
        paintShortTextGlyph(p, glyphBox, ink);
}

Tile::Tile(ThumbnailCache& cache, QWidget* parent) : QWidget(parent), m_cache(cache) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Compares with the path bound when the signal arrives, so a late decode for an earlier item
    // causes no repaint. The cache must outlive the tile.
    connect(&m_cache, &ThumbnailCache::ready, this, [this](const QString& path) {
        if (m_imagePath == path) update();
    });
}

void Tile::bind(Tesra item, bool selected, std::optional<QString> imagePath) {
    // Taken before the members are overwritten. A photo that gains its path can go from the
    // placeholder's size to `kTileSide`; the layout is disturbed only when the extent really
    // differs, but the repaint is always needed.
    const QSizeF before = tileExtent(m_item, m_imagePath);
    m_item = std::move(item);
    m_selected = selected;
    m_imagePath = std::move(imagePath);
    if (tileExtent(m_item, m_imagePath) != before) updateGeometry();
    update();
}

QSize Tile::sizeHint() const { return tileExtent(m_item, m_imagePath).toSize(); }

void Tile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintTile(p, QPointF(0, 0), theme::TesraTheme::lookup(this), m_item, m_selected, m_imagePath, m_cache);
}

} // namespace tesra::ui
