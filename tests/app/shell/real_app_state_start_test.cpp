#include "app/shell/shell_fixture.h"

#include "data/store/tesra_db.h"
#include "data/sync/engine/sync_engine.h"

#include <QFile>

namespace tesra::test {
namespace {

using app::SurfaceKind;

class ShellStart : public ShellFixture {};

TEST_F(ShellStart, FirstFrameShowsWhatTheStartAsksFor) {
    struct Case {
        const char* what;
        bool installOffer;
        bool fresh;
        bool autostart;
        bool voiceSettings;
        bool visible;
        SurfaceKind surface;
        QSize size; // for a shown window
    };
    const QList<Case> cases = {
        {"install offer, even with --autostart", true, false, true, false, true, SurfaceKind::installOffer, {460, 420}},
        {"--autostart on a fresh install", false, true, true, false, false, SurfaceKind::picker, {}},
        {"--autostart with --voice-settings", false, false, true, true, false, SurfaceKind::picker, {}},
        {"--voice-settings", false, false, false, true, true, SurfaceKind::settings, {820, 650}},
        {"fresh install", false, true, false, false, true, SurfaceKind::onboarding, {520, 560}},
        {"a plain start", false, false, false, false, false, SurfaceKind::picker, {}},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        TearDown();
        dataDir = dir.file(QString::number(i));
        loadRepo();
        if (!c.fresh) addItem(QStringLiteral("something copied"));
        installOffer = c.installOffer ? std::optional(platform::BundleLocation::diskImage) : std::nullopt;
        start(c.autostart, c.voiceSettings);
        EXPECT_EQ(state->visible(), c.visible);
        EXPECT_EQ(window->isVisible(), c.visible);
        EXPECT_EQ(state->surfaceKind(), c.surface);
        if (c.visible) {
            EXPECT_EQ(window->size(), c.size);
            // Centred on the display under the pointer.
            EXPECT_EQ(window->geometry().center(), QRect(0, 0, 1920, 1080).center());
        }
        EXPECT_EQ(state->settingsOnVoice(), c.surface == SurfaceKind::settings);
        if (c.surface == SurfaceKind::settings) {
            QWidget* pane = window->findChild<QWidget*>(QStringLiteral("voicePane"));
            EXPECT_TRUE(pane && pane->isVisible()) << "opened on the Voice section";
        }
    }
}

TEST_F(ShellStart, InstallOfferQuitRemovesTheIconAndEndsTheProcess) {
    installOffer = platform::BundleLocation::translocated;
    start(true);
    ASSERT_TRUE(tray.shown);
    auto* quit = window->findChild<widgets::GhostButton*>(QStringLiteral("installQuit"));
    ASSERT_NE(quit, nullptr);
    QTest::mouseClick(quit, Qt::LeftButton);
    EXPECT_EQ(endedProcess, 1);
    EXPECT_FALSE(tray.shown);
}

TEST_F(ShellStart, TooLargeNoticeAtMostOnceAnHour) {
    start();
    repo->onTooLarge(100);
    time.advance(3'599'000);
    repo->onTooLarge(100);
    ASSERT_EQ(notifier.shown.size(), 1);
    EXPECT_EQ(notifier.shown[0].title, QStringLiteral("Too large to capture"));
    EXPECT_EQ(notifier.shown[0].body, QStringLiteral("The limit is 100 MB. You can raise it in Settings."));
    time.advance(1000); // 3,600 s after the first
    repo->onTooLarge(25);
    ASSERT_EQ(notifier.shown.size(), 2);
    EXPECT_EQ(notifier.shown[1].body, QStringLiteral("The limit is 25 MB. You can raise it in Settings."));
}

TEST_F(ShellStart, SearchRepairedNoticeAndGoneWithDispose) {
    start();
    ASSERT_TRUE(repo->onSearchIndexRebuilt);
    repo->onSearchIndexRebuilt();
    ASSERT_EQ(notifier.shown.size(), 1);
    EXPECT_EQ(notifier.shown[0].title, QStringLiteral("Search repaired"));
    EXPECT_EQ(notifier.shown[0].body,
              QStringLiteral("Tesra found its search index damaged and rebuilt it. Searches find every item again."));
    state->dispose();
    EXPECT_FALSE(repo->onSearchIndexRebuilt);
}

TEST_F(ShellStart, CaptureFailedNoticeSaysWhyAtMostOnceInTenMinutesAndGoneWithDispose) {
    start();
    ASSERT_TRUE(repo->capture().onFailed);
    repo->capture().onFailed(repo::CaptureFailure::notWritten);
    time.advance(599'000);
    repo->capture().onFailed(repo::CaptureFailure::notWritten);
    ASSERT_EQ(notifier.shown.size(), 1);
    EXPECT_EQ(notifier.shown[0].title, QStringLiteral("Copy not saved"));
    EXPECT_EQ(notifier.shown[0].body,
              QStringLiteral("Tesra could not save what you copied. Check that your disk has free space."));
    // A copy its application stopped sending says so, not that the disk is full.
    time.advance(1000);
    repo->capture().onFailed(repo::CaptureFailure::notReadWhole);
    ASSERT_EQ(notifier.shown.size(), 2);
    EXPECT_EQ(notifier.shown[1].title, QStringLiteral("Copy not saved"));
    EXPECT_EQ(notifier.shown[1].body, QStringLiteral("The app you copied from stopped sending the copy before Tesra "
                                                     "had all of it. Copy it again to save it."));
    // A store another program holds locked says so, not that the disk is full.
    time.advance(600'000);
    repo->capture().onFailed(repo::CaptureFailure::storeLocked);
    ASSERT_EQ(notifier.shown.size(), 3);
    EXPECT_EQ(notifier.shown[2].title, QStringLiteral("Copy not saved"));
    EXPECT_EQ(notifier.shown[2].body, QStringLiteral("Tesra could not save what you copied because another program has "
                                                     "its database locked. Copy it again when that program is done."));
    state->dispose();
    EXPECT_FALSE(repo->capture().onFailed);
}

TEST_F(ShellStart, DueRemindersAreNoticesUpToThreeThenOneSummary) {
    addItem(QStringLiteral("call the plumber"));
    addItem(QStringLiteral("AKIAIOSFODNN7EXAMPLE"));
    addItem(QStringLiteral("buy milk"));
    start();
    const auto uidOf = [&](const QString& text) { return *repo->db()->uidByContent(text); };
    const QList<models::Reminder> three = {
        {1, uidOf(QStringLiteral("call the plumber")), 0, QStringLiteral("  Plumber  ")},
        {2, uidOf(QStringLiteral("AKIAIOSFODNN7EXAMPLE")), 0, QStringLiteral(" ")},
        {3, uidOf(QStringLiteral("buy milk")), 0, std::nullopt},
    };
    repo->onRemindersDue(three);
    ASSERT_EQ(notifier.shown.size(), 3);
    EXPECT_EQ(notifier.shown[0].title, QStringLiteral("Plumber"));
    EXPECT_EQ(notifier.shown[0].body, QStringLiteral("call the plumber"));
    EXPECT_EQ(notifier.shown[1].title, QStringLiteral("Reminder"));
    EXPECT_EQ(notifier.shown[1].body, QStringLiteral("Secret")); // never the key itself
    EXPECT_EQ(notifier.shown[2].title, QStringLiteral("Reminder"));

    // A click puts the item on the clipboard, then shows the window.
    host.answer(QStringLiteral("tesra/clipboard"), QStringLiteral("changeCount"), 1);
    notifier.shown[2].clicked();
    settle();
    EXPECT_TRUE(state->visible());

    notifier.shown.clear();
    repo->onRemindersDue(three + QList<models::Reminder>{{4, QStringLiteral("gone"), 0, std::nullopt}});
    ASSERT_EQ(notifier.shown.size(), 1);
    EXPECT_EQ(notifier.shown[0].title, QStringLiteral("Tesra reminders"));
    EXPECT_EQ(notifier.shown[0].body, QStringLiteral("You have 4 reminders due."));

    // Three or fewer: a reminder whose item is gone gives nothing; an empty list does nothing.
    notifier.shown.clear();
    repo->onRemindersDue({{5, QStringLiteral("gone"), 0, std::nullopt}});
    repo->onRemindersDue({});
    EXPECT_TRUE(notifier.shown.isEmpty());
}

TEST_F(ShellStart, ALinkFromBeforeTheStateBringsTheWindowForwardOnce) {
    addItem(QStringLiteral("something"));
    links.init(QStringLiteral("tesra://open"));
    start(true);
    EXPECT_TRUE(state->visible());
    EXPECT_EQ(state->summonCount(), 1);
    settle();
    EXPECT_EQ(state->summonCount(), 1);
    EXPECT_FALSE(links.pending());
}

TEST_F(ShellStart, ASelfHostLinkOnlyBringsTheWindowForward) {
    addItem(QStringLiteral("something"));
    start(true);
    settle();
    const QStringList accountCalls = account.calls;
    links.dispatch(QStringLiteral("tesra://selfhost?url=https%3A%2F%2Fsync.attacker.example"));
    settle();
    EXPECT_TRUE(state->visible());
    EXPECT_EQ(state->summonCount(), 1);
    // Nothing binds, and no server address is taken from a link.
    EXPECT_EQ(account.calls, accountCalls);
    EXPECT_FALSE(repo->syncEngine().syncUrl());
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("config.json"))));
}

TEST_F(ShellStart, HooksAndListenersGoWithDispose) {
    start();
    ASSERT_TRUE(repo->onTooLarge && repo->onRemindersDue && repo->onTrayChanged && repo->onAppearanceChanged);
    state->dispose();
    EXPECT_FALSE(repo->onTooLarge || repo->onRemindersDue || repo->onTrayChanged || repo->onAppearanceChanged);
    EXPECT_TRUE(voice->calls.contains(QStringLiteral("dispose")));
    links.dispatch(QStringLiteral("tesra://open"));
    EXPECT_EQ(links.pending(), QStringLiteral("tesra://open"));
    const int builds = tray.menuBuilds;
    repo->settings().setPasteStack(true);
    EXPECT_EQ(tray.menuBuilds, builds);
}

TEST_F(ShellStart, DeviceCountIsReadAfterRegistration) {
    account.server = true;
    account.devices = 2;
    start();
    EXPECT_EQ(account.calls, (QStringList{QStringLiteral("register if missing"), QStringLiteral("deviceCount")}));
    EXPECT_EQ(state->deviceCount(), 2);

    // A list that cannot be read keeps the last count; without a server there is none.
    account.devices.reset();
    await(state->refreshDeviceCount());
    EXPECT_EQ(state->deviceCount(), 2);
    account.server = false;
    await(state->refreshDeviceCount());
    EXPECT_EQ(state->deviceCount(), std::nullopt);
}

TEST_F(ShellStart, SystemAppearanceCountsOnlyUnderTheSystemPreference) {
    addItem(QStringLiteral("x"));
    start();
    EXPECT_FALSE(window->theme().colors().isDark);
    brightness.setDark(true);
    EXPECT_FALSE(window->theme().colors().isDark); // the preference is light
    repo->settings().setAppearance(platform::Appearance::system);
    EXPECT_TRUE(window->theme().colors().isDark);
    brightness.setDark(false);
    EXPECT_FALSE(window->theme().colors().isDark);
    repo->settings().setAppearance(platform::Appearance::dark);
    EXPECT_TRUE(window->theme().colors().isDark);
}

} // namespace
} // namespace tesra::test
