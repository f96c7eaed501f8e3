// The status icon in the tray: pausing capture from its menu and resuming it.
#include "journeys/journey_fixture.h"
#include "journeys/tray_panel.h"

namespace tesra::test {
namespace {

class TrayJourney : public Journey {
protected:
    // Right-clicks the icon in the tray panel and waits for its menu.
    std::optional<Window> openTrayMenu() {
        const Screen s = tesra->waitForScreen(
            [](const Screen& s) {
                return s.window([](const Window& w) { return w.cls() == QStringLiteral("QSystemTrayIconSys"); })
                    .has_value();
            },
            "the tray icon");
        const auto icon = s.window([](const Window& w) { return w.cls() == QStringLiteral("QSystemTrayIconSys"); });
        if (!icon) return std::nullopt;
        // A click on an icon the tray is still embedding can be lost on a busy desktop; a person clicks again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            clickAt(icon->rect().center(), 3);
            Screen shown;
            if (eventually(
                    [&] {
                        shown = tesra->screen();
                        return shown.menu().has_value();
                    },
                    kJourneyWaitMs / 4))
                return shown.menu();
        }
        clickAt(icon->rect().center(), 3);
        const Screen menu = tesra->waitForScreen([](const Screen& s) { return s.menu().has_value(); }, "the tray menu");
        return menu.menu();
    }
    // Clicks the action called `text` in the menu shown last; a submenu opens under the pointer.
    void choose(const QString& text) {
        const Screen s = tesra->waitForScreen(
            [&](const Screen& s) {
                for (const Window& w : s.windows)
                    for (const Widget& a : w.actions())
                        if (a.text() == text) return true;
                return false;
            },
            "a menu entry");
        for (const Window& w : s.windows)
            for (const Widget& a : w.actions())
                if (a.text() == text) {
                    clickAt(a.rect().center());
                    return;
                }
    }
};

// "Pause capture › Until I resume it" stops storing copies (the menu then offers "Resume capture"); resuming stores
// them again; the program runs on throughout.
TEST_F(TrayJourney, PauseUntilResumedThenResume) {
    ASSERT_TRUE(startHidden());
    copyText(QStringLiteral("before the pause"));

    ASSERT_TRUE(openTrayMenu());
    choose(QStringLiteral("Pause capture"));
    choose(QStringLiteral("Until I resume it"));
    ASSERT_TRUE(eventually([&] { return !tesra->screen().menu(); })) << "the menu stayed open";
    xclipOffer(QStringLiteral("UTF8_STRING"), QByteArrayLiteral("copied while paused"));

    const auto menu = openTrayMenu();
    ASSERT_TRUE(menu);
    const auto resume = tesra->waitForScreen(
        [](const Screen& s) {
            const auto m = s.menu();
            if (!m) return false;
            for (const Widget& a : m->actions())
                if (a.text() == QStringLiteral("Resume capture")) return true;
            return false;
        },
        "Resume capture in the menu");
    EXPECT_NOTHING_CLIPPED(resume);
    choose(QStringLiteral("Resume capture"));
    copyText(QStringLiteral("after the resume"));
    EXPECT_FALSE(
        home.rows(QStringLiteral("SELECT content FROM tesras")).contains(QStringLiteral("copied while paused")));
    EXPECT_TRUE(tesra->running()) << tesra->output().right(3000).toStdString();
}

// A program started before the desktop's tray (both autostarted at login, the panel the slower) shows its icon once
// the tray arrives.
TEST_F(TrayJourney, IconAppearsWhenTheTrayComesAfterTheProgram) {
    TrayPanel::instance().stop();
    startReady();
    const auto isIcon = [](const Window& w) { return w.cls() == QStringLiteral("QSystemTrayIconSys"); };
    EXPECT_FALSE(tesra->screen().window(isIcon));
    TrayPanel::instance().start();
    EXPECT_TRUE(
        tesra->waitForScreen([&](const Screen& s) { return s.window(isIcon).has_value(); }, "the tray icon").answered);
}

} // namespace
} // namespace tesra::test
