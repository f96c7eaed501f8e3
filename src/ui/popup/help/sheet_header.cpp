/*
 * Builds the header row shared by the picker's sheets and hands back the parts a sheet may still
 * want to name or adjust. The options are taken by value, so their links and close action can be
 * moved into the controls.
 */
#include "ui/popup/help/sheet_header.h"

#include "theme/tesra_theme.h"
#include "widgets/ghost_button.h"
#include "widgets/glyph_view.h"
#include "widgets/hairline_box.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>

namespace tesra::ui {

using theme::TesraColors;
using theme::TesraTheme;

SheetHeader sheetHeader(SheetHeaderOptions o, QWidget* parent) {
    auto* header = new widgets::HairlineBox(widgets::HairlineBox::bottom, parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(18, 12, 10, 12);
    row->setSpacing(10);
    row->addWidget(new widgets::GlyphView(o.glyph, 16, o.glyphColor, header));
    auto* title = new widgets::TextLabel(
        o.title, [](const TesraColors& c) { return TesraTheme::headline(c.text, 15, std::nullopt, std::nullopt, 600); },
        header);
    title->setOverflow(widgets::TextLabel::Overflow::elide);
    // The only stretching item: it pushes the link and the close button to the right edge.
    row->addWidget(title, 1);
    auto* link = new widgets::LearnMore(o.helpKey, std::move(o.links), o.linkLabel, 11.5, header);
    row->addWidget(link);
    auto* close = new widgets::GhostIconButton(
        {.icon = widgets::Glyphs::close, .onTap = std::move(o.onClose), .iconSize = 15}, header);
    close->setAccessibleName(QStringLiteral("Close"));
    row->addWidget(close);
    // Plain pointers to widgets owned through `parent`; the caller still has to put the row into
    // its own layout.
    return {header, link, close};
}

} // namespace tesra::ui
