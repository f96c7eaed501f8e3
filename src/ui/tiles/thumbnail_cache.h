#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>

namespace tesra::ui {

// Decoded thumbnails of image files, shared by every row of a window. A picture is decoded once per path and
// width, off the UI thread; until it is ready the caller draws its placeholder and repaints on `ready`. A file
// that cannot be read or decoded is remembered as failed, so it is not tried again on every paint.
class ThumbnailCache final : public QObject {
    Q_OBJECT
public:
    enum class State { pending, ready, failed };
    struct Thumb {
        State state = State::pending;
        QImage image; // set when ready
    };

    explicit ThumbnailCache(QObject* parent = nullptr);
    ~ThumbnailCache() override;

    // The picture of `path` decoded `width` pixels wide (never wider than the file); the first request starts
    // the decode and answers pending.
    [[nodiscard]] Thumb request(const QString& path, int width);
    // The decoded picture cropped to cover `pixels`, scaled to it and rounded at `radius` pixels: what a thumbnail
    // box shows, made once so painting is a plain copy. Null until the picture is ready.
    [[nodiscard]] QImage fitted(const QString& path, int width, QSize pixels, qreal radius);

    // Decodes on the calling thread; for files small enough to read at once.
    [[nodiscard]] static QImage decode(const QString& path, int width);

signals:
    // A decode of `path` finished, ready or failed.
    void ready(const QString& path);

private:
    void finish(const QString& key, const QString& path, const QImage& image);

    QCache<QString, QImage> m_images; // cost: kilobytes
    QCache<QString, QImage> m_fitted; // cost: kilobytes
    QSet<QString> m_pending;
    QSet<QString> m_failed;
};

} // namespace tesra::ui
