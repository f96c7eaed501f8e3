/*
 * Factories that give the shared button classes fixed sizes and styles for each place of use. Each
 * returns a new widget that belongs to `parent`; without one, the caller has to take ownership.
 */
#include "widgets/small_buttons.h"

namespace tesra::widgets {

GhostStyle headerBtnStyle(bool active, bool primary) {
    if (primary) return GhostStyle::filled;
    return active ? GhostStyle::active : GhostStyle::ghost;
}

GhostButton* headerBtn(Glyph icon, std::function<void()> onTap, bool active, bool primary, QWidget* parent) {
    return new GhostButton({.icon = icon,
                            .size = 24,
                            .style = headerBtnStyle(active, primary),
                            .onTap = std::move(onTap),
                            .radius = 8,
                            .iconSize = 13},
                           parent);
}

GhostIconButton* iconBtn(Glyph icon, std::function<void()> onTap, QWidget* parent) {
    return new GhostIconButton({.icon = icon, .onTap = std::move(onTap), .size = 26, .iconSize = 15}, parent);
}

// `enabled` decides only whether the handler is passed on. The style follows `primary` alone, so a
// disabled primary button is still created with the filled style.
GhostButton* footerBtn(const QString& label, bool primary, bool enabled, std::function<void()> onTap, QWidget* parent) {
    return new GhostButton({.label = label,
                            .size = 34,
                            .style = primary ? GhostStyle::filled : GhostStyle::ghost,
                            .onTap = enabled ? std::move(onTap) : std::function<void()>{},
                            .labelSize = 12.5},
                           parent);
}

} // namespace tesra::widgets
