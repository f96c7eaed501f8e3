#include "theme/text_style.h"

#include "theme/embedded_fonts.h"

#include <QFontMetricsF>

namespace tesra::theme {

namespace {
// Sizes are logical pixels; Qt's point sizes assume 96 logical dots per inch on the desktop.
constexpr qreal kPointsPerPixel = 72.0 / 96.0;
} // namespace

QFont TextStyle::font() const {
    QFont f;
    f.setFamilies(families);
    f.setPointSizeF(size * kPointsPerPixel);
    f.setWeight(QFont::Weight(weight));
    if (letterSpacing) f.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
    f.setUnderline(underline);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

qreal TextStyle::lineHeight() const {
    if (height) return *height * size;
    return QFontMetricsF(font()).lineSpacing();
}

QStringList sansFamilies() {
    return {QStringLiteral("StackSansText"), kSansFamily, QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")};
}

QStringList headlineFamilies() {
    return {QStringLiteral("StackSansHeadline"), kHeadlineFamily, QStringLiteral("DejaVu Sans"),
            QStringLiteral("sans-serif")};
}

QStringList monoFamilies() {
    return {QStringLiteral("JetBrainsMono"), QStringLiteral("JetBrains Mono"), QStringLiteral("DejaVu Sans Mono"),
            QStringLiteral("monospace")};
}

} // namespace tesra::theme
