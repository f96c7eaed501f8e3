#pragma once

#include "crypto/base64.h"
#include "crypto/tesra_crypto.h"
#include "data/account/onboarding/onboarding_service.h"
#include "data/account/pairing/http_relay.h"
#include "platform/fake/fake_host.h"
#include "theme/tesra_theme.h"
#include "ui/onboarding/add_device_screen.h"
#include "ui/onboarding/desktop_onboarding.h"
#include "ui/onboarding/screen_support.h"
#include "ui/passphrase/vault_passphrase_field.h"

#include "data/account/account_fixture.h"
#include "data/account/pairing/relay_pump.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <stdexcept>

namespace tesra::ui::test {

using account::SupabaseSession;

const QString kEmail = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral(" pass word ");

// The flow over the real authentication client and the onboarding service on the fake account API, the shell's
// connect callbacks recorded; beside it, the add-device screen of a desktop that already holds the vault.
class OnboardingFixture : public tesra::test::AccountFixture {
protected:
    void SetUp() override {
        new theme::TesraTheme(&window, theme::TesraColors::light());
        window.resize(520, 560);
        window.show();
        userId = fakeAuth().addUser(kEmail, kPassword);
        host.answer(QStringLiteral("tesra/input"), QStringLiteral("accessibilityTrusted"), true);
    }
    void TearDown() override {
        delete flow;
        delete screen;
        // A pairing a screen cancelled may be in its pause between two polls, on the manual clock: the clock is
        // moved over that pause so it sees the cancel and ends, instead of outliving the test suspended.
        time.advance(account::HttpRelay::kPollEvery.count());
        QCoreApplication::processEvents();
    }

    DesktopOnboarding* open(bool signInOnly = true, bool joining = false) {
        const auto outcome = [this](QString call) -> DesktopOnboarding::Outcome {
            calls << call;
            if (connectThrows) throw std::runtime_error("the shell's connect broke");
            std::optional<QString> answer = connectAnswer;
            co_return answer;
        };
        flow = new DesktopOnboarding(
            {.auth = &auth,
             .browserSignIn = browserSignIn ? browserSignIn : cancelledSignIn,
             .onboarding =
                 [this] {
                     if (serviceThrows) throw std::runtime_error("the onboarding service broke");
                     return service(QStringLiteral("dev-new"));
                 },
             .createVault =
                 [=](SupabaseSession s, QString p) {
                     return outcome(QStringLiteral("create ") + s.email.value_or(QString()) + u'|' + p + u'|');
                 },
             .unlock =
                 [=](SupabaseSession s, QString p) {
                     return outcome(QStringLiteral("unlock ") + s.email.value_or(QString()) + u'|' + p + u'|');
                 },
             .recover =
                 [=](SupabaseSession s, QString kit, QString p) {
                     return outcome(QStringLiteral("recover ") + s.email.value_or(QString()) + u'|' + kit + u'|' + p +
                                    u'|');
                 },
             .onPaired =
                 [=, this](SupabaseSession s, crypto::SecretBytes key) {
                     pairedKeys.append(key);
                     return outcome(QStringLiteral("paired ") + s.email.value_or(QString()));
                 },
             .onNotNow = [this] { calls << QStringLiteral("notNow"); },
             .onDemo = [this] { calls << QStringLiteral("demo"); },
             .signInOnly = signInOnly,
             .joining = joining,
             .host = &host,
             .os = platform::HostOs::MacOs,
             .timers = &time,
             .copyText = [this](const QString& text) { copied.append(text); }},
            &window);
        flow->resize(window.size());
        flow->show();
        return flow;
    }

    [[nodiscard]] std::unique_ptr<account::OnboardingService> service(const QString& deviceId) {
        return std::make_unique<account::OnboardingService>(
            account::OnboardingServiceDeps{.api = api, .network = network, .clock = time, .timers = time},
            server.baseUrl(), deviceId);
    }
    void withVault() {
        server.withAccount([](fake::FakeAccount& account) { account.setKeyParams(json::Object{}); });
    }
    void type(const char* name, const QString& value) {
        QWidget* w = test::child(flow, name);
        if (auto* line = qobject_cast<QLineEdit*>(w)) line->setText(value);
        if (auto* kit = qobject_cast<QPlainTextEdit*>(w)) kit->setPlainText(value);
        if (auto* field = qobject_cast<VaultPassphraseField*>(w)) field->setText(value);
    }
    void signIn(const QString& email = QStringLiteral("  ") + kEmail + QStringLiteral(" ")) {
        type("flowEmail", email);
        type("flowPassword", kPassword);
        press(flow, "flowPrimary");
    }
    [[nodiscard]] int authRequests() const { return countOf(QStringLiteral("POST /auth/v1/.*")); }
    [[nodiscard]] int vaultChecks() const { return countOf(QStringLiteral("GET /keyparams")); }

    // The add-device screen of a desktop that holds `key`, for the account `accountId` when one is given.
    AddDeviceScreen* openAddDevice(const crypto::SecretBytes& key, std::optional<QString> accountId) {
        screen = new AddDeviceScreen(
            {.masterKey = key,
             .tokenFn = []() -> QCoro::Task<std::optional<QString>> {
                 std::optional<QString> token = QString::fromLatin1(fake::FakeAccountServer::kToken);
                 co_return token;
             },
             .accountId = std::move(accountId),
             .email = kEmail,
             .relay = [this](account::TokenSource tokens) -> QCoro::Task<std::shared_ptr<account::HttpRelay>> {
                 co_return service(QStringLiteral("dev-trusted"))->relayWith(std::move(tokens));
             },
             .pairingPage = QStringLiteral("https://tesra.test/pair"),
             .clock = &time,
             .notify = [this](const QString& text) { notices << text; },
             .onClose = [this] { ++screenClosed; }},
            &window);
        screen->resize(window.size());
        screen->show();
        return screen;
    }
    // Runs the event loop until `done`, moving the clock over the relay's pauses between two polls.
    template <typename Pred>
    [[nodiscard]] bool pump(Pred done) {
        return tesra::test::pumpPolls(time, done);
    }
    // The account's key parameters carry the fingerprint of `key`, so a paired key is checked against it.
    void withVaultOf(const crypto::SecretBytes& key) {
        json::Object params{{QStringLiteral("v"), 1},
                            {QStringLiteral("wrapped_mk"), QStringLiteral("AAAA")},
                            {QStringLiteral("mk_fp"), crypto::toBase64(crypto::TesraCrypto::mkFingerprint(key))}};
        server.withAccount([&](fake::FakeAccount& account) { account.setKeyParams(params); });
    }
    [[nodiscard]] int relayRequests() const { return countOf(QStringLiteral(".* /pair/.*")); }

    static QCoro::Task<SupabaseSession> cancelledSignIn(account::SupabaseProvider, std::function<void(const QUrl&)>) {
        throw account::AccountError(QStringLiteral("Sign-in was cancelled."));
        co_return SupabaseSession{};
    }

    account::SupabaseAuth auth{api, time, authService()};
    // The browser sign-in the flow is given; unset: one the user cancels.
    std::function<QCoro::Task<SupabaseSession>(account::SupabaseProvider, std::function<void(const QUrl&)>)>
        browserSignIn;
    QStringList copied;
    platform::FakeHost host;
    QWidget window;
    DesktopOnboarding* flow = nullptr;
    AddDeviceScreen* screen = nullptr;
    QString userId;
    QList<crypto::SecretBytes> pairedKeys;
    QStringList notices;
    int screenClosed = 0;
    QStringList calls;
    std::optional<QString> connectAnswer;
    // The shell's connect callbacks, or the making of the onboarding service, throw instead of answering.
    bool connectThrows = false;
    bool serviceThrows = false;
};

} // namespace tesra::ui::test
