/*
 * Tests the preference answers given to screens, both reading a preference and marking a hint as
 * seen. A small repo holds the preferences, their settings object and the answers under test,
 * which work on the repo itself. One test changes a preference in memory and reads it through the
 * interface. The other marks a hint through the interface, reads it back, then opens a second repo
 * over the same file to see that it was saved.
 */
#include "data/repo/parts/preference_answers.h"

#include "data/prefs/preference_settings.h"
#include "data/prefs/preferences.h"
#include "data/repo/preference_store.h"
#include "platform/fake/fake_host.h"

#include "support/coro.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace tesra;
using namespace tesra::repo;
using tesra::test::await;

namespace {

// Only the preference part, over a preference file of the test's.
class PreferenceOnlyRepo final : public PreferenceStore {
public:
    // Loads the file at once, so a repo starts from what an earlier one saved there; the tests
    // expect the defaults when there is no file.
    PreferenceOnlyRepo(const QString& file, platform::HostChannels& host) : m_settings(m_prefs, file, host, {}) {
        m_settings.load();
    }
    [[nodiscard]] const prefs::Preferences& prefs() const override { return m_prefs; }
    [[nodiscard]] prefs::PreferenceSettings& settings() override { return m_settings; }
    // Gives out the preferences for changing in memory; nothing is saved this way, so the file
    // stays as it was.
    [[nodiscard]] prefs::Preferences& edit() { return m_prefs; }

    PreferenceAnswers answers{*this};

private:
    // The constructor passes this to m_settings, so it has to stay declared above it: members are
    // built in declaration order.
    prefs::Preferences m_prefs;
    prefs::PreferenceSettings m_settings;
};

class PreferenceAnswersTest : public testing::Test {
protected:
    // Each call builds a separate repo over the same file, so a second one stands for the next run
    // of the program.
    [[nodiscard]] std::unique_ptr<PreferenceOnlyRepo> open() {
        return std::make_unique<PreferenceOnlyRepo>(dir.file(QStringLiteral("prefs.json")), host);
    }

    test::TempDir dir;
    platform::FakeHost host;
};

// A read answering a neighbouring preference (they are many and alike) shows here: each one follows its own.
TEST_F(PreferenceAnswersTest, EachReadAnswersItsOwnPreference) {
    struct Case {
        const char* name;
        std::function<void(prefs::Preferences&)> set;
        std::function<QVariant(const ScreenPreferences&)> read;
        QVariant want;
    };
    // Switches are flipped from their default and expected to be its opposite, so those rows hold
    // whichever way the default lies. The item size is set in megabytes and read in bytes: 3 gives
    // 3 × 1,048,576 = 3,145,728. The keep hotkey borrows the stack pop default as a value that
    // differs from its own.
    const QList<Case> cases{
        {"largest item", [](prefs::Preferences& p) { p.maxItemMb = 3; },
         [](const ScreenPreferences& r) { return QVariant(r.maxItemBytes()); }, QVariant(qint64(3) * 1'048'576)},
        {"save folder", [](prefs::Preferences& p) { p.saveDir = QStringLiteral("/s"); },
         [](const ScreenPreferences& r) { return QVariant(r.saveDir().value_or(QString())); },
         QVariant(QStringLiteral("/s"))},
        {"reminders", [](prefs::Preferences& p) { p.reminders = !p.reminders; },
         [](const ScreenPreferences& r) { return QVariant(r.reminders()); }, QVariant(!prefs::Preferences{}.reminders)},
        {"paste stack", [](prefs::Preferences& p) { p.pasteStackOn = !p.pasteStackOn; },
         [](const ScreenPreferences& r) { return QVariant(r.pasteStackOn()); },
         QVariant(!prefs::Preferences{}.pasteStackOn)},
        {"keep sound", [](prefs::Preferences& p) { p.promotionSound = !p.promotionSound; },
         [](const ScreenPreferences& r) { return QVariant(r.promotionSound()); },
         QVariant(!prefs::Preferences{}.promotionSound)},
        {"combine", [](prefs::Preferences& p) { p.multiCombine = !p.multiCombine; },
         [](const ScreenPreferences& r) { return QVariant(r.multiCombine()); },
         QVariant(!prefs::Preferences{}.multiCombine)},
        {"keep hotkey", [](prefs::Preferences& p) { p.promoteHotkey = prefs::Preferences::defaultStackPopHotkey(); },
         [](const ScreenPreferences& r) { return QVariant(r.keepHotkeyLabel()); },
         QVariant(prefs::Preferences::defaultStackPopHotkey().display())},
        {"coach marks", [](prefs::Preferences& p) { p.coachMarksSeen = true; },
         [](const ScreenPreferences& r) { return QVariant(r.coachMarksSeen()); }, QVariant(true)},
        {"keep hint", [](prefs::Preferences& p) { p.keepHintShown = true; },
         [](const ScreenPreferences& r) { return QVariant(r.keepHintShown()); }, QVariant(true)},
        {"second vault notice", [](prefs::Preferences& p) { p.secondVaultNoticeDismissed = true; },
         [](const ScreenPreferences& r) { return QVariant(r.secondVaultNoticeDismissed()); }, QVariant(true)},
        {"add-phone nudge", [](prefs::Preferences& p) { p.addPhoneNudgeShown = true; },
         [](const ScreenPreferences& r) { return QVariant(r.addPhoneNudgeShown()); }, QVariant(true)},
        {"sync nudge", [](prefs::Preferences& p) { p.syncNudgeSnoozedUntil = 77; },
         [](const ScreenPreferences& r) { return QVariant(r.syncNudgeSnoozedUntil()); }, QVariant(qint64(77))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto repo = open();
        // Without this, a read of the wrong preference could pass, because its untouched default
        // might equal the wanted value.
        ASSERT_NE(c.read(repo->answers), c.want) << "the default already answers it";
        c.set(repo->edit());
        EXPECT_EQ(c.read(repo->answers), c.want);
    }
}

// Each hint marked through the interface is read back, in this run and from the saved file in the next.
TEST_F(PreferenceAnswersTest, EachHintMarkedThroughTheInterfaceIsSavedAndReadBack) {
    struct Case {
        const char* name;
        std::function<QCoro::Task<void>(ScreenPreferences&)> mark;
        std::function<bool(const ScreenPreferences&)> marked;
    };
    // The sync nudge keeps a number, not a flag, so its check asks for the very value 1234 that
    // was passed in.
    const QList<Case> cases{
        {"coach marks", [](ScreenPreferences& r) { return r.markCoachMarksSeen(); },
         [](const ScreenPreferences& r) { return r.coachMarksSeen(); }},
        {"keep hint", [](ScreenPreferences& r) { return r.markKeepHintShown(); },
         [](const ScreenPreferences& r) { return r.keepHintShown(); }},
        {"second vault notice", [](ScreenPreferences& r) { return r.markSecondVaultNoticeDismissed(); },
         [](const ScreenPreferences& r) { return r.secondVaultNoticeDismissed(); }},
        {"add-phone nudge", [](ScreenPreferences& r) { return r.markAddPhoneNudgeShown(); },
         [](const ScreenPreferences& r) { return r.addPhoneNudgeShown(); }},
        {"sync nudge", [](ScreenPreferences& r) { return r.snoozeSyncNudge(1234); },
         [](const ScreenPreferences& r) { return r.syncNudgeSnoozedUntil() == 1234; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before open(), which loads the file: marks saved by the previous case would
        // otherwise carry over. In the first case there is no file, and the failed removal does no
        // harm.
        QFile::remove(dir.file(QStringLiteral("prefs.json")));
        const auto repo = open();
        ASSERT_FALSE(c.marked(repo->answers));
        await(c.mark(repo->answers));
        EXPECT_TRUE(c.marked(repo->answers));
        // The first repo is still open here, so the mark has to be in the file by the time the
        // awaited task ends, not just once the repo is closed.
        EXPECT_TRUE(c.marked(open()->answers)) << "saved";
    }
}

} // namespace
