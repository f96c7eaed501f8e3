// The onboarding and account screens as people see them: each in a window of the shell's size, over fakes that
// answer at once, on a clock that stands still.
#include "account_views.h"

#include "data/repo/services/repo_services.h"
#include "data/repo/tesra_repo.h"
#include "data/sync/api/api_client.h"
#include "models/tesra.h"
#include "platform/fake/fake_host.h"
#include "theme/tesra_theme.h"
#include "ui/dialogs/share/share_dialog.h"
#include "ui/onboarding/accessibility_step.h"
#include "ui/onboarding/choice_card.h"
#include "ui/onboarding/connect_dialog.h"
#include "ui/onboarding/desktop_onboarding.h"
#include "ui/onboarding/devices_screen.h"
#include "ui/onboarding/drill_row.h"
#include "ui/onboarding/install_offer_view.h"
#include "ui/onboarding/navigator.h"
#include "ui/onboarding/recovery_kit_screen.h"
#include "ui/onboarding/security_screen.h"
#include "util/time/manual_time.h"
#include "widgets/ghost_button.h"
#include "widgets/hoverable.h"

#include <QApplication>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>
#include <functional>

namespace tesra::screenshots {

namespace {

using theme::TesraColors;
using ui::StackNavigator;

const QString kKit = QStringLiteral(
    "TESRA RECOVERY KIT v1\n7F3K-QW2M-9XDA-PL4R-0ZT8\nHB6C-YN1E-5UGV-JS3W-K2QM\nM8RT-D4LX-WC7P-2AZN-Q5EF\n"
    "account: ada@example.com");

// The window the shell shows a page or dialog in: its background under a navigator.
class Window final : public QWidget {
public:
    Window(const TesraColors& colors, QSize size) {
        new theme::TesraTheme(this, colors);
        resize(size);
        navigator = new StackNavigator(this);
        navigator->resize(size);
    }
    StackNavigator* navigator;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), theme::TesraTheme::of(this).background);
    }
};

void settle() {
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
}

widgets::GhostButton* button(QWidget* root, const char* name) {
    return root->findChild<widgets::GhostButton*>(QString::fromLatin1(name));
}

// Makes share links at once while `sharing` is set.
class ShareRepo final : public repo::TesraRepo {
public:
    bool sharing = false;
    std::function<QCoro::Task<repo::ShareLink>(models::Tesra, bool, qint64)> shareWith;

    QCoro::Task<void> setQuery(QString, models::Scope, std::optional<qint64>, std::optional<qint64>,
                               models::SortMode) override {
        co_return;
    }
    [[nodiscard]] bool canShare() const override { return sharing; }
    QCoro::Task<repo::ShareLink> createShare(models::Tesra item, bool oneView, qint64 lifetime) override {
        co_return co_await shareWith(std::move(item), oneView, lifetime);
    }
};

// Answers every request on 127.0.0.1 with 200 and the same JSON: the device list of the devices screen.
class DeviceListServer final : public QObject {
public:
    explicit DeviceListServer(QByteArray body) : m_body(std::move(body)) {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_pending[socket] += socket->readAll();
                    const QByteArray& got = m_pending[socket];
                    const qsizetype end = got.indexOf("\r\n\r\n");
                    if (end < 0) return;
                    const qsizetype at = got.toLower().indexOf("content-length:");
                    const qsizetype length =
                        at < 0 ? 0 : got.mid(at + 15, got.indexOf('\r', at) - at - 15).trimmed().toLongLong();
                    if (got.size() < end + 4 + length) return;
                    m_pending.remove(socket);
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                  QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
                });
            }
        });
    }
    [[nodiscard]] QString root() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
    QByteArray m_body;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

class ShotDeviceId final : public repo::DeviceIdSource {
public:
    QCoro::Task<std::optional<QString>> deviceId() override {
        std::optional<QString> id = QStringLiteral("here");
        co_return id;
    }
};

struct Services {
    ManualTime time{1'800'000'000'000};
    QNetworkAccessManager network;
    sync::ApiClient api{network, time};
    ShareRepo repo;
    platform::FakeHost host;
    account::SupabaseAuth auth{api, time, {.base = QStringLiteral("http://127.0.0.1:9")}};
};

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

ui::ConnectDialog* connectDialog(Window& w, Services& s) {
    auto* dialog = new ui::ConnectDialog(
        {.api = &s.api,
         .onSelfHost = [](QString, QString, std::optional<QString>) -> QCoro::Task<std::optional<QString>> {
             co_return QStringLiteral("Wrong passphrase for this account.");
         }});
    w.navigator->pushDialog(dialog);
    return dialog;
}

ui::dialogs::ShareDialog* shareDialog(Window& w, Services& s, const models::Tesra& item) {
    auto* dialog = new ui::dialogs::ShareDialog({.item = item, .repo = &s.repo, .timers = &s.time});
    w.navigator->pushDialog(dialog);
    return dialog;
}

void tapNamed(QWidget* root, const char* name) {
    if (auto* control = root->findChild<widgets::Hoverable*>(QString::fromLatin1(name))) control->tap();
}

ui::SecurityScreen* securityScreen(Window& w, Services& s, bool hosted) {
    ui::SecurityScreen::Options o{.masterKey = crypto::SecretBytes(QByteArray(32, '\x05')),
                                  .email = QStringLiteral("ada@example.com"),
                                  .changePassphrase = [](QString) -> QCoro::Task<void> { co_return; },
                                  .navigator = w.navigator,
                                  .kit = {.timers = &s.time, .help = {.urlFor = [](const QString& k) { return k; }}}};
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

// The flow over answers that come at once: the browser sign-in signs Ada in, the vault check says `vault`.
ui::DesktopOnboarding* flow(Window& w, Services& s, bool trusted, bool vault, bool joining = false) {
    s.host.answer(QStringLiteral("tesra/input"), QStringLiteral("accessibilityTrusted"), trusted);
    auto* f = new ui::DesktopOnboarding(
        {.auth = &s.auth,
         .browserSignIn = [](account::SupabaseProvider) -> QCoro::Task<account::SupabaseSession> {
             co_return account::SupabaseSession{.accessToken = QStringLiteral("t"),
                                                .userId = QStringLiteral("u"),
                                                .email = QStringLiteral("ada@example.com")};
         },
         .hasVault = [vault](account::SupabaseSession) -> QCoro::Task<bool> { co_return vault; },
         .joining = joining,
         .host = &s.host,
         .os = platform::HostOs::MacOs,
         .timers = &s.time,
         .help = {.urlFor = [](const QString& k) { return k; }}});
    w.navigator->pushPage(f);
    settle();
    return f;
}

const QList<Shot>& shots() {
    static const QList<Shot> list = {
        {QStringLiteral("recovery-kit"), {520, 620}, [](Window& w, Services& s) { kitScreen(w, s, true); }},
        {QStringLiteral("recovery-kit-saved"),
         {520, 620},
         [](Window& w, Services& s) { button(kitScreen(w, s, true), "kitDownload")->tap(); }},
        {QStringLiteral("connect-chooser"), {560, 560}, [](Window& w, Services& s) { connectDialog(w, s); }},
        {QStringLiteral("connect-server"),
         {560, 640},
         [](Window& w, Services& s) {
             auto* d = connectDialog(w, s);
             d->findChild<ui::ChoiceCard*>(QStringLiteral("connectServer"))->tap();
             button(d, "connectNext")->tap();
             d->findChild<QLineEdit*>(QStringLiteral("connectAddress"))->setText(QStringLiteral("192.168.1.20:8787"));
             d->findChild<QLineEdit*>(QStringLiteral("connectPassphrase"))->setText(QStringLiteral("correct horse"));
             button(d, "connectAdvanced")->tap();
             button(d, "connectConnect")->tap();
         }},
        {QStringLiteral("share"),
         {560, 720},
         [](Window& w, Services& s) {
             s.repo.sharing = true;
             shareDialog(w, s, textItem(QStringLiteral("https://example.com/meeting/notes-2027")));
         }},
        {QStringLiteral("share-link"),
         {560, 720},
         [](Window& w, Services& s) {
             s.repo.sharing = true;
             s.repo.shareWith = [&s](models::Tesra, bool oneView, qint64 lifetime) -> QCoro::Task<repo::ShareLink> {
                 co_return repo::ShareLink{.url = QStringLiteral("https://tesra.app/s/Q2x9mR#k=Zk3vLp0aW8"),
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
             static ShotDeviceId ids;
             const qint64 now = s.time.nowSecs();
             auto* server = new DeviceListServer(QStringLiteral(R"({"devices":[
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
        {QStringLiteral("onboarding-new-vault"),
         {520, 620},
         [](Window& w, Services& s) {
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

bool renderAccountViews(const QDir& out, const TesraColors& colors) {
    bool ok = true;
    for (const Shot& shot : shots()) {
        Services services;
        Window window(colors, shot.size);
        window.show();
        QApplication::setActiveWindow(&window);
        shot.arrange(window, services);
        settle();
        const QString file = out.filePath(QStringLiteral("%1-%2.png").arg(shot.name, colors.isDark ? "dark" : "light"));
        const bool saved = window.grab().save(file, "PNG", 9);
        std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(file));
        ok = saved && ok;
        while (QWidget* top = window.navigator->top())
            delete top;
    }
    return ok;
}

} // namespace tesra::screenshots
