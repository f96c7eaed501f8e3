#pragma once

#include "theme/shadows.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace tesra::theme {

// A blurred rounded rectangle in one colour, ready to be drawn scaled: `image` covers `area`, given in logical
// pixels relative to the top-left corner of the box that casts it.
struct ShadowImage {
    QImage image;
    QRectF area;
};

// The picture of a box's shadow: its rounded outline (radius clamped to a pill) filled with `color` and blurred
// by `blur` (a blur radius in logical pixels, as the colour tokens give it). Large blurs are computed at a reduced
// scale.
[[nodiscard]] ShadowImage renderShadow(QSizeF box, qreal radius, qreal blur, const QColor& color);

// How far a shadow of `blur` reaches beyond its box, in logical pixels, before any offset.
[[nodiscard]] qreal shadowReach(qreal blur);

// The drop shadow of one widget. A shadow must spread past its widget, but Qt clips every widget to its parent,
// so the shadow is painted by a layer of its own: a sibling placed directly beneath the widget's branch in the
// nearest shadow surface above it (see `markShadowSurface`) or, without one, in its window. The layer follows
// the widget's place, size, visibility and stacking, takes no mouse events and follows the theme.
class CastShadow final : public QObject {
    Q_OBJECT
public:
    CastShadow(QWidget* target, ShadowPreset preset, qreal radius);
    ~CastShadow() override;

    void setEnabled(bool enabled);
    [[nodiscard]] bool isEnabled() const { return m_enabled; }
    // A widget drawn faded casts a shadow faded alike.
    void setOpacity(qreal opacity);
    // The widget the shadow is painted on and the layer that paints it (for tests and debugging).
    [[nodiscard]] QWidget* surface() const { return m_surface; }
    [[nodiscard]] QWidget* layer() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Layer;

    void rehost();
    void place();

    QPointer<QWidget> m_target;
    ShadowPreset m_preset;
    qreal m_radius;
    bool m_enabled = true;
    qreal m_opacity = 1;
    QPointer<QWidget> m_surface;
    QPointer<Layer> m_layer;
    QList<QPointer<QWidget>> m_watched; // the target, its ancestors below the surface, and the surface
};

} // namespace tesra::theme
