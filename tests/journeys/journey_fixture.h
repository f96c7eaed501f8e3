#pragma once

// What every journey starts from: a fresh home, the program started in it, and the steps most journeys share
// (past the welcome, past the tour, summoned with the history hotkey).
#include "journeys/journey.h"
#include "support/image_bytes.h"

#include <QFileInfo>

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

    // The same, then the picker sent away with Escape: the program waits hidden for the user's copies.
    [[nodiscard]] bool startHidden() {
        startReady();
        if (HasFatalFailure()) return false;
        pressKeys({QStringLiteral("Escape")});
        return tesra->waitForShellHidden();
    }

    // Whether the picker offers dictation once its tour is over: on a first start (no answer in voice.json yet),
    // when the voice worker is installed beside the program, as the build installs it.
    [[nodiscard]] bool voiceOfferDue() const {
        QString worker = qEnvironmentVariable("TESRA_VOICE_WORKER");
        if (worker.isEmpty())
            worker = QFileInfo(QStringLiteral(TESRA_PROGRAM)).absolutePath() + QStringLiteral("/voice/tesra-voice");
        return QFileInfo(worker).isFile() && !QFile::exists(home.dataDir() + QStringLiteral("/voice.json"));
    }

    // Walks the picker's tour step by step with Next; every step's card must show its whole text, and nothing
    // covers it. Then the offer to turn on dictation comes over the whole picker when it is due, and is answered
    // "Not now", which voice.json keeps; when it is not due, none comes.
    void endTour(bool checkEachStep = false) {
        const bool offerDue = voiceOfferDue();
        const WidgetTest offer = named(QStringLiteral("voiceOfferDecline"));
        bool offeredEarly = false;
        const Screen first = tesra->waitForScreen(
            [&](const Screen& s) {
                offeredEarly = offeredEarly || s.find(offer);
                return s.find(named(QStringLiteral("coachNext"))).has_value();
            },
            "the tour");
        ASSERT_TRUE(first.answered);
        EXPECT_FALSE(offeredEarly) << "the voice offer came before the tour";
        for (int step = 0; step < 20; ++step) {
            const Screen now = tesra->screen();
            const auto next = now.find(named(QStringLiteral("coachNext")));
            if (!next) {
                answerVoiceOffer(offerDue);
                return;
            }
            EXPECT_FALSE(now.find(offer)) << "the voice offer covers the tour";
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

    // The offer follows the tour's end; a loaded machine can read a screen between the card going and the offer
    // coming, so a due offer is waited for.
    void answerVoiceOffer(bool due) {
        const WidgetTest offer = named(QStringLiteral("voiceOfferDecline"));
        const Screen after = tesra->waitForScreen(
            [](const Screen& s) { return s.answered && !s.find(named(QStringLiteral("coachNext"))); },
            "the tour's end");
        if (!due) {
            EXPECT_FALSE(after.find(offer)) << "a voice offer that was not due";
            return;
        }
        const Screen offered = tesra->waitForScreen([&](const Screen& s) { return s.find(offer).has_value(); },
                                                    "the voice offer after the tour");
        ASSERT_TRUE(offered.find(offer)) << "no voice offer after the tour: " << offered.texts().toStdString();
        EXPECT_NOTHING_CLIPPED(offered);
        ASSERT_TRUE(tesra->click(offer, "the voice offer's Not now"));
        ASSERT_TRUE(eventually([&] { return !tesra->screen().find(offer); })) << "the voice offer stayed";
        EXPECT_TRUE(eventually([&] {
            QFile answer(home.dataDir() + QStringLiteral("/voice.json"));
            return answer.open(QIODevice::ReadOnly) &&
                   QJsonDocument::fromJson(answer.readAll()).object().value(QStringLiteral("offered")).toBool();
        })) << "the answer was not kept in voice.json";
    }

    // The history hotkey pressed in whatever client has the focus; the picker comes up with the keys.
    void summon() {
        pressKeys({QStringLiteral("ctrl+shift+q")});
        ASSERT_TRUE(tesra->waitForShellActive("the picker after the history hotkey"));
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

    // Copies a small picture in another client (xclip), as PNG bytes; the store takes a moment to hold it.
    void copyPicture() { xclipOffer(QStringLiteral("image/png"), imageBytes("PNG", {32, 24}, Qt::darkCyan)); }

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
