/*
 * Shows the recovery kit text with ways to copy and save it, and builds the file that is saved.
 * The screen does no saving or clipboard work itself: it calls the functions in its options and
 * turns their outcome into a message and button states. Download and copy change flags, then
 * refresh() derives the hint, Continue and the copy button from them. Both Continue and the
 * shell's back signal end in close(), which tells the opener once.
 */
#include "ui/onboarding/recovery_kit_screen.h"

#include "theme/tesra_theme.h"
#include "ui/onboarding/account_glyphs.h"
#include "ui/onboarding/screen_parts.h"
#include "util/files/atomic_write.h"
#include "util/time/timer_source.h"
#include "widgets/drill_shell.h"
#include "widgets/text_label.h"

#include <QCoroSignal>
#include <QDir>
#include <QHBoxLayout>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <stdexcept>

namespace tesra::ui {

using theme::TesraColors;
using theme::TesraTheme;
using widgets::GhostButton;
using widgets::GhostStyle;
using widgets::TextLabel;

// The warning goes first so that whoever opens the file reads it before the key; everything is
// encoded as UTF-8.
QByteArray RecoveryKitFile::content(const QString& kit) {
    return (QString::fromUtf8(kWarning) + QStringLiteral("\n\n") + kit).toUtf8();
}

QString downloadsFolder() { return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation); }

// Both strings are taken by value, so the coroutine owns its copies. Failures are thrown and reach
// the caller at its co_await, where RecoveryKitScreen::download() turns them into a message.
QCoro::Task<bool> downloadRecoveryKit(QString kit, QString folder) {
    if (folder.isEmpty()) throw std::runtime_error("No Downloads folder.");
    // Creates missing parent folders as well; a folder that cannot be made shows up as the failed
    // write below.
    QDir().mkpath(folder);
    if (!files::writePrivateFileAtomically(QDir(folder).filePath(QString::fromUtf8(RecoveryKitFile::kFileName)),
                                           RecoveryKitFile::content(kit)))
        throw std::runtime_error("The recovery kit could not be written.");
    // This function never answers false; "Not saved yet" on the screen belongs to a download
    // function that ends without saving and without throwing.
    co_return true;
}

// The options are moved into m_options first, so everything below must read m_options and not the
// emptied parameter.
RecoveryKitScreen::RecoveryKitScreen(Options o, QWidget* parent) : QWidget(parent), m_options(std::move(o)) {
    setObjectName(QStringLiteral("recoveryKitScreen"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(12);

    column->addWidget(new TextLabel(
        QStringLiteral("Save your recovery kit"), [](const TesraColors& c) { return TesraTheme::headline(c.text, 18); },
        body));
    auto* badge = new TextLabel(
        QStringLiteral("TESRA KEEPS NO COPY \u00b7 STORE IT OFFLINE"),
        [](const TesraColors& c) { return TesraTheme::kicker(c.dangerText); }, body);
    column->addWidget(badge);
    column->addWidget(new TextLabel(
        QStringLiteral("The only way back into your data if you forget your vault passphrase. We cannot recover it "
                       "for you. Print it or store it in a password manager."),
        [](const TesraColors& c) { return TesraTheme::sans(13, c.textSecondary, 1.45); }, body));

    auto* box = new TintBox(theme::token(&TesraColors::sunken), theme::token(&TesraColors::border), 12, body);
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(14, 12, 12, 14);
    boxColumn->setSpacing(6);
    auto* boxTop = new QHBoxLayout;
    boxTop->addWidget(new TextLabel(
        QStringLiteral("RECOVERY KIT"), [](const TesraColors& c) { return TesraTheme::kicker(c.textMuted); }, box));
    boxTop->addStretch(1);
    m_copyButton = new GhostButton(
        {.icon = AccountGlyphs::copy, .label = QStringLiteral("Copy"), .size = 28, .onTap = [this] { copy(); }}, box);
    m_copyButton->setObjectName(QStringLiteral("kitCopy"));
    boxTop->addWidget(m_copyButton);
    boxColumn->addLayout(boxTop);
    auto* kitText = selectableMono(m_options.kit, 12.5, box);
    kitText->setObjectName(QStringLiteral("kitText"));
    kitText->setContentsMargins(0, 0, 40, 0);
    boxColumn->addWidget(kitText);
    column->addWidget(box);

    auto* downloadRow = new QHBoxLayout;
    downloadRow->setSpacing(10);
    auto* downloadButton = new GhostButton({.icon = AccountGlyphs::download,
                                            .label = QStringLiteral("Download"),
                                            .size = 32,
                                            .onTap = [this] { download(); }},
                                           body);
    downloadButton->setObjectName(QStringLiteral("kitDownload"));
    downloadRow->addWidget(downloadButton);
    m_message = new MessageLine(12.5, theme::token(&TesraColors::success), body);
    m_message->setObjectName(QStringLiteral("kitMessage"));
    downloadRow->addWidget(m_message, 1);
    column->addLayout(downloadRow);

    m_hint = new TextLabel(
        QStringLiteral("Download the kit to continue."),
        [](const TesraColors& c) { return TesraTheme::sans(12.5, c.textMuted); }, body);
    m_hint->setObjectName(QStringLiteral("kitHint"));
    column->addWidget(m_hint);
    m_continue = new ActionButton(
        QStringLiteral("Continue"), GhostStyle::filled, 44, [this] { close(); }, body);
    m_continue->setObjectName(QStringLiteral("kitContinue"));
    column->addWidget(m_continue);
    column->addStretch(1);

    // The flag that demands a download also tells the two openings apart, so the help topic
    // follows it: onboarding after a new key, privacy otherwise.
    auto* help = new widgets::LearnMore(m_options.mustDownload ? QStringLiteral("onboarding.recoveryKit")
                                                               : QStringLiteral("privacy.recoveryKit"),
                                        m_options.help);
    help->setObjectName(QStringLiteral("kitHelp"));
    auto* shell = new widgets::DrillShell({.title = QStringLiteral("Recovery kit"), .actions = {help}, .body = body});
    connect(shell, &widgets::DrillShell::backRequested, this, [this] { close(); });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(shell);
    // Must come after the widgets are built, since refresh() uses the hint, Continue and copy
    // button pointers, which have no value before that.
    refresh();
}

// Defined here because the header only forward-declares TimerHandle, and destroying the unique_ptr
// needs the complete type.
RecoveryKitScreen::~RecoveryKitScreen() = default;

// A second call returns at once, so onClose runs at most once. Clearing m_open also makes a
// download still under way end without touching the widgets.
void RecoveryKitScreen::close() {
    if (!m_open) return;
    m_open = false;
    m_copyTimer.reset();
    if (m_options.onClose) m_options.onClose();
}

// Derives the visible state from the flags, so call it after changing m_saved or m_copied. With
// mustDownload set and nothing saved, the hint shows and Continue is refused; a save reverses
// both. Without mustDownload the hint stays hidden and Continue works from the start.
void RecoveryKitScreen::refresh() {
    m_hint->setVisible(m_options.mustDownload && !m_saved);
    m_continue->setAllowed(canContinue());
    m_copyButton->setLabel(m_copied ? QStringLiteral("Copied") : QStringLiteral("Copy"));
    m_copyButton->setIcon(m_copied ? AccountGlyphs::copied : AccountGlyphs::copy);
}

QCoro::Task<void> RecoveryKitScreen::download() {
    // The screen may be deleted while the download is awaited; the QPointer then turns null,
    // whereas `this` would dangle.
    QPointer<RecoveryKitScreen> self(this);
    std::exception_ptr failure;
    bool saved = false;
    try {
        saved = co_await m_options.download(m_options.kit);
    } catch (...) {
        // Kept rather than handled here, so that the check for a closed screen comes before any
        // widget is touched, whether the call failed or not.
        failure = std::current_exception();
    }
    if (!self || !m_open) co_return;
    if (failure) {
        m_message->show(QStringLiteral("Could not save the recovery kit"), theme::token(&TesraColors::dangerText));
    } else {
        // A save once made keeps counting: if a second download answers false, the message says
        // "Not saved yet" but Continue stays allowed.
        m_saved = m_saved || saved;
        m_message->show(saved ? QStringLiteral("Recovery kit saved") : QStringLiteral("Not saved yet"),
                        theme::token(saved ? &TesraColors::success : &TesraColors::dangerText));
    }
    refresh();
}

// The timer source is used without a null check, so the opener must supply one, although the
// option defaults to null.
void RecoveryKitScreen::copy() {
    if (m_options.copyText) m_options.copyText(m_options.kit);
    m_copied = true;
    refresh();
    // A second copy restarts the wait, so "Copied" stays until 1.6 s after the last one.
    m_copyTimer = m_options.timers->singleShot(kCopiedFor, [this] {
        // Runs on the screen's members, so the handle is kept in m_copyTimer, which is dropped by
        // close() and with the screen.
        m_copied = false;
        refresh();
    });
}

} // namespace tesra::ui
