#include "widgets/glyph.h"

#include "theme/embedded_fonts.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

#include <cmath>

namespace tesra::widgets {

namespace {

// The icon font's outlines, read once from the embedded file and kept per code point. Outlines are in font units
// with the baseline at y = 0; the em square is the icon's whole drawing grid.
class IconOutlines {
public:
    static IconOutlines& instance() {
        // Never destroyed: its font engine must not outlive the application's font machinery, which goes away
        // with the application, before statics are destroyed.
        static auto* outlines = new IconOutlines;
        return *outlines;
    }

    [[nodiscard]] qreal unitsPerEm() const { return m_unitsPerEm; }

    const QPainterPath& outline(Glyph glyph) {
        auto it = m_paths.constFind(glyph);
        if (it == m_paths.constEnd()) it = m_paths.insert(glyph, load(glyph));
        return *it;
    }

private:
    IconOutlines() {
        QFile file(theme::iconFontResource());
        if (file.open(QIODevice::ReadOnly)) m_font.loadFromData(file.readAll(), 1, QFont::PreferNoHinting);
        if (m_font.isValid()) {
            m_unitsPerEm = m_font.unitsPerEm();
            m_font.setPixelSize(m_unitsPerEm);
        }
    }

    QPainterPath load(Glyph glyph) const {
        if (!m_font.isValid()) return {};
        const auto indexes = m_font.glyphIndexesForString(QString::fromUcs4(&glyph, 1));
        if (indexes.size() != 1 || indexes.first() == 0) return {};
        return m_font.pathForGlyph(indexes.first());
    }

    QRawFont m_font;
    qreal m_unitsPerEm = 1000;
    QHash<Glyph, QPainterPath> m_paths;
};

} // namespace

namespace {

// Glyphs as small pictures, one per glyph, size, colour and pixel density: a list repaints the same few icons in
// every row, and filling an outline with antialiasing costs far more than copying its picture.
class GlyphImages {
public:
    static GlyphImages& instance() {
        static auto* images = new GlyphImages; // never destroyed, like the outlines it draws
        return *images;
    }

    // The glyph drawn with its em square's top-left corner at (1, 1) device pixels of a transparent picture.
    const QImage& image(Glyph glyph, qreal size, const QColor& color, qreal dpr) {
        const Key key{glyph, qRound(size * 64), color.rgba(), qRound(dpr * 64)};
        auto it = m_images.constFind(key);
        if (it != m_images.constEnd()) return *it;
        if (m_images.size() >= kMostImages) m_images.clear();
        auto& outlines = IconOutlines::instance();
        const int side = int(std::ceil(size * dpr)) + 2;
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(1, 1 + size * dpr);
            p.scale(size * dpr / outlines.unitsPerEm(), size * dpr / outlines.unitsPerEm());
            p.fillPath(outlines.outline(glyph), color);
        }
        image.setDevicePixelRatio(dpr);
        return *m_images.insert(key, image);
    }

private:
    static constexpr qsizetype kMostImages = 1024;
    struct Key {
        Glyph glyph;
        int size64;
        QRgb color;
        int dpr64;
        friend bool operator==(const Key&, const Key&) = default;
        friend size_t qHash(const Key& k, size_t seed = 0) {
            return qHashMulti(seed, uint(k.glyph), k.size64, k.color, k.dpr64);
        }
    };
    QHash<Key, QImage> m_images;
};

} // namespace

void paintGlyph(QPainter& painter, const QRectF& box, Glyph glyph, qreal size, const QColor& color) {
    auto& icons = IconOutlines::instance();
    const QPainterPath& path = icons.outline(glyph);
    if (path.isEmpty()) return;
    const QPointF topLeft(box.center().x() - size / 2, box.center().y() - size / 2);
    // Under a plain translation the glyph's picture is copied, aligned to whole device pixels; any other
    // transform (a scaled or turned painter) fills the outline itself.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    const QTransform& world = painter.worldTransform();
    if (world.type() <= QTransform::TxTranslate) {
        const QImage& image = GlyphImages::instance().image(glyph, size, color, dpr);
        const QPointF device = (world.map(topLeft) * dpr - QPointF(1, 1));
        const QPointF aligned(std::round(device.x()), std::round(device.y()));
        painter.drawImage(world.inverted().map(aligned / dpr), image);
        return;
    }
    // The em square, baseline at its bottom edge, is laid onto the `size` square centred in the box.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(topLeft.x(), topLeft.y() + size);
    painter.scale(size / icons.unitsPerEm(), size / icons.unitsPerEm());
    painter.fillPath(path, color);
    painter.restore();
}

} // namespace tesra::widgets
