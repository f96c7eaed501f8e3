#pragma once

#include <QList>
#include <QString>

namespace tesra::theme {

// Family names of the typefaces built into the program.
inline const QString kSansFamily = QStringLiteral("Stack Sans Text");
inline const QString kHeadlineFamily = QStringLiteral("Stack Sans Headline");
inline const QString kIconFamily = QStringLiteral("lucide");

// One typeface file built into the program as a Qt resource.
struct EmbeddedFont {
    QString family;
    int weight = 400;
    QString resource; // ":/fonts/..."
};

// Stack Sans Text and Stack Sans Headline at 400, 500, 600 and 700, and the Lucide icon font.
[[nodiscard]] const QList<EmbeddedFont>& embeddedFonts();

// The Lucide icon font's file, which the glyph painter reads directly.
[[nodiscard]] QString iconFontResource();

// Adds the embedded typefaces to Qt's font database, so text styles resolve to them whatever the system has
// installed. Needs a QGuiApplication; later calls do nothing. Returns false (and logs) when a file was refused.
bool registerEmbeddedFonts();

} // namespace tesra::theme
