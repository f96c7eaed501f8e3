#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>

#include <optional>

namespace tesra::theme {

// A text style: family, size in logical pixels, weight, colour, and the optional line
// height (a multiple of the size) and letter spacing (logical pixels). Absent values are left to the font.
struct TextStyle {
    QStringList families;
    qreal size = 14;
    int weight = 400;
    std::optional<QColor> color;
    std::optional<qreal> height;
    std::optional<qreal> letterSpacing;
    bool underline = false;

    [[nodiscard]] QFont font() const;
    // Distance between baselines of two wrapped lines, in logical pixels.
    [[nodiscard]] qreal lineHeight() const;
    [[nodiscard]] QColor colorOr(const QColor& fallback) const { return color.value_or(fallback); }

    [[nodiscard]] TextStyle withWeight(int w) const {
        auto s = *this;
        s.weight = w;
        return s;
    }
    [[nodiscard]] TextStyle withUnderline(bool on) const {
        auto s = *this;
        s.underline = on;
        return s;
    }
};

// Family lists: the style's own family name first, then the name the font registers under (the Stack Sans faces are
// built into the program, JetBrains Mono comes from the distribution), then faces with wide coverage that supply
// the characters these lack.
QStringList sansFamilies();
QStringList headlineFamilies();
QStringList monoFamilies();

} // namespace tesra::theme
