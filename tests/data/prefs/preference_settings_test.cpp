/*
 * Changes preferences through their setters and checks what that does to the value in memory, to
 * prefs.json and to the hooks or effects behind it. The PrefsTest cases go through a whole
 * repository and count its changed signal. The SettingsDirect cases build PreferenceSettings alone
 * and give it callbacks that append their names to the shared list fired, so both the choice and
 * the order of effects can be compared.
 */
#include "data/prefs/preference_settings.h"

#include "data/repo/repo_fixture.h"
#include "support/file_io.h"

#include <QSignalSpy>

using namespace tesra;
using namespace tesra::prefs;
using tesra::test::await;

namespace {

using PrefsTest = test::RepoFixture;

// The settings on their own, over preferences and a file of the test's, with every effect recorded in order.
class SettingsDirect : public testing::Test {
protected:
    test::TempDir dir;
    platform::FakeHost host;
    Preferences prefs;
    QStringList fired;
    // Must stay below the members above: its initializer uses all four, and members are
    // constructed in the order they are declared.
    PreferenceSettings settings{prefs, dir.file(QStringLiteral("prefs.json")), host, recordingEffects(fired)};

    // The callbacks keep a reference to log, so the list must outlive the settings they are given
    // to.
    static PreferenceEffects recordingEffects(QStringList& log) {
        auto note = [&log](const char* name) { return [&log, name] { log << QString::fromLatin1(name); }; };
        return {
            .notify = note("notify"),
            .hotkeysChanged = note("hotkeys"),
            .trayChanged = note("tray"),
            .appearanceChanged = note("appearance"),
            .pasteStackOff = note("stack off"),
            .secretClearingOff = note("secret clearing off"),
            .retentionChanged = note("retention"),
            .autoVaultOn = note("keep all"),
            .remindersChanged =
                [&log](bool on) { log << (on ? QStringLiteral("reminders on") : QStringLiteral("reminders off")); },
        };
    }
};

} // namespace

TEST_F(PrefsTest, SettersCallTheirHooksAndNotify) {
    QSignalSpy changed(repo.get(), &repo::TesraRepo::changed);
    QStringList hooks;
    repo->onAppearanceChanged = [&] { hooks << QStringLiteral("appearance"); };
    repo->onHotkeysChanged = [&] { hooks << QStringLiteral("hotkeys"); };
    // onTrayChanged stays unset: skipped silently.

    repo->settings().setAppearance(platform::Appearance::dark);
    repo->settings().setShowTrayIcon(false);
    repo->settings().setHistoryHotkey(Preferences::defaultMiniHotkey());
    repo->settings().setPasteStack(true);
    // The second hotkeys entry comes from turning the paste stack on, which reports a hotkey
    // change just as a new chord does. Four setters ran, so changed counts four although the tray
    // left no entry.
    EXPECT_EQ(hooks, (QStringList{"appearance", "hotkeys", "hotkeys"}));
    EXPECT_EQ(changed.count(), 4);

    const QString prefsPath = dir.file(QStringLiteral("prefs.json"));
    const QByteArray before = test::readFile(prefsPath);
    // There are five quick paste slots, 0 to 4, so 5 and -1 name none; like removing an absent
    // block, they must neither notify nor alter the file.
    repo->settings().setQuickPasteHotkey(5, Preferences::defaultMiniHotkey());
    repo->settings().setQuickPasteHotkey(-1, Preferences::defaultMiniHotkey());
    repo->settings().removeCaptureBlock(QStringLiteral("absent"));
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(test::readFile(prefsPath), before);

    repo->settings().addCaptureBlock(QStringLiteral("  Slack.EXE "));
    // Both names reduce to slack, so the second call adds nothing and the count goes from 4 to 5
    // only once.
    repo->settings().addCaptureBlock(QStringLiteral("slack"));
    EXPECT_EQ(repo->prefs().captureBlocklist, QSet<QString>{QStringLiteral("slack")});
    EXPECT_EQ(changed.count(), 5);

    repo->settings().setMaxItemMb(250);
    // 250 is held to the limit of 100 MB: 100 x 1,048,576 = 104,857,600 bytes.
    EXPECT_EQ(repo->maxItemBytes(), 100LL * 1'048'576);
    // A blank folder counts as unset, and an unset folder has no key in the file.
    repo->settings().setSaveDir(QStringLiteral("   "));
    EXPECT_FALSE(test::readFile(prefsPath).contains("save_dir"));
}

TEST_F(PrefsTest, HintsAndFailedHotkeys) {
    QSignalSpy changed(repo.get(), &repo::TesraRepo::changed);
    repo->settings().setFailedHotkeys({QStringLiteral("history")});
    repo->settings().setFailedHotkeys({QStringLiteral("history")});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(repo->settings().failedHotkeys(), QSet<QString>{QStringLiteral("history")});

    await(repo->markCoachMarksSeen());
    EXPECT_TRUE(repo->coachMarksSeen());
    EXPECT_EQ(changed.count(), 1); // marking does not notify
    repo->settings().replayCoachMarks();
    EXPECT_FALSE(repo->coachMarksSeen());
    EXPECT_EQ(changed.count(), 2);
    // Snoozing is written to the file without a changed signal, so the count is still 2.
    await(repo->snoozeSyncNudge(1234));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(test::readFile(dir.file(QStringLiteral("prefs.json"))).contains(R"("sync_nudge_snoozed_until":1234)"));
}

// What each change sets off, in order: a stack still holding items after it was turned off, a retention pass
// before the limit was stored, or a hook for the wrong change would each show here.
TEST_F(SettingsDirect, EachChangeSetsOffWhatFollowsItInOrder) {
    struct Case {
        const char* name;
        std::function<void(PreferenceSettings&)> change;
        QStringList want;
    };
    // The cases run in order on one settings object: the second demo nudge dismissal sets nothing
    // off because the first already took effect. A toggle does fire without a real change: the
    // stack is off by default, yet turning it off has its three effects.
    const QList<Case> cases{
        {"stack off", [](auto& s) { s.setPasteStack(false); }, {"stack off", "hotkeys", "notify"}},
        {"stack on", [](auto& s) { s.setPasteStack(true); }, {"hotkeys", "notify"}},
        {"secret clearing off", [](auto& s) { s.setClearSecretClipboard(false); }, {"notify", "secret clearing off"}},
        {"secret clearing on", [](auto& s) { s.setClearSecretClipboard(true); }, {"notify"}},
        {"retention", [](auto& s) { s.setRetainCount(5); }, {"retention", "notify"}},
        {"auto vault on", [](auto& s) { s.setAutoVault(true); }, {"notify", "keep all"}},
        {"auto vault off", [](auto& s) { s.setAutoVault(false); }, {"notify"}},
        {"reminders", [](auto& s) { s.setReminders(false); }, {"notify", "reminders off"}},
        {"tray", [](auto& s) { s.setShowTrayIcon(true); }, {"tray", "notify"}},
        {"quick paste", [](auto& s) { s.setQuickPasteHotkey(0, platform::HotkeyBinding{}); }, {"hotkeys", "notify"}},
        {"demo nudge", [](auto& s) { s.dismissDemoNudge(); }, {"notify"}},
        {"demo nudge again", [](auto& s) { s.dismissDemoNudge(); }, {}},
        {"tray hint", [](auto& s) { s.markTrayHintShown(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fired.clear();
        c.change(settings);
        EXPECT_EQ(fired, c.want);
    }
    EXPECT_EQ(prefs.retainCount, 5);
}

TEST_F(SettingsDirect, AFileThatCannotBeWrittenKeepsTheValuesInForce) {
    // The folder missing does not exist, so each save fails. This object shares prefs and fired
    // with settings, and the test sees the values change and notify run all the same.
    PreferenceSettings unwritable(prefs, dir.file(QStringLiteral("missing/prefs.json")), host, recordingEffects(fired));
    unwritable.setMaxItemMb(7);
    unwritable.setDeviceName(QStringLiteral(" desk "));
    EXPECT_EQ(prefs.maxItemMb, 7);
    EXPECT_EQ(prefs.deviceName, QStringLiteral("desk"));
    EXPECT_EQ(fired, (QStringList{"notify", "notify"}));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("missing/prefs.json"))));

    // Read back from a file that is there: an upgraded file is written back at once, a legacy count is handed on.
    ASSERT_TRUE(
        test::writeFile(dir.file(QStringLiteral("prefs.json")), R"({"rich_captions":false,"merge_offer_count":3})"));
    EXPECT_EQ(settings.load(), 3);
    // Loading also resets what the file does not mention: maxItemMb was 7 and returns to its
    // default.
    EXPECT_EQ(prefs.maxItemMb, Preferences{}.maxItemMb);
    EXPECT_TRUE(test::readFile(dir.file(QStringLiteral("prefs.json"))).contains(R"("rich_captions":true)"));
}
