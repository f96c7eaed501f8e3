/*
 * Offers to move the application into the Applications folder, with one page that has two modes.
 * It starts with the automatic offer, and a failed install switches it to instructions for
 * dragging the application by hand. The widgets are built once with empty or default texts;
 * refresh() then fills them from m_manual, m_busy and the bundle location. The real work is done
 * by the callbacks in the options: install, reveal and quit.
 */
#include "ui/onboarding/install_offer_view.h"

#include "theme/tesra_theme.h"
#include "ui/onboarding/account_glyphs.h"
#include "ui/onboarding/screen_parts.h"
#include "widgets/glyph_view.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace tesra::ui {

using platform::BundleLocation;
using theme::TesraColors;
using theme::TesraTheme;
using widgets::GhostStyle;
using widgets::TextLabel;

// Explains why the move is worth it, depending on where the application runs from. The text is
// used by the automatic offer alone; manual mode has its own.
QString InstallOfferView::reason(BundleLocation location) {
    switch (location) {
    case BundleLocation::translocated:
        return QStringLiteral("macOS is running Tesra from a temporary copy, which is what it does when an app is "
                              "opened from anywhere but the Applications folder. That copy gets thrown away. Tesra "
                              "can install itself properly and reopen from there.");
    case BundleLocation::diskImage:
        return QStringLiteral("You are running Tesra straight from the disk image you downloaded. That copy "
                              "disappears when you eject it, and it takes your settings with it. Tesra can move "
                              "itself into Applications and pick up where you left off.");
    // Leaves the switch for the general text at the end, which also covers a value outside the
    // listed cases, so the function returns a text for any input.
    case BundleLocation::settled:
        break;
    }
    return QStringLiteral("Tesra works best from your Applications folder. It can move itself there and reopen.");
}

InstallOfferView::InstallOfferView(Options o, QWidget* parent) : QWidget(parent), m_options(std::move(o)) {
    setObjectName(QStringLiteral("installOfferView"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    auto* column = new QWidget(this);
    // The column stops growing at 380, which keeps the lines of text short in a wide window.
    column->setMaximumWidth(380);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addStretch(1);
    // The title, body and note start empty; the refresh() at the end of the constructor sets them,
    // so the wording is kept in one place.
    m_title = new TextLabel(
        QString(), [](const TesraColors& c) { return TesraTheme::headline(c.text, 21); }, column);
    m_title->setObjectName(QStringLiteral("installTitle"));
    layout->addWidget(m_title);
    m_body = new TextLabel(
        QString(), [](const TesraColors& c) { return TesraTheme::sans(13, c.textSecondary, 1.45); }, column);
    m_body->setObjectName(QStringLiteral("installBody"));
    layout->addWidget(m_body);
    auto* card = new TintBox(theme::token(&TesraColors::sunken), theme::token(&TesraColors::border), 12, column);
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(14, 12, 14, 12);
    cardRow->setSpacing(10);
    cardRow->addWidget(new widgets::GlyphView(AccountGlyphs::info, 16, theme::token(&TesraColors::accentText), card), 0,
                       Qt::AlignTop);
    m_note = new TextLabel(
        QString(), [](const TesraColors& c) { return TesraTheme::sans(12.5, c.textSecondary, 1.4); }, card);
    m_note->setObjectName(QStringLiteral("installNote"));
    cardRow->addWidget(m_note, 1);
    layout->addWidget(card);
    layout->addSpacing(6);
    m_primary = new ActionButton(
        QStringLiteral("Install and reopen"), GhostStyle::filled, 44,
        [this] {
            // The mode is read at the moment of the click, so the same button installs at first
            // and opens the folder after a failed install, without its handler being replaced.
            if (m_manual) {
                m_options.reveal();
            } else {
                install();
            }
        },
        column);
    m_primary->setObjectName(QStringLiteral("installPrimary"));
    layout->addWidget(m_primary);
    m_quit = new ActionButton(
        QStringLiteral("Quit"), GhostStyle::ghost, 40, [this] { m_options.quit(); }, column);
    m_quit->setObjectName(QStringLiteral("installQuit"));
    layout->addWidget(m_quit);
    layout->addStretch(1);
    outer->addWidget(column);
    // Has to come last, since it writes to the labels and both buttons.
    refresh();
}

// Runs one attempt. Both buttons are set busy before the wait starts and released once the result
// is known.
QCoro::Task<void> InstallOfferView::install() {
    m_busy = true;
    refresh();
    QPointer<InstallOfferView> self(this);
    const bool ok = co_await m_options.install();
    // The view may have been destroyed or closed during the install, and the lines below write to
    // its members and widgets.
    if (!self || !m_open) co_return;
    m_busy = false;
    // The result picks the mode: false from the callback turns on the manual instructions, true
    // keeps the automatic wording.
    m_manual = !ok;
    refresh();
    // The manual view says the Applications folder is open in Finder.
    if (!ok) co_await m_options.reveal();
}

// Derives all the changing texts and the busy state from the members and keeps nothing of its own,
// so it can be called repeatedly. Code that changes m_manual or m_busy must call it afterwards, or
// the page keeps showing the old state.
void InstallOfferView::refresh() {
    m_title->setText(m_manual ? QStringLiteral("Drag Tesra across yourself")
                              : QStringLiteral("Tesra runs from your Applications folder"));
    m_body->setText(m_manual ? QStringLiteral("Tesra could not copy itself over, usually because your Mac wants an "
                                              "admin to write to that folder. Your Applications folder is open in "
                                              "Finder now.")
                             : reason(m_options.location));
    m_note->setText(m_manual ? QStringLiteral("Drag Tesra.app from the disk image window into Applications, then open "
                                              "Tesra from Applications. That second step is the one people miss.")
                             : QStringLiteral("It takes a second. Tesra reopens by itself from the new spot, and you "
                                              "can eject the disk image after that."));
    // The label has to follow the same flag as the click handler, so that the button says what it
    // will do.
    m_primary->setLabel(m_manual ? QStringLiteral("Open my Applications folder")
                                 : QStringLiteral("Install and reopen"));
    m_primary->setBusy(m_busy);
    // Quit is set busy together with the main button while an install is running.
    m_quit->setBusy(m_busy);
}

} // namespace tesra::ui
