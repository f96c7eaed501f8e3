#include "platform/hotkeys/shortcut_label.h"

namespace tesra::platform {

namespace {

constexpr QChar kControl = u'\u2303';
constexpr QChar kOption = u'\u2325';
constexpr QChar kShift = u'\u21E7';
constexpr QChar kCommand = u'\u2318';
const QString kClick = QStringLiteral("-click");

bool isModifierSymbol(QChar c) { return c == kControl || c == kOption || c == kShift || c == kCommand; }

// The modifiers in the platform's order: symbols on macOS, names on Linux.
QStringList modifierParts(const KeyChord& chord, HostOs os, ChordScope scope) {
    QStringList parts;
    if (os == HostOs::MacOs) {
        if (chord.control) parts.append(kControl);
        if (chord.option) parts.append(kOption);
        if (chord.shift) parts.append(kShift);
        if (chord.command) parts.append(kCommand);
        return parts;
    }
    const bool superKey = chord.command && scope == ChordScope::global;
    if (chord.control || (chord.command && !superKey)) parts.append(modifierCaption(HotkeyModifier::control, os));
    if (chord.option) parts.append(modifierCaption(HotkeyModifier::alt, os));
    if (chord.shift) parts.append(modifierCaption(HotkeyModifier::shift, os));
    if (superKey) parts.append(modifierCaption(HotkeyModifier::meta, os));
    return parts;
}

} // namespace

QString chordText(const KeyChord& chord, HostOs os, ChordScope scope) {
    QStringList parts = modifierParts(chord, os, scope);
    if (!chord.key.isEmpty()) parts.append(chord.key);
    return parts.join(os == HostOs::MacOs ? QString() : QStringLiteral("+"));
}

QString clickText(const KeyChord& modifiers, HostOs os) {
    KeyChord bare = modifiers;
    bare.key.clear();
    return chordText(bare, os) + kClick;
}

QString modifierCaption(HotkeyModifier modifier, HostOs os) {
    const bool mac = os == HostOs::MacOs;
    switch (modifier) {
    case HotkeyModifier::control:
        return QStringLiteral("Ctrl");
    case HotkeyModifier::alt:
        return mac ? QStringLiteral("Option") : QStringLiteral("Alt");
    case HotkeyModifier::shift:
        return QStringLiteral("Shift");
    case HotkeyModifier::meta:
        return mac ? QStringLiteral("Cmd") : QStringLiteral("Super");
    }
    return {};
}

QString platformChords(const QString& macText, HostOs os) {
    if (os == HostOs::MacOs) return macText;
    QString out;
    out.reserve(macText.size() + 16);
    qsizetype i = 0;
    while (i < macText.size()) {
        if (!isModifierSymbol(macText[i])) {
            out.append(macText[i++]);
            continue;
        }
        KeyChord chord;
        for (; i < macText.size() && isModifierSymbol(macText[i]); ++i) {
            const QChar c = macText[i];
            chord.control |= c == kControl;
            chord.option |= c == kOption;
            chord.shift |= c == kShift;
            chord.command |= c == kCommand;
        }
        if (QStringView(macText).sliced(i).startsWith(kClick)) {
            out.append(clickText(chord, os));
            i += kClick.size();
            continue;
        }
        const qsizetype keyStart = i;
        while (i < macText.size() && macText[i].isLetterOrNumber())
            ++i;
        // A key that is no letter or digit ("⌘," "⌘/") is the one character after the symbols.
        if (i == keyStart && i < macText.size() && !macText[i].isSpace()) ++i;
        chord.key = macText.mid(keyStart, i - keyStart);
        out.append(chordText(chord, os));
    }
    return out;
}

} // namespace tesra::platform
