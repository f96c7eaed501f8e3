#pragma once

#include "app/entry/launch_options.h"

#include <QWidget>

#include <functional>

namespace tesra::widgets {
class GhostButton;
}

namespace tesra::app {

class RailItem;

// The gallery's left column, 230 wide with a hairline on its right: the wordmark, one item per surface in their
// order, and the colour-set button at the bottom. It only reports taps; the gallery decides what they change.
class GalleryRail final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 230;

    GalleryRail(std::function<void(GallerySurface)> onSelect, std::function<void()> onFlipTheme,
                QWidget* parent = nullptr);

    // Marks the selected surface and names the active colour set on the theme button.
    void show(GallerySurface selected, bool dark);

    [[nodiscard]] RailItem* item(GallerySurface surface) const;
    [[nodiscard]] widgets::GhostButton* themeButton() const { return m_theme; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<RailItem*> m_items;
    widgets::GhostButton* m_theme = nullptr;
};

} // namespace tesra::app
