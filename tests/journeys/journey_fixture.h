#pragma once

// What every journey starts from: a fresh home, the program started in it, and the steps most journeys share
// (past the welcome, past the tour, summoned with the history hotkey).
#include "journeys/journey.h"

#include <iostream>
#include <memory>

namespace tesra::test {

class Journey : public testing::Test {
protected:
    JourneyHome home;
    std::unique_ptr<Tesra> tesra;

    void TearDown() override {
        if (tesra && HasFailure())
            std::cerr << "program output:\n" << tesra->output().right(6000).toStdString() << "\n";
        tesra.reset();
    }

    void start(const QStringList& arguments = {}, const QStringList& env = {}, const QStringList& launcher = {}) {
        tesra = std::make_unique<Tesra>(home, arguments, env, launcher);
    }

    // A first start answered with "Not now", and the tour that follows walked to its end, so the picker shows.
    void startReady() {
        start();
        ASSERT_TRUE(tesra->click(saying(QStringLiteral("Not now")), "the welcome's Not now"));
        endTour();
    }

    // Answers the offer to turn on dictation, which the picker shows first when the voice worker is installed.
    void declineVoiceOffer() {
        const Screen s = tesra->waitForScreen(
            [](const Screen& s) {
                return s.find(named(QStringLiteral("voiceOfferDecline"))) || s.find(named(QStringLiteral("coachNext")));
            },
            "the voice offer or the tour");
        if (!s.find(named(QStringLiteral("voiceOfferDecline")))) return;
        answerVoiceOffer();
    }

    // The offer to turn on dictation covers the whole picker. It comes with a rebuild of the picker (the tour's end,
    // a summon), which the program makes before it takes the focus or drops the tour's card: once a journey sees
    // the picker in front, or the tour gone, an offer still to come is already on screen. Answered "Not now" here,
    // so it covers no row a journey goes on to use; a program that does not offer it shows none.
    void answerVoiceOffer() {
        if (!tesra->screen().find(named(QStringLiteral("voiceOfferDecline")))) return;
        ASSERT_TRUE(tesra->click(named(QStringLiteral("voiceOfferDecline")), "the voice offer's Not now"));
        ASSERT_TRUE(eventually([&] { return !tesra->screen().find(named(QStringLiteral("voiceOfferDecline"))); }))
            << "the voice offer stayed";
    }

    // Walks the picker's tour step by step with Next; every step's card must show its whole text.
    void endTour(bool checkEachStep = false) {
        declineVoiceOffer();
        const Screen first = tesra->waitForScreen(
            [](const Screen& s) { return s.find(named(QStringLiteral("coachNext"))).has_value(); }, "the tour");
        ASSERT_TRUE(first.answered);
        for (int step = 0; step < 20; ++step) {
            const Screen now = tesra->screen();
            const auto next = now.find(named(QStringLiteral("coachNext")));
            if (!next) {
                answerVoiceOffer();
                return;
            }
            if (checkEachStep) {
                EXPECT_NOTHING_CLIPPED(now);
            }
            const QString title = now.find(named(QStringLiteral("coachTitle"))).value_or(Widget{}).text();
            clickAt(next->rect().center());
            // The next step (another title) or the end of the tour.
            ASSERT_TRUE(eventually([&] {
                const Screen after = tesra->screen();
                const auto nextTitle = after.find(named(QStringLiteral("coachTitle")));
                return after.answered && (!nextTitle || nextTitle->text() != title);
            })) << "the tour did not move on from "
                << title.toStdString();
        }
        FAIL() << "the tour never ended";
    }

    // The history hotkey pressed in whatever client has the focus; the picker comes up with the keys.
    void summon() {
        pressKeys({QStringLiteral("ctrl+shift+q")});
        ASSERT_TRUE(tesra->waitForShellActive("the picker after the history hotkey"));
        answerVoiceOffer();
    }

    // The gear in the picker's header opens Settings in the window.
    void openSettings() {
        ASSERT_TRUE(tesra->click(named(QStringLiteral("settingsButton")), "the settings gear"));
        ASSERT_TRUE(tesra->waitFor(named(QStringLiteral("settingsRail")), "the settings rail"));
    }

    // Turns the wheel over the scrolled view `area` until the widget lies wholly inside it, as a user scrolls to a
    // row below the fold.
    std::optional<Widget> scrollTo(const WidgetTest& test, const QString& area, const char* what) {
        for (int turn = 0; turn < 40; ++turn) {
            const Screen s = tesra->screen();
            const auto view = s.find(named(area));
            const auto widget = s.find(test);
            if (view && widget && view->rect().contains(widget->rect())) return widget;
            if (!view) break;
            moveTo(view->rect().center());
            // Further down while the widget is below (or not laid out yet), up while it is above.
            const bool down = !widget || widget->rect().top() > view->rect().top();
            xdotool({QStringLiteral("click"), down ? QStringLiteral("5") : QStringLiteral("4")});
            eventually(
                [&] {
                    const auto moved = tesra->screen().find(test);
                    return !widget || !moved || moved->rect() != widget->rect();
                },
                2000);
        }
        ADD_FAILURE() << "could not scroll to " << what << "\nshown: " << tesra->screen().texts().toStdString();
        return std::nullopt;
    }

    // Settings closed with its button, then the picker put away with Escape.
    void closeSettingsAndHide() {
        ASSERT_TRUE(tesra->click(named(QStringLiteral("settingsClose")), "the close button of Settings"));
        ASSERT_TRUE(eventually([&] { return !tesra->screen().find(named(QStringLiteral("settingsRail"))); }));
        pressKeys({QStringLiteral("Escape")});
        ASSERT_TRUE(tesra->waitForShellHidden());
    }

    // Opens the pane called `pane` from the Settings rail.
    void openPane(const QString& pane) {
        ASSERT_TRUE(tesra->click(
            [&](const Widget& w) { return w.name() == QStringLiteral("navLabel") && w.text() == pane; }, "a pane"));
        ASSERT_TRUE(
            tesra->waitForScreen([&](const Screen& s) { return s.all(saying(pane)).size() >= 2; }, "the pane's heading")
                .answered);
    }

    // Clicks a control of the open pane once it is scrolled into view.
    void pressInPane(const WidgetTest& test, const char* what) {
        const auto control = scrollTo(test, QStringLiteral("paneScroll"), what);
        ASSERT_TRUE(control);
        clickAt(control->rect().center());
    }

    // The settings switch on the row labelled `label`, scrolled into view.
    std::optional<Widget> settingsSwitch(const QString& label) {
        const auto title = scrollTo(saying(label), QStringLiteral("paneScroll"), "a settings row");
        if (!title) return std::nullopt;
        std::optional<Widget> nearest;
        for (const Widget& toggle : tesra->screen().all(ofClass(QStringLiteral("tesra::widgets::SettingsToggle")))) {
            const int dy = std::abs(toggle.rect().center().y() - title->rect().center().y());
            if (dy < 40 && (!nearest || dy < std::abs(nearest->rect().center().y() - title->rect().center().y())))
                nearest = toggle;
        }
        EXPECT_TRUE(nearest) << "no switch beside " << label.toStdString();
        return nearest;
    }

    // Turns the switch labelled `label` on and waits until it shows on.
    void switchOn(const QString& label) {
        const auto toggle = settingsSwitch(label);
        ASSERT_TRUE(toggle);
        if (toggle->flag("checked")) return;
        clickAt(toggle->rect().center());
        // Rows may come with the switch (the shortcuts a feature adds), so it is looked up again beside its label.
        ASSERT_TRUE(eventually([&] {
            const auto now = settingsSwitch(label);
            return now && now->flag("checked");
        })) << "the switch beside "
            << label.toStdString() << " never turned on";
    }

    // Copies in another client (xclip) and waits until the store has the text.
    void copyText(const QString& text) {
        xclipOffer(QStringLiteral("UTF8_STRING"), text.toUtf8());
        ASSERT_TRUE(eventually([&] {
            return home.tryRows(QStringLiteral("SELECT content FROM tesras")).contains(text);
        })) << "never stored: "
            << text.toStdString() << "\nstored: " << home.texts().join(u'|').toStdString();
    }
};

} // namespace tesra::test
