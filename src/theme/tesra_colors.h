#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <functional>

namespace tesra::theme {

// One complete set of named colours. Exactly two sets exist (dark and light); every control looks its colours up
// here by token instead of naming values, so switching the set restyles the whole application. A screen that
// needs a variant (a token at lower opacity) derives it where it draws.
struct TesraColors {
    QColor background;
    QColor sunken;
    QColor surface;
    QColor field;
    QColor hover;
    QColor selectedFill;
    QColor accentWash;
    QColor text;
    QColor textSecondary;
    QColor textMuted;
    QColor textFaint;
    QColor hint;
    QColor selectedText;
    QColor accent;
    QColor accentBright;
    QColor accentText;
    QColor accentDeep;
    QColor onAccent;
    QColor border;
    QColor borderStrong;
    QColor ghostHover;
    QColor selectedCard;
    QColor selectedBorder;
    QColor shadowCard;
    QColor meta;
    QColor chip;
    QColor chipText;
    QColor glass;
    QColor hairline;
    QColor highlight;
    QColor shadowSelected;
    QColor surfaceRaised;
    QColor backdrop;
    QColor inset;
    QColor shadowWindow;
    QColor scrim;
    QColor shadowSoft;
    QColor track;
    QColor paper;
    QColor success;
    QColor successSoft;
    QColor warning;
    QColor pending;
    QColor warningBg;
    QColor danger;
    QColor dangerText;
    QColor dangerBg;
    QColor secretIcon;
    QColor secretText;
    QColor secretBg;
    QColor secretBorder;
    QColor imageWell;
    QColor imageWellIcon;
    bool isDark = false;

    // The two sets; callers compare them by address (a theme change is a change of set object).
    static const TesraColors& dark();
    static const TesraColors& light();
};

// Every colour token by name, in declaration order, for swatch sheets and exhaustive checks.
struct ColorToken {
    QString name;
    QColor TesraColors::*member;
};
const QList<ColorToken>& colorTokens();

// A colour chosen from whichever set is active when it is drawn: a token, or a variant derived from one.
using ColorFn = std::function<QColor(const TesraColors&)>;
[[nodiscard]] inline ColorFn token(QColor TesraColors::*member) {
    return [member](const TesraColors& c) { return c.*member; };
}

} // namespace tesra::theme
