#pragma once

#include "theme/tesra_colors.h"

#include <QWidget>

#include <optional>

class QPainter;

namespace tesra::ui {

class ThumbnailCache;

// The drawn stand-in for a picture that is missing, loading or unreadable. From 30 px up it is a little
// picture of a window (a band and three bars), otherwise the image glyph; it fills `box`.
void paintImageMock(QPainter& painter, const QRectF& box, qreal size, qreal radius, const theme::TesraColors& c);

// The box a thumbnail takes: `size` square with a picture path; without one, the placeholder's own size
// (50 px from 30 px up, whatever `size` is).
[[nodiscard]] QSizeF photoThumbExtent(const std::optional<QString>& path, qreal size);
// Pixels across a thumbnail is decoded at: three times its size, sharp on high-density displays.
[[nodiscard]] int thumbDecodeWidth(qreal size);

// Paints a thumbnail of the picture at `path` into its box at `topLeft`: the picture scaled to cover the box,
// clipped to the radius, outlined; the placeholder while it decodes or when it cannot be decoded.
void paintPhotoThumb(QPainter& painter, const QPointF& topLeft, const std::optional<QString>& path, qreal size,
                     qreal radius, const theme::TesraColors& c, ThumbnailCache& cache);

// A thumbnail as a widget; it repaints when its picture has been decoded.
class PhotoThumb final : public QWidget {
    Q_OBJECT
public:
    PhotoThumb(ThumbnailCache& cache, std::optional<QString> path, qreal size = 44, qreal radius = 10,
               QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThumbnailCache& m_cache;
    std::optional<QString> m_path;
    qreal m_size;
    qreal m_radius;
};

} // namespace tesra::ui
