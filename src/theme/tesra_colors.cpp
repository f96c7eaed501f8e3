/*
 * Defines the dark and light colour sets and a table that reaches their colours by name. One
 * builder fills both sets, with the two values of a token side by side. Each set is created on
 * first use and then lives at a fixed address, which theme switching relies on to tell them apart.
 * The table stores member pointers instead of colours, so the same entry works on either set.
 */
#include "theme/tesra_colors.h"

namespace tesra::theme {

namespace {

// Values are 0xAARRGGBB. fromRgba keeps the alpha byte, whereas constructing a QColor straight
// from a QRgb would ignore it and make the translucent tokens opaque.
QColor argb(QRgb value) { return QColor::fromRgba(value); }

// Each line picks the dark value first, the light one second. A token added to the struct but not
// assigned here stays an invalid QColor in both sets, and the compiler does not complain.
TesraColors makeSet(bool dark) {
    TesraColors c;
    c.background = argb(dark ? 0xFF111110 : 0xFFF5F1E8);
    c.sunken = argb(dark ? 0xFF0C0C0B : 0xFFEFE7D6);
    c.surface = argb(dark ? 0xFF1D1D1B : 0xFFFFFFFF);
    c.field = argb(dark ? 0xFF262623 : 0xFFFFFFFF);
    c.hover = argb(dark ? 0xFF2A2A27 : 0xFFF3EEE2);
    c.selectedFill = argb(dark ? 0xFF2A2A27 : 0xFFFFFFFF);
    c.accentWash = argb(dark ? 0xFF3A3320 : 0xFFF9F0D6);
    c.text = argb(dark ? 0xFFF1F1EF : 0xFF111110);
    // Secondary and muted text currently share their values in both sets; they remain separate
    // tokens, so changing one leaves the other as it is.
    c.textSecondary = argb(dark ? 0xFFB9B9B3 : 0xFF5B5B57);
    c.textMuted = argb(dark ? 0xFFB9B9B3 : 0xFF5B5B57);
    c.textFaint = argb(dark ? 0xFF8A8A84 : 0xFF6E6E68);
    c.hint = argb(dark ? 0xFF75756F : 0xFF8C8C86);
    c.selectedText = argb(dark ? 0xFFF1F1EF : 0xFF111110);
    c.accent = argb(dark ? 0xFFF5C542 : 0xFFDA9E12);
    c.accentBright = argb(dark ? 0xFFFFD429 : 0xFFF2AE38);
    c.accentText = argb(dark ? 0xFFD8B45C : 0xFF7A5E14);
    c.accentDeep = argb(dark ? 0xFFC79A1E : 0xFF8A6A1B);
    // The same dark brown in both sets, because the accent beneath it is a bright yellow or gold
    // either way.
    c.onAccent = argb(dark ? 0xFF33200A : 0xFF33200A);
    // Borders are the set's text colour at low alpha, so they adapt to the background they cross:
    // 0x14 is 20 of 255, about 8%, and 0x29 in the strong border is 41 of 255, about 16%. If
    // `text` changes, these values do not follow by themselves.
    c.border = argb(dark ? 0x14F1F1EF : 0x14111110);
    c.borderStrong = argb(dark ? 0x29F1F1EF : 0x29111110);
    c.ghostHover = argb(dark ? 0xFF262623 : 0xFFEFE7D6);
    c.selectedCard = argb(dark ? 0xFF262623 : 0xFFFFFFFF);
    // In the dark set this is the accent at 0x59, about 35% opaque, so what lies beneath shows
    // through; the light set uses an opaque pale yellow.
    c.selectedBorder = argb(dark ? 0x59F5C542 : 0xFFF0DC94);
    // Shadows carry their strength in the alpha byte: black at 0x73 (about 45%) on dark, a warm
    // brown at 0x26 (about 15%) on light, where less is enough to be seen.
    c.shadowCard = argb(dark ? 0x73000000 : 0x268C6414);
    c.meta = argb(dark ? 0xFF8A8A84 : 0xFF8C8C86);
    c.chip = argb(dark ? 0xFF332D1E : 0xFFF5EDD6);
    c.chipText = argb(dark ? 0xFFE0C878 : 0xFF7A5E14);
    c.glass = argb(dark ? 0x8C24241F : 0x47FFFFFF);
    c.hairline = argb(dark ? 0x1AF1F1EF : 0x14111110);
    c.highlight = argb(dark ? 0x14FFFFFF : 0x80FFFFFF);
    c.shadowSelected = argb(dark ? 0x30000000 : 0x2EC99127);
    // Equal to `surface` in the light set, but a shade lighter than it in the dark one, so code
    // that must show a raised layer on light cannot rely on this fill alone.
    c.surfaceRaised = argb(dark ? 0xFF24241F : 0xFFFFFFFF);
    c.backdrop = argb(dark ? 0xFF0A0A09 : 0xFFEFEADF);
    c.inset = argb(dark ? 0xFF0C0C0B : 0xFFF1EDE4);
    c.shadowWindow = argb(dark ? 0x99000000 : 0x33000000);
    c.scrim = argb(dark ? 0x99000000 : 0x2E000000);
    c.shadowSoft = argb(dark ? 0x59000000 : 0x1F8C6414);
    c.track = argb(dark ? 0xFF2E2E2A : 0xFFE3DCCB);
    // Stays light in the dark set too, so the dark set's `text`, which has the same value there,
    // would vanish on it.
    c.paper = argb(dark ? 0xFFF1F1EF : 0xFFFFFFFF);
    c.success = argb(dark ? 0xFF75C284 : 0xFF2F8A55);
    c.successSoft = argb(dark ? 0xFF8FBF9A : 0xFF4CAF6E);
    c.warning = argb(dark ? 0xFFE6A44C : 0xFFB5701E);
    // Matches `warning` in the light set and differs from it only in the dark one.
    c.pending = argb(dark ? 0xFFDDA45E : 0xFFB5701E);
    c.warningBg = argb(dark ? 0xFF2A2114 : 0xFFFBF1E5);
    c.danger = argb(dark ? 0xFFE8695A : 0xFFB23A28);
    c.dangerText = argb(dark ? 0xFFEE8375 : 0xFFB23A28);
    c.dangerBg = argb(dark ? 0xFF2C1917 : 0xFFFBE7E2);
    c.secretIcon = argb(dark ? 0xFFE0CE9A : 0xFF8A6A1B);
    c.secretText = argb(dark ? 0xFFF0DC94 : 0xFF7A5E14);
    c.secretBg = argb(dark ? 0xFF2A2622 : 0xFFF5EDD6);
    c.secretBorder = argb(dark ? 0x59E0CE9A : 0xFFE7D9AC);
    c.imageWell = argb(dark ? 0xFF1D1D1B : 0xFFF1F1EF);
    c.imageWellIcon = argb(dark ? 0xFF2E2E2A : 0xFFEAEAE7);
    // Lets code choose values that are not colours by set, as the card and window shadows do for
    // their blur.
    c.isDark = dark;
    return c;
}

} // namespace

const TesraColors& TesraColors::dark() {
    // Use the returned reference and do not copy the set: a copy has another address and would
    // count as a different theme.
    static const TesraColors set = makeSet(true);
    return set;
}

const TesraColors& TesraColors::light() {
    static const TesraColors set = makeSet(false);
    return set;
}

const QList<ColorToken>& colorTokens() {
    // Maintained by hand in the order of the struct. A token left out still compiles but is missed
    // by code that walks this list. Read a colour with `set.*token.member`; `isDark` has no entry
    // because it is not a QColor.
    static const QList<ColorToken> tokens = {
        {QStringLiteral("background"), &TesraColors::background},
        {QStringLiteral("sunken"), &TesraColors::sunken},
        {QStringLiteral("surface"), &TesraColors::surface},
        {QStringLiteral("field"), &TesraColors::field},
        {QStringLiteral("hover"), &TesraColors::hover},
        {QStringLiteral("selectedFill"), &TesraColors::selectedFill},
        {QStringLiteral("accentWash"), &TesraColors::accentWash},
        {QStringLiteral("text"), &TesraColors::text},
        {QStringLiteral("textSecondary"), &TesraColors::textSecondary},
        {QStringLiteral("textMuted"), &TesraColors::textMuted},
        {QStringLiteral("textFaint"), &TesraColors::textFaint},
        {QStringLiteral("hint"), &TesraColors::hint},
        {QStringLiteral("selectedText"), &TesraColors::selectedText},
        {QStringLiteral("accent"), &TesraColors::accent},
        {QStringLiteral("accentBright"), &TesraColors::accentBright},
        {QStringLiteral("accentText"), &TesraColors::accentText},
        {QStringLiteral("accentDeep"), &TesraColors::accentDeep},
        {QStringLiteral("onAccent"), &TesraColors::onAccent},
        {QStringLiteral("border"), &TesraColors::border},
        {QStringLiteral("borderStrong"), &TesraColors::borderStrong},
        {QStringLiteral("ghostHover"), &TesraColors::ghostHover},
        {QStringLiteral("selectedCard"), &TesraColors::selectedCard},
        {QStringLiteral("selectedBorder"), &TesraColors::selectedBorder},
        {QStringLiteral("shadowCard"), &TesraColors::shadowCard},
        {QStringLiteral("meta"), &TesraColors::meta},
        {QStringLiteral("chip"), &TesraColors::chip},
        {QStringLiteral("chipText"), &TesraColors::chipText},
        {QStringLiteral("glass"), &TesraColors::glass},
        {QStringLiteral("hairline"), &TesraColors::hairline},
        {QStringLiteral("highlight"), &TesraColors::highlight},
        {QStringLiteral("shadowSelected"), &TesraColors::shadowSelected},
        {QStringLiteral("surfaceRaised"), &TesraColors::surfaceRaised},
        {QStringLiteral("backdrop"), &TesraColors::backdrop},
        {QStringLiteral("inset"), &TesraColors::inset},
        {QStringLiteral("shadowWindow"), &TesraColors::shadowWindow},
        {QStringLiteral("scrim"), &TesraColors::scrim},
        {QStringLiteral("shadowSoft"), &TesraColors::shadowSoft},
        {QStringLiteral("track"), &TesraColors::track},
        {QStringLiteral("paper"), &TesraColors::paper},
        {QStringLiteral("success"), &TesraColors::success},
        {QStringLiteral("successSoft"), &TesraColors::successSoft},
        {QStringLiteral("warning"), &TesraColors::warning},
        {QStringLiteral("pending"), &TesraColors::pending},
        {QStringLiteral("warningBg"), &TesraColors::warningBg},
        {QStringLiteral("danger"), &TesraColors::danger},
        {QStringLiteral("dangerText"), &TesraColors::dangerText},
        {QStringLiteral("dangerBg"), &TesraColors::dangerBg},
        {QStringLiteral("secretIcon"), &TesraColors::secretIcon},
        {QStringLiteral("secretText"), &TesraColors::secretText},
        {QStringLiteral("secretBg"), &TesraColors::secretBg},
        {QStringLiteral("secretBorder"), &TesraColors::secretBorder},
        {QStringLiteral("imageWell"), &TesraColors::imageWell},
        {QStringLiteral("imageWellIcon"), &TesraColors::imageWellIcon},
    };
    return tokens;
}

} // namespace tesra::theme
