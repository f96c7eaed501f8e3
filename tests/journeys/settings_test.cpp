// Settings as a user goes through them: every pane, and the backup switch that must not lock them out.
#include "journeys/journey_fixture.h"

namespace tesra::test {
namespace {

class SettingsJourney : public Journey {};

// Every pane of the rail opens when clicked, shows its own content and cuts nothing off at the default size.
TEST_F(SettingsJourney, EveryPaneOpensWhole) {
    startReady();
    openSettings();
    const Screen first = tesra->screen();
    QStringList panes;
    for (const Widget& w : first.all([](const Widget& w) { return w.name() == QStringLiteral("navLabel"); }))
        panes.append(w.text());
    ASSERT_GE(panes.size(), 6) << first.texts().toStdString();
    for (const QString& pane : panes) {
        ASSERT_TRUE(
            tesra->click([&](const Widget& w) { return w.name() == QStringLiteral("navLabel") && w.text() == pane; },
                         "a pane's entry in the rail"));
        // The pane's heading repeats its name above its rows.
        const Screen shown = tesra->waitForScreen(
            [&](const Screen& s) { return s.all(saying(pane)).size() >= 2 && s.shell() && s.shell()->active(); },
            "the pane's heading");
        EXPECT_NOTHING_CLIPPED(shown) << "in " << pane.toStdString();
    }
}

// Automatic backup turned on with a passphrase typed twice, Settings closed and opened again: the program is still
// there and Settings opens on its panes, with the switch on.
TEST_F(SettingsJourney, BackupTurnedOnThenSettingsOpenedAgain) {
    startReady();
    openSettings();
    openPane(QStringLiteral("Vault and storage"));
    pressInPane(named(QStringLiteral("backupSwitch")), "the backup switch");
    pressInPane([](const Widget& w) { return w.name() == QStringLiteral("passphraseInput"); }, "the passphrase");
    typeText(QStringLiteral("orbit lantern meadow 42"));
    pressInPane(named(QStringLiteral("setupRepeat")), "the repeated passphrase");
    typeText(QStringLiteral("orbit lantern meadow 42"));
    const Screen filled = tesra->screen();
    EXPECT_NOTHING_CLIPPED(filled);
    pressInPane(named(QStringLiteral("setupConfirm")), "Turn on");
    ASSERT_TRUE(
        tesra->waitFor([](const Widget& w) { return w.name() == QStringLiteral("backupSwitch") && w.flag("checked"); },
                       "the backup switch on"));

    ASSERT_TRUE(tesra->click(named(QStringLiteral("settingsClose")), "the close button of Settings"));
    ASSERT_TRUE(tesra->waitFor(named(QStringLiteral("pickerSurface")), "the picker again"));
    openSettings();
    EXPECT_TRUE(tesra->running());
    openPane(QStringLiteral("Vault and storage"));
    scrollTo(named(QStringLiteral("backupSwitch")), QStringLiteral("paneScroll"), "the backup switch");
    const Screen again = tesra->waitForScreen(
        [](const Screen& s) {
            const auto toggle = s.find(named(QStringLiteral("backupSwitch")));
            return toggle && toggle->flag("checked");
        },
        "the backup switch still on");
    EXPECT_NOTHING_CLIPPED(again);
}

} // namespace
} // namespace tesra::test
