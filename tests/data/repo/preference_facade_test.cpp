/*
 * Checks that preferences read and hints marked through TesraRepo reach the right field and the
 * saved file. A small repo class joins a Preferences value to the PreferenceSettings that loads
 * and saves it, and the fixture opens such repos on one file in a temporary directory. One test
 * changes a field in memory and reads it through the interface. The other marks a hint through the
 * interface, then opens a second repo on the same file to find it there. Both run from tables of
 * lambdas, so another preference needs just another row.
 */
#include "data/repo/facade/preference_facade.h"

#include "data/prefs/preference_settings.h"
#include "data/prefs/preferences.h"
#include "platform/fake/fake_host.h"

#include "support/coro.h"
#include "support/no_items.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace tesra;
using namespace tesra::repo;
using tesra::test::await;

namespace {

// Only the preference layer: every other member answers the interface's neutral value.
class PreferenceOnlyRepo final : public test::NoItems<PreferenceFacade> {
public:
    // Loading during construction means a newly opened repo already answers what the file holds,
    // which the saved-hint test relies on.
    PreferenceOnlyRepo(const QString& file, platform::HostChannels& host) : m_settings(m_prefs, file, host, {}) {
        m_settings.load();
    }
    [[nodiscard]] const Preferences& prefs() const override { return m_prefs; }
    [[nodiscard]] PreferenceSettings& settings() override { return m_settings; }
    // Gives direct write access that bypasses settings(), so a test can change one field in memory
    // without saving it.
    [[nodiscard]] Preferences& edit() { return m_prefs; }
    QCoro::Task<void> setQuery(QString, models::Scope, std::optional<qint64>, std::optional<qint64>,
                               models::SortMode) override {
        // Makes the body a coroutine that finishes with no work done; without it the function
        // would return no task at all.
        co_return;
    }

private:
    // Must stay declared before m_settings: members are built in declaration order, and m_settings
    // is handed this object in its constructor.
    Preferences m_prefs;
    PreferenceSettings m_settings;
};

class PreferenceFacadeTest : public testing::Test {
protected:
    // Each call builds a separate repo with its own Preferences on the same prefs.json, so two
    // repos can share a value through the file alone.
    [[nodiscard]] std::unique_ptr<PreferenceOnlyRepo> open() {
        return std::make_unique<PreferenceOnlyRepo>(dir.file(QStringLiteral("prefs.json")), host);
    }

    test::TempDir dir;
    platform::FakeHost host;
};

// A read answering a neighbouring preference (they are many and alike) shows here: each one follows its own.
TEST_F(PreferenceFacadeTest, EachReadAnswersItsOwnPreference) {
    // QVariant lets byte counts, strings and flags share one table.
    struct Case {
        const char* name;
        std::function<void(Preferences&)> set;
        std::function<QVariant(const TesraRepo&)> read;
        QVariant want;
    };
    // Flags that may default to either value are set to the opposite of their default, so those
    // rows hold whichever it is. The first row also checks a conversion: 3 in maxItemMb must read
    // as 3 * 1'048'576 = 3'145'728 bytes. The hotkey row borrows the default of another hotkey as
    // its new value and compares the display text.
    const QList<Case> cases{
        {"largest item", [](Preferences& p) { p.maxItemMb = 3; },
         [](const TesraRepo& r) { return QVariant(r.maxItemBytes()); }, QVariant(qint64(3) * 1'048'576)},
        {"save folder", [](Preferences& p) { p.saveDir = QStringLiteral("/s"); },
         [](const TesraRepo& r) { return QVariant(r.saveDir().value_or(QString())); }, QVariant(QStringLiteral("/s"))},
        {"reminders", [](Preferences& p) { p.reminders = !p.reminders; },
         [](const TesraRepo& r) { return QVariant(r.reminders()); }, QVariant(!Preferences{}.reminders)},
        {"paste stack", [](Preferences& p) { p.pasteStackOn = !p.pasteStackOn; },
         [](const TesraRepo& r) { return QVariant(r.pasteStackOn()); }, QVariant(!Preferences{}.pasteStackOn)},
        {"keep sound", [](Preferences& p) { p.promotionSound = !p.promotionSound; },
         [](const TesraRepo& r) { return QVariant(r.promotionSound()); }, QVariant(!Preferences{}.promotionSound)},
        {"combine", [](Preferences& p) { p.multiCombine = !p.multiCombine; },
         [](const TesraRepo& r) { return QVariant(r.multiCombine()); }, QVariant(!Preferences{}.multiCombine)},
        {"keep hotkey", [](Preferences& p) { p.promoteHotkey = Preferences::defaultStackPopHotkey(); },
         [](const TesraRepo& r) { return QVariant(r.keepHotkeyLabel()); },
         QVariant(Preferences::defaultStackPopHotkey().display())},
        {"coach marks", [](Preferences& p) { p.coachMarksSeen = true; },
         [](const TesraRepo& r) { return QVariant(r.coachMarksSeen()); }, QVariant(true)},
        {"keep hint", [](Preferences& p) { p.keepHintShown = true; },
         [](const TesraRepo& r) { return QVariant(r.keepHintShown()); }, QVariant(true)},
        {"second vault notice", [](Preferences& p) { p.secondVaultNoticeDismissed = true; },
         [](const TesraRepo& r) { return QVariant(r.secondVaultNoticeDismissed()); }, QVariant(true)},
        {"add-phone nudge", [](Preferences& p) { p.addPhoneNudgeShown = true; },
         [](const TesraRepo& r) { return QVariant(r.addPhoneNudgeShown()); }, QVariant(true)},
        {"sync nudge", [](Preferences& p) { p.syncNudgeSnoozedUntil = 77; },
         [](const TesraRepo& r) { return QVariant(r.syncNudgeSnoozedUntil()); }, QVariant(qint64(77))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new repo for each row keeps the field set by one row out of the next, since edit()
        // saves nothing.
        const auto repo = open();
        // If the wanted value were already the default, the check after the change would pass even
        // for a read that ignores the field.
        ASSERT_NE(c.read(*repo), c.want) << "the default already answers it";
        c.set(repo->edit());
        EXPECT_EQ(c.read(*repo), c.want);
    }
}

// Each hint marked through the interface is read back, in this run and from the saved file in the next.
TEST_F(PreferenceFacadeTest, EachHintMarkedThroughTheInterfaceIsSavedAndReadBack) {
    struct Case {
        const char* name;
        std::function<QCoro::Task<void>(TesraRepo&)> mark;
        std::function<bool(const TesraRepo&)> marked;
    };
    // The snooze keeps a number instead of a flag, so its row counts as marked just when 1234
    // itself comes back.
    const QList<Case> cases{
        {"coach marks", [](TesraRepo& r) { return r.markCoachMarksSeen(); },
         [](const TesraRepo& r) { return r.coachMarksSeen(); }},
        {"keep hint", [](TesraRepo& r) { return r.markKeepHintShown(); },
         [](const TesraRepo& r) { return r.keepHintShown(); }},
        {"second vault notice", [](TesraRepo& r) { return r.markSecondVaultNoticeDismissed(); },
         [](const TesraRepo& r) { return r.secondVaultNoticeDismissed(); }},
        {"add-phone nudge", [](TesraRepo& r) { return r.markAddPhoneNudgeShown(); },
         [](const TesraRepo& r) { return r.addPhoneNudgeShown(); }},
        {"sync nudge", [](TesraRepo& r) { return r.snoozeSyncNudge(1234); },
         [](const TesraRepo& r) { return r.syncNudgeSnoozedUntil() == 1234; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous row left its hint in the file. Removing it before open() loads it starts
        // each row from the defaults; on the first row there may be no file, and the failed
        // removal does no harm.
        QFile::remove(dir.file(QStringLiteral("prefs.json")));
        const auto repo = open();
        ASSERT_FALSE(c.marked(*repo));
        await(c.mark(*repo));
        EXPECT_TRUE(c.marked(*repo));
        // The second repo has its own Preferences, so it can know the mark only from the file.
        EXPECT_TRUE(c.marked(*open())) << "saved";
    }
}

} // namespace
