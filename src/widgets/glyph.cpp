#include "widgets/glyph.h"

#include "theme/embedded_fonts.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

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

void paintGlyph(QPainter& painter, const QRectF& box, Glyph glyph, qreal size, const QColor& color) {
    auto& icons = IconOutlines::instance();
    const QPainterPath& path = icons.outline(glyph);
    if (path.isEmpty()) return;
    // The em square, baseline at its bottom edge, is laid onto the `size` square centred in the box.
    const QPointF origin(box.center().x() - size / 2, box.center().y() + size / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(origin);
    painter.scale(size / icons.unitsPerEm(), size / icons.unitsPerEm());
    painter.fillPath(path, color);
    painter.restore();
}

} // namespace tesra::widgets
