/*
 * Blurs a black rounded rectangle in an off-screen image, tints the result and draws it where the
 * card's shadow falls. paintSoftShadow builds the image and calls boxBlur on it in both
 * directions; until the tint, alpha alone carries the shape. A single static cache entry serves
 * every caller, so shadows of different sizes or colours painted in turn each rebuild it.
 */
#include "ui/paint/soft_shadow.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace tesra::ui {

namespace {

// One box-blur pass over the alpha channel, along rows or columns.
void boxBlur(QImage& image, int radius, bool horizontal) {
    const int w = image.width();
    const int h = image.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    QList<int> alpha(length);
    for (int line = 0; line < lines; ++line) {
        // Reads each scan line as QRgb, so the image must have 32-bit pixels, as Format_ARGB32
        // does.
        auto at = [&](int i) -> QRgb& {
            const int x = horizontal ? i : line;
            const int y = horizontal ? line : i;
            return reinterpret_cast<QRgb*>(image.scanLine(y))[x];
        };
        // The alphas are copied out first because the loop below overwrites pixels whose old
        // values the window still has to subtract.
        for (int i = 0; i < length; ++i)
            alpha[i] = qAlpha(at(i));
        int sum = 0;
        const int span = 2 * radius + 1;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? alpha[i] : 0;
        // Slides the window instead of summing it anew for each pixel. Outside the image counts as
        // zero while the divisor stays the full span: radius 1 over alphas 0, 255, 255 gives 85,
        // 170, 170.
        for (int i = 0; i < length; ++i) {
            const int a = sum / span;
            at(i) = qRgba(0, 0, 0, a);
            const int out = i - radius;
            const int in = i + radius + 1;
            if (out >= 0) sum -= alpha[out];
            if (in < length) sum += alpha[in];
        }
    }
}

struct Cached {
    QSize size;
    qreal radius = 0;
    theme::Shadow shadow;
    int margin = 0;
    QImage image;
};

} // namespace

void paintSoftShadow(QPainter& p, const QRectF& card, qreal radius, const theme::Shadow& shadow) {
    static Cached cached;
    const QSize size = card.size().toSize();
    // The offset is not part of the key, since it is applied only when the image is drawn.
    if (cached.image.isNull() || cached.size != size || cached.radius != radius || cached.shadow.blur != shadow.blur ||
        cached.shadow.color != shadow.color) {
        // A blur radius reads as a gaussian of sigma 0.58 x radius + 0.5; three box passes each way, each about
        // two sigmas wide, come close to it.
        const qreal sigma = shadow.blur * 0.57735 + 0.5;
        // For a blur of 10, sigma is about 6.27, box 6 and margin 19, which holds the 18 pixels
        // that three passes can spread.
        const int box = std::max(1, int(std::lround(sigma - 0.5)));
        const int margin = int(std::ceil(3 * sigma));
        QImage image(size + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            QPainter m(&image);
            m.setRenderHint(QPainter::Antialiasing);
            m.setPen(Qt::NoPen);
            m.setBrush(Qt::black);
            m.drawRoundedRect(QRectF(QPointF(margin, margin), QSizeF(size)), radius, radius);
        }
        for (int pass = 0; pass < 3; ++pass) {
            boxBlur(image, box, true);
            boxBlur(image, box, false);
        }
        {
            // SourceIn swaps black for the shadow colour and multiplies that colour's alpha by the
            // blurred alpha.
            QPainter t(&image);
            t.setCompositionMode(QPainter::CompositionMode_SourceIn);
            t.fillRect(image.rect(), shadow.color);
        }
        cached = {size, radius, shadow, margin, image};
    }
    p.drawImage(card.topLeft() + shadow.offset - QPointF(cached.margin, cached.margin), cached.image);
}

} // namespace tesra::ui
