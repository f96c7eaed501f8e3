/*
 * Mouse clicks and direct pane calls drive the capture, about and search panes of a settings
 * window, and the results are read back from the stored preferences, the widgets' text and the
 * fixture's records. What the fakes answer is set in fixture members before the click or call that
 * asks for it, because each fake copies its answer when it is called. Some results need the event
 * loop, so the tests wait with QTRY_VERIFY, QTRY_COMPARE or settle() before they look. Labels that
 * change after a while are tested by advancing the manual time, never by sleeping.
 */
#include "ui/settings/about_pane.h"
#include "ui/settings/capture_pane.h"
#include "ui/settings/search_ai_pane.h"
#include "ui/settings/settings_blocks.h"
#include "ui/settings/size_slider.h"
#include "widgets/ghost_button.h"
#include "widgets/text_label.h"

#include "settings_fixture.h"

#include <QScrollArea>
#include <QScrollBar>

#include <chrono>

namespace tesra::ui::settings {
namespace {

using namespace std::chrono_literals;

// The expected values fit 1 + 99 * x / width, rounded, with the pointer clamped to the track. At x
// = 100 of 200 that is 50.5, so 51; at x = 2 it is 1.99, so 2, where cutting off the fraction
// would give 1. Positions -30 and 260 lie outside the track and give the ends, 1 and 100.
TEST(SizeSlider, MapsThePointerToWholeMegabytes) {
    const struct {
        qreal x, width;
        int value;
    } cases[] = {{0, 200, 1}, {200, 200, 100}, {100, 200, 51}, {-30, 200, 1}, {260, 200, 100}, {2, 200, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(SizeSlider::valueAt(c.x, c.width), c.value) << c.x;
}

class CapturePaneTest : public SettingsFixture {};

TEST_F(CapturePaneTest, TheSliderStoresWhatThePointerPicks) {
    open({}, SettingsView::capture);
    SizeSlider* slider = pane<CapturePane>(SettingsView::capture)->slider();
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(0, 9));
    EXPECT_EQ(repo->prefs().maxItemMb, 1);
    // The last pixel inside the slider is one short of the full width, and how much that costs
    // depends on the width the layout gave, so the check below sets a floor of 99 instead of
    // demanding 100.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() - 1, 9));
    EXPECT_GE(repo->prefs().maxItemMb, 99);
    // The preference was readable straight after each press, but the label is only read once
    // pending events have run.
    settle();
    EXPECT_EQ(find<widgets::TextLabel>(QStringLiteral("sizeText"))->text(),
              QStringLiteral("%1 MB").arg(repo->prefs().maxItemMb));
}

TEST_F(CapturePaneTest, ThePickerOffersOnlyWhatIsNotBlockedYet) {
    // The fake hands out a copy of this list when the picker asks, so it must be filled before the
    // click on addApp.
    running = {{QStringLiteral("firefox"), QStringLiteral("Firefox")},
               {QStringLiteral("vaultkeeper"), QStringLiteral("VaultKeeper")}};
    open({}, SettingsView::capture);
    CapturePane* capture = pane<CapturePane>(SettingsView::capture);
    QTest::mouseClick(find(QStringLiteral("addApp")), Qt::LeftButton);
    // The offered keys are complete only once the answer about running applications is in.
    QTRY_VERIFY(!capture->pickerLoading());
    EXPECT_EQ(capture->offeredKeys(), (QStringList{"firefox", "vaultkeeper"}));

    QList<QWidget*> entries = find(QStringLiteral("blockPicker"))->findChildren<QWidget*>(QStringLiteral("appEntry"));
    // An assertion and not an expectation, because entries[1] is read next.
    ASSERT_EQ(entries.size(), 2);
    QTest::mouseClick(entries[1], Qt::LeftButton);
    settle();
    EXPECT_EQ(capture->blockedKeys(), QStringList{"vaultkeeper"});
    EXPECT_EQ(capture->offeredKeys(), QStringList{"firefox"});
    EXPECT_TRUE(capture->pickerOpen()) << "the picker stays open for the next one";

    // A key from elsewhere is stored normalised; a repeat writes nothing.
    repo->settings().addCaptureBlock(QStringLiteral(" Firefox.EXE "));
    settle();
    // " Firefox.EXE " loses its spaces, capitals and suffix to become "firefox". It comes before
    // "vaultkeeper" although it was added later, so the list does not keep the order of adding.
    EXPECT_EQ(capture->blockedKeys(), (QStringList{"firefox", "vaultkeeper"}));
    // Taken after the first add has been stored, so that any later write would show as a newer
    // time.
    const QDateTime written = QFileInfo(repo->pathOf(QStringLiteral("prefs.json"))).lastModified();
    // Counting starts only now, which leaves the notification of the first add out of it.
    int notified = 0;
    QObject::connect(repo.get(), &repo::TesraRepo::changed, [&notified] { ++notified; });
    repo->settings().addCaptureBlock(QStringLiteral("firefox"));
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(QFileInfo(repo->pathOf(QStringLiteral("prefs.json"))).lastModified(), written);
    // Both running applications are blocked by now, so nothing is left to offer and the note takes
    // the place of the entries.
    EXPECT_EQ(find<widgets::TextLabel>(QStringLiteral("pickerNote"))->text(),
              "Nothing else is open. Open the app you want to block, then refresh.");

    // The chips stand in the order of blockedKeys(), so the first one removes "firefox" and
    // "vaultkeeper" remains.
    QList<QWidget*> chips = find(QStringLiteral("capturePane"))->findChildren<QWidget*>(QStringLiteral("chipRemove"));
    ASSERT_EQ(chips.size(), 2);
    QTest::mouseClick(chips[0], Qt::LeftButton);
    settle();
    EXPECT_EQ(capture->blockedKeys(), QStringList{"vaultkeeper"});
}

// The rows lead with their icons in one column, so every row's label starts at the same edge, whether it is a
// switch, the size slider or the blocklist.
TEST_F(CapturePaneTest, EveryRowsLabelStartsAtTheSameEdge) {
    open({}, SettingsView::capture);
    QWidget* capture = find(QStringLiteral("capturePane"));
    QStringList starts;
    // Labels sit in different parents, so x() alone could not be compared; mapTo brings each into
    // the pane's coordinates. The text is kept beside the number so that a failure names the
    // label.
    const auto startOf = [&](const widgets::TextLabel* label) {
        starts.append(QStringLiteral("%1 %2").arg(label->mapTo(capture, QPoint(0, 0)).x()).arg(label->text()));
    };
    for (const auto* label : capture->findChildren<widgets::TextLabel*>(QStringLiteral("settingsLabel")))
        startOf(label);
    // This label and the one found by its text below do not carry the name the switches' labels
    // share, so they are gathered separately.
    startOf(find<widgets::TextLabel>(QStringLiteral("rowLabel")));
    for (const auto* label : capture->findChildren<widgets::TextLabel*>())
        if (label->text() == u"Never capture from") startOf(label);
    // A label that lost its object name would silently drop out of the comparison; the exact count
    // catches that, and it also keeps first() from running on an empty list.
    ASSERT_EQ(starts.size(), 10);
    // Labels contain spaces themselves, so only the part before the first space is the position:
    // "48 Some label" gives "48".
    const QString first = starts.first().section(u' ', 0, 0);
    for (const QString& start : starts)
        EXPECT_EQ(start.section(u' ', 0, 0), first) << start.toStdString();
}

// The picker of running applications shows its heading on one line, names an application once when its title only
// repeats its key, and grows with its entries up to 210 px before it scrolls inside the scrolling pane.
TEST_F(CapturePaneTest, ThePickerNamesEachAppOnceAndScrollsOnlyBeyondItsFullHeight) {
    // "Tk" differs from its key "tk" only in case, which counts as repeating it; the other two
    // titles say more than their keys.
    running = {{QStringLiteral("firefox"), QStringLiteral("Mozilla Firefox")},
               {QStringLiteral("gimp"), QStringLiteral("GNU Image Manipulation")},
               {QStringLiteral("tk"), QStringLiteral("Tk")}};
    open({}, SettingsView::capture);
    CapturePane* capture = pane<CapturePane>(SettingsView::capture);
    QTest::mouseClick(find(QStringLiteral("addApp")), Qt::LeftButton);
    QTRY_VERIFY(!capture->pickerLoading());
    // Heights are read below, so the layout has to be finished and not just the loading.
    settle();

    const auto* heading = find<widgets::TextLabel>(QStringLiteral("pickerHeading"));
    EXPECT_FALSE(heading->isElided());
    // Less than two line spacings can only be a single line. The elision check before it rules out
    // that the line was kept single by cutting the text.
    EXPECT_LT(heading->height(), 2 * QFontMetrics(heading->currentStyle().font()).lineSpacing())
        << "\"Open right now\" wraps";

    QStringList titles;
    for (const QWidget* entry :
         find(QStringLiteral("blockPicker"))->findChildren<QWidget*>(QStringLiteral("appEntry"))) {
        const auto* title = entry->findChild<widgets::TextLabel*>(QStringLiteral("appTitle"));
        // A dash records a hidden title, so one list comparison covers both the texts and which
        // entries show no title.
        titles.append(title->isVisible() ? title->text() : QStringLiteral("-"));
    }
    EXPECT_EQ(titles, (QStringList{"Mozilla Firefox", "GNU Image Manipulation", "-"}));

    auto* scroll = find<QScrollArea>(QStringLiteral("pickerScroll"));
    // A scroll range of zero means that the whole content fits.
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "three entries scroll inside the pane";
    EXPECT_GE(scroll->height(), 3 * 30);

    // Together with the first three this makes 13 entries; at 30 px each they would need 390 px,
    // well beyond the 210 px limit.
    for (int i = 0; i < 10; ++i)
        running.append({QStringLiteral("app%1").arg(i), QStringLiteral("Application %1").arg(i)});
    // Changing the fake's list tells the pane nothing; opening the picker again makes it ask anew.
    capture->openBlockPicker();
    QTRY_VERIFY(!capture->pickerLoading());
    settle();
    EXPECT_EQ(scroll->height(), 210);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
}

class AboutPaneTest : public SettingsFixture {};

TEST_F(AboutPaneTest, AnUnreadVersionFailsTheCheckWithItsSentence) {
    // Cleared before open(), so that the pane never gets to see a version.
    version.reset();
    open({}, SettingsView::about);
    AboutPane* about = pane<AboutPane>(SettingsView::about);
    EXPECT_EQ(find<widgets::TextLabel>(QStringLiteral("versionValue"))->text(), "\u2014");
    about->checkUpdates();
    QTRY_VERIFY(!about->checking());
    EXPECT_EQ(about->message(), "Couldn't check for updates. Tesra couldn't read its own version number.");
    EXPECT_TRUE(about->checkFailed());
    // After a failure the user is sent to the download page, as there is no update to install.
    EXPECT_TRUE(find(QStringLiteral("downloadPage"))->isVisible());
    EXPECT_FALSE(find(QStringLiteral("updateNow"))->isVisible());
}

TEST_F(AboutPaneTest, ACheckAfterAFailureOffersTheUpdate) {
    open({}, SettingsView::about);
    AboutPane* about = pane<AboutPane>(SettingsView::about);
    // The version has to be there before the check, or the check would fail with the sentence
    // about the unread version and not with the server's.
    QTRY_COMPARE(about->version(), "1.2.3");
    updateAnswer = {.outcome = UpdateCheck::Outcome::failed, .failure = QStringLiteral("The server said 503.")};
    about->checkUpdates();
    QTRY_COMPARE(about->message(), "Couldn't check for updates. The server said 503.");
    // The whole answer is replaced, so nothing of the failure remains in it. The second check must
    // then swap both the message and the buttons.
    updateAnswer = {.outcome = UpdateCheck::Outcome::available,
                    .info = UpdateInfo{.version = QStringLiteral("1.3.0"), .notes = QStringLiteral("  Faster.  ")}};
    about->checkUpdates();
    QTRY_COMPARE(about->message(), "Update available: 1.3.0");
    EXPECT_FALSE(find(QStringLiteral("downloadPage"))->isVisible());
    EXPECT_TRUE(find(QStringLiteral("updateNow"))->isVisible());
    // The notes were given with two spaces on either side and are shown trimmed.
    EXPECT_EQ(find<widgets::TextLabel>(QStringLiteral("releaseNotes"))->text(), "Faster.");
}

TEST_F(AboutPaneTest, DiagnosticsAreCopiedAndSayCopiedForTwoSecondsFromTheFirstPress) {
    open({}, SettingsView::about);
    AboutPane* about = pane<AboutPane>(SettingsView::about);
    QTRY_COMPARE(about->version(), "1.2.3");
    about->copyDiagnostics();
    QTRY_VERIFY(about->copied());
    // The fake's system name is padded with spaces, which are trimmed here. With neither a device
    // name nor a computer name set, the device reads "?", even though the fake host name is
    // "workstation".
    EXPECT_EQ(copied.last(), "Tesra 1.2.3 \u00b7 Debian GNU/Linux 12 \u00b7 device \"?\"");
    // The second press comes at 1500 ms and the check at 2100 ms. That is past 2 s from the first
    // press but only 600 ms after the second, so a second press that restarted the period would
    // still say copied.
    time.advance(1500);
    about->copyDiagnostics();
    time.advance(600);
    settle();
    EXPECT_FALSE(about->copied()) << "2 s after the first press";
    // The text is put together anew on each call, so the name counts at once. The device name set
    // afterwards takes precedence over it.
    computerName = QStringLiteral("LAB-7");
    EXPECT_TRUE(about->diagnosticsText().endsWith("device \"LAB-7\""));
    repo->settings().setDeviceName(QStringLiteral("Ada's desk"));
    EXPECT_TRUE(about->diagnosticsText().endsWith("device \"Ada's desk\""));
}

class SearchAiPaneTest : public SettingsFixture {};

TEST_F(SearchAiPaneTest, WithoutASidecarTheSwitchIsInertAndTheModelsRowAbsent) {
    open({}, SettingsView::searchAi);
    EXPECT_EQ(find<widgets::TextLabel>(QStringLiteral("aiStatus"))->text(),
              "Not available: this copy of Tesra came without its AI engine.")
        << "a person reads what is missing, not a build step";
    // Compared with its earlier value, so the test holds whichever way the preference starts.
    const bool before = repo->prefs().mlEnrich;
    QTest::mouseClick(find(QStringLiteral("enrichSwitch")), Qt::LeftButton);
    EXPECT_EQ(repo->prefs().mlEnrich, before);
    EXPECT_FALSE(find(QStringLiteral("modelsRow"))->isVisible());
}

TEST_F(SearchAiPaneTest, AnalysisRowsFollowTheEnrichmentSwitchAndClearingSaysClearedBriefly) {
    open({}, SettingsView::searchAi);
    for (const char* name : {"aiOcr", "aiImageTags", "aiEmbeddings", "aiContext", "describeItems", "analysisSpeedRow",
                             "describeEverything"})
        EXPECT_TRUE(find(QString::fromLatin1(name))->isVisible()) << name;
    // Set on the repository and not by a click, because the switch is inert without a sidecar. The
    // rows must follow the stored value.
    repo->ai().setMlEnrich(false);
    settle();
    for (const char* name : {"aiOcr", "describeItems", "analysisSpeedRow", "describeEverything"})
        EXPECT_FALSE(find(QString::fromLatin1(name))->isVisible()) << name;

    auto* clear = find<AccentLink>(QStringLiteral("clearRanking"));
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(clear->text(), "Cleared");
    // Exactly 2000 ms, so the link has to change back at two seconds and no later.
    time.advance(2000);
    settle();
    EXPECT_EQ(clear->text(), "Clear learned ranking");
}

} // namespace
} // namespace tesra::ui::settings
