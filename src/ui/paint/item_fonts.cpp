/*
 * Makes the fonts and fixed words of item rows once, and caches shaped text so that repeated
 * strings are not shaped again.
 */
#include "ui/paint/item_fonts.h"

#include "theme/tesra_theme.h"

namespace tesra::ui {

using theme::TesraTheme;

// digitsWidth, secretWord and snippetWord use fonts initialised before them, so the members'
// declaration order matters.
ItemFonts::ItemFonts()
    : title(TesraTheme::sans(13, std::nullopt, 1.4, 500).font()), titleMono(TesraTheme::mono(12.5, {}, 1.4).font()),
      meta(TesraTheme::mono(10.5).font()), tag(TesraTheme::mono(10).font()), secretShown(TesraTheme::mono(13).font()),
      secretMask(TesraTheme::mono(13, {}, {}, 1.4).font()), badge(TesraTheme::mono(9).font()),
      miniTitle(TesraTheme::sans(12.5).font()), pill(TesraTheme::mono(8.5, {}, {}, 0.7).font()),
      titleLineHeight(13 * 1.4), titleMonoLineHeight(12.5 * 1.4), digitsWidth(meta.width(QStringLiteral("0123456789"))),
      secretWord(QStringLiteral("Secret"), badge), snippetWord(QStringLiteral("snippet"), pill) {}

std::shared_ptr<const ItemFonts> ItemFonts::shared() {
    // A weak pointer, so the cache itself does not keep the fonts alive.
    static std::weak_ptr<const ItemFonts> current;
    auto fonts = current.lock();
    if (!fonts) {
        fonts = std::make_shared<const ItemFonts>();
        current = fonts;
    }
    return fonts;
}

// Use the reference before the next call, which may clear or regrow the table. `font` should be a
// member of this object, because the key holds its address, not its value.
const TextRun& ItemFonts::run(const MeasuredFont& font, const QString& text) const {
    // Bounded: a long session meets many texts, but a page of rows repeats only a few hundred.
    constexpr qsizetype kMostRuns = 4096;
    const std::pair<const MeasuredFont*, QString> key{&font, text};
    auto it = m_runs.constFind(key);
    if (it != m_runs.constEnd()) return *it;
    if (m_runs.size() >= kMostRuns) m_runs.clear();
    return *m_runs.insert(key, TextRun(text, font));
}

TextRun ItemFonts::runWithin(const MeasuredFont& font, const QString& text, qreal maxWidth) const {
    const TextRun& whole = run(font, text);
    if (whole.width() <= maxWidth) return whole;
    return TextRun(text, font, maxWidth);
}

} // namespace tesra::ui
