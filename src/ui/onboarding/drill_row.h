#pragma once

#include "theme/tesra_colors.h"
#include "widgets/glyph.h"
#include "widgets/hoverable.h"

#include <QList>

#include <optional>

namespace tesra::widgets {
class GlyphView;
class TextLabel;
} // namespace tesra::widgets

namespace tesra::ui {

// A list row of the devices and security screens: an icon, a one-line title with an optional badge over a muted
// subtitle, and trailing controls. A thin line separates it from the next row unless it is the last. With a
// tap handler the whole row reacts to clicks and is tinted under the pointer.
class DrillRow final : public widgets::Hoverable {
    Q_OBJECT
public:
    struct Options {
        widgets::Glyph icon = 0;
        std::function<void()> onTap;
        QString subtitle;
        QString title;
        QWidget* badge = nullptr;
        std::optional<theme::ColorFn> iconColor;
        bool last = false;
        bool subtitleMono = false;
        std::optional<theme::ColorFn> titleColor;
        QList<QWidget*> trailing;
    };

    explicit DrillRow(Options options, QWidget* parent = nullptr);

    void setIcon(widgets::Glyph icon);
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_last;
    widgets::GlyphView* m_icon;
    widgets::TextLabel* m_title;
    widgets::TextLabel* m_subtitle;
};

} // namespace tesra::ui
