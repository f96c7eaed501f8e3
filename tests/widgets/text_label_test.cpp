#include "widgets/text_label.h"

#include "theme/tesra_theme.h"
#include "ui/dialogs/shared/clamped_text.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tesra::widgets {
namespace {

using theme::TesraColors;
using theme::TesraTheme;

TextLabel::StyleFn body() {
    return [](const TesraColors& c) { return TesraTheme::sans(12, c.text); };
}

// A label without a style cannot size or paint itself; it is refused where it is built, not at its first layout.
TEST(TextLabel, AnEmptyStyleIsRefusedWhereTheLabelIsBuilt) {
    EXPECT_THROW(TextLabel(QStringLiteral("text"), {}), std::invalid_argument);
    EXPECT_THROW(ui::dialogs::ClampedText(QStringLiteral("text"), {}, 2), std::invalid_argument);

    TextLabel label(QStringLiteral("text"), body());
    EXPECT_THROW(label.setStyle({}), std::invalid_argument);
    // The refused style left the working one in place.
    EXPECT_GT(label.sizeHint().height(), 0);
    EXPECT_EQ(label.currentStyle().font().pointSizeF(), body()(TesraColors::light()).font().pointSizeF());
}

} // namespace
} // namespace tesra::widgets
