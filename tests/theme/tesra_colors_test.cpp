#include "theme/tesra_colors.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cmath>

namespace tesra::theme {
namespace {

// Relative luminance of an opaque colour, from its sRGB channels.
double luminance(const QColor& c) {
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// `over` laid on `under` by its alpha: what a translucent token looks like where it is drawn.
QColor composite(const QColor& over, const QColor& under) {
    const double a = over.alphaF();
    const auto mix = [a](double top, double bottom) { return top * a + bottom * (1 - a); };
    return QColor::fromRgbF(float(mix(over.redF(), under.redF())), float(mix(over.greenF(), under.greenF())),
                            float(mix(over.blueF(), under.blueF())));
}

// The contrast ratio of `fg` drawn on `bg` (1:1 to 21:1), with `bg` itself on the window's background.
double contrast(const TesraColors& c, QColor TesraColors::*fg, QColor TesraColors::*bg) {
    const QColor under = composite(c.*bg, c.background);
    const double a = luminance(composite(c.*fg, under));
    const double b = luminance(under);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Body text must be readable at 4.5:1; large text (codes, headlines) and the colours that carry a control's
// meaning without words (icons, a field's error edge) at 3:1.
constexpr double kBody = 4.5;
constexpr double kLarge = 3.0;

struct Pair {
    const char* what;
    QColor TesraColors::*fg;
    QColor TesraColors::*bg;
    double atLeast;
};

// The pairs the screens draw: each text token on the fills it is written on.
// clang-format off
const Pair kPairs[] = {
    {"titles on the window", &TesraColors::text, &TesraColors::background, kBody},
    {"titles in the settings rail", &TesraColors::text, &TesraColors::sunken, kBody},
    {"titles on cards and dialogs", &TesraColors::text, &TesraColors::surface, kBody},
    {"typed text in inputs", &TesraColors::text, &TesraColors::field, kBody},
    {"a hovered row's text", &TesraColors::text, &TesraColors::hover, kBody},
    {"the selected row's text", &TesraColors::text, &TesraColors::selectedCard, kBody},
    {"toast text", &TesraColors::text, &TesraColors::surfaceRaised, kBody},
    {"text of an active tile", &TesraColors::text, &TesraColors::accentWash, kBody},
    {"banner text on a warning", &TesraColors::text, &TesraColors::warningBg, kBody},
    {"the selected segment", &TesraColors::selectedText, &TesraColors::selectedFill, kBody},
    {"dialog body copy", &TesraColors::textSecondary, &TesraColors::surface, kBody},
    {"page body copy", &TesraColors::textSecondary, &TesraColors::background, kBody},
    {"sub-lines under rows", &TesraColors::textMuted, &TesraColors::background, kBody},
    {"sub-lines on cards", &TesraColors::textMuted, &TesraColors::surface, kBody},
    {"field labels over inputs", &TesraColors::textMuted, &TesraColors::field, kBody},
    {"unselected segments on their track", &TesraColors::textMuted, &TesraColors::sunken, kBody},
    {"file sizes and idle words", &TesraColors::textFaint, &TesraColors::background, kBody},
    {"faint text on cards", &TesraColors::textFaint, &TesraColors::surface, kBody},
    {"section kickers", &TesraColors::accentText, &TesraColors::background, kBody},
    {"emphasised actions on cards", &TesraColors::accentText, &TesraColors::surface, kBody},
    {"tag chips and badges", &TesraColors::chipText, &TesraColors::chip, kBody},
    {"a secret's masked text", &TesraColors::secretText, &TesraColors::secretBg, kBody},
    {"primary buttons", &TesraColors::onAccent, &TesraColors::accent, kBody},
    {"danger buttons and confirms", &TesraColors::dangerText, &TesraColors::surface, kBody},
    {"danger toasts and banners", &TesraColors::dangerText, &TesraColors::dangerBg, kBody},
    {"errors on the window", &TesraColors::danger, &TesraColors::background, kBody},
    {"large codes in their well", &TesraColors::accentDeep, &TesraColors::inset, kLarge},
    {"large codes on cards", &TesraColors::accentDeep, &TesraColors::surface, kLarge},
    {"placeholders in inputs", &TesraColors::hint, &TesraColors::field, kLarge},
    {"the meta line of the selected row", &TesraColors::meta, &TesraColors::selectedCard, kLarge},
    {"a wrong passphrase's edge", &TesraColors::danger, &TesraColors::field, kLarge},
    {"success toasts' icon", &TesraColors::success, &TesraColors::surfaceRaised, kLarge},
    {"warning toasts' icon", &TesraColors::warning, &TesraColors::warningBg, kLarge},
    {"pending sync states", &TesraColors::pending, &TesraColors::background, kLarge},
    {"a secret's lock icon", &TesraColors::secretIcon, &TesraColors::secretBg, kLarge},
};
// clang-format on

struct Set {
    const char* name;
    const TesraColors& colors;
};

TEST(TesraColors, TextMeetsItsContrastOnTheFillsItIsDrawnOnInBothSets) {
    for (const Set& set : {Set{"dark", TesraColors::dark()}, Set{"light", TesraColors::light()}}) {
        SCOPED_TRACE(set.name);
        for (const Pair& pair : kPairs) {
            SCOPED_TRACE(pair.what);
            EXPECT_GE(contrast(set.colors, pair.fg, pair.bg), pair.atLeast);
        }
    }
}

// Titles stand out from body copy, body copy from faint text, faint text from placeholders: a quieter tier
// never reads louder than the one above it.
TEST(TesraColors, TextTiersGetQuieterInOrderInBothSets) {
    QColor TesraColors::*const tiers[] = {&TesraColors::text, &TesraColors::textMuted, &TesraColors::textFaint,
                                          &TesraColors::hint};
    for (const Set& set : {Set{"dark", TesraColors::dark()}, Set{"light", TesraColors::light()}}) {
        SCOPED_TRACE(set.name);
        for (QColor TesraColors::*fill : {&TesraColors::background, &TesraColors::surface, &TesraColors::field}) {
            for (size_t i = 1; i < std::size(tiers); ++i)
                EXPECT_GT(contrast(set.colors, tiers[i - 1], fill), contrast(set.colors, tiers[i], fill))
                    << "tier " << i;
        }
    }
}

// The dark set draws light text on dark fills and the light set the reverse; text on an accent fill stays dark
// in both.
TEST(TesraColors, EachSetDrawsTextOnTheOtherEndOfItsFills) {
    for (const Set& set : {Set{"dark", TesraColors::dark()}, Set{"light", TesraColors::light()}}) {
        SCOPED_TRACE(set.name);
        const auto& c = set.colors;
        for (QColor TesraColors::*fill : {&TesraColors::background, &TesraColors::surface, &TesraColors::field,
                                          &TesraColors::sunken, &TesraColors::surfaceRaised}) {
            EXPECT_EQ(luminance(c.text) > luminance(c.*fill), c.isDark);
        }
        EXPECT_LT(luminance(c.onAccent), luminance(c.accent));
    }
}

TEST(TesraColors, SetsAreDistinctObjectsMarkedByIsDark) {
    EXPECT_TRUE(TesraColors::dark().isDark);
    EXPECT_FALSE(TesraColors::light().isDark);
    EXPECT_EQ(&TesraColors::dark(), &TesraColors::dark());
    EXPECT_NE(&TesraColors::dark(), &TesraColors::light());
    QSet<QString> names;
    for (const auto& t : colorTokens())
        names.insert(t.name);
    EXPECT_EQ(names.size(), 53);
}

} // namespace
} // namespace tesra::theme
