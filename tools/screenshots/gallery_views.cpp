/*
 * Draws the account cards one at a time and the developer gallery's window surface by surface, and
 * saves each as a PNG named after the picture and the colour set. For a card, shoot() builds a
 * short-lived Stage, gets the card from one callback, shows it, lets a second callback bring it
 * into the wanted state and passes the stage to writeShot(). For the window, one GalleryApp runs
 * on fakes, must report its sample data loaded, and is then switched from surface to surface. Both
 * entry points carry a success flag along, so a failed picture doesn't stop the later ones.
 */
#include "gallery_views.h"

#include "app/gallery/gallery_app.h"
#include "data/sync/api/api_client.h"
#include "fakes/keychain/in_memory_key_store.h"
#include "fakes/time/manual_time.h"
#include "platform/fake/fake_host.h"
#include "shot_support.h"
#include "theme/tesra_theme.h"
#include "ui/gallery/connect_view.h"
#include "ui/gallery/lock_view.h"
#include "ui/gallery/recovery_kit_view.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>

namespace tesra::screenshots {

using theme::TesraColors;
using theme::TesraTheme;

namespace {

// The card on the backdrop with 40 px around it, as the gallery shows a surface.
class Stage final : public QWidget {
public:
    // The theme object is a child of the stage, and paintEvent() finds it again through
    // TesraTheme::of(this).
    explicit Stage(const TesraColors& colors) {
        new TesraTheme(this, colors);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(40, 40, 40, 40);
    }
    // The cast holds because the constructor installs a QVBoxLayout and nothing replaces it.
    void put(QWidget* card) { static_cast<QVBoxLayout*>(layout())->addWidget(card, 0, Qt::AlignCenter); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), TesraTheme::of(this).backdrop);
    }
};

// The stage is passed to `make` as the parent, so the card is freed with the stage on return and
// callers keep no pointer to it.
bool shoot(const QDir& out, const TesraColors& colors, const QString& name,
           const std::function<QWidget*(QWidget* parent)>& make, const std::function<void(QWidget*)>& arrange = {}) {
    Stage stage(colors);
    QWidget* card = make(&stage);
    stage.put(card);
    stage.adjustSize();
    stage.show();
    // Runs on a card that is already visible. What it changes, such as an added error line, can
    // alter the card's size, hence the second adjustSize() after the events are handled.
    if (arrange) arrange(card);
    QApplication::processEvents();
    stage.adjustSize();
    QApplication::processEvents();
    const QString file = out.filePath(QStringLiteral("gallery-%1-%2.png").arg(name, colors.isDark ? "dark" : "light"));
    const bool ok = screenshots::writeShot(stage, file);
    return ok;
}

} // namespace

bool renderGalleryViews(const QDir& out, const TesraColors& colors) {
    bool ok =
        shoot(out, colors, QStringLiteral("lock"), [](QWidget* p) { return new ui::gallery::LockView(false, p); });
    // The call stands to the left of `&& ok`; the other way round, one failure would skip the
    // remaining pictures.
    ok = shoot(out, colors, QStringLiteral("lock-wrong"),
               [](QWidget* p) { return new ui::gallery::LockView(true, p); }) &&
         ok;
    ok = shoot(
             out, colors, QStringLiteral("recovery"),
             [](QWidget* p) {
                 return new ui::gallery::RecoveryKitView(
                     QStringLiteral("3f9a 0c7e 51b2 d8e4 6a0f 92c1 7be3 04d9 e56a 1f8c b307 4d2e"), p);
             },
             [](QWidget* card) { static_cast<ui::gallery::RecoveryKitView*>(card)->toggleSaved(); }) &&
         ok;
    ok = shoot(
             out, colors, QStringLiteral("connect"),
             [](QWidget* p) {
                 return new ui::gallery::ConnectView(
                     QStringLiteral("https://api.tesra.app"), QStringLiteral("dev-token-0123"),
                     [](QString, QString, QString) -> QCoro::Task<std::optional<QString>> {
                         // Answers with an error text straight away, so the card gets its error
                         // without any network request.
                         co_return QStringLiteral("Bad state: Wrong passphrase for this account.");
                     },
                     p);
             },
             [](QWidget* card) {
                 auto* view = static_cast<ui::gallery::ConnectView*>(card);
                 view->passphraseInput()->setText(QStringLiteral("not the passphrase"));
                 (void)view->submit();
             }) &&
         ok;
    return ok;
}

bool renderGallerySurfaces(const QDir& out, const TesraColors& colors) {
    // A fixed local time, 12 March 2025 at 14:51, so the pictures don't depend on the day they are
    // made.
    ManualTime time{QDateTime(QDate(2025, 3, 12), QTime(14, 51)).toMSecsSinceEpoch()};
    platform::FakeHost host;
    crypto::InMemoryKeyStore keys;
    QNetworkAccessManager network;
    sync::ApiClient api(network, time);
    QTemporaryDir folders;
    // Declared after everything it is given, so it is destroyed first, while those objects still
    // exist.
    app::GalleryApp gallery(app::GallerySurface::popup, colors.isDark,
                            app::GalleryDeps{.clock = time,
                                             .timers = time,
                                             .host = host,
                                             .api = api,
                                             .keyStore = keys,
                                             .supportDir = folders.filePath(QStringLiteral("support")),
                                             .desktopDataDir = folders.filePath(QStringLiteral("desktop")),
                                             .apiBase = QStringLiteral("https://api.tesra.app")});
    gallery.window().resize(1180, 820);
    gallery.window().show();
    // The sample data load on a later turn of the loop.
    while (!gallery.loaded())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    bool ok = true;
    for (int i = 0; i < app::kGallerySurfaceCount; ++i) {
        // Relies on the enum's values running from 0 to kGallerySurfaceCount - 1 without gaps.
        const auto surface = app::GallerySurface(i);
        gallery.select(surface);
        // The rail fades between its selected items.
        QElapsedTimer fade;
        fade.start();
        // Waits 300 ms of real time, not ManualTime, and keeps handling events so the animation
        // can advance.
        while (fade.elapsed() < 300)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        settle();
        ok = save(gallery.window(), out, QStringLiteral("gallery-surface-") + app::name(surface), colors) && ok;
    }
    return ok;
}

} // namespace tesra::screenshots
