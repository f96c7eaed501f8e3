/*
 * Runs a whole GalleryApp over a fake host, an in-memory key store and a clock moved by hand, and
 * checks which surface it shows and in what state. Each test gets its app from make(), may steer
 * it by taps on the rail or inside the shown surface, and reads the result back through the app's
 * accessors. Sample data arrives only once the event loop runs, so tests that look inside a
 * surface filled by it wait with the QTRY macros first. The last test connects to a fake account
 * server and follows the swap from samples to a live repository.
 */
#include "app/gallery/gallery_app.h"

#include "app/gallery/gallery_rail.h"
#include "app/gallery/rail_item.h"
#include "crypto/tesra_crypto.h"
#include "data/repo/memory/gallery_repo.h"
#include "data/repo/worker/worker_repo.h"
#include "data/sync/api/api_client.h"
#include "data/sync/push/item_envelope.h"
#include "fakes/keychain/in_memory_key_store.h"
#include "fakes/time/manual_time.h"
#include "platform/fake/fake_host.h"
#include "theme/tesra_theme.h"
#include "ui/dialogs/editor/edit_dialog.h"
#include "ui/dialogs/share/share_dialog.h"
#include "ui/gallery/connect_view.h"
#include "ui/popup/popup_view.h"
#include "ui/settings/settings_view.h"
#include "widgets/ghost_button.h"
#include "widgets/toast_card.h"
#include "widgets/toast_stack.h"

#include "support/coro.h"
#include "support/fake_account/fake_account_server.h"
#include "support/temp_dir.h"

#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QTest>

#include <gtest/gtest.h>

namespace tesra::app {
namespace {

const QString kPassphrase = QStringLiteral("correct horse battery");
// The fake account stores this key wrapped under kPassphrase and its item sealed with the same
// key, so both uses must stay in step for a connect to be able to open the item.
const crypto::SecretBytes kVaultKey(QByteArray(32, 'v'));
// In seconds, as the item times are; the fixture multiplies by 1000 for ManualTime, which thus
// starts at 1,700,000,000,000.
constexpr qint64 kStart = 1'700'000'000;

class GalleryAppTest : public testing::Test {
protected:
    std::unique_ptr<GalleryApp> make(GallerySurface surface, bool dark = true) {
        auto app = std::make_unique<GalleryApp>(surface, dark,
                                                GalleryDeps{.clock = time,
                                                            .timers = time,
                                                            .host = host,
                                                            .api = api,
                                                            .keyStore = keys,
                                                            .supportDir = dir.file(QStringLiteral("support")),
                                                            .desktopDataDir = dir.file(QStringLiteral("desktop")),
                                                            .apiBase = QStringLiteral("https://api.example.test")});
        // A Qt widget counts as visible only when its window is shown, so the isVisible() checks
        // in the tests depend on this call.
        app->window().show();
        return app;
    }

    // Searches the children of the shown surface, never the surface widget itself. Where the
    // surface is the wanted view, as with the settings or the connect form, the tests cast shown()
    // instead. Null when nothing is shown or no such child exists yet.
    template <typename W>
    static W* inShown(const GalleryApp& app) {
        return app.shown() ? app.shown()->findChild<W*>() : nullptr;
    }

    ManualTime time{kStart * 1000};
    platform::FakeHost host;
    crypto::InMemoryKeyStore keys;
    test::TempDir dir;
    QNetworkAccessManager network;
    // Built from network and time, so it has to be declared after them: members are constructed in
    // this order and destroyed in reverse.
    sync::ApiClient api{network, time};
};

TEST_F(GalleryAppTest, StartsOnTheAskedSurfaceInTheAskedSet) {
    for (const bool dark : {true, false}) {
        auto app = make(GallerySurface::settings, dark);
        EXPECT_EQ(theme::TesraTheme::of(&app->window()).isDark, dark);
        EXPECT_EQ(app->window().windowTitle(), QStringLiteral("Tesra"));
        EXPECT_NE(qobject_cast<ui::settings::SettingsView*>(app->shown()), nullptr);
        EXPECT_TRUE(app->rail().item(GallerySurface::settings)->selected());
        // The label names the set in use, not the one a tap would switch to.
        EXPECT_EQ(app->rail().themeButton()->options().label,
                  dark ? QStringLiteral("Dark theme") : QStringLiteral("Light theme"));
    }
}

TEST_F(GalleryAppTest, SurfacesThatShowSampleDataAreEmptyUntilTheDataLoad) {
    struct Case {
        GallerySurface surface;
        // Gets the shown widget. The picker sits inside its surface and is searched for, while the
        // dialogs are the surface widget themselves and are cast.
        std::function<bool(QWidget*)> filled;
    };
    const Case cases[] = {
        {GallerySurface::popup, [](QWidget* w) { return w->findChild<ui::PopupView*>() != nullptr; }},
        {GallerySurface::dialogEdit, [](QWidget* w) { return qobject_cast<ui::dialogs::EditDialog*>(w) != nullptr; }},
        {GallerySurface::dialogEditImage,
         [](QWidget* w) { return qobject_cast<ui::dialogs::EditDialog*>(w) != nullptr; }},
        {GallerySurface::share, [](QWidget* w) { return qobject_cast<ui::dialogs::ShareDialog*>(w) != nullptr; }},
    };
    for (const Case& c : cases) {
        auto app = make(c.surface);
        SCOPED_TRACE(name(c.surface).toStdString());
        ASSERT_NE(app->shown(), nullptr);
        // Has to come before the first QTRY below, which runs the event loop and lets the load
        // finish.
        EXPECT_EQ(app->shown()->objectName(), QStringLiteral("galleryEmptyBox")) << "the first frame is empty";
        EXPECT_FALSE(app->loaded());
        QTRY_VERIFY(app->loaded());
        // Asks for shown() again on each poll, because the load puts another widget in place of
        // the empty box.
        QTRY_VERIFY(c.filled(app->shown()));
        EXPECT_TRUE(app->shown()->isVisible());
        if (c.surface == GallerySurface::dialogEditImage) {
            EXPECT_TRUE(app->galleryRepo().previewPath().has_value()) << "the photo shows the preview image";
        }
    }
}

TEST_F(GalleryAppTest, TheRailSelectsSurfacesKeepsWhatWasTypedAndTheThemeButtonFlipsTheSet) {
    auto app = make(GallerySurface::connect, false);
    EXPECT_TRUE(app->rail().item(GallerySurface::connect)->selected());
    EXPECT_EQ(app->rail().themeButton()->options().label, QStringLiteral("Light theme"));
    auto* connect = qobject_cast<ui::gallery::ConnectView*>(app->shown());
    ASSERT_NE(connect, nullptr);
    // Prefilled from the apiBase that make() passes in.
    EXPECT_EQ(connect->urlInput()->text(), QStringLiteral("https://api.example.test"));
    EXPECT_TRUE(connect->tokenInput()->text().isEmpty());
    connect->tokenInput()->setText(QStringLiteral("typed"));

    app->rail().item(GallerySurface::components)->tap();
    EXPECT_EQ(app->surface(), GallerySurface::components);
    EXPECT_TRUE(app->rail().item(GallerySurface::components)->selected());
    EXPECT_FALSE(app->rail().item(GallerySurface::connect)->selected());
    // Hidden but not deleted: the same pointer is compared and read again further down.
    EXPECT_FALSE(connect->isVisible());

    app->rail().themeButton()->tap();
    EXPECT_TRUE(app->dark());
    EXPECT_TRUE(theme::TesraTheme::of(app->shown()).isDark);
    EXPECT_EQ(app->rail().themeButton()->options().label, QStringLiteral("Dark theme"));

    app->rail().item(GallerySurface::connect)->tap();
    EXPECT_EQ(app->shown(), connect) << "the surface is kept, not made again";
    EXPECT_EQ(connect->tokenInput()->text(), QStringLiteral("typed"));
    // The theme was flipped while this surface was hidden, so a kept surface must pick up the new
    // set as well.
    EXPECT_TRUE(theme::TesraTheme::of(connect).isDark);
}

TEST_F(GalleryAppTest, SettingsOpenFromThePickerAndCloseBackToIt) {
    auto app = make(GallerySurface::popup);
    // Until the sample data load, the surface is an empty box without a settings button to find.
    QTRY_VERIFY(inShown<ui::PopupView>(*app) != nullptr);
    auto* settingsButton = app->shown()->findChild<widgets::Hoverable*>(QStringLiteral("settingsButton"));
    ASSERT_NE(settingsButton, nullptr);
    settingsButton->tap();
    EXPECT_EQ(app->surface(), GallerySurface::settings);
    auto* settings = qobject_cast<ui::settings::SettingsView*>(app->shown());
    ASSERT_NE(settings, nullptr);
    bool closed = false;
    for (auto* button : settings->findChildren<widgets::GhostButton*>()) {
        // Matches on the icon and on having a handler, so a close glyph that reacts to nothing is
        // passed over.
        if (button->options().icon == widgets::Glyphs::close && button->hasHandler()) {
            button->tap();
            closed = true;
            break;
        }
    }
    ASSERT_TRUE(closed);
    EXPECT_EQ(app->surface(), GallerySurface::popup);
}

TEST_F(GalleryAppTest, TheToastSurfaceShowsTheFiveDemoToastsForADay) {
    auto app = make(GallerySurface::toasts);
    auto* stack = inShown<widgets::ToastStack>(*app);
    ASSERT_NE(stack, nullptr);
    // The width settles only after layout has run, hence the wait.
    QTRY_COMPARE(stack->width(), 380);
    QStringList texts;
    for (const widgets::ToastCard* card : stack->cards()) {
        const widgets::ToastHandle& msg = card->message();
        texts.append(msg->text);
        EXPECT_EQ(msg->duration, std::chrono::seconds(86'400));
        if (msg->onAction) msg->onAction(); // "Undo" does nothing
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Saved to Vault"), QStringLiteral("Copied to clipboard"),
                                  QStringLiteral("Tesra deleted"), QStringLiteral("Sync paused, offline"),
                                  QStringLiteral("Couldn't reach the server")}));
    time.advance(std::chrono::hours(23));
    // 23 hours are 82,800 s, below the 86,400 s each toast lasts, so none may have expired. The
    // count also shows that running the actions above dismissed no card.
    EXPECT_EQ(stack->cards().size(), 5);
}

TEST_F(GalleryAppTest, AConnectBindsTheLiveRepositoryAndAFailedOneKeepsThePreviousOne) {
    fake::FakeAccountServer server{{.basePath = QStringLiteral("/api"), .clock = &time}};
    models::Tesra item;
    item.uid = QStringLiteral("live-1");
    item.createdAt = item.updatedAt = kStart - 60;
    item.content = item.preview = QStringLiteral("from the account");
    // Seeds the account before any connect: the wrapped key that the passphrase opens, and one
    // item. Envelope and seal are both built from the same item, uid included.
    server.withAccount([&](fake::FakeAccount& account) {
        account.setKeyParams(crypto::TesraCrypto::wrapMkSync(kVaultKey, kPassphrase));
        account.putItem(sync::itemEnvelope(
            item, crypto::TesraCrypto::sealTesraPayloadSync(kVaultKey, item.uid, sync::itemPayload(item))));
    });
    auto app = make(GallerySurface::connect);
    auto* connect = qobject_cast<ui::gallery::ConnectView*>(app->shown());
    ASSERT_NE(connect, nullptr);
    // Fills in every field again, so a call doesn't depend on what the last one left there. The
    // connect surface should be the shown one, which is why the test selects it again after a
    // success has moved the app to the picker.
    const auto submit = [&](const QString& passphrase) {
        connect->urlInput()->setText(server.baseUrl());
        connect->tokenInput()->setText(QString::fromLatin1(fake::FakeAccountServer::kToken));
        connect->passphraseInput()->setText(passphrase);
        connect->connectButton()->tap();
        // Callers read the error, the surface and the repository straight afterwards, so this must
        // not return while the connect is still running.
        QTRY_VERIFY_WITH_TIMEOUT(!connect->busy(), 30'000);
    };

    submit(kPassphrase);
    repo::WorkerRepo* first = app->liveRepo();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(connect->error(), std::nullopt);
    EXPECT_EQ(app->surface(), GallerySurface::popup);
    EXPECT_TRUE(app->rail().item(GallerySurface::popup)->selected());
    auto* popup = inShown<ui::PopupView>(*app);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->host().repo, first) << "the picker shows the account, not the samples";
    ASSERT_EQ(first->visible().size(), 1);
    EXPECT_EQ(first->visible().first().uid, QStringLiteral("live-1"));
    // The live repository keeps its two hints in the gallery's keychain.
    test::await(first->snoozeSyncNudge(kStart + 3'600));
    test::await(first->markSecondVaultNoticeDismissed());
    // The snooze is stored as decimal text of an absolute time in seconds, here 1700003600, and
    // not as a duration.
    EXPECT_EQ(keys.entries.value(QStringLiteral("sync_nudge_snoozed_until")), QString::number(kStart + 3'600));
    EXPECT_EQ(keys.entries.value(QStringLiteral("second_vault_notice_dismissed")), QStringLiteral("1"));

    app->select(GallerySurface::connect);
    submit(QStringLiteral("not the passphrase"));
    // A failed connect leaves three things as they were: the form stays up with its error,
    // liveRepo() is still the same object, and that object stays open.
    EXPECT_EQ(connect->error(), QString::fromLatin1(repo::WorkerRepo::kWrongPassphrase));
    EXPECT_EQ(app->surface(), GallerySurface::connect);
    EXPECT_EQ(app->liveRepo(), first);
    EXPECT_FALSE(first->closed()) << "the previous repository keeps syncing";

    submit(kPassphrase);
    ASSERT_NE(app->liveRepo(), nullptr);
    EXPECT_NE(app->liveRepo(), first);
    // Read after the replacement, so the test relies on the old repository object still existing
    // at this point, closed but not destroyed.
    EXPECT_TRUE(first->closed()) << "two repositories never write the one cache file";
    // The picker must follow the swap too; otherwise it would go on showing the closed repository.
    EXPECT_EQ(inShown<ui::PopupView>(*app)->host().repo, app->liveRepo());
}

} // namespace
} // namespace tesra::app
