#pragma once

#include "theme/tesra_colors.h"
#include "widgets/glyph.h"
#include "widgets/hoverable.h"

#include <optional>

namespace tesra::ui {

// One entry of a row's menu: an optional icon, the label and, for an entry that opens a list, the submenu mark.
// It fills with `hover` under the pointer; a click anywhere runs `onTap`.
class MenuRow final : public widgets::Hoverable {
    Q_OBJECT
public:
    struct Options {
        QString label;
        qreal height = 32;
        std::function<void()> onTap;
        std::optional<widgets::Glyph> icon;
        bool submenu = false;
        theme::ColorFn color; // label and icon; empty: `text` and `textSecondary`
    };

    explicit MenuRow(Options options, QWidget* parent = nullptr);
    [[nodiscard]] const Options& options() const { return m_options; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Options m_options;
};

} // namespace tesra::ui
