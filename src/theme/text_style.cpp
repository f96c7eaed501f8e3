#include "theme/text_style.h"

#include "theme/embedded_fonts.h"

#include <QFontMetricsF>

namespace tesra::theme {

QFont TextStyle::font() const {
    QFont f;
    f.setFamilies(families);
    // Sizes are logical pixels, never points: a point size would grow with the screen's or the font setting's
    // dots per inch. Qt rasterises text at whole pixel sizes in any case (it rounds a converted point size too).
    f.setPixelSize(qMax(1, qRound(size)));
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
