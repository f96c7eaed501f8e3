#pragma once

#include "theme/tesra_colors.h"
#include "widgets/glyph.h"
#include "widgets/learn_more.h"

#include <functional>

namespace tesra::widgets {
class GhostIconButton;
class HairlineBox;
} // namespace tesra::widgets

namespace tesra::ui {

// The header row of the picker's sheets (help, "Not synced"): a glyph in its colour, the title, which ends in an
// ellipsis when too long, a help link and a close button, above a hairline.
struct SheetHeader {
    widgets::HairlineBox* row;
    widgets::LearnMore* link;
    widgets::GhostIconButton* close;
};

struct SheetHeaderOptions {
    widgets::Glyph glyph = 0;
    theme::ColorFn glyphColor;
    QString title;
    QString helpKey;
    QString linkLabel;
    widgets::HelpLinks links;
    std::function<void()> onClose;
};

[[nodiscard]] SheetHeader sheetHeader(SheetHeaderOptions options, QWidget* parent);

} // namespace tesra::ui
