/*
 * Lays out the account's security actions as rows, two of which unfold a form, and awaits the work
 * of their callbacks in coroutines. Handlers change the state fields (open flags, busy, error,
 * info) and then call refresh(), which copies them to the widgets. A form's submit checks its
 * input, calls startBusy(), awaits its callback and ends in fail() or a success message. The page
 * can be closed or destroyed during an await, so the coroutines test for that before they touch a
 * member again. The email, sign-out and delete rows are built only when their callback is set.
 */
#include "ui/onboarding/security_screen.h"

#include "crypto/recovery_kit.h"
#include "theme/gaps.h"
#include "theme/tesra_theme.h"
#include "ui/onboarding/account_glyphs.h"
#include "ui/onboarding/delete_account_dialog.h"
#include "ui/onboarding/drill_row.h"
#include "ui/onboarding/navigator.h"
#include "ui/onboarding/screen_parts.h"
#include "ui/passphrase/vault_passphrase_field.h"
#include "widgets/drill_shell.h"
#include "widgets/glyph_view.h"
#include "widgets/layout_builder.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace tesra::ui {

using theme::TesraColors;
using widgets::GhostStyle;
using namespace widgets::layout;

namespace {

widgets::GlyphView* chevron(widgets::Glyph glyph, QWidget* parent) {
    return new widgets::GlyphView(glyph, 14, theme::token(&TesraColors::textMuted), parent);
}

// A section under its row: the controls, indented to the row's text.
QWidget* section(QWidget* parent, QVBoxLayout*& layout) {
    auto* box = new QWidget(parent);
    layout = new QVBoxLayout(box);
    layout->setContentsMargins(38, 4, 10, 12);
    layout->setSpacing(10);
    return box;
}

} // namespace

SecurityScreen::SecurityScreen(Options o, QWidget* parent) : QWidget(parent), m_options(std::move(o)) {
    setObjectName(QStringLiteral("securityScreen"));
    // Not parented here: the drill shell takes it over.
    auto* body = new QWidget;
    // The braced list is evaluated from first to last, so building the column also sets the row,
    // section and message pointers. refresh() uses them unchecked and therefore has to come last
    // in the constructor.
    Column{noMargin,
           Spacing{0},
           kitRow(body),
           passphraseRow(body),
           passphraseSection(body),
           accountRows(body),
           Space{theme::kGapWide},
           m_errorLine = named(new MessageLine(12.5, theme::token(&TesraColors::dangerText), body), "securityError"),
           m_infoLine = named(new MessageLine(12.5, theme::token(&TesraColors::success), body), "securityInfo"),
           Stretch{}}
        .attachTo(body);

    auto* help =
        named(new widgets::LearnMore(QStringLiteral("privacy.recoveryKit"), m_options.kit.help), "securityHelp");
    auto* shell = new widgets::DrillShell({.title = QStringLiteral("Security"), .actions = {help}, .body = body});
    // The back button takes the same path as a finished deletion, so onClose is reached through
    // close() alone.
    connect(shell, &widgets::DrillShell::backRequested, this, [this] { close(); });
    Column{noMargin, shell}.attachTo(this);
    refresh();
}

QWidget* SecurityScreen::kitRow(QWidget* body) {
    // The row needs no member: refresh() has nothing to change on it, and it stays tappable while
    // another action is busy.
    auto* kitRow = new DrillRow({.icon = AccountGlyphs::lock,
                                 .onTap = [this] { openKit(); },
                                 .subtitle = QStringLiteral("Your way back in if you forget your vault passphrase."),
                                 .title = QStringLiteral("Show recovery kit"),
                                 .trailing = {chevron(AccountGlyphs::chevronRight, nullptr)}},
                                body);
    kitRow->setObjectName(QStringLiteral("securityKit"));
    return kitRow;
}

QWidget* SecurityScreen::passphraseRow(QWidget* body) {
    m_passphraseRow = new DrillRow({.icon = AccountGlyphs::key,
                                    .onTap = [this] { togglePassphrase(); },
                                    .subtitle = QStringLiteral("Re-wraps your key. Your recovery kit stays valid."),
                                    .title = QStringLiteral("Change vault passphrase"),
                                    .trailing = {chevron(AccountGlyphs::chevronDown, nullptr)}},
                                   body);
    m_passphraseRow->setObjectName(QStringLiteral("securityPassphrase"));
    return m_passphraseRow;
}

QWidget* SecurityScreen::passphraseSection(QWidget* body) {
    QVBoxLayout* passphrase = nullptr;
    m_passphraseSection = section(body, passphrase);
    // Created before the new-passphrase field, which takes it as a constructor argument; the
    // addWidget calls below still put it second on the page.
    m_repeat = accountField(QStringLiteral("Repeat the vault passphrase"), true, false, m_passphraseSection);
    m_repeat->setObjectName(QStringLiteral("securityRepeat"));
    m_newPassphrase = new VaultPassphraseField(QStringLiteral("New vault passphrase"), m_repeat, m_passphraseSection);
    m_newPassphrase->setObjectName(QStringLiteral("securityNewPassphrase"));
    passphrase->addWidget(m_newPassphrase);
    passphrase->addWidget(m_repeat);
    m_passphraseButton = new ActionButton(
        QStringLiteral("Change passphrase"), GhostStyle::filled, 36, [this] { submitPassphrase(); },
        m_passphraseSection);
    m_passphraseButton->setObjectName(QStringLiteral("securityChangePassphrase"));
    passphrase->addWidget(m_passphraseButton);
    return m_passphraseSection;
}

// The rows only an account on a server has: its email, signing out everywhere and deleting it.
QLayout* SecurityScreen::accountRows(QWidget* body) {
    auto* rows = new QVBoxLayout;
    // Row, section, field and button are created together or not at all, so refresh() needs to
    // test only m_emailRow before using the others.
    if (m_options.changeEmail) {
        m_emailRow =
            new DrillRow({.icon = AccountGlyphs::mail,
                          .onTap = [this] { toggleEmail(); },
                          .subtitle = QStringLiteral(
                              "Your login email. We confirm on both addresses. Your vault passphrase is separate."),
                          .title = QStringLiteral("Change account email"),
                          .trailing = {chevron(AccountGlyphs::chevronDown, nullptr)}},
                         body);
        m_emailRow->setObjectName(QStringLiteral("securityEmail"));
        rows->addWidget(m_emailRow);
        QVBoxLayout* email = nullptr;
        m_emailSection = section(body, email);
        m_newEmail = accountField(QStringLiteral("New account email"), false, false, m_emailSection);
        m_newEmail->setObjectName(QStringLiteral("securityNewEmail"));
        m_newEmail->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
        email->addWidget(m_newEmail);
        m_emailButton = new ActionButton(
            QStringLiteral("Send confirmation links"), GhostStyle::filled, 36, [this] { submitEmail(); },
            m_emailSection);
        m_emailButton->setObjectName(QStringLiteral("securitySendEmail"));
        email->addWidget(m_emailButton);
        rows->addWidget(m_emailSection);
    }
    if (m_options.signOutEverywhere) {
        // No onTap is given here: refresh() installs it, and takes it away again while an action
        // runs.
        m_signOutRow = new DrillRow(
            {.icon = AccountGlyphs::signOut,
             .subtitle = QStringLiteral("Sign every device out of your account. Use this if a device is lost."),
             .title = QStringLiteral("Sign out everywhere"),
             .iconColor = theme::token(&TesraColors::dangerText),
             .last = !m_options.deleteAccount},
            body);
        m_signOutRow->setObjectName(QStringLiteral("securitySignOut"));
        rows->addWidget(m_signOutRow);
    }
    if (m_options.deleteAccount) {
        rows->addSpacing(16);
        // As with signing out, the tap handler comes from refresh(), which the constructor calls
        // once all rows exist.
        m_deleteRow = new DrillRow(
            {.icon = AccountGlyphs::deleteAccount,
             .subtitle = QStringLiteral("Permanently delete your synced vault and account on our servers."),
             .title = QStringLiteral("Delete account"),
             .iconColor = theme::token(&TesraColors::danger),
             .last = true,
             .titleColor = theme::token(&TesraColors::danger)},
            body);
        m_deleteRow->setObjectName(QStringLiteral("securityDelete"));
        rows->addWidget(m_deleteRow);
    }
    return rows;
}

// Runs onClose at most once, however often it is called. Clearing m_open first also tells a
// coroutine that is still waiting to drop its result; the work it started is not stopped from
// here.
void SecurityScreen::close() {
    if (!m_open) return;
    m_open = false;
    if (m_options.onClose) m_options.onClose();
}

// Works on a copy of the kit options, so what is filled in here stays out of m_options and each
// opening derives the kit from the master key again.
void SecurityScreen::openKit() {
    RecoveryKitScreen::Options kit = m_options.kit;
    kit.kit = crypto::RecoveryKit::fromMk(m_options.masterKey, m_options.email);
    kit.mustDownload = false;
    // A download callback supplied in the options wins; otherwise the kit text is written to the
    // downloads folder.
    if (!kit.download) {
        kit.download = [](QString text) { return downloadRecoveryKit(std::move(text), downloadsFolder()); };
    }
    // onClose has to name the page, but it is moved into the page's constructor before the page
    // exists. The shared slot is filled right after construction, and its QPointer turns null if
    // the page is destroyed first, which makes onClose do nothing.
    auto shown = std::make_shared<QPointer<QWidget>>();
    Navigator* navigator = m_options.navigator;
    // Captures the navigator and the slot rather than `this`, so closing the kit page does not
    // depend on this screen still existing.
    kit.onClose = [navigator, shown] {
        if (*shown) navigator->remove(*shown);
    };
    auto* screen = new RecoveryKitScreen(std::move(kit));
    *shown = screen;
    navigator->pushPage(screen);
}

// Folding the section only hides it: text already typed is still there when it opens again.
void SecurityScreen::togglePassphrase() {
    m_passphraseOpen = !m_passphraseOpen;
    refresh();
}

void SecurityScreen::toggleEmail() {
    m_emailOpen = !m_emailOpen;
    refresh();
}

// Both messages are cleared, so the outcome of an earlier action does not stand beside the one now
// running.
void SecurityScreen::startBusy() {
    m_busy = true;
    m_error.clear();
    m_info.clear();
    refresh();
}

// Leaves the open flags and the fields alone, so a failed form stays unfolded with its input ready
// for another try.
void SecurityScreen::fail(const std::exception_ptr& failure) {
    m_busy = false;
    m_error = failureText(failure);
    refresh();
}

// An empty passphrase is ignored without a message. The text is compared and passed on exactly as
// typed, without trimming, so a trailing space in one field alone counts as a mismatch.
QCoro::Task<void> SecurityScreen::submitPassphrase() {
    const QString passphrase = m_newPassphrase->text();
    if (passphrase.isEmpty()) co_return;
    if (passphrase != m_repeat->text()) {
        m_error = QStringLiteral("Passphrases don't match.");
        refresh();
        co_return;
    }
    startBusy();
    auto call = attempt(this, m_open, m_options.changePassphrase(passphrase));
    const auto done = co_await std::move(call);
    // Tested before anything else, because after the await the screen may no longer be there to
    // take the result.
    if (done.gone) co_return;
    if (done.failure) {
        fail(done.failure);
        co_return;
    }
    m_busy = false;
    m_passphraseOpen = false;
    m_info = QStringLiteral("Passphrase changed.");
    // Both fields are emptied only on success, so the new passphrase does not linger in the folded
    // form.
    m_newPassphrase->setText(QString());
    m_repeat->clear();
    refresh();
}

QCoro::Task<void> SecurityScreen::submitEmail() {
    const QString email = m_newEmail->text().trimmed();
    if (email.isEmpty()) {
        m_error = QStringLiteral("Enter the new email address.");
        refresh();
        co_return;
    }
    // Outer spaces and letter case are ignored for this comparison only; the callback gets the
    // trimmed address with its case as typed. With no current email the right side is empty and
    // cannot match, since empty input was turned away above.
    if (email.toLower() == m_options.email.trimmed().toLower()) {
        m_error = QStringLiteral("That is already your email.");
        refresh();
        co_return;
    }
    startBusy();
    auto call = attempt(this, m_open, m_options.changeEmail(email));
    const auto done = co_await std::move(call);
    if (done.gone) co_return;
    if (done.failure) {
        fail(done.failure);
        co_return;
    }
    // m_options.email keeps the old address, because sending the links does not change the account
    // yet.
    m_busy = false;
    m_emailOpen = false;
    m_info = QStringLiteral("Confirmation links sent to your current and new address. The change takes effect once "
                            "you open both.");
    m_newEmail->clear();
    refresh();
}

// Asks, signs out, then offers to disconnect this device too. It awaits up to three times, and
// after each one `self` is tested before m_open, since m_open can be read only while the screen
// exists.
QCoro::Task<void> SecurityScreen::signOutEverywhere() {
    QPointer<SecurityScreen> self(this);
    // Fetched before the first await, so the second question does not have to go back through
    // m_options.
    Navigator& navigator = *m_options.navigator;
    // The dialogs' options are named first: GCC 12 destroys temporaries of a co_await expression twice.
    widgets::ConfirmDialog::Options confirm{
        .title = QStringLiteral("Sign out everywhere?"),
        .body = QStringLiteral("Every device signs out of your Tesra account. Other devices lose access right away; "
                               "this device stays connected until its session next refreshes. Your vault and "
                               "recovery kit are unaffected."),
        .confirmLabel = QStringLiteral("Sign out all")};
    const bool yes = co_await ask(navigator, std::move(confirm));
    if (!yes || !self || !m_open) co_return;
    startBusy();
    try {
        co_await m_options.signOutEverywhere();
        if (!self || !m_open) co_return;
        // The busy state ends before the second question: the sign-out is already done and
        // reported, whatever the answer.
        m_busy = false;
        m_info = QStringLiteral("Signed out on all devices.");
        refresh();
        if (!m_options.onDisconnect) co_return;
        widgets::ConfirmDialog::Options again{.title = QStringLiteral("Signed out everywhere"),
                                              .body = QStringLiteral("Also disconnect this device now?"),
                                              .confirmLabel = QStringLiteral("Disconnect"),
                                              .cancelLabel = QStringLiteral("Not now")};
        const bool disconnect = co_await ask(navigator, std::move(again));
        if (!self || !m_open) co_return;
        if (disconnect) {
            // Disconnecting comes before close(), which hands control to the owner's onClose; no
            // member is touched after that.
            m_options.onDisconnect();
            close();
            co_return;
        }
        m_info = QStringLiteral("This device will lose sync within about an hour. Disconnect and sign in again when "
                                "ready.");
        refresh();
    } catch (...) {
        // An error that arrives once the screen is closed or destroyed is dropped, as there is no
        // page left to show it on.
        if (self && m_open) fail(std::current_exception());
    }
}

// On success the page closes instead of showing a message, and m_busy stays set, so the sign-out
// and delete rows remain inert until it is gone.
QCoro::Task<void> SecurityScreen::deleteAccount() {
    QPointer<SecurityScreen> self(this);
    const QString email = m_options.email;
    // Captures a copy of the email, so building the dialog does not reach into the screen.
    DialogMaker make = [email](auto confirm, auto cancel) {
        return new DeleteAccountDialog(email, std::move(confirm), std::move(cancel));
    };
    const bool yes = co_await askWith(*m_options.navigator, std::move(make));
    if (!yes || !self || !m_open) co_return;
    startBusy();
    auto call = attempt(this, m_open, m_options.deleteAccount());
    const auto done = co_await std::move(call);
    if (done.gone) co_return;
    if (done.failure) {
        fail(done.failure);
        co_return;
    }
    if (m_options.onDisconnect) m_options.onDisconnect();
    close();
}

// The one place where state reaches the widgets. It can be called at any time after construction
// and sets everything anew, so callers need not say what changed.
void SecurityScreen::refresh() {
    m_passphraseSection->setVisible(m_passphraseOpen);
    // The row's last icon is its chevron: up while the section is open.
    const auto setChevron = [](DrillRow* row, bool open) {
        // Direct children only, so icons nested deeper in the row cannot be taken for the chevron.
        const auto views = row->findChildren<widgets::GlyphView*>(QString(), Qt::FindDirectChildrenOnly);
        if (!views.isEmpty()) views.last()->setGlyph(open ? AccountGlyphs::chevronUp : AccountGlyphs::chevronDown);
    };
    setChevron(m_passphraseRow, m_passphraseOpen);
    m_passphraseButton->setBusy(m_busy);
    if (m_emailRow) {
        setChevron(m_emailRow, m_emailOpen);
        m_emailSection->setVisible(m_emailOpen);
        m_emailButton->setBusy(m_busy);
    }
    // An empty function while busy keeps a second tap from starting another run. The returned task
    // is dropped on purpose: a QCoro task starts at once and runs on without its handle.
    if (m_signOutRow) m_signOutRow->setOnTap(m_busy ? std::function<void()>() : [this] { signOutEverywhere(); });
    if (m_deleteRow) m_deleteRow->setOnTap(m_busy ? std::function<void()>() : [this] { deleteAccount(); });
    m_errorLine->show(m_error);
    m_infoLine->show(m_info);
}

} // namespace tesra::ui
