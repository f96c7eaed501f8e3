/*
 * Drives a two-page modal that either hands the hosted choice back to its opener or gathers an
 * address, a passphrase and an optional secret for the user's own server. Handlers change the
 * state members and then call refresh(), which derives visibility, labels and button actions from
 * them. The address test and the connect are coroutines; after their await they look at a QPointer
 * and at m_open, since the dialog may have closed or died meanwhile. close() tells the opener
 * once, the opener takes the dialog off the navigator, and the dialog's destruction lets
 * showConnectDialog() complete.
 */
#include "ui/onboarding/connect_dialog.h"

#include "data/sync/api/api_client.h"
#include "theme/tesra_theme.h"
#include "ui/onboarding/account_glyphs.h"
#include "ui/onboarding/choice_card.h"
#include "ui/onboarding/navigator.h"
#include "ui/onboarding/screen_parts.h"
#include "widgets/dialog_footer.h"
#include "widgets/glyph_view.h"
#include "widgets/layout_builder.h"
#include "widgets/text_label.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace tesra::ui {

using theme::TesraColors;
using theme::TesraTheme;
using widgets::GhostButton;
using widgets::GhostStyle;
using widgets::TextLabel;

namespace ly = widgets::layout;

namespace {

TextLabel* title(const QString& text, QWidget* parent) {
    return new TextLabel(
        text, [](const TesraColors& c) { return TesraTheme::headline(c.text, 18); }, parent);
}

TextLabel* muted(const QString& text, qreal size, QWidget* parent) {
    return new TextLabel(
        text, [size](const TesraColors& c) { return TesraTheme::sans(size, c.textMuted, 1.4); }, parent);
}

TextLabel* fieldLabel(const QString& text, QWidget* parent) {
    return new TextLabel(
        text, [](const TesraColors& c) { return TesraTheme::label(c.textSecondary); }, parent);
}

// Smart dashes and quotes would change what was typed into what the server compares.
QLineEdit* plainInput(QLineEdit* field) {
    // setInputMethodHints replaces the whole set, so the new flags are or-ed with the ones the
    // field already has.
    field->setInputMethodHints(field->inputMethodHints() | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    return field;
}

} // namespace

// The test and the connect both pass through here, so they use the same address for the same text.
// For example "nas:8787//" gains the scheme and loses both slashes, while its port stays.
std::optional<QString> ConnectDialog::normalizedUrl(const QString& typed) {
    QString url = typed.trimmed();
    if (url.isEmpty()) return std::nullopt;
    // Looks for "://" and not for "http", so an address typed with https keeps its scheme.
    if (!url.contains(QStringLiteral("://"))) url.prepend(QStringLiteral("http://"));
    // Anchored at the end, so slashes inside a path stay and a whole run goes in one match:
    // "a/b//" ends as "a/b". Static, so the pattern is set up once and shared by later calls.
    static const QRegularExpression trailingSlashes(QStringLiteral("/+$"));
    url.remove(trailingSlashes);
    return url;
}

ConnectDialog::ConnectDialog(Options o, QWidget* parent) : ModalFrame(parent), m_options(std::move(o)) {
    setObjectName(QStringLiteral("connectDialog"));
    setFixedWidth(kWidth);
    // Both pages are built at once and stay in one column; refresh() shows one of them. What was
    // typed into the form therefore survives Back and Next.
    ly::Column{ly::Margins{24, 22, 24, 20}, ly::Spacing{0}, buildChooser(), buildForm()}.attachTo(this);
    // The widget pointers have no initial value. The two builders set them, so refresh() must not
    // run before both have finished.
    refresh();
}

// Tesra Cloud or the user's own server.
QWidget* ConnectDialog::buildChooser() {
    // Made before the column is described, because the labels, cards and buttons inside it take it
    // as their parent.
    m_chooser = new QWidget(this);
    return ly::Column{
        ly::noMargin,
        ly::Spacing{6},
        title(QStringLiteral("Connect to your vault"), m_chooser),
        muted(QStringLiteral("Where should this device sync?"), 13, m_chooser),
        ly::Space{12},
        m_cloudCard =
            ly::named(new ChoiceCard(
                          AccountGlyphs::cloud, QStringLiteral("Tesra Cloud"),
                          QStringLiteral("We host it. Nothing to set up."), [this] { choose(true); }, m_chooser),
                      "connectCloud"),
        ly::Space{4},
        m_serverCard =
            ly::named(new ChoiceCard(
                          AccountGlyphs::server, QStringLiteral("Your own server"),
                          QStringLiteral("Self-hosted. We can't see it."), [this] { choose(false); }, m_chooser),
                      "connectServer"),
        ly::Space{16},
        widgets::dialogButtonRow(m_chooser, {.cancelName = QStringLiteral("connectCancel"),
                                             .onCancel = [this] { close(); },
                                             .actionName = QStringLiteral("connectNext"),
                                             .actionLabel = QStringLiteral("Next"),
                                             .onAction = [this] { next(); },
                                             .actionStyle = GhostStyle::filled,
                                             .size = 34}),
    }
        .attachTo(m_chooser);
}

// The self-hosted server form.
QWidget* ConnectDialog::buildForm() {
    // Test and Back are created without an action. refresh() gives them one, and an empty one
    // while a test or a connect is running.
    m_form = new QWidget(this);
    return ly::Column{
        ly::noMargin,
        ly::Spacing{6},
        title(QStringLiteral("Your own server"), m_form),
        muted(QStringLiteral("End-to-end encrypted. Your server only ever sees ciphertext."), 13, m_form),
        ly::Space{12},
        fieldLabel(QStringLiteral("Server address"), m_form),
        ly::Row{ly::Spacing{8},
                ly::Cell{.widget = m_address = ly::named(
                             plainInput(accountField(QStringLiteral("http://192.168.1.20:8787"), false, true, m_form)),
                             "connectAddress"),
                         .stretch = 1},
                m_testButton =
                    ly::named(new GhostButton({.label = QStringLiteral("Test"), .size = 34}, m_form), "connectTest")},
        buildHealthRow(),
        ly::Space{8},
        fieldLabel(QStringLiteral("Passphrase"), m_form),
        buildPassphraseRow(),
        muted(QStringLiteral("Same passphrase on every device."), 11.5, m_form),
        ly::Space{6},
        ly::Cell{.widget = m_advancedButton = ly::named(new GhostButton({.icon = AccountGlyphs::chevronRight,
                                                                         .label = QStringLiteral("Advanced"),
                                                                         .size = 28,
                                                                         .onTap = [this] { toggleAdvanced(); }},
                                                                        m_form),
                                                        "connectAdvanced"),
                 .align = Qt::AlignLeft},
        buildSecretSection(),
        buildErrorRow(),
        ly::Space{14},
        ly::Row{m_backButton =
                    ly::named(new GhostButton({.label = QStringLiteral("Back"), .size = 34}, m_form), "connectBack"),
                ly::Stretch{},
                m_connectButton = ly::named(
                    new ActionButton(
                        QStringLiteral("Connect"), GhostStyle::filled, 34, [this] { connectToServer(); }, m_form),
                    "connectConnect")},
    }
        .attachTo(m_form);
    // Preferred in width, so the stretch between Back and Connect takes the spare room; Fixed in
    // height, so the button keeps the height of its size hint.
    m_connectButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return m_form;
}

// A dot in the server's health colour and the sentence of the last check.
QHBoxLayout* ConnectDialog::buildHealthRow() {
    // There is no glyph (0); the painter set below draws the dot instead. Its radius of 3.5 makes
    // a circle 7 across, which fits the box of 8.
    m_healthDot = new widgets::GlyphView(0, 8, theme::token(&TesraColors::textMuted), m_form);
    m_healthDot->setIconPainter([](QPainter& p, const QRectF& box, const QColor& color) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(box.center(), 3.5, 3.5);
        return true;
    });
    m_healthLine = ly::named(new MessageLine(12, theme::token(&TesraColors::textMuted), m_form), "connectHealth");
    // release() hands out the bare layout and not a widget, so buildForm() can nest the row in its
    // column.
    return ly::Row{ly::Spacing{6}, m_healthDot, ly::Cell{.widget = m_healthLine, .stretch = 1}}.release();
}

QHBoxLayout* ConnectDialog::buildPassphraseRow() {
    m_passphrase = ly::named(accountField(QString(), true, false, m_form), "connectPassphrase");
    return ly::Row{ly::Spacing{8},
                   new widgets::GlyphView(AccountGlyphs::lock, 14, theme::token(&TesraColors::textMuted), m_form),
                   ly::Cell{.widget = m_passphrase, .stretch = 1}}
        .release();
}

// Shown by "Advanced": the secret a server may ask new devices for.
QWidget* ConnectDialog::buildSecretSection() {
    // A widget of its own, so that refresh() hides the label, the input and the hint in one call.
    m_secretSection = new QWidget(m_form);
    return ly::Column{
        ly::noMargin,
        ly::Spacing{6},
        fieldLabel(QStringLiteral("Enrollment secret"), m_secretSection),
        m_secret = ly::named(accountField(QString(), true, true, m_secretSection), "connectSecret"),
        muted(QStringLiteral("Only if your server sets TESRA_ENROLL_SECRET."), 11.5, m_secretSection),
    }
        .attachTo(m_secretSection);
}

QWidget* ConnectDialog::buildErrorRow() {
    // The icon and the sentence share this widget because they appear and vanish together;
    // refresh() shows it only while m_error holds a value.
    m_errorRow = new QWidget(m_form);
    return ly::Row{
        ly::Margins{0, 6, 0, 0},
        ly::Spacing{6},
        ly::Cell{.widget = new widgets::GlyphView(AccountGlyphs::alert, 14, theme::token(&TesraColors::dangerText),
                                                  m_errorRow),
                 .align = Qt::AlignTop},
        ly::Cell{.widget = m_errorLine = ly::named(
                     new MessageLine(12.5, theme::token(&TesraColors::dangerText), m_errorRow), "connectError"),
                 .stretch = 1},
    }
        .attachTo(m_errorRow);
}

void ConnectDialog::close() {
    if (!m_open) return;
    // Cleared before the callback, so a second call, even one made from inside onClose, returns at
    // once. A test or connect that resumes later sees the flag and drops its result.
    m_open = false;
    if (m_options.onClose) m_options.onClose();
}

void ConnectDialog::choose(bool cloud) {
    m_cloud = cloud;
    refresh();
}

void ConnectDialog::next() {
    if (m_cloud) {
        // The dialog is gone before the hosted sign-in starts.
        auto onCloud = m_options.onCloud;
        // onCloud was copied out because the opener may destroy the dialog, and m_options with it,
        // as a result of this call. No member may be used from here on.
        close();
        if (onCloud) onCloud();
        return;
    }
    m_step = 1;
    // back() leaves the sentence in place, so it is cleared here; otherwise an old error would
    // greet the user when the form opens again.
    m_error.reset();
    refresh();
}

void ConnectDialog::back() {
    m_step = 0;
    refresh();
}

void ConnectDialog::toggleAdvanced() {
    m_advanced = !m_advanced;
    refresh();
}

// Asks the server's health path and counts a 200 as reachable, another status or an exception as
// not. The result is for display: connectToServer() doesn't read m_health, so an untested address
// can still be tried.
QCoro::Task<void> ConnectDialog::test() {
    const std::optional<QString> url = normalizedUrl(m_address->text());
    if (!url) {
        m_health = Health::bad;
        refresh();
        co_return;
    }
    // Set before the request goes out, because refresh() then takes the action from the Test
    // button and a second test can't overlap this one.
    m_health = Health::checking;
    refresh();
    // The coroutine doesn't keep the dialog alive. The QPointer turns null when the dialog is
    // destroyed during the wait.
    QPointer<ConnectDialog> self(this);
    bool reachable = false;
    try {
        // Named first: GCC 12 destroys temporaries of a co_await expression twice.
        sync::ApiRequest request{
            .method = "GET", .url = sync::joinUrl(*url, QStringLiteral("/health")), .deadline = kHealthWait};
        const sync::ApiResponse answer = co_await m_options.api->send(std::move(request));
        reachable = answer.status == 200;
    } catch (const std::exception&) {
        reachable = false;
    }
    // self has to be tested first, since m_open is read through the dialog itself.
    if (!self || !m_open) co_return;
    m_health = reachable ? Health::ok : Health::bad;
    refresh();
}

// Checks the address, then the passphrase, and stops at the first that is missing, before any busy
// state is set. After a failed connect the form stays open with its input, so the user can correct
// it and try again.
QCoro::Task<void> ConnectDialog::connectToServer() {
    const std::optional<QString> url = normalizedUrl(m_address->text());
    if (!url) {
        m_error = QStringLiteral("Enter your server address.");
        refresh();
        co_return;
    }
    // Not trimmed, unlike the address and the secret: blanks count as part of a passphrase.
    const QString passphrase = m_passphrase->text();
    if (passphrase.isEmpty()) {
        m_error = QStringLiteral("Enter your passphrase.");
        refresh();
        co_return;
    }
    // Set before the await, so refresh() can show the busy button and take the action from Back
    // while the caller works.
    m_connecting = true;
    m_error.reset();
    refresh();
    const QString secret = m_secret->text().trimmed();
    // A secret typed under "Advanced" and hidden again stays here.
    const std::optional<QString> sent = m_advanced && !secret.isEmpty() ? std::optional(secret) : std::nullopt;
    QPointer<ConnectDialog> self(this);
    const std::optional<QString> failure = co_await m_options.onSelfHost(*url, passphrase, sent);
    if (!self || !m_open) co_return;
    // An empty result means success. m_connecting stays set then, as the dialog is closing and
    // needs no further refresh().
    if (!failure) {
        close();
        co_return;
    }
    m_connecting = false;
    m_error = *failure;
    refresh();
}

// Brings the widgets in line with the state members and changes none of them, so it can run as
// often as needed. Code that changes such a member must call it afterwards.
void ConnectDialog::refresh() {
    m_chooser->setVisible(m_step == 0);
    m_form->setVisible(m_step == 1);
    m_cloudCard->setSelected(m_cloud);
    m_serverCard->setSelected(!m_cloud);

    const bool checking = m_health == Health::checking;
    m_testButton->setLabel(checking ? QStringLiteral("Testing\u2026") : QStringLiteral("Test"));
    // The returned task is dropped on purpose: a QCoro task starts when called and runs on without
    // its handle.
    m_testButton->setOnTap(checking ? std::function<void()>() : [this] { test(); });
    // The colour is a pointer to a TesraColors member and not a finished colour, so the sentence
    // and the dot are given the same theme token.
    const auto [sentence, colour] = [this]() -> std::pair<QString, QColor TesraColors::*> {
        switch (m_health) {
        case Health::checking:
            return {QStringLiteral("Checking\u2026"), &TesraColors::textMuted};
        case Health::ok:
            return {QStringLiteral("Reachable."), &TesraColors::success};
        case Health::bad:
            return {QStringLiteral("Can't reach that server."), &TesraColors::dangerText};
        case Health::unknown:
            break;
        }
        // Reached through the break of Health::unknown, the state before the first test.
        return {QStringLiteral("Not tested yet."), &TesraColors::textMuted};
    }();
    m_healthLine->show(sentence, theme::token(colour));
    m_healthDot->setColor(theme::token(colour));

    m_advancedButton->setIcon(m_advanced ? AccountGlyphs::chevronDown : AccountGlyphs::chevronRight);
    m_secretSection->setVisible(m_advanced);
    m_errorRow->setVisible(m_error.has_value());
    m_errorLine->show(m_error.value_or(QString()));

    m_connectButton->setLabel(m_connecting ? QStringLiteral("Connecting\u2026") : QStringLiteral("Connect"));
    m_connectButton->setBusy(m_connecting);
    // Without an action on Back the user can't return to the chooser, where Cancel or Next would
    // close the dialog, while the connect is under way.
    m_backButton->setOnTap(m_connecting ? std::function<void()>() : [this] { back(); });
    // Rows have come or gone, so the size hint may differ; this tells the surrounding layout to
    // ask for it again.
    updateGeometry();
}

QCoro::Task<void> showConnectDialog(Navigator& navigator, sync::ApiClient& api, std::function<void()> onCloud,
                                    ConnectDialog::SelfHost onSelfHost) {
    // onClose has to be built before the dialog exists, so it shares this holder, which is filled
    // once the constructor has returned. The QPointer inside empties when the dialog dies, and
    // remove() is then skipped. The navigator is captured by reference and must outlive the
    // dialog.
    auto shown = std::make_shared<QPointer<QWidget>>();
    auto* dialog = new ConnectDialog({.api = &api,
                                      .onCloud = std::move(onCloud),
                                      .onSelfHost = std::move(onSelfHost),
                                      .onClose = [&navigator, shown] {
                                          if (*shown) navigator.remove(*shown);
                                      }});
    *shown = dialog;
    navigator.pushDialog(dialog);
    // Waits for the destruction and not for onClose, so a dialog that is taken off without close()
    // ends the wait as well.
    co_await untilDestroyed(dialog);
}

} // namespace tesra::ui
