#include "ui/tiles/thumbnail_cache.h"

#include "util/threads/hand_over.h"

#include <QFutureWatcher>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>

namespace tesra::ui {

namespace {
// Enough for a few hundred row thumbnails at three times their size.
constexpr int kCacheKilobytes = 48 * 1024;

QString keyOf(const QString& path, int width) { return QString::number(width) + u'@' + path; }
} // namespace

ThumbnailCache::ThumbnailCache(QObject* parent)
    : QObject(parent), m_images(kCacheKilobytes), m_fitted(kCacheKilobytes / 4) {}

// A decode still running finishes on its worker; its watcher is a child of the cache, so the result goes nowhere.
ThumbnailCache::~ThumbnailCache() = default;

QImage ThumbnailCache::decode(const QString& path, int width) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (stored.isValid() && width > 0) {
        // The width asked for is the width as shown, after the file's orientation turns the picture.
        const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        const QSize shown = turned ? stored.transposed() : stored;
        if (shown.width() > width) {
            const qreal scale = qreal(width) / shown.width();
            reader.setScaledSize(
                QSize(std::max(1, qRound(stored.width() * scale)), std::max(1, qRound(stored.height() * scale))));
        }
    }
    return reader.read();
}

ThumbnailCache::Thumb ThumbnailCache::request(const QString& path, int width) {
    const QString key = keyOf(path, width);
    if (const QImage* image = m_images.object(key)) return {State::ready, *image};
    if (m_failed.contains(key)) return {State::failed, {}};
    if (m_pending.contains(key)) return {State::pending, {}};
    m_pending.insert(key);
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key, path] {
        finish(key, path, watcher->result());
        watcher->deleteLater();
    });
    // The image comes back as a QImage, whose pixels only Qt touches; the path goes over as a hand-over.
    watcher->setFuture(QtConcurrent::run(threads::handedOver([path, width] { return decode(path, width); })));
    return {State::pending, {}};
}

QImage ThumbnailCache::fitted(const QString& path, int width, QSize pixels, qreal radius) {
    if (pixels.isEmpty()) return {};
    const QString key =
        QStringLiteral("%1x%2r%3:").arg(pixels.width()).arg(pixels.height()).arg(radius) + keyOf(path, width);
    if (const QImage* image = m_fitted.object(key)) return *image;
    const Thumb thumb = request(path, width);
    if (thumb.state != State::ready) return {};
    const QSizeF source = thumb.image.size();
    const qreal scale = std::max(pixels.width() / source.width(), pixels.height() / source.height());
    const QSizeF drawn = source * scale;
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(pixels)), radius, radius);
        p.setClipPath(rounded);
        p.drawImage(
            QRectF(QPointF((pixels.width() - drawn.width()) / 2, (pixels.height() - drawn.height()) / 2), drawn),
            thumb.image);
    }
    m_fitted.insert(key, new QImage(out), std::max<qsizetype>(1, out.sizeInBytes() / 1024));
    return out;
}

void ThumbnailCache::finish(const QString& key, const QString& path, const QImage& image) {
    m_pending.remove(key);
    if (image.isNull())
        m_failed.insert(key);
    else
        m_images.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    emit ready(path);
}

} // namespace tesra::ui
