#include "app/shell/shell_fixture.h"

#include "app/surfaces/shell_banners.h"
#include "app/surfaces/snack.h"
#include "app/window/shell_navigator.h"
#include "data/repo/demo/demo_seed.h"
#include "ui/coach/coach_marks.h"
#include "ui/popup/popup_view.h"
#include "ui/settings/settings_view.h"
#include "widgets/ghost_button.h"
#include "widgets/text_label.h"

#include "support/nothing_clipped.h"
#include "theme/cast_shadow.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace tesra::test {
namespace {

using app::BannerKind;
using app::SurfaceKind;

class ShellSurfaces : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        addItem(QStringLiteral("first"));
    }

    bool press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        return state->onAppKey(&event);
    }

    void click(const char* objectName) {
        auto* button = window->findChild<widgets::GhostButton*>(QString::fromLatin1(objectName));
        ASSERT_NE(button, nullptr) << objectName;
        ASSERT_TRUE(button->isVisible()) << objectName;
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
};

TEST_F(ShellSurfaces, BannersFollowTheAccountAndTheRepository) {
    start();
    showPicker();
    EXPECT_TRUE(state->banners()->shown().isEmpty());
    account.setFlags(true, true);
    EXPECT_EQ(state->banners()->shown(), (QList<BannerKind>{BannerKind::signedOut, BannerKind::verify}));

    // Resend: the floating notice says how it went.
    account.accountEmail = QStringLiteral("me@example.com");
    QTest::mouseClick(state->banners()->banner(BannerKind::verify)->actionButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(account.calls.contains(QStringLiteral("resend me@example.com")));
    EXPECT_EQ(state->snackBar()->text(), QStringLiteral("Confirmation email sent"));
    account.resendFailure = QStringLiteral("Too many requests.");
    QTest::mouseClick(state->banners()->banner(BannerKind::verify)->actionButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(state->snackBar()->text(), QStringLiteral("Could not resend the email."));
    time.advance(app::Snack::kShowMs);
    EXPECT_FALSE(state->snackBar()->isVisible());

    // Dismissed for this run only.
    QTest::mouseClick(state->banners()->banner(BannerKind::verify)->dismissButton(), Qt::LeftButton);
    EXPECT_EQ(state->banners()->shown(), QList<BannerKind>{BannerKind::signedOut});
    loadRepo();
    start();
    EXPECT_EQ(state->banners()->shown(), (QList<BannerKind>{BannerKind::signedOut, BannerKind::verify}));

    // Sign in opens onboarding at its sign-in step.
    QTest::mouseClick(state->banners()->banner(BannerKind::signedOut)->actionButton(), Qt::LeftButton);
    EXPECT_EQ(state->surfaceKind(), SurfaceKind::onboarding);
    EXPECT_TRUE(state->onboardingAtSignIn());
    EXPECT_EQ(window->size(), QSize(520, 560));
}

TEST_F(ShellSurfaces, SampleDataFromOnboardingAndTheDemoBanner) {
    TearDown();
    dataDir = dir.file(QStringLiteral("fresh"));
    loadRepo();
    start();
    ASSERT_EQ(state->surfaceKind(), SurfaceKind::onboarding);
    tap("flowDemo");
    EXPECT_EQ(state->surfaceKind(), SurfaceKind::picker);
    EXPECT_EQ(window->size(), QSize(440, 540));
    EXPECT_TRUE(repo->demo().active());
    EXPECT_EQ(state->banners()->shown(), QList<BannerKind>{BannerKind::demo});

    // Create vault: the nudge is dismissed for good and onboarding opens at its doors.
    QTest::mouseClick(state->banners()->banner(BannerKind::demo)->actionButton(), Qt::LeftButton);
    EXPECT_TRUE(repo->prefs().demoNudgeDismissed);
    EXPECT_EQ(state->surfaceKind(), SurfaceKind::onboarding);
    EXPECT_FALSE(state->onboardingAtSignIn() || state->onboardingToWelcome());
    tap("flowBack"); // "Not now" on the doors
    EXPECT_EQ(state->surfaceKind(), SurfaceKind::picker);
    EXPECT_TRUE(state->banners()->shown().isEmpty());
}

// Where the desktop composites, the settings window keeps a clear margin around the panel for its shadow; where it
// does not (or the window was made without an alpha channel), that margin would be an opaque band, so the window is
// the panel and nothing more.
TEST_F(ShellSurfaces, TheSettingsShadowMarginNeedsACompositingDesktop) {
    const struct {
        const char* what;
        bool translucentWindow;
        bool compositing;
        QSize fromPicker;
        QSize onVoice;
    } cases[] = {
        {"compositing", true, true, {780, 600}, {820, 650}},
        {"no compositor", false, false, {740, 560}, {740, 560}},
        {"the compositor came after the window", false, true, {740, 560}, {740, 560}},
        {"the compositor went after the window", true, false, {740, 560}, {740, 560}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        loadRepo();
        displays.composited = c.translucentWindow;
        start();
        displays.composited = c.compositing;
        showPicker();
        state->popupView()->host().onOpenSettings();
        settle();
        ASSERT_EQ(state->surfaceKind(), SurfaceKind::settings);
        EXPECT_EQ(window->size(), c.fromPicker);
        auto* panel = window->findChild<QWidget*>(QStringLiteral("settings"));
        ASSERT_NE(panel, nullptr);
        const bool margin = c.fromPicker != panel->size();
        EXPECT_EQ(panel->geometry(),
                  QRect(QPoint((c.fromPicker.width() - 740) / 2, (c.fromPicker.height() - 560) / 2), QSize(740, 560)));
        EXPECT_EQ(window->backdrop(), !margin) << "the margin is left clear for the shadow, and only then";
        EXPECT_EQ(panel->findChild<theme::CastShadow*>(QString(), Qt::FindDirectChildrenOnly) != nullptr, margin)
            << "the panel casts its shadow into the margin";

        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        state->onAppKey(&escape);
        settle();
        tray.click(QStringLiteral("voice_settings"));
        settle();
        EXPECT_EQ(window->size(), c.onVoice);
        state->onAppKey(&escape);
        settle();
        EXPECT_TRUE(window->backdrop()) << "the picker has the window's background again";
    }
}

TEST_F(ShellSurfaces, EscapeLeavesSurfacesOneStepAtATime) {
    start();
    showPicker();
    // Settings from the picker, with a dialog over them: Escape closes only the dialog.
    state->popupView()->host().onOpenSettings();
    EXPECT_EQ(state->surfaceKind(), SurfaceKind::settings);
    EXPECT_EQ(window->size(), QSize(780, 600));
    auto* dialog = new QWidget;
    window->navigator().pushDialog(dialog);
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_EQ(state->surfaceKind(), SurfaceKind::settings);
    EXPECT_FALSE(window->navigator().canPop());
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_EQ(state->surfaceKind(), SurfaceKind::picker);
    EXPECT_EQ(window->size(), QSize(440, 540));

    // Onboarding: back to the picker at the picker's size.
    state->popupView()->host().onConnect();
    EXPECT_EQ(state->surfaceKind(), SurfaceKind::onboarding);
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_EQ(state->surfaceKind(), SurfaceKind::picker);
    EXPECT_TRUE(state->visible());

    // The picker: hides.
    EXPECT_TRUE(press(Qt::Key_Escape));
    settle();
    EXPECT_FALSE(state->visible());
    EXPECT_FALSE(press(Qt::Key_A));
}

// A computer without a vault key (never connected) opens the settings on General from the gear, every time; only
// the held-items banner's review, which is decided on Sync and account, opens there.
TEST_F(ShellSurfaces, TheGearOpensGeneralAndOnlyTheAccountsReviewOpensSync) {
    start();
    showPicker();
    ASSERT_FALSE(repo->vaultKeyHeld());
    const auto shownSection = [this] {
        auto* settings = window->findChild<ui::settings::SettingsView*>();
        return settings ? settings->section() : -1;
    };
    for (int open = 0; open < 2; ++open) {
        state->popupView()->host().onOpenSettings();
        EXPECT_EQ(shownSection(), ui::settings::SettingsView::general) << "opened " << open + 1 << " time(s)";
        EXPECT_TRUE(press(Qt::Key_Escape));
    }
    state->popupView()->host().onOpenSyncSettings();
    EXPECT_EQ(shownSection(), ui::settings::SettingsView::sync);
    EXPECT_TRUE(press(Qt::Key_Escape));
    state->popupView()->host().onOpenSettings();
    EXPECT_EQ(shownSection(), ui::settings::SettingsView::general) << "the start on Sync is not kept";
}

TEST_F(ShellSurfaces, TheKeysTheSurfaceLeavesReachTheShell) {
    start();
    showPicker();
    state->popupView()->host().onOpenSettings();
    window->activateWindow();
    QTest::keyClick(window->surface(), Qt::Key_Escape);
    EXPECT_EQ(state->surfaceKind(), SurfaceKind::picker);
}

TEST_F(ShellSurfaces, TuningShortcutOnlyWhenTuningIsSwitchedOn) {
    start();
    showPicker();
    EXPECT_FALSE(press(Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_EQ(state->tuningPanel(), nullptr);

    qputenv("TESRA_SEARCH_TUNING", "1");
    loadRepo();
    qunsetenv("TESRA_SEARCH_TUNING");
    start();
    showPicker();
    EXPECT_FALSE(press(Qt::Key_F9, Qt::ControlModifier));
    EXPECT_TRUE(press(Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier));
    ASSERT_NE(state->tuningPanel(), nullptr);
    EXPECT_EQ(window->size(), QSize(440, 540 + 248));
    EXPECT_TRUE(press(Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_EQ(state->tuningPanel(), nullptr);
    EXPECT_EQ(window->size(), QSize(440, 540));
    // The panel's own close.
    press(Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier);
    click("tuningClose");
    EXPECT_FALSE(state->tuningOpen());
    EXPECT_EQ(window->size(), QSize(440, 540));
}

TEST_F(ShellSurfaces, PickingHidesThenPastesAfter120MsWhenAllowed) {
    start();
    showPicker();
    host.answer(QStringLiteral("tesra/input"), QStringLiteral("sendPaste"), QVariant());
    host.clearCalls();
    bool done = false;
    // Arguments, not captures: the closure is gone once the coroutine first waits.
    auto picked = [](std::function<QCoro::Task<void>()> onPicked, bool* finished) -> QCoro::Task<void> {
        co_await onPicked();
        *finished = true;
    }(state->popupView()->host().onPicked, &done);
    EXPECT_FALSE(state->visible());
    time.advance(119);
    settle();
    EXPECT_TRUE(host.callsTo(QStringLiteral("tesra/input"), QStringLiteral("sendPaste")).isEmpty());
    time.advance(1);
    settle();
    EXPECT_TRUE(done);
    EXPECT_EQ(host.callsTo(QStringLiteral("tesra/input"), QStringLiteral("sendPaste")).size(), 1);

    // Without the grant: no paste, and the notice once a run.
    host.answer(QStringLiteral("tesra/input"), QStringLiteral("accessibilityTrusted"), false);
    for (int i = 0; i < 2; ++i) {
        showPicker();
        auto again = state->popupView()->host().onPicked();
        time.advance(120);
        settle();
    }
    EXPECT_EQ(host.callsTo(QStringLiteral("tesra/input"), QStringLiteral("sendPaste")).size(), 1);
    EXPECT_EQ(noticeTitles().filter(QStringLiteral("Copied")),
              QStringList{QStringLiteral("Copied \u2014 press Ctrl+V to paste")});

    // Paste-on-select off: only hides.
    repo->settings().setPasteOnSelect(false);
    host.answer(QStringLiteral("tesra/input"), QStringLiteral("accessibilityTrusted"), true);
    showPicker();
    await(state->popupView()->host().onPicked());
    time.advance(1000);
    settle();
    EXPECT_FALSE(state->visible());
    EXPECT_EQ(host.callsTo(QStringLiteral("tesra/input"), QStringLiteral("sendPaste")).size(), 1);
}

TEST_F(ShellSurfaces, PickerIsKeptAcrossSurfacesAndGetsTheShellsValues) {
    start();
    showPicker();
    ui::PopupView* picker = state->popupView();
    picker->searchBox()->setText(QStringLiteral("typed"));
    picker->host().onOpenSettings();
    EXPECT_EQ(state->popupView(), picker); // kept while settings show
    press(Qt::Key_Escape);
    EXPECT_EQ(state->popupView(), picker);
    EXPECT_EQ(picker->searchBox()->text(), QStringLiteral("typed"));

    const ui::PopupHost& host = picker->host();
    EXPECT_EQ(host.deviceLabel, repo->deviceLabel());
    ASSERT_EQ(host.globalShortcuts.size(), 5);
    EXPECT_EQ(host.globalShortcuts[0].description, QStringLiteral("open your history"));
    EXPECT_EQ(host.globalShortcuts[4].description, QStringLiteral("paste your 5 most-recent items by position"));
    EXPECT_TRUE(host.globalShortcuts[4].keys.contains(QStringLiteral(" \u2026 ")));
    EXPECT_FALSE(host.globalShortcuts[0].keys.contains(QStringLiteral("Cmd")));

    // A pin survives until the next hide.
    host.onTogglePin();
    EXPECT_TRUE(state->popupView()->host().pinned);
    await(state->hide());
    EXPECT_FALSE(state->pinned());
}

TEST_F(ShellSurfaces, VoiceOfferLiesOverThePickerWhileItIsPending) {
    await(repo->markCoachMarksSeen()); // no tour to wait for
    start();
    showPicker();
    EXPECT_EQ(state->voiceOfferCard(), nullptr);
    voice->set({}, true);
    ASSERT_NE(state->voiceOfferCard(), nullptr);
    // The keys are named as this platform's keyboards name them.
    const QString text = window->findChild<widgets::TextLabel*>(QStringLiteral("voiceOfferText"))->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Hold Right Alt, speak, and let go."))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Hold Ctrl too and it saves a voice note"))) << text.toStdString();
    click("voiceOfferDecline");
    voice->set({}, false);
    // What turning it on downloads is what this build lacks: nothing when its models ship with it.
    for (const auto& [bytes, said] : QList<std::pair<std::optional<qint64>, QString>>{
             {0, "Its models come with Tesra, so turning it on downloads nothing."},
             {716'000'000, "Turning it on downloads about 716 MB of models once."}}) {
        voice->downloadBytes = bytes;
        voice->set({}, true);
        ASSERT_NE(state->voiceOfferCard(), nullptr);
        EXPECT_TRUE(window->findChild<widgets::TextLabel*>(QStringLiteral("voiceOfferNote"))->text().contains(said));
        voice->set({}, false);
    }
    voice->set({}, true);
    click("voiceOfferAccept");
    EXPECT_EQ(voice->calls.mid(voice->calls.indexOf(QStringLiteral("decline"))),
              (QStringList{QStringLiteral("decline"), QStringLiteral("accept")}));
    voice->set({}, false);
    EXPECT_EQ(state->voiceOfferCard(), nullptr);
}

// The offer never hides the tour (a demo starts with one), nor comes before it only to go again when the tour's first
// step shows a moment after the picker: a first start shows the tour, then the offer, however long that moment
// lasts. Once there, the offer is laid out for the window it lies in, whatever size that had when the offer came.
TEST_F(ShellSurfaces, TheVoiceOfferWaitsForTheTourThenFollowsTheWindow) {
    start();
    voice->set({}, true);
    showPicker();
    EXPECT_EQ(state->voiceOfferCard(), nullptr) << "offered before the tour, which then takes it away";
    time.advance(ui::PopupView::kTourDelayMs - 1);
    settle();
    EXPECT_EQ(state->voiceOfferCard(), nullptr) << "offered before the tour, which then takes it away";
    time.advance(1);
    settle();
    ASSERT_NE(state->popupView()->coach(), nullptr);
    EXPECT_EQ(state->voiceOfferCard(), nullptr) << "the tour's first step stays in sight";
    tap("coachSkip");
    settle();
    EXPECT_EQ(state->popupView()->coach(), nullptr);
    QWidget* offer = state->voiceOfferCard();
    ASSERT_NE(offer, nullptr) << "the offer comes once the tour is over";

    for (const QSize size : {QSize(520, 560), QSize(440, 540)}) {
        window->resize(size);
        settle();
        EXPECT_EQ(offer->geometry(), offer->parentWidget()->rect()) << size.width();
    }
    tesra::test::expectNothingClipped(window.get());
}

// A click on the offer puts the keys on the window; once the offer is answered they go back to the search box, so
// what the user types next is searched for.
TEST_F(ShellSurfaces, TheKeysGoBackToTheSearchBoxWhenTheVoiceOfferGoes) {
    await(repo->markCoachMarksSeen());
    start();
    voice->set({}, true);
    showPicker();
    ASSERT_NE(state->voiceOfferCard(), nullptr);
    window->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(window->focusWidget(), window.get());
    voice->set({}, false);
    settle();
    EXPECT_EQ(state->voiceOfferCard(), nullptr);
    EXPECT_EQ(window->focusWidget(), state->popupView()->searchBox());
}

// Escape over the offer answers it as "Not now" does, so it does not come back at every summon, and leaves the
// window up; no key reaches the picker's search box under the offer while it shows.
TEST_F(ShellSurfaces, EscapeAnswersTheVoiceOfferAsNotNowAndNoKeyReachesThePickerUnderIt) {
    await(repo->markCoachMarksSeen());
    addItem(QStringLiteral("first copy"));
    start();
    voice->set({}, true);
    showPicker();
    ASSERT_NE(state->voiceOfferCard(), nullptr);
    QLineEdit* box = state->popupView()->searchBox();
    box->setFocus();
    for (const auto& [key, text] :
         {std::pair{Qt::Key_A, QStringLiteral("a")}, std::pair{Qt::Key_Space, QStringLiteral(" ")},
          std::pair{Qt::Key_Return, QStringLiteral("\r")}, std::pair{Qt::Key_Down, QString()}})
        QTest::keyClick(box, key, Qt::NoModifier);
    settle();
    EXPECT_EQ(box->text(), QString()) << "typed under the offer";
    EXPECT_EQ(state->popupView()->state().selected, 0) << "the list moved under the offer";
    EXPECT_TRUE(state->visible()) << "Enter under the offer picked a row nobody saw";

    QTest::keyClick(box, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(voice->calls.contains(QStringLiteral("decline")));
    EXPECT_TRUE(state->visible()) << "Escape hid the window and left the offer for the next summon";

    voice->set({}, false);
    settle();
    EXPECT_EQ(state->voiceOfferCard(), nullptr);
    QTest::keyClick(box, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(state->visible()) << "with the offer answered, Escape hides the window again";
}

// With the tour seen at an earlier start, the offer shows with the picker's first frame.
TEST_F(ShellSurfaces, TheVoiceOfferComesAtOnceWhenTheTourWasSeen) {
    await(repo->markCoachMarksSeen());
    start();
    voice->set({}, true);
    showPicker();
    EXPECT_NE(state->voiceOfferCard(), nullptr);
}

TEST_F(ShellSurfaces, TheToursVoiceStepFollowsTheWorkersPresence) {
    start();
    showPicker();
    time.advance(ui::PopupView::kTourDelayMs);
    settle();
    ui::CoachMarks* coach = state->popupView()->coach();
    ASSERT_NE(coach, nullptr);
    const auto voiceStep = [&] {
        for (const ui::CoachStep& step : coach->steps())
            if (step.title == u"Talk instead of type") return true;
        return false;
    };
    EXPECT_FALSE(voiceStep());
    const qsizetype without = coach->steps().size();

    voice->bundled = true;
    Q_EMIT repo->changed();
    settle();
    EXPECT_TRUE(voiceStep());
    EXPECT_EQ(coach->steps().size(), without + 1);
}

} // namespace
} // namespace tesra::test
