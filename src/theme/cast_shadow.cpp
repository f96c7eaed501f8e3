#include "theme/cast_shadow.h"

#include "theme/tesra_theme.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tesra::theme {

namespace {

// A blur radius becomes a Gaussian sigma of radius / sqrt(3) + 0.5, the usual conversion of vector-drawing tools
// (Skia's among them), so a shadow drawn with a radius looks as it did there. Beyond a sigma of 4 the picture is
// computed at a reduced scale with a sigma of 4 and scaled up: a wide blur has no detail to lose.
struct BlurPlan {
    qreal sigma = 0; // at the reduced scale
    qreal scale = 1; // logical pixels per computed pixel
    int pad = 0;     // computed pixels of blur around the box
};

BlurPlan planFor(qreal blur) {
    const qreal sigma = blur > 0 ? blur * 0.57735 + 0.5 : 0;
    const qreal scale = std::max<qreal>(1, sigma / 4);
    return {sigma / scale, scale, int(std::ceil(3 * sigma / scale))};
}

// Separable Gaussian blur of a coverage buffer; the buffer's margin is wide enough that nothing leaks off it.
void gaussianBlur(std::vector<float>& values, int width, int height, qreal sigma) {
    const int radius = int(std::ceil(3 * sigma));
    std::vector<float> kernel(2 * radius + 1);
    float sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel[i + radius] = float(std::exp(-(i * i) / (2 * sigma * sigma)));
    for (float& k : kernel)
        k /= sum;
    std::vector<float> pass(values.size());
    const auto run = [&](const std::vector<float>& from, std::vector<float>& to, int stride, int step, int lines,
                         int length) {
        for (int line = 0; line < lines; ++line) {
            const int base = line * stride;
            for (int at = 0; at < length; ++at) {
                float acc = 0;
                for (int i = std::max(-radius, -at); i <= std::min(radius, length - 1 - at); ++i)
                    acc += kernel[i + radius] * from[base + (at + i) * step];
                to[base + at * step] = acc;
            }
        }
    };
    run(values, pass, width, 1, height, width); // rows
    run(pass, values, 1, width, width, height); // columns
}

bool watchedEvent(QEvent::Type type) {
    switch (type) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
    case QEvent::ParentChange:
        return true;
    default:
        return type == ThemeChangeEvent::eventType();
    }
}

} // namespace

qreal shadowReach(qreal blur) {
    const BlurPlan plan = planFor(blur);
    return plan.pad * plan.scale;
}

ShadowImage renderShadow(QSizeF box, qreal radius, qreal blur, const QColor& color) {
    const BlurPlan plan = planFor(blur);
    const QSizeF small = box / plan.scale;
    const int width = int(std::ceil(small.width())) + 2 * plan.pad;
    const int height = int(std::ceil(small.height())) + 2 * plan.pad;
    if (box.isEmpty() || width <= 0 || height <= 0) return {};

    QImage mask(width, height, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const qreal r = std::min(radius, std::min(box.width(), box.height()) / 2) / plan.scale;
        p.drawRoundedRect(QRectF(QPointF(plan.pad, plan.pad), small), r, r);
    }
    std::vector<float> coverage(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uchar* line = mask.constScanLine(y);
        for (int x = 0; x < width; ++x)
            coverage[size_t(y) * width + x] = line[x] / 255.0f;
    }
    if (plan.sigma > 0) gaussianBlur(coverage, width, height, plan.sigma);

    QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
    const QRgb rgb = color.rgb();
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int alpha = std::clamp(int(std::lround(coverage[size_t(y) * width + x] * color.alpha())), 0, 255);
            line[x] = qPremultiply(qRgba(qRed(rgb), qGreen(rgb), qBlue(rgb), alpha));
        }
    }
    const qreal reach = plan.pad * plan.scale;
    return {out, QRectF(-reach, -reach, width * plan.scale, height * plan.scale)};
}

// Paints the owner's shadow; `box` is where the target sits, in this layer's coordinates.
class CastShadow::Layer final : public QWidget {
public:
    Layer(CastShadow& owner, QWidget* parent) : QWidget(parent), m_owner(owner) {
        setObjectName(QStringLiteral("castShadow"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

    QRectF box;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_owner.m_target) return;
        const Shadow s = m_owner.m_preset(TesraTheme::lookup(m_owner.m_target));
        const std::tuple key{box.size(), s.blur, s.color.rgba()};
        if (key != m_key) {
            m_picture = renderShadow(box.size(), m_owner.m_radius, s.blur, s.color);
            m_key = key;
        }
        if (m_picture.image.isNull()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setOpacity(m_owner.m_opacity);
        p.drawImage(m_picture.area.translated(box.topLeft() + s.offset), m_picture.image);
    }

private:
    CastShadow& m_owner;
    ShadowImage m_picture;
    std::tuple<QSizeF, qreal, QRgb> m_key{QSizeF(-1, -1), 0, 0};
};

CastShadow::CastShadow(QWidget* target, ShadowPreset preset, qreal radius)
    : QObject(target), m_target(target), m_preset(std::move(preset)), m_radius(radius) {
    rehost();
}

CastShadow::~CastShadow() { delete m_layer.data(); }

QWidget* CastShadow::layer() const { return m_layer.data(); }

void CastShadow::setEnabled(bool enabled) {
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    place();
}

void CastShadow::setOpacity(qreal opacity) {
    if (qFuzzyCompare(opacity, m_opacity)) return;
    m_opacity = opacity;
    if (m_layer) m_layer->update();
}

bool CastShadow::eventFilter(QObject* watched, QEvent* event) {
    if (!watchedEvent(event->type())) return false;
    if (event->type() == QEvent::ParentChange) {
        rehost();
        return false;
    }
    // The surface's own place and stacking do not move the layer inside it.
    if (watched == m_surface && (event->type() == QEvent::Move || event->type() == QEvent::ZOrderChange)) return false;
    place();
    return false;
}

void CastShadow::rehost() {
    for (const auto& w : std::as_const(m_watched))
        if (w) w->removeEventFilter(this);
    m_watched.clear();
    m_surface = nullptr;
    if (!m_target) return;
    m_watched << m_target;
    QWidget* up = m_target->parentWidget();
    while (up && !up->isWindow() && !isShadowSurface(up)) {
        m_watched << up;
        up = up->parentWidget();
    }
    if (up) m_watched << up;
    for (const auto& w : std::as_const(m_watched))
        w->installEventFilter(this);
    m_surface = up;
    if (!m_surface) {
        if (m_layer) m_layer->hide();
        return;
    }
    if (!m_layer)
        m_layer = new Layer(*this, m_surface);
    else if (m_layer->parentWidget() != m_surface)
        m_layer->setParent(m_surface);
    place();
}

void CastShadow::place() {
    if (!m_layer || !m_surface || !m_target) return;
    if (!m_enabled || !m_target->isVisibleTo(m_surface)) {
        m_layer->hide();
        return;
    }
    const Shadow s = m_preset(TesraTheme::lookup(m_target));
    const QRect inSurface(m_target->mapTo(m_surface, QPoint(0, 0)), m_target->size());
    const qreal reach = shadowReach(s.blur);
    QRect area = QRectF(inSurface).translated(s.offset).adjusted(-reach, -reach, reach, reach).toAlignedRect() &
                 m_surface->rect();
    // Scrolled content is cut off at its viewport, and so is its shadow.
    for (const auto& w : std::as_const(m_watched)) {
        if (!w || w == m_surface) continue;
        const auto* scroller = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
        if (scroller && scroller->viewport() == w) area &= QRect(w->mapTo(m_surface, QPoint(0, 0)), w->size());
    }
    m_layer->box = QRectF(inSurface).translated(-area.topLeft());
    m_layer->setGeometry(area);
    // Directly beneath the surface's child that holds the target: over everything painted before the target's
    // branch, under the branch itself.
    QWidget* branch = m_target;
    while (branch->parentWidget() != m_surface)
        branch = branch->parentWidget();
    m_layer->stackUnder(branch);
    m_layer->setVisible(!area.isEmpty());
    m_layer->update();
}

} // namespace tesra::theme
