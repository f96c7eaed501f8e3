/*
 * Drives the application state through a fake tray icon and checks what shows there: the icon, the
 * tooltip, the menu entries and the effect of a click. One fixture starts the state over a single
 * captured item; the other adds a real update check and installer that read a manifest from a
 * local server. Tests click entries by key, or change a preference, the voice fake or the manual
 * clock, then read the fake's fields back. Steps the state queues need settle(), and network
 * answers need a timed wait.
 */
#include "app/shell/shell_fixture.h"
#include "app/updates/self_update.h"
#include "app/updates/update_check.h"
#include "app/updates/update_schedule.h"
#include "platform/fake/fake_process_runner.h"
#include "platform/install/installer.h"
#include "support/loopback_http_server.h"

#include "data/repo/output/output_parts.h"
#include "data/store/tesra_db.h"
#include "platform/help_links.h"

#include <QKeyEvent>

namespace tesra::test {
namespace {

using app::SurfaceKind;

class ShellTray : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // Captured before start(), so the state begins with a history of one item; the stack test
        // later finds it by this text.
        addItem(QStringLiteral("first"));
        start();
    }

    // Reports a submenu under one fixed name instead of its key, so tests can tell whether the
    // pause submenu is there or has given way to "resume". A second submenu would get the same
    // name.
    [[nodiscard]] QStringList menuKeys() const {
        QStringList keys;
        for (const app::MenuItem& item : tray.menu)
            keys.append(item.type == app::MenuItem::Type::submenu ? QStringLiteral("pause…") : item.key);
        return keys;
    }
};

TEST_F(ShellTray, IconTooltipAndMenuAtStartAndWithThePreference) {
    EXPECT_TRUE(tray.shown);
    EXPECT_EQ(tray.toolTip, QStringLiteral("Tesra: capturing"));
    EXPECT_EQ(menuKeys().first(), QStringLiteral("show"));
    // The setting acts at once, with no settle() in between. Turning it back on has to restore the
    // tooltip and menu as well as the icon.
    repo->settings().setShowTrayIcon(false);
    EXPECT_FALSE(tray.shown);
    repo->settings().setShowTrayIcon(true);
    EXPECT_TRUE(tray.shown);
    EXPECT_EQ(tray.toolTip, QStringLiteral("Tesra: capturing"));
    EXPECT_FALSE(tray.menu.isEmpty());
}

TEST_F(ShellTray, MenuIsRebuiltOnlyWhenTheStackLengthChanges) {
    repo->settings().setPasteStack(true);
    // Counted after the paste stack is switched on, so work caused by that switch stays out of the
    // comparison.
    const int builds = tray.menuBuilds;
    const int tips = tray.toolTipSets;
    // A new device name and a second item both change the repository but leave the stack length at
    // 0, so neither counter may move.
    repo->settings().setDeviceName(QStringLiteral("desk"));
    addItem(QStringLiteral("second"));
    EXPECT_EQ(tray.menuBuilds, builds);
    EXPECT_EQ(tray.toolTipSets, tips);

    // Both lookups must find something, which holds because SetUp() captured "first". The push
    // takes the length from 0 to 1, which costs exactly one rebuild.
    repo->output().stack().push(*repo->db()->getByUid(*repo->db()->uidByContent(QStringLiteral("first"))));
    EXPECT_EQ(tray.menuBuilds, builds + 1);
    EXPECT_EQ(tray.toolTip, QStringLiteral("Tesra: capturing \u00b7 stack 1"));
    EXPECT_TRUE(menuKeys().contains(QStringLiteral("stack_info")));
    tray.click(QStringLiteral("stack_clear"));
    EXPECT_TRUE(repo->pasteStack().isEmpty());
    EXPECT_EQ(tray.toolTip, QStringLiteral("Tesra: capturing"));
}

TEST_F(ShellTray, ATimedPauseEndsByItself) {
    tray.click(QStringLiteral("pause_10"));
    EXPECT_TRUE(state->paused());
    EXPECT_EQ(tray.toolTip, QStringLiteral("Tesra: paused"));
    EXPECT_TRUE(menuKeys().contains(QStringLiteral("resume")));
    EXPECT_FALSE(menuKeys().contains(QStringLiteral("pause…")));
    // The end is an absolute time: now plus 600'000 ms, which is 10 minutes. Exact equality works
    // because the manual clock stands still between the click and this line.
    EXPECT_EQ(state->pausedUntil(), QDateTime::fromMSecsSinceEpoch(time.nowMs() + 600'000));
    EXPECT_TRUE(state->popupView()->host().capturePaused->value());
    EXPECT_TRUE(pasteboard.readsPaused()) << "a copy's owner is asked nothing while paused";
    // Tests both sides of the limit: 599'999 ms in, the pause still holds, and the next
    // millisecond ends it.
    time.advance(599'999);
    EXPECT_TRUE(state->paused());
    time.advance(1);
    EXPECT_FALSE(state->paused());
    EXPECT_EQ(tray.toolTip, QStringLiteral("Tesra: capturing"));
    EXPECT_TRUE(menuKeys().contains(QStringLiteral("pause…")));
    EXPECT_FALSE(state->popupView()->host().capturePaused->value());
    EXPECT_FALSE(pasteboard.readsPaused());

    // A resume cancels the timer: its expiry later changes nothing.
    tray.click(QStringLiteral("pause_60"));
    tray.click(QStringLiteral("resume"));
    // The open-ended pause starts at the same clock time as the cancelled 60-minute one. Advancing
    // 3'600'000 ms reaches the moment the old timer would have fired, and a timer left running
    // would end this pause.
    tray.click(QStringLiteral("pause_inf"));
    time.advance(3'600'000);
    EXPECT_TRUE(state->paused());
    EXPECT_EQ(state->pausedUntil(), std::nullopt);
    // The picker's own resume.
    state->popupView()->host().onResumeCapture();
    EXPECT_FALSE(state->paused());
}

TEST_F(ShellTray, VoiceStatesRebuildTheMenuAndItsCommandsReachTheController) {
    const int builds = tray.menuBuilds;
    // voice points at the fake that start() handed to the state, so it may be used only while that
    // state lives.
    voice->set({.ready = true});
    EXPECT_EQ(tray.menuBuilds, builds + 1);
    EXPECT_TRUE(menuKeys().contains(QStringLiteral("voice_dictate")));
    voice->set({.ready = true}); // the same four values: no rebuild
    EXPECT_EQ(tray.menuBuilds, builds + 1);
    tray.click(QStringLiteral("voice_dictate"));
    tray.click(QStringLiteral("voice_note"));
    voice->set({.ready = true, .recording = true});
    EXPECT_TRUE(menuKeys().contains(QStringLiteral("voice_stop")));
    EXPECT_FALSE(menuKeys().contains(QStringLiteral("voice_dictate")));
    tray.click(QStringLiteral("voice_stop"));
    tray.click(QStringLiteral("voice_cancel"));
    // mid(1) skips the one call recorded before the clicks. The rest must match in order, with the
    // note's start told apart from the plain one.
    EXPECT_EQ(voice->calls.mid(1), (QStringList{QStringLiteral("start"), QStringLiteral("start note"),
                                                QStringLiteral("stop"), QStringLiteral("cancel")}));
}

TEST_F(ShellTray, CommandsThatOpenSurfaces) {
    tray.click(QStringLiteral("voice_settings"));
    settle();
    EXPECT_EQ(state->surfaceKind(), SurfaceKind::settings);
    EXPECT_TRUE(state->settingsOnVoice());
    // Larger than the 780 by 600 that the settings get when opened from the picker.
    EXPECT_EQ(window->size(), QSize(820, 650));
    EXPECT_TRUE(state->visible());
    // Handed straight to the state, so the test does not depend on which window has the keyboard
    // focus.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    state->onAppKey(&escape);

    tray.click(QStringLiteral("connect"));
    settle();
    EXPECT_EQ(state->surfaceKind(), SurfaceKind::onboarding);
    EXPECT_EQ(window->size(), QSize(520, 560));
    EXPECT_TRUE(state->visible());

    tray.click(QStringLiteral("help"));
    tray.click(QStringLiteral("pause_help"));
    // The fixture's openUrl callback appends to this list, so it shows both the topic of each help
    // entry and the order of the clicks.
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(platform::helpUrl(QStringLiteral("tray.menu"))),
                                   QUrl(platform::helpUrl(QStringLiteral("tray.pause")))}));
    // Entries without a command do nothing.
    tray.click(QStringLiteral("stack_info"));
    tray.click(QStringLiteral("no_such_entry"));
}

TEST_F(ShellTray, LeftPressTogglesTheWindow) {
    tray.pressLeft();
    settle();
    EXPECT_TRUE(state->visible());
    tray.pressLeft();
    settle();
    EXPECT_FALSE(state->visible());
}

TEST_F(ShellTray, QuitKeepsAPendingDictationAndOtherwiseStopsTheWorkerFirst) {
    // With a result still pending, quitting must leave the process and the icon alone and bring up
    // the voice settings instead.
    voice->set({.ready = true, .pendingResult = true});
    tray.click(QStringLiteral("quit"));
    settle();
    EXPECT_EQ(endedProcess, 0);
    EXPECT_EQ(state->surfaceKind(), SurfaceKind::settings);
    EXPECT_TRUE(state->settingsOnVoice());
    // settingsOnVoice() is only the state's own answer; finding the pane checks that the widget
    // really shows it.
    QWidget* pane = window->findChild<QWidget*>(QStringLiteral("voicePane"));
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isVisible()) << "the Voice section is the one shown";
    EXPECT_TRUE(tray.shown);

    // Leaving pendingResult out returns it to its default, so the same click now goes through.
    voice->set({.ready = true});
    tray.click(QStringLiteral("quit"));
    settle();
    EXPECT_TRUE(voice->calls.contains(QStringLiteral("stopWorker")));
    EXPECT_EQ(endedProcess, 1);
    EXPECT_FALSE(tray.shown);
}

TEST_F(ShellTray, UpdateOfferAndNoteShowInTheMenu) {
    state->setUpdateOffer(QStringLiteral("2.0.1"), QStringLiteral("Downloading\u2026 40%"));
    EXPECT_TRUE(menuKeys().contains(QStringLiteral("install_update")));
    EXPECT_TRUE(menuKeys().contains(QStringLiteral("update_note")));
    state->setUpdateOffer(std::nullopt, {});
    EXPECT_TRUE(menuKeys().contains(QStringLiteral("check_update")));
    EXPECT_FALSE(menuKeys().contains(QStringLiteral("update_note")));
}

// The status menu's update items over the real check, against a manifest server on 127.0.0.1.
class ShellUpdates : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // The check member is already constructed here, so this works only if the variable is read
        // later than that.
        qputenv("TESRA_UPDATE_MANIFEST", (server.root() + QStringLiteral("/latest.json")).toUtf8());
        server.body = QStringLiteral(R"({"version":"2.0","platforms":{"linux":{"url":"%1/Tesra.tar.gz"}}})")
                          .arg(server.root())
                          .toUtf8();
        // start() copies these pointers into the state's dependencies; set after it, they would
        // have no effect.
        updateCheck = &check;
        selfUpdate = &installer;
        addItem(QStringLiteral("first"));
        start();
    }
    void TearDown() override {
        // The environment belongs to the whole process, so later tests would otherwise inherit
        // this server's address.
        qunsetenv("TESRA_UPDATE_MANIFEST");
        ShellFixture::TearDown();
    }
    // Returns a copy, which stays usable after the menu is rebuilt. Entries inside a submenu are
    // not searched.
    [[nodiscard]] std::optional<app::MenuItem> menuItem(const QString& key) const {
        for (const app::MenuItem& item : tray.menu) {
            if (item.key == key) return item;
        }
        return std::nullopt;
    }

    // Order matters: the later members are built from the earlier ones. TearDown() resets the
    // state before any of them is destroyed.
    LoopbackHttpServer server;
    QNetworkAccessManager network;
    platform::FakeProcessRunner runner;
    platform::Installer installing{runner, {}, [] {}};
    app::UpdateCheck check{network, {.os = platform::HostOs::Linux}};
    app::SelfUpdate installer{network, installing, [] {}, {.os = platform::HostOs::Linux}};
};

TEST_F(ShellUpdates, CheckingOffersTheInstallWhichOpensTheDownloadHere) {
    ASSERT_TRUE(state->updates());
    EXPECT_TRUE(menuItem(QStringLiteral("check_update")));
    tray.click(QStringLiteral("check_update"));
    // The request uses a real socket, so the event loop has to run; advancing the manual clock
    // would not bring the answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return menuItem(QStringLiteral("install_update")).has_value(); }, 10'000));
    EXPECT_EQ(menuItem(QStringLiteral("install_update"))->label, QStringLiteral("Install update 2.0"));
    EXPECT_EQ(menuItem(QStringLiteral("update_note"))->label, state->updates()->updateNote());
    EXPECT_EQ(notifier.shown.last().title, QStringLiteral("Update available: 2.0"));

    // Linux has no release that installs itself: the download page opens instead.
    tray.click(QStringLiteral("install_update"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 10'000));
    EXPECT_EQ(opened.last(), QUrl(server.root() + QStringLiteral("/Tesra.tar.gz")));
    EXPECT_EQ(notifier.shown.last().title, QStringLiteral("Tesra 2.0 is ready"));
    // The address is only passed to openUrl; the application must not fetch the archive itself.
    EXPECT_EQ(server.requestsTo("/Tesra.tar.gz").size(), 0);
}

} // namespace
} // namespace tesra::test
