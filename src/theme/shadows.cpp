/*
 * Turns a colour set into shadow presets and decides which widgets can carry the shadows of
 * others. Presets are functions of the set, so they can be evaluated again after a theme change.
 */
#include "theme/shadows.h"

#include "theme/cast_shadow.h"

#include <QWidget>

namespace tesra::theme {

namespace Shadows {

Shadow card(const TesraColors& c) {
    return Shadow{.color = c.shadowCard, .offset = {0, 10}, .blur = c.isDark ? 24.0 : 30.0};
}

Shadow window(const TesraColors& c) {
    return Shadow{.color = c.shadowWindow, .offset = {0, 24}, .blur = c.isDark ? 90.0 : 60.0};
}

Shadow selected(const TesraColors& c) { return Shadow{.color = c.shadowSelected, .offset = {0, 6}, .blur = 18}; }

} // namespace Shadows

namespace {
constexpr char kSurfaceProperty[] = "tesraShadowSurface";
} // namespace

void markShadowSurface(QWidget* surface) { surface->setProperty(kSurfaceProperty, true); }

bool isShadowSurface(const QWidget* widget) {
    // An unset property reads as false, so unmarked widgets are judged by how Qt fills their
    // background.
    return widget->property(kSurfaceProperty).toBool() || widget->autoFillBackground() ||
           widget->testAttribute(Qt::WA_OpaquePaintEvent);
}

CastShadow* attachShadow(QWidget* widget, ShadowPreset preset, qreal radius) {
    return new CastShadow(widget, std::move(preset), radius);
}

} // namespace tesra::theme
