// The onboarding and account screens as people see them: each in a window of the shell's size, over fakes that
// answer at once, on a clock that stands still.
#include "account_views.h"

#include "data/repo/tesra_repo.h"
#include "data/sync/api/api_client.h"
#include "models/tesra.h"
#include "theme/tesra_theme.h"
#include "ui/dialogs/share/share_dialog.h"
#include "ui/onboarding/choice_card.h"
#include "ui/onboarding/connect_dialog.h"
#include "ui/onboarding/navigator.h"
#include "ui/onboarding/recovery_kit_screen.h"
#include "util/time/manual_time.h"
#include "widgets/ghost_button.h"

#include <QApplication>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPainter>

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

struct Services {
    ManualTime time;
    QNetworkAccessManager network;
    sync::ApiClient api{network, time};
    ShareRepo repo;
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
