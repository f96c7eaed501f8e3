#include "theme/stock_theme.h"

#include "theme/tesra_theme.h"

#include <QToolTip>
#include <QWidget>

namespace tesra::theme {

namespace {

QString css(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QPalette paletteFor(const TesraColors& c) {
    QPalette p;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, c.background);
        p.setColor(group, QPalette::WindowText, c.text);
        p.setColor(group, QPalette::Base, c.field);
        p.setColor(group, QPalette::AlternateBase, c.surface);
        p.setColor(group, QPalette::Text, c.text);
        p.setColor(group, QPalette::PlaceholderText, c.hint);
        p.setColor(group, QPalette::Button, c.surface);
        p.setColor(group, QPalette::ButtonText, c.text);
        p.setColor(group, QPalette::BrightText, c.onAccent);
        p.setColor(group, QPalette::Highlight, c.accent);
        p.setColor(group, QPalette::HighlightedText, c.onAccent);
        p.setColor(group, QPalette::ToolTipBase, c.surface);
        p.setColor(group, QPalette::ToolTipText, c.text);
        p.setColor(group, QPalette::Link, c.accentText);
        p.setColor(group, QPalette::LinkVisited, c.accentText);
        p.setColor(group, QPalette::Mid, c.borderStrong);
        p.setColor(group, QPalette::Dark, c.borderStrong);
        p.setColor(group, QPalette::Light, c.surface);
        p.setColor(group, QPalette::Midlight, c.surface);
        p.setColor(group, QPalette::Shadow, c.shadowWindow);
    }
    for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, c.hint);
    return p;
}

QString styleSheetFor(const TesraColors& c) {
    // Only stock controls are named here: a rule on QWidget would also repaint every custom-drawn control.
    const QString inputs = QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QComboBox");
    return QStringLiteral("QDialog { background: %1; }\n"
                          // Text, placeholder and selection colours come from the palette: a "color" here
                          // would also recolour the placeholder, which must stay `hint`.
                          "%2 { background: %3; border: 1px solid %4; border-radius: 12px; padding: 6px 10px; }\n"
                          // Focus changes only the colour: a wider border would move the text inward. The 1.5 px
                          // outline itself is painted by InputFocusRing.
                          "QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus, QComboBox:focus"
                          " { border-color: %5; }\n"
                          "QScrollArea { background: transparent; border: none; }\n"
                          // Thin bars without arrows: a `borderStrong` handle on no track.
                          "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }\n"
                          "QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }\n"
                          "QScrollBar::handle { background: %4; border-radius: 3px; }\n"
                          "QScrollBar::handle:vertical { min-height: 24px; }\n"
                          "QScrollBar::handle:horizontal { min-width: 24px; }\n"
                          "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }\n"
                          "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n")
        .arg(css(c.surface), inputs, css(c.field), css(c.borderStrong), css(c.accent));
}

} // namespace

StockTheme materialThemeFor(const TesraColors& colors) {
    return StockTheme{
        .palette = paletteFor(colors), .styleSheet = styleSheetFor(colors), .font = TesraTheme::sans(13).font()};
}

void StockTheme::applyTo(QWidget* root) const {
    // Clearing the old sheet first makes Qt re-resolve every child, also those not polished yet; replacing one
    // sheet with another leaves such children on the old set.
    root->setStyleSheet(QString());
    root->setPalette(palette);
    root->setFont(font);
    root->setStyleSheet(styleSheet);
    QToolTip::setPalette(palette);
    QToolTip::setFont(TesraTheme::mono(10).font());
}

} // namespace tesra::theme
