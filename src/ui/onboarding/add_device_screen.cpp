/*
 * Runs one pairing at a time through a chain of phases and rebuilds the whole page on each change.
 * begin() gets a relay, opens a pairing, stores its codes, waits for the handshake and stops at
 * confirm; approve() continues from there to delivery. m_pairing is the pairing on view, while
 * each coroutine keeps its own shared pointer to it. After a wait the coroutines check that the
 * screen still exists and is open, and begin() also that its generation is the newest, before they
 * change any state. A timeout while waiting leads to remint() up to the limit, other failures to
 * the error page.
 */
#include "ui/onboarding/add_device_screen.h"

#include "data/account/pairing/pairing_errors.h"
#include "data/account/pairing/pairing_link.h"
#include "data/account/pairing/trusted_device_pairing.h"
#include "theme/tesra_theme.h"
#include "ui/onboarding/account_glyphs.h"
#include "ui/onboarding/screen_parts.h"
#include "ui/paint/qr_code.h"
#include "util/time/clock.h"
#include "widgets/drill_shell.h"
#include "widgets/glyph_view.h"
#include "widgets/text_label.h"

#include <QPointer>
#include <QVBoxLayout>

namespace tesra::ui {

using account::TrustedDevicePairing;
using theme::TesraColors;
using theme::TesraTheme;
using widgets::GhostStyle;
using widgets::TextLabel;

namespace {

constexpr int kQrSide = 240;

TextLabel* centredText(const QString& text, TextLabel::StyleFn style, QWidget* parent) {
    auto* label = new TextLabel(text, std::move(style), parent);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return label;
}

} // namespace

AddDeviceScreen::AddDeviceScreen(Options o, QWidget* parent) : QWidget(parent), m_options(std::move(o)) {
    setObjectName(QStringLiteral("addDeviceScreen"));
    m_body = new QWidget;
    m_column = new QVBoxLayout(m_body);
    m_column->setContentsMargins(0, 8, 0, 8);
    m_column->setSpacing(12);
    auto* help = new widgets::LearnMore(QStringLiteral("sync.addDevice"), m_options.help);
    help->setObjectName(QStringLiteral("addDeviceHelp"));
    auto* shell = new widgets::DrillShell(
        {.title = QStringLiteral("Add a device"), .actions = {help}, .body = m_body, .center = true});
    connect(shell, &widgets::DrillShell::backRequested, this, [this] { close(); });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(shell);
    rebuild();
    // Comes last because the coroutine runs at once up to its first real wait and may already call
    // setPhase(), which needs the finished layout.
    begin();
}

AddDeviceScreen::~AddDeviceScreen() {
    // Going with its window: the pairing ends, but the opener is not called back from inside a teardown.
    m_open = false;
    dropPairing();
}

void AddDeviceScreen::close() {
    // m_open is not set again after this, so a second call does nothing and onClose runs at most
    // once.
    if (!m_open) return;
    m_open = false;
    dropPairing();
    // The key is held for as long as the screen is open, because every new code needs it again.
    // Closing replaces it with a new buffer of the same size.
    m_options.masterKey = crypto::SecretBytes(m_options.masterKey.size());
    if (m_options.onClose) m_options.onClose();
}

void AddDeviceScreen::dropPairing() {
    // Cancelling ends a handshake that begin() is still waiting for, which then leaves through its
    // empty PairingCancelled handler. The reset drops only this screen's share, as a waiting
    // coroutine holds its own.
    if (m_pairing) m_pairing->cancel();
    m_pairing.reset();
}

void AddDeviceScreen::setPhase(Phase phase) {
    m_phase = phase;
    rebuild();
}

QCoro::Task<void> AddDeviceScreen::begin() {
    QPointer<AddDeviceScreen> self(this);
    // The first run takes 1. If a remint raises the counter to 2 and run 1 resumes later, it finds
    // 2 instead of 1 and leaves without touching the newer pairing.
    const int generation = ++m_generation;
    // self is tested first, since the members after it cannot be read once the screen is gone.
    const auto current = [&] { return self && m_open && m_generation == generation; };
    std::shared_ptr<TrustedDevicePairing> pairing;
    try {
        const std::shared_ptr<account::HttpRelay> relay = co_await m_options.relay(m_options.tokenFn);
        if (!current()) co_return;
        // A copy, because the pairing takes the key by move and a later remint needs
        // m_options.masterKey again.
        crypto::SecretBytes key = m_options.masterKey;
        if (m_options.accountId)
            pairing = co_await TrustedDevicePairing::displayWithCode(relay, std::move(key), *m_options.accountId);
        else
            pairing = co_await TrustedDevicePairing::display(relay, std::move(key));
        // The new pairing is not in m_pairing yet, so dropPairing() could not have reached it when
        // the screen closed; it has to be cancelled here.
        if (!current()) {
            pairing->cancel();
            co_return;
        }
        m_pairing = pairing;
        if (m_options.accountId) {
            m_qrText = account::PairingLink::build(m_options.pairingPage, pairing->qrText(), m_options.email,
                                                   m_options.clock->nowSecs());
            m_typedCode = pairing->code();
        } else {
            m_qrText = pairing->qrText();
            m_typedCode.reset();
        }
        // The codes are stored before the phase changes, because setPhase() builds the page from
        // them at once. The same order holds for the check code and the error text below.
        setPhase(Phase::waiting);
        QString sas = co_await pairing->handshake();
        if (!current()) co_return;
        m_checkCode = std::move(sas);
        setPhase(Phase::confirm);
    } catch (const account::PairingCancelled&) {
    } catch (const account::PairingTimeout&) {
        if (!current()) co_return;
        // With kMaxRemints at 7, the first seven timeouts each bring a new code; at the eighth
        // m_remints is already 7 and the error page follows. A timeout during the starting phase
        // goes straight to the error page, since no code was on view.
        if (m_phase == Phase::waiting && m_remints < kMaxRemints) {
            ++m_remints;
            remint();
            co_return;
        }
        dropPairing();
        m_error = QStringLiteral("No device connected in time. The code is only live for about two minutes.");
        setPhase(Phase::error);
    } catch (...) {
        if (!current()) co_return;
        dropPairing();
        m_error = failureText(std::current_exception());
        setPhase(Phase::error);
    }
}

void AddDeviceScreen::remint() {
    // The texts are cleared together with the pairing they came from, so no page can show a code
    // that has ended.
    dropPairing();
    m_qrText.reset();
    m_typedCode.reset();
    m_checkCode.reset();
    m_error.reset();
    setPhase(Phase::starting);
    // The new run raises the generation, so the run that called remint() is out of date from here
    // on and has nothing left to do but return.
    begin();
}

void AddDeviceScreen::restart() {
    // A retry by the user gets the full number of replacements again, unlike the automatic remint,
    // which counts towards the limit.
    m_remints = 0;
    remint();
}

QCoro::Task<void> AddDeviceScreen::approve() {
    // The local pointer keeps the pairing alive through delivery even if close() or the destructor
    // resets m_pairing meanwhile.
    const std::shared_ptr<TrustedDevicePairing> pairing = m_pairing;
    if (m_phase != Phase::confirm || !pairing) co_return;
    // Leaves the confirm phase before the first wait, so a second press fails the test above and
    // cannot deliver twice.
    setPhase(Phase::delivering);
    QPointer<AddDeviceScreen> self(this);
    try {
        co_await pairing->approveAndDeliver();
        if (!self || !m_open) co_return;
        setPhase(Phase::done);
    } catch (...) {
        if (!self || !m_open) co_return;
        // Nothing is resumed: "Try again" opens a new pairing with new codes.
        dropPairing();
        m_error = failureText(std::current_exception());
        setPhase(Phase::error);
    }
}

void AddDeviceScreen::cancelApproval() {
    dropPairing();
    close();
    if (m_options.notify) m_options.notify(QStringLiteral("Pairing canceled. Nothing was shared."));
}

void AddDeviceScreen::addCodeBox(const QString& text, qreal size, qreal spacing, const char* name) {
    auto* box = new TintBox(theme::token(&TesraColors::sunken), theme::token(&TesraColors::border), 12, m_body);
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(16, 14, 16, 14);
    QFont font = TesraTheme::mono(size).font();
    // The check code at size 46 comes out bold, the typed code at size 18 demi-bold.
    font.setWeight(size > 30 ? QFont::Bold : QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    auto* label = new SelectableText(text, font, box);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    inner->addWidget(label);
    m_column->addWidget(box);
}

void AddDeviceScreen::rebuild() {
    clearPage();
    switch (m_phase) {
    case Phase::starting:
        addSpinner(32);
        break;
    case Phase::waiting:
        buildWaiting();
        break;
    case Phase::confirm:
    case Phase::delivering:
        // Both phases share a page: the check code stays on view during delivery, and only the
        // buttons give way to a spinner.
        buildConfirm();
        break;
    case Phase::done:
        addIcon(AccountGlyphs::done, &TesraColors::accent);
        addHeading(QStringLiteral("Device added"));
        addNote(QStringLiteral("Your other device is now connected to your vault."), "addDeviceHint");
        addAction(
            QStringLiteral("Done"), true, [this] { close(); }, "addDeviceDone");
        break;
    case Phase::error:
        buildError();
        break;
    }
}

void AddDeviceScreen::clearPage() {
    // takeAt() hands the layout item to the caller, and deleting the item does not delete its
    // widget, so the two are disposed of separately.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        // Out of the tree at once, so nothing finds the old page; deleted once the event that got here ends.
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

void AddDeviceScreen::buildWaiting() {
    const bool withAccount = m_options.accountId.has_value();
    addHeading(QStringLiteral("Scan this with your other device"));
    addNote(withAccount ? QStringLiteral("Point your phone's camera at it and tap the link. If Tesra is already on "
                                         "the phone, you can also scan it from inside Tesra under Add this device.")
                        : QStringLiteral("On the new device: open Tesra, choose Add this device, then Scan a QR."),
            "addDeviceHint");
    auto* qr = new QrCodeView(m_qrText.value_or(QString()), kQrSide, m_body);
    qr->setObjectName(QStringLiteral("addDeviceQr"));
    m_column->addWidget(qr, 0, Qt::AlignHCenter);
    // Without an account begin() leaves m_typedCode empty, and the divider, hint and code box are
    // left out.
    if (m_typedCode) {
        auto* divider = orDivider(m_body);
        divider->setObjectName(QStringLiteral("addDeviceOr"));
        m_column->addWidget(divider);
        addNote(QStringLiteral("No camera on the other device? Type this code instead:"), "addDeviceTypeHint");
        addCodeBox(*m_typedCode, 18, 2, "addDeviceCode");
    }
    auto* waiting = centredText(
        withAccount ? QStringLiteral("Waiting for the other device\u2026 The code refreshes itself while this "
                                     "window is open.")
                    : QStringLiteral("Waiting for the other device\u2026"),
        [](const TesraColors& c) { return TesraTheme::sans(12.5, c.textMuted, 1.4); }, m_body);
    waiting->setObjectName(QStringLiteral("addDeviceWaiting"));
    m_column->addWidget(waiting);
}

void AddDeviceScreen::buildConfirm() {
    addHeading(QStringLiteral("Do the codes match?"));
    addNote(QStringLiteral("This 4-digit code should be identical on both devices."), "addDeviceHint");
    addCodeBox(m_checkCode.value_or(QStringLiteral("----")), 46, 12, "addDeviceCheckCode");
    if (m_phase == Phase::confirm) {
        addAction(
            QStringLiteral("Yes, approve this device"), true, [this] { approve(); }, "addDeviceApprove");
        addAction(
            QStringLiteral("No, cancel"), false, [this] { cancelApproval(); }, "addDeviceReject");
    } else {
        addSpinner(28);
    }
}

void AddDeviceScreen::buildError() {
    addIcon(AccountGlyphs::circleX, &TesraColors::dangerText);
    // A missing or empty message falls back to a general sentence, so the page does not show the
    // icon without any text.
    const QString sentence = m_error && !m_error->isEmpty() ? *m_error : QStringLiteral("Something went wrong.");
    auto* text = centredText(
        sentence, [](const TesraColors& c) { return TesraTheme::sans(13.5, c.text, 1.45); }, m_body);
    text->setObjectName(QStringLiteral("addDeviceError"));
    m_column->addWidget(text);
    addAction(
        QStringLiteral("Try again"), true, [this] { restart(); }, "addDeviceRetry");
    addAction(
        QStringLiteral("Close"), false, [this] { close(); }, "addDeviceClose");
}

void AddDeviceScreen::addHeading(const QString& text) {
    auto* title = centredText(
        text, [](const TesraColors& c) { return TesraTheme::headline(c.text, 19); }, m_body);
    title->setObjectName(QStringLiteral("addDeviceTitle"));
    m_column->addWidget(title);
}

void AddDeviceScreen::addNote(const QString& text, const char* name) {
    auto* line = centredText(
        text, [](const TesraColors& c) { return TesraTheme::sans(13, c.textSecondary, 1.45); }, m_body);
    line->setObjectName(QString::fromLatin1(name));
    m_column->addWidget(line);
}

void AddDeviceScreen::addAction(const QString& label, bool primary, std::function<void()> run, const char* name) {
    auto* b = new ActionButton(label, primary ? GhostStyle::filled : GhostStyle::ghost, primary ? 44 : 40,
                               std::move(run), m_body);
    b->setObjectName(QString::fromLatin1(name));
    m_column->addWidget(b);
}

// The colour comes as a pointer to a member of TesraColors, so it names a role in the theme and
// not a fixed value.
void AddDeviceScreen::addIcon(widgets::Glyph glyph, QColor TesraColors::*color) {
    m_column->addWidget(new widgets::GlyphView(glyph, 40, theme::token(color), m_body), 0, Qt::AlignHCenter);
}

void AddDeviceScreen::addSpinner(int size) {
    auto* spinner = new Spinner(size, m_body);
    spinner->setObjectName(QStringLiteral("addDeviceSpinner"));
    m_column->addWidget(spinner, 0, Qt::AlignHCenter);
}

} // namespace tesra::ui
