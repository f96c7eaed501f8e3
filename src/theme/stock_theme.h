#pragma once

#include "theme/tesra_colors.h"

#include <QFont>
#include <QPalette>
#include <QString>

class QWidget;

namespace tesra::theme {

// The colour set mapped onto Qt's own controls (line edits, text edits, combo boxes, scroll bars, tooltips), so
// stock widgets agree with the custom-painted ones.
struct StockTheme {
    QPalette palette;
    QString styleSheet;
    QFont font;

    // Gives `root` (and, through inheritance, everything below it) this palette, font and style sheet, and styles
    // the application's tooltips, which are top-level windows outside every root.
    void applyTo(QWidget* root) const;
};

[[nodiscard]] StockTheme materialThemeFor(const TesraColors& colors);

} // namespace tesra::theme
