/*
 * Checks the number formats, the choice of the first section, and the frame around the panes: its
 * rail, its close button and the segmented control. The formats and the section choice are plain
 * functions tested with tables, without a window. The frame is tested in an open window by
 * clicking, after which the view must report the new section and keep its pane widgets.
 */
#include "ui/settings/settings_blocks.h"
#include "ui/settings/settings_format.h"

#include "settings_fixture.h"

namespace tesra::ui::settings {
namespace {

// The unit is chosen from the exact byte count before rounding, so 1048575 reads "1024 KB" and not
// "1.0 MB". Kilobytes have no decimals, megabytes one and gigabytes two: 1536 / 1024 is 1.5 and
// shows as "2 KB", while 1572864 / 1048576 shows as "1.5 MB".
TEST(SettingsFormat, WritesByteSizesAndCounts) {
    const struct {
        qint64 bytes;
        const char* text;
    } sizes[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1 KB"},
        {1536, "2 KB"},
        {1048575, "1024 KB"},
        {1048576, "1.0 MB"},
        {1572864, "1.5 MB"},
        {1073741823, "1024.0 MB"},
        {1073741824, "1.00 GB"},
        {5368709120, "5.00 GB"},
    };
    for (const auto& c : sizes)
        EXPECT_EQ(fmtBytes(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
    const struct {
        qint64 count;
        const char* text;
    } counts[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234, "1,234"}, {1234567, "1,234,567"}, {-5, "0"}};
    // A negative count is written as "0" and not with a minus sign.
    for (const auto& c : counts)
        EXPECT_EQ(fmtCount(c.count), QString::fromLatin1(c.text)) << c.count;
}

// Voice comes first but counts only when there is a voice pane; then comes the sync flag, and
// otherwise the general section. With the voice flag set, no pane and the sync flag set, the
// result is sync.
TEST(SettingsView, StartSectionFollowsTheFlagsInOrder) {
    const struct {
        bool openOnVoice, hasVoice, openOnSync;
        int section;
    } cases[] = {
        {false, false, false, SettingsView::general}, {false, false, true, SettingsView::sync},
        {true, true, true, SettingsView::voice},      {true, false, true, SettingsView::sync},
        {true, false, false, SettingsView::general},  {false, true, false, SettingsView::general},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsView::startSection(c.openOnVoice, c.hasVoice, c.openOnSync), c.section)
            << c.openOnVoice << c.hasVoice << c.openOnSync;
}

class SettingsViewTest : public SettingsFixture {};

TEST_F(SettingsViewTest, RailListsTheSectionsAndSwitchesPanesInPlace) {
    open({.openOnSync = true, .openOnVoice = true});
    EXPECT_EQ(view->size(), QSize(740, 560));
    EXPECT_EQ(view->railLabels(),
              (QStringList{"General", "Capture", "Search and AI", "Vault and storage", "Sync and account", "About"}));
    EXPECT_EQ(view->section(), SettingsView::sync) << "no voice pane: the sync flag decides";

    QTest::mouseClick(find(QStringLiteral("nav1")), Qt::LeftButton);
    EXPECT_EQ(view->section(), SettingsView::capture);
    QWidget* capture = view->pane(SettingsView::capture);
    EXPECT_TRUE(capture->isVisible());
    // A notification updates the shown pane; it is the same widget afterwards.
    repo->settings().setMaxItemMb(42);
    // The label is read only after the notification has been handled. The pointer compared below
    // would differ if the pane had been rebuilt, which would also lose its scroll position or
    // focus.
    settle();
    EXPECT_EQ(view->pane(SettingsView::capture), capture);
    EXPECT_EQ(find<widgets::TextLabel>(QStringLiteral("sizeText"))->text(), "42 MB");

    bool closed = false;
    // Ends the first window, and with it the pane pointer taken above, before a second one is
    // opened with a close handler.
    window.reset();
    open({.onClose = [&closed] { closed = true; }});
    QTest::mouseClick(find(QStringLiteral("settingsClose")), Qt::LeftButton);
    EXPECT_TRUE(closed);
}

TEST_F(SettingsViewTest, AVoicePaneAddsTheVoiceEntryAndCanOpenFirst) {
    // The pane comes from a function that makes a new widget. Its object name lets find() prove
    // that it ended up inside the view.
    open({.voicePane =
              [] {
                  auto* pane = new QWidget;
                  pane->setObjectName(QStringLiteral("voicePane"));
                  return pane;
              },
          .openOnVoice = true});
    EXPECT_EQ(view->railLabels().last(), "Voice");
    EXPECT_EQ(view->section(), SettingsView::voice);
    EXPECT_TRUE(find(QStringLiteral("voicePane"))->isVisible());
}

TEST_F(SettingsViewTest, ASegmentClickedAgainCallsItsHandlerAgain) {
    QList<int> chosen;
    // Stands alone without the settings window and starts with index 1 selected. Clicking that
    // same segment must still call the handler, and clicking index 2 calls it without moving the
    // selection.
    Segmented segmented({"A", "B", "C"}, 1, [&chosen](int i) { chosen << i; });
    segmented.show();
    QTest::mouseClick(segmented.findChild<QWidget*>(QStringLiteral("segment1")), Qt::LeftButton);
    QTest::mouseClick(segmented.findChild<QWidget*>(QStringLiteral("segment2")), Qt::LeftButton);
    EXPECT_EQ(chosen, (QList<int>{1, 2}));
    EXPECT_EQ(segmented.selected(), 1) << "the owner sets the selection once the value changed";
}

} // namespace
} // namespace tesra::ui::settings
