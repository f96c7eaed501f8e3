/*
 * Checks what the popup tells the user unasked: banners, the nudge card, one-time toasts and the
 * guided tour, and also the sheet of items that failed to sync. A fixture test sets up repo and
 * often a host, calls open(), then changes repo and calls notify(), or sets an Observable, and
 * settles before it reads the view. Flags in repo, such as keepHint and coachSeen, record that a
 * notice was given and keep it from coming back. Delays and snoozes are tested at their exact
 * limits by moving the fixture's clock with time.advance().
 */
#include "popup_fixture.h"

#include "support/coro.h"

#include "ui/coach/coach_marks.h"
#include "ui/coach/coach_targets.h"
#include "ui/onboarding/sync_nudge_card.h"
#include "ui/popup/banners/banner_strip.h"
#include "ui/popup/banners/notice_banner.h"
#include "ui/popup/banners/paused_text.h"
#include "ui/popup/sync/sync_issues_sheet.h"
#include "ui/popup/tour/coach_steps.h"
#include "widgets/ghost_button.h"
#include "widgets/toast_queue.h"

namespace tesra::ui::test {
namespace {

// Serves both as the host's device label and as the device of the items, so the two compare equal
// and the items count as saved here.
constexpr auto kHere = "This Mac";

class PopupNoticesTest : public PopupFixture {
protected:
    // A host on one device of a signed-in account, able to add a phone.
    PopupHost accountHost() {
        PopupHost h = hostFor(repo);
        // The host points at the fixture's observable, so devices.set() changes the count while
        // the window is open.
        h.deviceCount = &devices;
        h.deviceLabel = QString::fromLatin1(kHere);
        h.onAddPhone = [this] { ++addPhones; };
        h.onLinkVault = [this] { ++links; };
        h.onConnect = [this] { ++connects; };
        return h;
    }
    // Appends to repo.items without a notify(), so 19 followed by 1 gives 20. Numbering starts
    // again at 1 on each call.
    void fillHere(int count) {
        for (int i = 1; i <= count; ++i) {
            Tesra item = textItem(i, time.nowSecs());
            item.device = QString::fromLatin1(kHere);
            repo.items.append(item);
        }
    }
    [[nodiscard]] QStringList banners() const { return view->banners()->shown(); }
    [[nodiscard]] QStringList toastTexts() const {
        QStringList out;
        for (const auto& t : view->toasts().items())
            out.append(t->text);
        return out;
    }

    Observable<std::optional<int>> devices{1};
    int addPhones = 0;
    int links = 0;
    int connects = 0;
};

// A started minute counts as a whole one: 30 * 60 + 10 = 1810 s gives 31 min, and 20 s gives 1
// min. 54 * 60 + 10 s rounds up to 55 min, which is already worded as about an hour. Without an
// end time, or with one at or before now, the text names no time.
TEST(PausedText, CountsTheMinutesLeftUpAndSaysNothingOnceThePauseIsOver) {
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    const struct {
        std::optional<qint64> endsInSecs;
        const char* text;
    } cases[] = {
        {std::nullopt, "Capture paused"},
        {30 * 60 + 10, "Capture paused for 31 min"},
        {54 * 60 + 10, "Capture paused for about an hour"},
        {20, "Capture paused for 1 min"},
        {0, "Capture paused"},
        {-30, "Capture paused"},
    };
    for (const auto& c : cases) {
        const auto until = c.endsInSecs ? std::optional(now.addSecs(*c.endsInSecs)) : std::nullopt;
        EXPECT_EQ(pausedText(until, now), QString::fromLatin1(c.text)) << c.endsInSecs.value_or(-1);
    }
}

// The banner needs fewer than 20 items, all from this device, and a device count of one. The test
// breaks one condition at a time and restores it before the next.
TEST_F(PopupNoticesTest, TheSecondVaultNoticeShowsForASmallHistorySavedHereOnly) {
    repo.accountInfo = sync::AccountInfo{};
    fillHere(19);
    open(accountHost(), services());
    EXPECT_TRUE(banners().contains(QStringLiteral("secondVaultBanner")));

    fillHere(1); // 20 items
    repo.notify();
    settle();
    EXPECT_FALSE(banners().contains(QStringLiteral("secondVaultBanner")));

    // Back to 19 items, so the foreign device is the only reason left for the banner to stay away.
    repo.items.removeLast();
    repo.items[0].device = QStringLiteral("Phone");
    repo.notify();
    settle();
    EXPECT_FALSE(banners().contains(QStringLiteral("secondVaultBanner"))) << "an item from another device";

    repo.items[0].device = QString::fromLatin1(kHere);
    devices.set(2);
    settle();
    EXPECT_FALSE(banners().contains(QStringLiteral("secondVaultBanner")));
    // One device again brings the banner back, which the two taps below depend on.
    devices.set(1);
    settle();
    view->banners()->secondVaultBanner()->pill()->tap();
    EXPECT_EQ(links, 1);
    view->banners()->secondVaultBanner()->hideButton()->tap();
    settle();
    EXPECT_TRUE(repo.secondVaultNotice);
    EXPECT_FALSE(banners().contains(QStringLiteral("secondVaultBanner")));
}

TEST_F(PopupNoticesTest, ALargeHistoryIsCountedNotReadWhenTheWindowBuildsItself) {
    repo.accountInfo = sync::AccountInfo{};
    fillHere(40);
    open(accountHost(), services());
    // Calls made while opening are dropped, so only the rebuilds caused by typing are judged.
    repo.calls.clear();
    // Waiting out the debounce after each letter turns the four letters into four separate
    // queries, and thus four chances to read the history.
    for (const QChar key : QStringLiteral("item")) {
        QTest::keyClicks(view->searchBox(), QString(key));
        pastDebounce();
    }
    ASSERT_EQ(repo.callsTo(QStringLiteral("setQuery")).size(), 4);
    EXPECT_TRUE(repo.callsTo(QStringLiteral("all")).isEmpty()) << "every banner rule was reached with one device";
    // Without this check the one above would also pass if the rule had never run. A bounded count
    // is enough to tell that 40 items are too many.
    EXPECT_FALSE(repo.callsTo(QStringLiteral("itemCountUpTo")).isEmpty());
}

TEST_F(PopupNoticesTest, ConnectMergeAndPausedBannersFollowTheirValues) {
    Observable<bool> paused{true};
    PopupHost h = accountHost();
    h.capturePaused = &paused;
    // Captured by reference below, so a later assignment changes what pausedUntil returns without
    // a new host.
    QDateTime until = time.nowLocal().addSecs(30 * 60 + 10);
    h.pausedUntil = [&until] { return std::optional(until); };
    int resumes = 0;
    h.onResumeCapture = [&resumes] { ++resumes; };
    open(h, services());
    EXPECT_EQ(banners(), (QStringList{QStringLiteral("connectBanner"), QStringLiteral("pausedBanner")}));
    EXPECT_EQ(view->banners()->pausedBanner()->text(), QStringLiteral("Capture paused for 31 min"));
    QTest::mouseClick(view->banners()->connectBanner(), Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_EQ(connects, 1) << "a click anywhere on the banner signs in";
    view->banners()->pausedBanner()->resumeButton()->tap();
    EXPECT_EQ(resumes, 1);

    // The end time is now past while paused is still true, so the banner stays but loses its
    // minutes. Sync being on takes the connect banner away, and the waiting offers bring the merge
    // banner.
    until = time.nowLocal().addSecs(-5);
    repo.syncOn = true;
    repo.mergeOffers = 3;
    repo.notify();
    settle();
    EXPECT_EQ(banners(), (QStringList{QStringLiteral("mergeBanner"), QStringLiteral("pausedBanner")}));
    EXPECT_EQ(view->banners()->mergeBanner()->text(),
              QStringLiteral("3 items from your previous account are tucked away on this device."));
    repo.mergeOffers = 1;
    repo.notify();
    settle();
    EXPECT_EQ(view->banners()->mergeBanner()->text(),
              QStringLiteral("1 item from your previous account is tucked away on this device."));
    EXPECT_EQ(view->banners()->pausedBanner()->text(), QStringLiteral("Capture paused"));
    // An Observable informs the view by itself, so no notify() is needed here.
    paused.set(false);
    settle();
    EXPECT_EQ(banners(), QStringList{QStringLiteral("mergeBanner")});

    mini.set(true);
    settle();
    EXPECT_FALSE(view->banners()->isVisible()) << "the mini picker shows no banners";
}

TEST_F(PopupNoticesTest, NotNowPutsTheNudgeCardAwayForFourteenDays) {
    repo.accountInfo = sync::AccountInfo{};
    fillHere(5);
    // This is the state the hide button of the second-vault banner leaves; five items from this
    // device would otherwise qualify for that banner.
    repo.secondVaultNotice = true;
    open(accountHost(), services());
    ASSERT_TRUE(banners().contains(QStringLiteral("syncNudgeCard")));
    EXPECT_EQ(view->banners()->nudgeCard()->findChild<QWidget*>(QStringLiteral("nudgeClose"))->accessibleDescription(),
              QStringLiteral("Not now"))
        << "the close icon says what it does";
    const auto* add = view->banners()->nudgeCard()->findChild<widgets::GhostButton*>(QStringLiteral("nudgeAddPhone"));
    const auto* notNow = view->banners()->nudgeCard()->findChild<widgets::GhostButton*>(QStringLiteral("nudgeNotNow"));
    EXPECT_LT(add->x(), notNow->x()) << "\"Add a phone\" comes before \"Not now\"";
    EXPECT_EQ(add->height(), 32);
    EXPECT_EQ(notNow->height(), 32);
    view->banners()->nudgeCard()->findChild<widgets::GhostButton*>(QStringLiteral("nudgeAddPhone"))->tap();
    EXPECT_EQ(addPhones, 1);
    view->banners()->nudgeCard()->findChild<widgets::GhostButton*>(QStringLiteral("nudgeNotNow"))->tap();
    settle();
    EXPECT_EQ(repo.nudgeSnoozedUntil, time.nowSecs() + 14 * 86'400);
    EXPECT_FALSE(banners().contains(QStringLiteral("syncNudgeCard")));
    // 14 days are 1,209,600 s. One second short of that the card is still hidden; at the exact end
    // it is back, so the stored time is the first second at which it may show.
    time.advance(std::chrono::hours(14 * 24) - std::chrono::seconds(1));
    repo.notify();
    settle();
    EXPECT_FALSE(banners().contains(QStringLiteral("syncNudgeCard")));
    time.advance(std::chrono::seconds(1));
    repo.notify();
    settle();
    EXPECT_TRUE(banners().contains(QStringLiteral("syncNudgeCard")));
}

TEST_F(PopupNoticesTest, TheAddPhoneToastComesOnceAfterTheTourWithTwentyItemsAndNeverBesideTheCard) {
    repo.accountInfo = sync::AccountInfo{.vaultCount = 1};
    fillHere(20);
    repo.nudgeSnoozedUntil = time.nowSecs() + 100; // the card is snoozed
    devices.set(2);
    open(accountHost(), services());
    EXPECT_FALSE(toastTexts().contains(QStringLiteral("Add your phone. Your vault travels with you.")));

    devices.set(1); // a device went away
    settle();
    ASSERT_TRUE(toastTexts().contains(QStringLiteral("Add your phone. Your vault travels with you.")));
    EXPECT_TRUE(repo.addPhoneNudge);
    view->toasts().items().last()->onAction();
    EXPECT_EQ(addPhones, 1);
    // Going to two devices and back repeats the trigger; the addPhoneNudge flag keeps the toast
    // from being queued twice.
    devices.set(2);
    devices.set(1);
    settle();
    EXPECT_EQ(toastTexts().count(QStringLiteral("Add your phone. Your vault travels with you.")), 1);
    // Its button, clicked, does the same.
    ASSERT_TRUE(clickToastAction(QStringLiteral("Add your phone. Your vault travels with you.")));
    EXPECT_EQ(addPhones, 2);

    // With the card showing, no toast: a fresh installation's state.
    repo.addPhoneNudge = false;
    repo.nudgeSnoozedUntil = 0;
    // The trigger is the same as before, but the snooze of 0 lets the card show. The flag staying
    // false proves that the toast was held back, not used up.
    devices.set(2);
    devices.set(1);
    settle();
    EXPECT_FALSE(repo.addPhoneNudge);
}

TEST_F(PopupNoticesTest, TheKeepHintShowsOnceWithTwentyItemsAndNothingKept) {
    repo.accountInfo = sync::AccountInfo{.vaultCount = 0};
    fill(20, time.nowSecs());
    open();
    ASSERT_EQ(toastTexts(),
              QStringList{QStringLiteral("Nothing kept yet. Select a row and click the gem to keep it forever.")});
    EXPECT_TRUE(repo.keepHint);
    const auto hint = view->toasts().items().first();
    EXPECT_EQ(hint->duration, std::chrono::seconds(8));
    ASSERT_TRUE(clickToastAction(hint->text));
    EXPECT_EQ(launched, QList<QUrl>{QUrl(QStringLiteral("https://help/keep.vault"))});

    // A second window of the same installation says nothing.
    delete view;
    // repo lives on with keepHint set, so the new window finds the hint already given.
    open();
    EXPECT_TRUE(toastTexts().isEmpty());
}

TEST_F(PopupNoticesTest, TheNotSyncedSheetListsRefusalsNamesSecretsSafelyAndRetries) {
    const qint64 now = time.nowSecs();
    // The tag makes the sheet print the word Secret as the row's name; the content must not appear
    // there.
    Tesra secret = textItem(1, now, {QStringLiteral("secret")});
    secret.content = QStringLiteral("AKIA-very-secret");
    Tesra plain = textItem(2, now);
    repo.items = {secret, plain};
    // The two ages are worded differently: 120 s becomes 2m, while five days becomes a date, which
    // takes no "ago".
    repo.blocked = {{.rejectedAt = now - 120, .tesra = secret, .status = 403},
                    {.rejectedAt = now - 5 * 86'400, .tesra = plain, .status = 409}};
    repo.syncOn = true;
    repo.syncState = {sync::SyncKind::quotaFull, 2};
    open();
    view->openSyncIssues();
    auto* sheet = qobject_cast<SyncIssuesSheet*>(view->dialog());
    ASSERT_TRUE(sheet);
    const auto rows = sheet->rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].first, QStringLiteral("Secret"));
    EXPECT_EQ(rows[0].second, QString::fromUtf8("Confirm your email to sync · 2m"));
    EXPECT_TRUE(rows[1].second.startsWith(QString::fromUtf8("A newer copy exists elsewhere · ")));
    EXPECT_FALSE(rows[1].second.endsWith(QStringLiteral(" ago")));

    // A row's Retry keeps the sheet, which follows the store.
    repo.blocked.removeFirst();
    // The test has already taken the first refusal out of repo, so after the tap the same sheet
    // must reread the list and drop from two rows to one.
    sheet->retryButtons().first()->tap();
    settle();
    EXPECT_EQ(view->dialog(), sheet);
    EXPECT_EQ(sheet->rows().size(), 1);
    sheet->retryAllButton()->tap();
    settle();
    EXPECT_FALSE(view->dialog());
    EXPECT_EQ(view->toasts().items().last()->text, QStringLiteral("Retrying 1 item"));

    repo.blocked.clear();
    // With nothing blocked the sheet still opens and shows a text in place of rows.
    view->openSyncIssues();
    EXPECT_EQ(qobject_cast<SyncIssuesSheet*>(view->dialog())->emptyText(),
              QStringLiteral("Everything synced. These items cleared up on their own."));
}

TEST(CoachSteps, ElevenStepsWithOptionalStackAndVoiceSteps) {
    const auto titles = [](const QList<CoachStep>& steps) {
        QStringList out;
        for (const CoachStep& s : steps)
            out.append(s.title);
        return out;
    };
    // The two flags add the stack step and the voice step, so 11 becomes 13. The stack step goes
    // in at index 7 and the voice step at 11, so code that relies on a fixed index must allow for
    // the flags.
    const QList<CoachStep> base = coachSteps(false, false, platform::HostOs::MacOs);
    ASSERT_EQ(base.size(), 11);
    EXPECT_EQ(base.last().title, QStringLiteral("Every shortcut, one place"));
    const QList<CoachStep> all = coachSteps(true, true, platform::HostOs::MacOs);
    ASSERT_EQ(all.size(), 13);
    EXPECT_EQ(all[7].title, QStringLiteral("The paste stack"));
    EXPECT_EQ(all[11].title, QStringLiteral("Talk instead of type"));
    EXPECT_FALSE(all[11].helpTopic);
    QStringList centred;
    for (const CoachStep& s : all)
        if (s.target == QLatin1String(kSummonKey)) centred.append(s.title);
    EXPECT_EQ(centred, (QStringList{QStringLiteral("Summon it from anywhere"), QStringLiteral("Save and name it"),
                                    QStringLiteral("The paste stack"), QStringLiteral("Talk instead of type")}));
    EXPECT_TRUE(coachSteps(false, false, platform::HostOs::Linux)[1].body.startsWith(
        QStringLiteral("Ctrl+Shift+Q opens this window")))
        << "chords in the platform's names";
    // No Linux step names a Mac place or key.
    for (const CoachStep& s : coachSteps(true, true, platform::HostOs::Linux)) {
        SCOPED_TRACE(s.title.toStdString());
        for (const char* mac : {"Finder", "menu bar", "Option", "\u2318", "\u2325", "\u2303"})
            EXPECT_FALSE(s.body.contains(QString::fromUtf8(mac))) << s.body.toStdString();
    }
    // Only the stack is on here. Positions 6 to 8 show that its step sits between saving and the
    // capture rules.
    EXPECT_EQ(titles(coachSteps(true, false, platform::HostOs::MacOs)).mid(6, 3),
              (QStringList{QStringLiteral("Save and name it"), QStringLiteral("The paste stack"),
                           QStringLiteral("Decide what never gets captured")}));
}

TEST_F(PopupNoticesTest, TheTourStartsAfterItsDelayPointsAtTheExampleAndEndsForGood) {
    repo.coachSeen = false;
    open();
    EXPECT_FALSE(view->coach());
    // Stops 1 ms short of the delay; the single millisecond below then starts the tour, which pins
    // the limit exactly.
    time.advance(PopupView::kTourDelayMs - 1);
    settle();
    EXPECT_FALSE(view->coach());
    time.advance(1);
    settle();
    CoachMarks* coach = view->coach();
    ASSERT_TRUE(coach);
    EXPECT_EQ(coach->steps().size(), 11);
    // The history is empty, so a sample tile stands in for the list and gives the first-row step a
    // target.
    EXPECT_EQ(view->listArea()->objectName(), QStringLiteral("sampleTile"));
    QWidget* example = view->targets().find(QString::fromLatin1(PopupView::kFirstRowKey));
    ASSERT_TRUE(example);
    EXPECT_EQ(example->objectName(), QStringLiteral("sampleCard"));
    EXPECT_FALSE(view->targets().find(QString::fromLatin1(kSummonKey))) << "centred steps have no target";

    // Turning the paste stack on adds a step; off again, the tour standing on the last step stays on the last.
    repo.stackOn = true;
    repo.notify();
    settle();
    EXPECT_EQ(coach->steps().size(), 12);
    // Eleven taps lead from index 0 to 11, the last of twelve steps. One more tap would end the
    // tour.
    for (int i = 0; i < 11; ++i)
        coach->findChild<widgets::GhostButton*>(QStringLiteral("coachNext"))->tap();
    EXPECT_EQ(coach->index(), 11);
    repo.stackOn = false;
    repo.notify();
    settle();
    // Index 11 no longer exists with eleven steps, so the tour falls back to 10, the new last one.
    EXPECT_EQ(coach->index(), 10);
    EXPECT_EQ(coach->steps()[coach->index()].title, QStringLiteral("Every shortcut, one place"));

    coach->findChild<widgets::GhostButton*>(QStringLiteral("coachNext"))->tap(); // "Got it"
    settle();
    EXPECT_TRUE(repo.coachSeen);
    EXPECT_FALSE(view->coach());
    EXPECT_EQ(view->listArea()->objectName(), QStringLiteral("emptyHistory")) << "the example goes with the tour";
}

// The tour is walked by keyboard as by mouse, with the keys aimed at the search box under it: none of them types
// into the box, moves the list or closes the window, and Escape ends the tour for good.
TEST_F(PopupNoticesTest, TheTourTakesTheKeysAndNoneReachesTheSearchBoxUnderIt) {
    repo.coachSeen = false;
    fill(3, time.nowSecs());
    open();
    time.advance(PopupView::kTourDelayMs);
    settle();
    CoachMarks* coach = view->coach();
    ASSERT_TRUE(coach);
    // Focus is in the search box, so a key the tour failed to take would type there.
    ASSERT_TRUE(view->searchBox()->hasFocus());
    const struct {
        int key;
        QString text;
        int index; // the step shown after the key
    } keys[] = {
        {Qt::Key_Space, QStringLiteral(" "), 1},
        {Qt::Key_Return, QStringLiteral("\r"), 2},
        {Qt::Key_Enter, QStringLiteral("\r"), 3},
        {Qt::Key_Right, {}, 4},
        {Qt::Key_Left, {}, 3},
        {Qt::Key_A, QStringLiteral("a"), 3},
        {Qt::Key_Down, {}, 3},
        {Qt::Key_Backspace, {}, 3},
    };
    // The index carries over from one key to the next: three keys step on to 3, Right and Left go
    // to 4 and back, and the last three leave it at 3.
    for (const auto& k : keys) {
        SCOPED_TRACE(k.key);
        press(k.key, {}, k.text);
        settle();
        EXPECT_EQ(coach->index(), k.index);
    }
    press(Qt::Key_Right, {}, {}, true);
    EXPECT_EQ(coach->index(), 3) << "a held key's repeats do not rush on";
    // One Left more than the three needed to get from 3 to 0.
    for (int i = 0; i < 4; ++i)
        press(Qt::Key_Left);
    EXPECT_EQ(coach->index(), 0) << "Left stops at the first step";
    EXPECT_EQ(view->searchText(), QString());
    EXPECT_EQ(view->state().selected, 0);
    EXPECT_TRUE(repo.callsTo(QStringLiteral("putOnClipboard")).isEmpty());

    press(Qt::Key_Escape);
    settle();
    EXPECT_FALSE(view->coach());
    EXPECT_TRUE(repo.coachSeen);
    EXPECT_EQ(closes, 0) << "Escape ends the tour, not the window";
    EXPECT_TRUE(view->searchBox()->hasFocus());
    press(Qt::Key_A, {}, QStringLiteral("a"));
    EXPECT_EQ(view->searchText(), QStringLiteral("a")) << "once the tour is over the keys search again";
}

TEST_F(PopupNoticesTest, NoTourStartsOnceItWasSeenOrWhenMarkedSeenDuringTheDelay) {
    repo.coachSeen = false;
    open();
    // The flag changes after open(), while the delay is running, so it has to be read again when
    // the delay ends.
    repo.coachSeen = true;
    time.advance(PopupView::kTourDelayMs);
    settle();
    EXPECT_FALSE(view->coach());
}

} // namespace
} // namespace tesra::ui::test
