// The onboarding and account screens as people see them: each in a window of the shell's size, over fakes that
// answer at once, on a clock that stands still.
#include "account_views.h"
#include "shot_file.h"

#include "app/window/shell_navigator.h"
#include "data/account/account_error.h"
#include "data/account/binding/account_binding.h"
#include "data/account/devices/device_id_source.h"
#include "data/account/onboarding/onboarding_service.h"
#include "data/account/pairing/http_relay.h"
#include "data/account/pairing/new_device_pairing.h"
#include "data/repo/tesra_repo.h"
#include "data/sync/api/api_client.h"
#include "fakes/time/manual_time.h"
#include "models/tesra.h"
#include "platform/fake/fake_host.h"
#include "theme/tesra_theme.h"
#include "ui/dialogs/share/share_dialog.h"
#include "ui/onboarding/accessibility_step.h"
#include "ui/onboarding/add_device_screen.h"
#include "ui/onboarding/choice_card.h"
#include "ui/onboarding/connect_dialog.h"
#include "ui/onboarding/desktop_onboarding.h"
#include "ui/onboarding/devices_screen.h"
#include "ui/onboarding/drill_row.h"
#include "ui/onboarding/install_offer_view.h"
#include "ui/onboarding/recovery_kit_screen.h"
#include "ui/onboarding/security_screen.h"
#include "ui/popup/layers/dialog_layer.h"
#include "util/json/json_value.h"
#include "widgets/ghost_button.h"
#include "widgets/hoverable.h"

#include <QApplication>
#include <QCoroSignal>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrlQuery>

#include <cstdio>
#include <functional>

namespace tesra::screenshots {

namespace {

using theme::TesraColors;

const QString kKit = QStringLiteral(
    "TESRA RECOVERY KIT v1\n7F3K-QW2M-9XDA-PL4R-0ZT8\nHB6C-YN1E-5UGV-JS3W-K2QM\nM8RT-D4LX-WC7P-2AZN-Q5EF\n"
    "account: ada@example.com");

// The window the shell shows a page or dialog in: its background under a navigator.
class Window final : public QWidget {
public:
    // The theme is created first, as a child of the window, so it is already in place when the
    // navigator and the pages on it are built. Both belong to the window and go with it.
    Window(const TesraColors& colors, QSize size) {
        new theme::TesraTheme(this, colors);
        resize(size);
        navigator = new app::ShellNavigator(this);
    }
    app::ShellNavigator* navigator;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), theme::TesraTheme::of(this).background);
    }
};

// Handles what is queued now and what that work queues in turn, such as a layout request after a
// tap: one pass may leave follow-up events behind, so it makes four. It does not wait for sockets
// or timers; pump() does that.
void settle() {
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
}

// Null when no button under `root` has that name. The pictures below tap the result directly, so
// the name has to exist in the view as it stands at that moment.
widgets::GhostButton* button(QWidget* root, const char* name) {
    return root->findChild<widgets::GhostButton*>(QString::fromLatin1(name));
}

// Makes share links at once while `sharing` is set.
class ShareRepo final : public repo::TesraRepo {
public:
    bool sharing = false;
    // Does the work of createShare() and has to be set before a picture taps the create button;
    // pictures that leave the sheet untouched do without it.
    std::function<QCoro::Task<account::ShareLink>(models::Tesra, bool, qint64)> shareWith;

    QCoro::Task<void> setQuery(QString, models::Scope, std::optional<qint64>, std::optional<qint64>,
                               models::SortMode) override {
        co_return;
    }
    // No items: the picture shows only the share sheet.
    QCoro::Task<void> loadMore() override { co_return; }
    [[nodiscard]] QList<models::Tesra> visible() const override { return {}; }
    [[nodiscard]] int matchCount() const override { return 0; }
    [[nodiscard]] bool hasMore() const override { return false; }
    [[nodiscard]] QList<models::Tesra> all() const override { return {}; }
    [[nodiscard]] std::optional<models::Tesra> byUid(const QString&) const override { return std::nullopt; }
    QCoro::Task<void> updateMeta(models::Tesra, models::TesraChanges) override { co_return; }
    QCoro::Task<void> promote(models::Tesra, bool) override { co_return; }
    QCoro::Task<void> deleteItem(models::Tesra) override { co_return; }
    QCoro::Task<void> restore(models::Tesra, std::optional<QByteArray>) override { co_return; }
    QCoro::Task<bool> createNote(QString, QList<repo::PickedFile>, bool, std::optional<QString>, QStringList) override {
        co_return false;
    }
    QCoro::Task<void> addCustomTag(QString) override { co_return; }
    QCoro::Task<int> deleteTag(QString, bool) override { co_return 0; }
    QCoro::Task<int> renameTag(QString, QString, bool) override { co_return 0; }
    [[nodiscard]] QHash<QString, int> tagCounts(const QStringList&, bool) const override { return {}; }
    [[nodiscard]] TagFrequencies tagFrequencies(bool) const override { return {}; }
    QCoro::Task<void> putOnClipboard(models::Tesra) override { co_return; }
    QCoro::Task<void> putTextOnClipboard(QString, bool) override { co_return; }
    [[nodiscard]] qint64 maxItemBytes() const override { return 100LL * 1'048'576; }
    [[nodiscard]] bool canShare() const override { return sharing; }
    QCoro::Task<account::ShareLink> createShare(models::Tesra item, bool oneView, qint64 lifetime) override {
        // An exception from shareWith passes through this coroutine to whoever awaits it, which is
        // how the failed-share picture gets its error. The item can be moved on since it is this
        // frame's own copy.
        co_return co_await shareWith(std::move(item), oneView, lifetime);
    }
};

// A small HTTP server on 127.0.0.1 whose answers a function decides: the account API as a picture needs it.
class StubServer final : public QObject {
public:
    // Left as it is, an answer means 200 with an empty JSON object, so a handler can return {} for
    // plain success.
    struct Answer {
        int status = 200;
        QByteArray body = "{}";
    };
    using Handler = std::function<Answer(const QByteArray& method, const QUrl& target, const QByteArray& body)>;

    explicit StubServer(Handler handler) : m_handler(std::move(handler)) {
        // Port 0 lets the system pick a free one, so several servers can run side by side; root()
        // reads the number that was given.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection may stand for more than one waiting socket, so the queue is
            // emptied. Each socket is also the context of its own readyRead connection, which ends
            // with it.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
            }
        });
    }
    // Every request answered with 200 and the same JSON.
    static StubServer* always(QByteArray body) {
        // The body is captured by value because the handler answers requests after this call has
        // returned. The object has no parent yet; the caller gives it one.
        return new StubServer([body](const QByteArray&, const QUrl&, const QByteArray&) { return Answer{200, body}; });
    }
    [[nodiscard]] QString root() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    // Runs each time bytes arrive, and a request may arrive in several parts. The parts are joined
    // per socket until the head and the announced body are complete; until then the method returns
    // and waits for the next signal. Then the handler decides the answer and the buffer is
    // dropped, so the same connection can carry a further request.
    void serve(QTcpSocket* socket) {
        m_pending[socket] += socket->readAll();
        const QByteArray& got = m_pending[socket];
        const qsizetype end = got.indexOf("\r\n\r\n");
        if (end < 0) return;
        // The header name is searched in a lower-case copy, as its spelling is free; positions are
        // the same in both. The name with its colon is 15 characters, so for "Content-Length: 27"
        // the cut from at + 15 to the line end gives " 27", trimmed to 27. Without the header, as
        // in a plain GET, the body counts as empty.
        const qsizetype at = got.toLower().indexOf("content-length:");
        const qsizetype length = at < 0 ? 0 : got.mid(at + 15, got.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        // The 4 covers the two line breaks that `end` points at: with the head ending at 100 and a
        // body of 27 bytes, 131 bytes are needed.
        if (got.size() < end + 4 + length) return;
        const QList<QByteArray> line = got.left(got.indexOf("\r\n")).split(' ');
        const Answer answer =
            m_handler(line.value(0), QUrl(QString::fromLatin1(line.value(1))), got.mid(end + 4, length));
        // `got` refers into the hash, so nothing may read it after this line; the handler has
        // already been given its own copy of the body.
        m_pending.remove(socket);
        // A 204 carries no content by definition, so a body set by the handler is left out and the
        // length says 0.
        const QByteArray body = answer.status == 204 ? QByteArray() : answer.body;
        socket->write("HTTP/1.1 " + QByteArray::number(answer.status) +
                      " X\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\n\r\n" + body);
    }

    Handler m_handler;
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

// The account API of the pictures: the vault check answers `vault`, the pairing relay keeps its slots.
StubServer* accountServer(bool vault) {
    // Blobs by "pairing id/slot". The map is shared because std::function may copy the handler,
    // and the copies have to see the same slots. Each server has its own map, so one picture's
    // pairing does not reach another's.
    auto mailboxes = std::make_shared<QHash<QString, QString>>();
    return new StubServer([vault, mailboxes](const QByteArray& method, const QUrl& target,
                                             const QByteArray& body) -> StubServer::Answer {
        const QString path = target.path();
        const QUrlQuery query(target);
        // Poll and claim name the slot in the query, while an offer names it in its JSON body.
        // Both must build the same key, or an offer would not be found. Requests without these
        // parameters get just "/", which they do not use.
        const QString key =
            query.queryItemValue(QStringLiteral("pairing_id")) + u'/' + query.queryItemValue(QStringLiteral("slot"));
        // The status is the answer here: 200 for an account that has a vault, 404 for one that has
        // none. The body is the same in both cases.
        if (path.endsWith(QStringLiteral("/keyparams"))) return {vault ? 200 : 404, "{\"v\":1}"};
        if (method == "POST" && path.endsWith(QStringLiteral("/pair/start")))
            return {200, "{\"pairing_id\":\"5f1c0a9e7b3d42c6\"}"};
        if (method == "POST" && path.endsWith(QStringLiteral("/pair/offer"))) {
            const json::Value parsed = json::parse(body);
            const json::Object& offer = parsed.toObject();
            mailboxes->insert(offer.value(QStringLiteral("pairing_id")).toString() + u'/' +
                                  offer.value(QStringLiteral("slot")).toString(),
                              offer.value(QStringLiteral("blob")).toString());
            return {};
        }
        if (path.endsWith(QStringLiteral("/pair/poll")) || path.endsWith(QStringLiteral("/pair/claim"))) {
            // A poll leaves the blob in its slot and a claim takes it out, so a claim succeeds
            // once and later requests for that slot get 204 until a new offer.
            if (!mailboxes->contains(key)) return {204, {}};
            const QString blob =
                path.endsWith(QStringLiteral("/pair/claim")) ? mailboxes->take(key) : mailboxes->value(key);
            // The blob goes into the JSON without escaping, so it must hold no quotes or
            // backslashes and no characters outside Latin-1.
            return {200, "{\"blob\":\"" + blob.toLatin1() + "\"}"};
        }
        return {404, "{}"};
    });
}

// Gives the id of the first entry in the device list picture, the one marked as this device.
class ShotDeviceId final : public account::DeviceIdSource {
public:
    QCoro::Task<std::optional<QString>> deviceId() override {
        std::optional<QString> id = QStringLiteral("here");
        co_return id;
    }
};

// What one picture runs on, made afresh for each. The order of the members is the rule to keep:
// `api` takes `network` and `time`, `auth` takes `api`, and members are destroyed from last to
// first, so `keep` lets go of its pairing before the network and clock that pairing uses
// disappear.
struct Services {
    ManualTime time{1'800'000'000'000};
    QNetworkAccessManager network;
    sync::ApiClient api{network, time};
    ShareRepo repo;
    platform::FakeHost host;
    account::SupabaseAuth auth{api, time, {.base = QStringLiteral("http://127.0.0.1:9")}};
    // Set by the confirm-email picture alone. It lives here because the flow is given a raw
    // pointer to it.
    std::unique_ptr<account::SupabaseAuth> signUpAuth;
    QString accountBase; // the account server of the flow shown
    // What a picture's other device holds on to while the picture is taken.
    std::shared_ptr<void> keep;
};

// Runs the event loop until `done`, moving the clock over the relay's pauses between two polls.
template <typename Pred>
void pump(Services& s, Pred done) {
    // Each round handles events for up to 5 ms. If the next timer is due within 700 ms, the clock
    // jumps right to it; otherwise the thread really sleeps 2 ms to give the sockets time. The 700
    // ms limit keeps a distant deadline from being reached in one jump. After 3000 rounds it gives
    // up without a sign, and the picture shows whatever state was reached.
    for (int i = 0; i < 3000 && !done(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        const auto due = s.time.nextDueMs();
        if (due && *due - s.time.nowMs() <= 700)
            s.time.advance(*due - s.time.nowMs());
        else
            QThread::msleep(2); // the answers come over a socket
    }
    settle();
}

// The onboarding service on the pictures' account server.
std::function<std::unique_ptr<account::OnboardingService>()> onboardingOn(Services& s, const QString& base,
                                                                          const QString& deviceId) {
    // `base` and `deviceId` are copied since the factory is called later, when the caller's
    // strings may be gone; the services are taken by reference and must outlive it. The manual
    // clock serves as both clock and timer source, so pauses end when it is moved.
    return [&s, base, deviceId] {
        return std::make_unique<account::OnboardingService>(
            account::OnboardingServiceDeps{.api = s.api, .network = s.network, .clock = s.time, .timers = s.time}, base,
            deviceId);
    };
}

const account::SupabaseSession kAda{
    .accessToken = QStringLiteral("t"), .userId = QStringLiteral("u-ada"), .email = QStringLiteral("ada@example.com")};

// The add-device screen of the desktop that holds the vault, for Ada's account unless `withAccount` is false.
ui::AddDeviceScreen* addDevice(Services& s, const QString& base, bool withAccount) {
    auto make = onboardingOn(s, base, QStringLiteral("here"));
    return new ui::AddDeviceScreen(
        {.masterKey = crypto::SecretBytes(QByteArray(32, 'k')),
         .tokenFn = []() -> QCoro::Task<std::optional<QString>> {
             std::optional<QString> token = QStringLiteral("t");
             co_return token;
         },
         .accountId = withAccount ? std::optional<QString>(kAda.userId) : std::nullopt,
         .email = kAda.email,
         .relay = [make](account::TokenSource tokens) -> QCoro::Task<std::shared_ptr<account::HttpRelay>> {
             // The service made here is a temporary that ends with this statement; the shared
             // relay lives on without it.
             co_return make()->relayWith(std::move(tokens));
         },
         .pairingPage = QStringLiteral("https://tesra.app/pair"),
         .clock = &s.time,
         .help = {.urlFor = [](const QString& k) { return k; }}});
}

// The new device's side of a pairing with `screen` over the account server shown, up to the check code.
void answerScreen(Services& s, ui::AddDeviceScreen* screen) {
    // Calls for a screen in its waiting phase that has a typed code, as the code is read
    // unchecked. The slot is allocated before the coroutine starts and is shared between it and
    // `keep`, so the pairing stays alive after this function returns and a later approval on the
    // screen still has its other side.
    auto fresh = std::make_shared<std::unique_ptr<account::NewDevicePairing>>();
    s.keep = fresh;
    // The closure is a temporary that is gone after this statement, while the coroutine may still
    // be suspended. So the strings and the slot come in as parameters, which are kept in the
    // coroutine's frame; captures would be left dangling.
    [](Services& s, QString base, QString code,
       std::shared_ptr<std::unique_ptr<account::NewDevicePairing>> fresh) -> QCoro::Task<void> {
        auto relay = onboardingOn(s, base, QStringLiteral("new"))()->relayForSession(kAda);
        *fresh = co_await account::NewDevicePairing::fromCode(std::move(relay), std::move(code), kAda.userId);
        (void)co_await (*fresh)->handshake();
    }(s, s.accountBase, *screen->typedCode(), fresh);
    // The handshake goes back and forth over the server, with pauses between polls, so the loop
    // has to run until the screen reaches its confirm phase.
    pump(s, [&] { return screen->phase() == ui::AddDeviceScreen::Phase::confirm; });
}

// The add-device screen on the window over an account server of its own, once it shows its first code.
ui::AddDeviceScreen* showAddDevice(Window& w, Services& s, bool withAccount) {
    auto* server = accountServer(true);
    s.accountBase = server->root();
    auto* screen = addDevice(s, s.accountBase, withAccount);
    server->setParent(screen);
    w.navigator->pushPage(screen);
    pump(s, [&] { return screen->phase() == ui::AddDeviceScreen::Phase::waiting; });
    return screen;
}

// One picture: `name` begins the file name, `size` is the window's, and `arrange` brings the shown
// window and its fresh services into the state to draw.
struct Shot {
    QString name;
    QSize size;
    std::function<void(Window&, Services&)> arrange;
};

models::Tesra textItem(const QString& content, QStringList tags = {}) {
    models::Tesra item;
    item.uid = QStringLiteral("shot");
    item.content = content;
    item.tags = std::move(tags);
    return item;
}

ui::RecoveryKitScreen* kitScreen(Window& w, Services& s, bool mustDownload) {
    auto* screen = new ui::RecoveryKitScreen({.kit = kKit,
                                              .mustDownload = mustDownload,
                                              .download = [](QString) -> QCoro::Task<bool> { co_return true; },
                                              .copyText = [](const QString&) {},
                                              .timers = &s.time,
                                              .help = {.urlFor = [](const QString& k) { return k; }}});
    w.navigator->pushPage(screen);
    return screen;
}

// The connect dialog, whose server connect fails with `failure`.
ui::ConnectDialog* connectDialog(
    Window& w, Services& s,
    QString failure = QStringLiteral("Couldn't reach that server. Check the address and that it's running.")) {
    auto* dialog = new ui::ConnectDialog(
        {.api = &s.api,
         .onSelfHost = [failure](QString, QString, std::optional<QString>) -> QCoro::Task<std::optional<QString>> {
             co_return failure;
         }});
    w.navigator->pushDialog(dialog);
    return dialog;
}

ui::dialogs::ShareDialog* shareDialog(Window& w, Services& s, const models::Tesra& item) {
    auto* dialog = new ui::dialogs::ShareDialog({.item = item, .repo = &s.repo, .timers = &s.time});
    w.navigator->pushDialog(dialog);
    return dialog;
}

// The share sheet where the picker shows it: in its dialog slot, narrowed to the window.
ui::dialogs::ShareDialog* shareInPicker(Window& w, Services& s, const models::Tesra& item) {
    // The layer has no layout to place it, so it is given the window's full area by hand. Its
    // callback does nothing, as these pictures need no reaction from it.
    auto* layer = new ui::DialogLayer([] {}, &w);
    layer->setGeometry(w.rect());
    auto* dialog = new ui::dialogs::ShareDialog({.item = item, .repo = &s.repo, .timers = &s.time});
    layer->setDialog(dialog);
    return dialog;
}

void tapNamed(QWidget* root, const char* name) {
    // Does nothing when the name is absent, unlike a tap through button(): a wrong name then gives
    // a picture of the step before. It calls tap() directly, so neither focus nor mouse position
    // plays a part.
    if (auto* control = root->findChild<widgets::Hoverable*>(QString::fromLatin1(name))) control->tap();
}

ui::SecurityScreen* securityScreen(Window& w, Services& s, bool hosted) {
    ui::SecurityScreen::Options o{.masterKey = crypto::SecretBytes(QByteArray(32, '\x05')),
                                  .email = QStringLiteral("ada@example.com"),
                                  .changePassphrase = [](QString) -> QCoro::Task<void> { co_return; },
                                  .navigator = w.navigator,
                                  .kit = {.timers = &s.time, .help = {.urlFor = [](const QString& k) { return k; }}}};
    // These four callbacks are what sets a hosted account apart from a self-hosted one here; for
    // the latter they stay empty.
    if (hosted) {
        o.changeEmail = [](QString) -> QCoro::Task<void> { co_return; };
        o.signOutEverywhere = []() -> QCoro::Task<void> { co_return; };
        o.deleteAccount = []() -> QCoro::Task<void> { co_return; };
        o.onDisconnect = [] {};
    }
    auto* screen = new ui::SecurityScreen(std::move(o));
    w.navigator->pushPage(screen);
    return screen;
}

// Takes the session by value so that the coroutine's frame holds its own copy. As a separate
// function it lets the sign-in lambda in flow() stay an ordinary function that returns one task or
// the other.
QCoro::Task<account::SupabaseSession> signedInAs(account::SupabaseSession session) { co_return session; }

// Tells a waiting sign-in that the picture's services went. It belongs to the waiting coroutine: the queued
// signal of an object being deleted would never reach it.
class ServicesGone final : public QObject {
    Q_OBJECT
signals:
    void gone();
};

// A browser sign-in on a desktop without a browser: it offers its address and waits until the picture's
// services go, then gives up.
QCoro::Task<account::SupabaseSession> signInWithoutABrowser(QObject* services,
                                                            std::function<void(const QUrl&)> missing) {
    missing(QUrl(QStringLiteral("https://auth.tesra.app/authorize?provider=google")));
    const auto gone = std::make_unique<ServicesGone>();
    // `services` is the picture's network manager. Its destroyed() signal is sent from the QObject
    // destructor at the end of the picture and wakes the wait below through `gone`.
    QObject::connect(services, &QObject::destroyed, gone.get(), &ServicesGone::gone);
    co_await qCoro(gone.get(), &ServicesGone::gone);
    // There is no session to return, so the task ends with an error.
    throw account::AccountError(QStringLiteral("Sign-in was cancelled."));
}

// The flow over answers that come at once: the browser sign-in signs Ada in (or, without `browser`, finds no
// browser to open), the vault check says `vault`.
ui::DesktopOnboarding* flow(Window& w, Services& s, bool trusted, bool vault, bool joining = false,
                            account::SupabaseAuth* auth = nullptr, bool browser = true) {
    // Set before the flow is built, so that its first question about the permission finds the
    // answer. False keeps it at the accessibility step.
    s.host.answer(QStringLiteral("tesra/input"), QStringLiteral("accessibilityTrusted"), trusted);
    auto* server = accountServer(vault);
    s.accountBase = server->root();
    auto* f = new ui::DesktopOnboarding(
        {.auth = auth ? auth : &s.auth,
         .browserSignIn = [browser, &s](account::SupabaseProvider, std::function<void(const QUrl&)> missing)
             -> QCoro::Task<account::SupabaseSession> {
             if (!browser) return signInWithoutABrowser(&s.network, std::move(missing));
             return signedInAs(kAda);
         },
         .onboarding = onboardingOn(s, server->root(), QStringLiteral("new")),
         .joining = joining,
         .host = &s.host,
         .os = platform::HostOs::MacOs,
         .timers = &s.time,
         .help = {.urlFor = [](const QString& k) { return k; }}});
    server->setParent(f);
    w.navigator->pushPage(f);
    settle();
    return f;
}

// The flow signed in to an account with a vault, at the chooser.
ui::DesktopOnboarding* atChooser(Window& w, Services& s) {
    // The vault check goes over a socket, so the chooser does not appear with the tap itself;
    // pump() waits until the step is reached before callers go on to a door.
    auto* f = flow(w, s, true, true);
    tapNamed(f, "doorJoin");
    tapNamed(f, "oauth-google");
    pump(s, [f] { return f->step() == ui::DesktopStep::chooser; });
    return f;
}

// Built once and drawn in this order. The functions capture nothing and get window and services as
// arguments, so the same list serves the dark and the light run.
const QList<Shot>& shots() {
    static const QList<Shot> list = {
        {QStringLiteral("recovery-kit"), {520, 620}, [](Window& w, Services& s) { kitScreen(w, s, true); }},
        {QStringLiteral("recovery-kit-saved"),
         {520, 620},
         [](Window& w, Services& s) { button(kitScreen(w, s, true), "kitDownload")->tap(); }},
        // Over Settings (740 x 560), where the Sync and account pane opens it; the form with "Advanced" open and a
        // failed connect's sentence is the tallest it gets.
        {QStringLiteral("connect-chooser"), {740, 560}, [](Window& w, Services& s) { connectDialog(w, s); }},
        {QStringLiteral("connect-server"),
         {740, 560},
         [](Window& w, Services& s) {
             // The order follows the dialog: the server card has to be chosen before Next, and the
             // address and passphrase fields are looked up after it. Advanced is opened before
             // connecting, so the failure's sentence joins the form at its full height.
             auto* d = connectDialog(w, s);
             d->findChild<ui::ChoiceCard*>(QStringLiteral("connectServer"))->tap();
             button(d, "connectNext")->tap();
             d->findChild<QLineEdit*>(QStringLiteral("connectAddress"))->setText(QStringLiteral("192.168.1.20:8787"));
             d->findChild<QLineEdit*>(QStringLiteral("connectPassphrase"))->setText(QStringLiteral("correct horse"));
             button(d, "connectAdvanced")->tap();
             button(d, "connectConnect")->tap();
         }},
        // Connected without a keyring service on the bus: the sentence says so and what to do.
        {QStringLiteral("connect-server-no-keyring"),
         {740, 560},
         [](Window& w, Services& s) {
             auto* d = connectDialog(w, s, account::credentialsNotStored(crypto::KeychainError::Cause::unavailable));
             d->findChild<ui::ChoiceCard*>(QStringLiteral("connectServer"))->tap();
             button(d, "connectNext")->tap();
             d->findChild<QLineEdit*>(QStringLiteral("connectAddress"))->setText(QStringLiteral("192.168.1.20:8787"));
             d->findChild<QLineEdit*>(QStringLiteral("connectPassphrase"))->setText(QStringLiteral("correct horse"));
             button(d, "connectConnect")->tap();
         }},
        // In the picker of a new install (Small, 440 x 540): the offline code gives up height so the options and
        // "Create link" stay in sight, a failure's sentence under them too.
        {QStringLiteral("share"),
         {440, 540},
         [](Window& w, Services& s) {
             s.repo.sharing = true;
             shareInPicker(w, s, textItem(QStringLiteral("https://example.com/meeting/notes-2027")));
         }},
        {QStringLiteral("share-failed"),
         {440, 540},
         [](Window& w, Services& s) {
             s.repo.sharing = true;
             s.repo.shareWith = [](models::Tesra, bool, qint64) -> QCoro::Task<account::ShareLink> {
                 // The throw decides the outcome. The co_return after it is never reached, but its
                 // presence makes the lambda a coroutine, so the exception is stored in the task
                 // and thrown at the await, not out of the call itself.
                 throw std::runtime_error("offline");
                 co_return account::ShareLink{};
             };
             auto* d = shareInPicker(w, s, textItem(QStringLiteral("https://example.com/meeting/notes-2027")));
             button(d, "shareCreate")->tap();
         }},
        {QStringLiteral("share-standard"),
         {520, 680},
         [](Window& w, Services& s) {
             s.repo.sharing = true;
             shareInPicker(w, s, textItem(QStringLiteral("https://example.com/meeting/notes-2027")));
         }},
        {QStringLiteral("share-link"),
         {560, 720},
         [](Window& w, Services& s) {
             s.repo.sharing = true;
             s.repo.shareWith = [&s](models::Tesra, bool oneView, qint64 lifetime) -> QCoro::Task<account::ShareLink> {
                 // The expiry counts from the standing clock: at 1,800,000,000 s a lifetime of
                 // 86,400 gives 1,800,086,400, the same in each run.
                 co_return account::ShareLink{.url = QStringLiteral("https://tesra.app/s/Q2x9mR#k=Zk3vLp0aW8"),
                                              .expiresAt = s.time.nowSecs() + lifetime,
                                              .oneView = oneView};
             };
             auto* d = shareDialog(w, s, textItem(QStringLiteral("The door code is 4471, back entrance.")));
             button(d, "shareOneTime")->tap();
             button(d, "shareCreate")->tap();
         }},
        {QStringLiteral("share-secret"),
         {560, 420},
         [](Window& w, Services& s) {
             s.repo.sharing = true;
             shareDialog(w, s, textItem(QStringLiteral("hunter2"), {QStringLiteral("secret")}));
         }},
        {QStringLiteral("share-signed-out"),
         {560, 420},
         [](Window& w, Services& s) {
             // `sharing` is left false, so canShare() answers no; that is what makes this the
             // signed-out sheet.
             models::Tesra long_ = textItem(QString(1200, u'x'));
             shareDialog(w, s, long_);
         }},
        {QStringLiteral("security"),
         {520, 620},
         [](Window& w, Services& s) {
             auto* screen = securityScreen(w, s, true);
             screen->findChild<ui::DrillRow*>(QStringLiteral("securityPassphrase"))->tap();
         }},
        {QStringLiteral("security-self-hosted"),
         {520, 620},
         [](Window& w, Services& s) { securityScreen(w, s, false); }},
        {QStringLiteral("security-delete"),
         {520, 620},
         [](Window& w, Services& s) {
             auto* screen = securityScreen(w, s, true);
             screen->findChild<ui::DrillRow*>(QStringLiteral("securityDelete"))->tap();
         }},
        {QStringLiteral("security-sign-out"),
         {520, 620},
         [](Window& w, Services& s) {
             auto* screen = securityScreen(w, s, true);
             screen->findChild<ui::DrillRow*>(QStringLiteral("securitySignOut"))->tap();
         }},
        {QStringLiteral("devices"),
         {520, 620},
         [](Window& w, Services& s) {
             // Static so that it outlives the screen, whatever the directory keeps of it. It has
             // no state, so the dark and light pictures can share it.
             static ShotDeviceId ids;
             const qint64 now = s.time.nowSecs();
             // The ages are worked back from the standing clock: 20 seconds, 18,000 seconds (5
             // hours) and 172,800 seconds (2 days). The first entry has the id ShotDeviceId gives
             // and is marked as this device; the last has no time, no version and an empty
             // platform, which shows a row with the least data.
             auto* server = StubServer::always(QStringLiteral(R"({"devices":[
                 {"device_id":"here","label":"Ada's ThinkPad","platform":"linux","last_seen_at":%1,"app_version":"1.2.0","this_device":true},
                 {"device_id":"p","label":"Pixel 8","platform":"android","last_seen_at":%2,"app_version":"1.3.9"},
                 {"device_id":"m","label":"Studio Mac","platform":"macos","last_seen_at":%3,"app_version":"1.4"},
                 {"device_id":"o","label":"Device","platform":""}]})")
                                                   .arg(now - 20)
                                                   .arg(now - 3600 * 5)
                                                   .arg(now - 86400 * 2)
                                                   .toUtf8());
             auto* screen = new ui::DevicesScreen({.directory = ui::directoryOn(
                                                       s.api, server->root(),
                                                       []() -> QCoro::Task<std::optional<QString>> {
                                                           std::optional<QString> token = QStringLiteral("t");
                                                           co_return token;
                                                       },
                                                       ids, QStringLiteral("1.4.0")),
                                                   .hostName = QStringLiteral("Ada's ThinkPad"),
                                                   .masterKey = crypto::SecretBytes(QByteArray(32, 'k')),
                                                   .appVersion = []() -> QCoro::Task<std::optional<QString>> {
                                                       std::optional<QString> version = QStringLiteral("1.4.0");
                                                       co_return version;
                                                   },
                                                   .downloadPage = QStringLiteral("https://tesra.app/download"),
                                                   .clock = &s.time,
                                                   .navigator = w.navigator});
             server->setParent(screen);
             w.navigator->pushPage(screen);
             // The list arrives over a socket, and a first row is the sign that it is there. After
             // 200 rounds the picture is taken as it is.
             for (int i = 0; i < 200 && !screen->findChild<ui::DrillRow*>(); ++i) {
                 QApplication::processEvents(QEventLoop::AllEvents, 10);
             }
         }},
        {QStringLiteral("install-offer"),
         {460, 420},
         [](Window& w, Services&) {
             w.navigator->pushPage(new ui::InstallOfferView({.location = platform::BundleLocation::diskImage,
                                                             .install = []() -> QCoro::Task<bool> { co_return false; },
                                                             .reveal = []() -> QCoro::Task<void> { co_return; },
                                                             .quit = [] {}}));
         }},
        {QStringLiteral("install-offer-manual"),
         {460, 420},
         [](Window& w, Services&) {
             auto* view = new ui::InstallOfferView({.location = platform::BundleLocation::diskImage,
                                                    .install = []() -> QCoro::Task<bool> { co_return false; },
                                                    .reveal = []() -> QCoro::Task<void> { co_return; },
                                                    .quit = [] {}});
             w.navigator->pushPage(view);
             // The tap runs `install`, whose false answer leads the view to its manual form.
             tapNamed(view, "installPrimary");
         }},
        {QStringLiteral("onboarding-accessibility"),
         {520, 560},
         [](Window& w, Services& s) { flow(w, s, false, true); }},
        {QStringLiteral("onboarding-doors"), {520, 560}, [](Window& w, Services& s) { flow(w, s, true, true); }},
        {QStringLiteral("onboarding-welcome"),
         {520, 560},
         [](Window& w, Services& s) { tapNamed(flow(w, s, true, true), "doorNew"); }},
        {QStringLiteral("onboarding-welcome-joining"),
         {520, 560},
         [](Window& w, Services& s) { flow(w, s, true, true, true); }},
        {QStringLiteral("onboarding-create"),
         {520, 560},
         [](Window& w, Services& s) {
             auto* f = flow(w, s, true, true);
             tapNamed(f, "doorNew");
             tapNamed(f, "flowCreateEmail");
             tapNamed(f, "flowPrimary");
         }},
        {QStringLiteral("onboarding-sign-in"),
         {520, 560},
         [](Window& w, Services& s) {
             auto* f = flow(w, s, true, true);
             tapNamed(f, "doorJoin");
             tapNamed(f, "flowSignInEmail");
         }},
        {QStringLiteral("onboarding-no-browser"),
         {520, 560},
         [](Window& w, Services& s) {
             auto* f = flow(w, s, true, true, false, nullptr, false);
             tapNamed(f, "doorJoin");
             tapNamed(f, "oauth-google");
         }},
        {QStringLiteral("onboarding-chooser"),
         {520, 560},
         [](Window& w, Services& s) {
             auto* f = flow(w, s, true, true);
             tapNamed(f, "doorJoin");
             tapNamed(f, "oauth-google");
         }},
        {QStringLiteral("onboarding-passphrase"),
         {520, 560},
         [](Window& w, Services& s) {
             auto* f = flow(w, s, true, true);
             tapNamed(f, "doorJoin");
             tapNamed(f, "oauth-google");
             settle();
             tapNamed(f, "doorPassphrase");
         }},
        {QStringLiteral("onboarding-recovery"),
         {520, 620},
         [](Window& w, Services& s) {
             auto* f = flow(w, s, true, true);
             tapNamed(f, "doorJoin");
             tapNamed(f, "oauth-google");
             settle();
             tapNamed(f, "doorRecovery");
         }},
        {QStringLiteral("onboarding-confirm-email"),
         {520, 560},
         [](Window& w, Services& s) {
             // A sign-up answered without a session waits for the e-mail's confirmation.
             auto* server = StubServer::always("{}");
             // Two servers take part: this one answers the sign-up with an empty object, so no
             // session comes back, while the one made in flow() serves the account. The auth has
             // to be built before the flow, which receives a pointer to it.
             s.signUpAuth =
                 std::make_unique<account::SupabaseAuth>(s.api, s.time, account::AuthService{.base = server->root()});
             auto* f = flow(w, s, true, true, false, s.signUpAuth.get());
             server->setParent(f);
             tapNamed(f, "doorNew");
             tapNamed(f, "flowCreateEmail");
             f->findChild<QLineEdit*>(QStringLiteral("flowEmail"))->setText(QStringLiteral("ada@example.com"));
             f->findChild<QLineEdit*>(QStringLiteral("flowPassword"))->setText(QStringLiteral("a password"));
             tapNamed(f, "flowPrimary");
             pump(s, [f] { return f->step() == ui::DesktopStep::confirmEmail; });
         }},
        {QStringLiteral("onboarding-pair-code"),
         {520, 560},
         [](Window& w, Services& s) {
             auto* f = atChooser(w, s);
             tapNamed(f, "doorPair");
             f->findChild<QLineEdit*>(QStringLiteral("flowPairCode"))->setText(QStringLiteral("2K7F-QW3M-9XDA"));
         }},
        {QStringLiteral("onboarding-check-code"),
         {520, 560},
         [](Window& w, Services& s) {
             // Both ends of a pairing in one window. The trusted desktop's screen is a hidden
             // child of the flow, deleted with it, and uses the same account server so that the
             // two meet in the same slots. It has to reach its waiting phase first, because its
             // code is then typed into the flow.
             auto* f = atChooser(w, s);
             auto* trusted = addDevice(s, s.accountBase, true);
             trusted->setParent(f);
             trusted->hide();
             pump(s, [&] { return trusted->phase() == ui::AddDeviceScreen::Phase::waiting; });
             tapNamed(f, "doorPair");
             f->findChild<QLineEdit*>(QStringLiteral("flowPairCode"))->setText(*trusted->typedCode());
             tapNamed(f, "flowPrimary");
             pump(s, [f] { return f->step() == ui::DesktopStep::sas; });
         }},
        {QStringLiteral("add-device"), {520, 620}, [](Window& w, Services& s) { showAddDevice(w, s, true); }},
        {QStringLiteral("add-device-qr-only"), {520, 620}, [](Window& w, Services& s) { showAddDevice(w, s, false); }},
        {QStringLiteral("add-device-confirm"),
         {520, 620},
         [](Window& w, Services& s) {
             auto* screen = showAddDevice(w, s, true);
             answerScreen(s, screen);
         }},
        {QStringLiteral("add-device-done"),
         {520, 620},
         [](Window& w, Services& s) {
             auto* screen = showAddDevice(w, s, true);
             answerScreen(s, screen);
             // The approve button belongs to the confirm phase, which answerScreen() has waited
             // for. What follows the approval goes over the server again, hence the second wait.
             tapNamed(screen, "addDeviceApprove");
             pump(s, [&] { return screen->phase() == ui::AddDeviceScreen::Phase::done; });
         }},
        {QStringLiteral("add-device-expired"),
         {520, 620},
         [](Window& w, Services& s) {
             auto* screen = showAddDevice(w, s, true);
             // Eight codes in a row expire unanswered.
             for (int i = 0; i < 40 && screen->phase() != ui::AddDeviceScreen::Phase::error; ++i) {
                 // pump() stops as soon as a code is shown, so each round then jumps over that
                 // code's whole wait by hand. 40 rounds is well above the eight needed and just
                 // stops a loop that gets nowhere.
                 pump(s, [&] { return screen->phase() == ui::AddDeviceScreen::Phase::waiting; });
                 s.time.advance(account::HttpRelay::kSlotWait.count());
                 settle();
             }
             pump(s, [&] { return screen->phase() == ui::AddDeviceScreen::Phase::error; });
         }},
        {QStringLiteral("onboarding-new-vault"),
         {520, 560},
         [](Window& w, Services& s) {
             // A 404 for the vault check is behind this picture and the next; the door tapped
             // first decides between a new vault and the notice that there is none.
             auto* f = flow(w, s, true, false);
             tapNamed(f, "doorNew");
             tapNamed(f, "oauth-apple");
         }},
        {QStringLiteral("onboarding-no-vault"),
         {520, 560},
         [](Window& w, Services& s) {
             auto* f = flow(w, s, true, false);
             tapNamed(f, "doorJoin");
             tapNamed(f, "oauth-github");
         }},
    };
    return list;
}

} // namespace

// Draws each picture in one colour set and writes it to `out`. A failed write does not stop the
// run: the remaining pictures are still made, and the result is false.
bool renderAccountViews(const QDir& out, const TesraColors& colors) {
    bool ok = true;
    for (const Shot& shot : shots()) {
        // Declared before the window, so that the window and whatever is left in it are destroyed
        // while the services still exist.
        Services services;
        Window window(colors, shot.size);
        window.show();
        QApplication::setActiveWindow(&window);
        shot.arrange(window, services);
        settle();
        const QString file = out.filePath(QStringLiteral("%1-%2.png").arg(shot.name, colors.isDark ? "dark" : "light"));
        const bool saved = screenshots::writeShot(window, file);
        ok = saved && ok;
        // The pages go now, top first, while the services they use still live. The loop relies on
        // a deleted page leaving the navigator's stack, which ends it with a null top.
        while (QWidget* top = window.navigator->top())
            delete top;
        // A pairing a screen cancelled may be in its pause between two polls, on the manual clock: moved over that
        // pause, it sees the cancel and ends before the clock and the network it uses go.
        services.time.advance(account::HttpRelay::kPollEvery.count());
        settle();
    }
    return ok;
}

} // namespace tesra::screenshots

#include "account_views.moc"
