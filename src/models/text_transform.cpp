/*
 * Turns an item's text into the form picked in the menu: applyTransform() chooses one of the five
 * functions below it, and transformLabel() names the choice.
 */
#include "models/text_transform.h"

#include "models/white_space.h"

namespace tesra::models {

QString transformLabel(TextTransform transform) {
    switch (transform) {
    case TextTransform::plainText:
        return QStringLiteral("Plain text");
    case TextTransform::singleLine:
        return QStringLiteral("Single line");
    case TextTransform::titleCase:
        return QStringLiteral("Title Case");
    case TextTransform::lowerCase:
        return QStringLiteral("lowercase");
    case TextTransform::upperCase:
        return QStringLiteral("UPPERCASE");
    }
    // The switch has no default, so compilers can warn when a new enumerator lacks a case.
    // Reaching this point is undefined behaviour: a number cast to TextTransform must be checked
    // first.
    Q_UNREACHABLE();
    return {};
}

QString applyTransform(TextTransform transform, const QString& text) {
    switch (transform) {
    case TextTransform::plainText:
        return plainText(text);
    case TextTransform::singleLine:
        return singleLine(text);
    case TextTransform::titleCase:
        return titleCase(text);
    case TextTransform::lowerCase:
        return lowerCase(text);
    case TextTransform::upperCase:
        return upperCase(text);
    }
    Q_UNREACHABLE();
    return {};
}

QString plainText(const QString& text) { return text; }

QString singleLine(const QString& text) { return collapseWhite(text); }

QString titleCase(const QString& text) {
    QString out;
    // A lower bound only, as an upper-cased letter can become two.
    out.reserve(text.size());
    bool wordStart = true;
    for (const QChar unit : text) {
        // Surrogate halves are not letters on their own, so characters outside the BMP pass unchanged.
        if (unit.isLetter()) {
            // Goes through QString because QChar::toUpper() maps to a single unit: "ß" at a word
            // start becomes "SS".
            out += wordStart ? QString(unit).toUpper() : QString(unit).toLower();
            wordStart = false;
        } else {
            out += unit;
            // Only white space starts a new word, and other characters leave the flag alone:
            // "foo-bar (baz" becomes "Foo-bar (Baz", since the hyphen comes after a letter and the
            // bracket before one.
            if (isWhiteSpace(unit)) wordStart = true;
        }
    }
    return out;
}

// QString's case mapping ignores the user's locale, so "I" becomes "i" on a Turkish system too.
QString lowerCase(const QString& text) { return text.toLower(); }

QString upperCase(const QString& text) { return text.toUpper(); }

} // namespace tesra::models
