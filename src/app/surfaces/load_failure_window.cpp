/*
 * Builds a window of fixed size that names the data folder and the error and offers one way on.
 * The button and closing the window both end in the callback given to the constructor; the window
 * itself ends nothing. Its colours come from a theme object it owns.
 */
#include "app/surfaces/load_failure_window.h"

#include "theme/tesra_theme.h"
#include "widgets/ghost_button.h"
#include "widgets/tesra_mark.h"
#include "widgets/text_label.h"

#include <QCloseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tesra::app {

using theme::TesraColors;
using theme::TesraTheme;
using widgets::TextLabel;

QString LoadFailureWindow::message(const QString& dataDir, const QString& error) {
    // The call with both arguments replaces them in one pass, so a folder whose name contains "%2"
    // is shown as it is and does not swallow the error text.
    return QStringLiteral("Tesra keeps your history in %1 and could not open it:\n%2").arg(dataDir, error);
}

LoadFailureWindow::LoadFailureWindow(const QString& dataDir, const QString& error, std::function<void()> onQuit,
                                     QWidget* parent)
    : QWidget(parent), m_onQuit(std::move(onQuit)) {
    setObjectName(QStringLiteral("loadFailure"));
    setWindowTitle(QStringLiteral("Tesra could not start"));
    // Owned by the window as its parent, so it lives as long as the colours are needed;
    // paintEvent() looks them up through of(this).
    new TesraTheme(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 24);
    column->setSpacing(12);
    column->addWidget(new widgets::TesraWordmark(28, std::nullopt, this), 0, Qt::AlignLeft);
    column->addSpacing(4);
    column->addWidget(new TextLabel(
        QStringLiteral("Tesra could not start"), [](const TesraColors& c) { return TesraTheme::headline(c.text, 20); },
        this));
    auto* text = new TextLabel(
        message(dataDir, error), [](const TesraColors& c) { return TesraTheme::sans(13, c.textSecondary, 1.4); }, this);
    text->setObjectName(QStringLiteral("loadFailureMessage"));
    column->addWidget(text);
    column->addWidget(new TextLabel(
        QStringLiteral("Nothing in that folder was changed. Quit, fix what the message names, and start Tesra again."),
        [](const TesraColors& c) { return TesraTheme::sans(12.5, c.textMuted, 1.4); }, this));
    column->addStretch(1);
    auto* quit = new widgets::GhostButton({.label = QStringLiteral("Quit"),
                                           .size = 36,
                                           .style = widgets::GhostStyle::filled,
                                           .onTap =
                                               [this] {
                                                   if (m_onQuit) m_onQuit();
                                               }},
                                          this);
    quit->setObjectName(QStringLiteral("loadFailureQuit"));
    column->addWidget(quit, 0, Qt::AlignRight);
    // Wrapped texts take their height from the width, which the window fixes.
    setFixedSize(kWidth, column->heightForWidth(kWidth));
    quit->setFocus();
}

// Closing by the title bar counts as quitting. A callback run by the button that closes this
// window comes through here and is run again.
void LoadFailureWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    if (m_onQuit) m_onQuit();
}

// Fills the whole window with the theme's background, which the plain widget would not do by
// itself.
void LoadFailureWindow::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), TesraTheme::of(this).background); }

} // namespace tesra::app
