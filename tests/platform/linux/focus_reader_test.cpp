/*
 * Checks where a text caret is reported and what copy context is read from a focused field. Two
 * table tests feed caretPointFrom and logicalPoint plain rectangles and points, with no window or
 * bus. The fixture tests start a FieldPeer in another process, wait until its window is active and
 * its field has the focus on the accessibility bus, then read it through the channels that
 * LinuxHost serves. What comes back is compared with the text, selection or caret the peer was
 * started with.
 */
#include "platform/linux/focus_reader.h"

#include "accessibility_session.h"
#include "field_peer.h"
#include "platform/apps/foreground_app.h"
#include "platform/channel/channel_registry.h"
#include "platform/linux/linux_host.h"
#include "support/coro.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace tesra::platform::linux_host {
namespace {

std::string describe(const std::optional<QPointF>& point) {
    return point ? QStringLiteral("%1,%2").arg(point->x()).arg(point->y()).toStdString() : "none";
}

TEST(CaretPointFrom, TakesTheCaretsCharacterElseTheOneBeforeElseTheField) {
    const QRect character(100, 50, 7, 14);
    const QRect previous(93, 50, 7, 14);
    const QRect field(80, 40, 300, 30);
    struct Case {
        const char* what;
        std::optional<QRect> atCaret, beforeCaret, field;
        bool multiLine;
        std::optional<QPoint> want;
    };
    // The points come from x, y, width and height: halfway down is 50 + 14 / 2 = 57, and 40 + 30 /
    // 2 = 55 for the field. The right edge of the previous character is 93 + 7 = 100, one more
    // than QRect::right() gives, so it meets the left edge of a character that would follow.
    const Case cases[] = {
        {"a character at the caret: its left edge, halfway down the line", character, previous, field, false,
         QPoint(100, 57)},
        {"the caret after the last character: that character's right edge", std::nullopt, previous, field, false,
         QPoint(100, 57)},
        {"an empty one-line field: halfway down its left edge", std::nullopt, std::nullopt, field, false,
         QPoint(80, 55)},
        {"an empty text area: its first line, at the top", std::nullopt, std::nullopt, field, true, QPoint(80, 40)},
        {"nothing placed", std::nullopt, std::nullopt, std::nullopt, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(caretPointFrom(c.atCaret, c.beforeCaret, c.field, c.multiLine), c.want);
    }
}

TEST(LogicalPoint, ScalesByTheRatioOfTheScreenThePointIsOn) {
    // Each screen's corner stays where the X server has it; what lies within is scaled.
    const QList<ScreenScale> doubled{{.geometry = QRect(0, 0, 1000, 800), .ratio = 2},
                                     {.geometry = QRect(2000, 0, 1000, 800), .ratio = 2}};
    // A geometry has its corner in device pixels but its size in scaled ones: 1000 wide at ratio 2
    // covers 2000 device pixels, which is why the second doubled screen starts at 2000. Only the
    // offset from the corner is divided: 1480 on the mixed pair is 200 past 1280, giving 1280 +
    // 100.
    const QList<ScreenScale> mixed{{.geometry = QRect(0, 0, 1280, 800), .ratio = 1},
                                   {.geometry = QRect(1280, 0, 960, 540), .ratio = 2}};
    struct Case {
        const char* what;
        QList<ScreenScale> screens;
        QPoint device;
        QPointF want;
    };
    const Case cases[] = {
        {"no scaling", {{.geometry = QRect(0, 0, 1280, 800), .ratio = 1}}, QPoint(300, 200), QPointF(300, 200)},
        {"on the first of two doubled screens", doubled, QPoint(600, 400), QPointF(300, 200)},
        {"on the second of two doubled screens", doubled, QPoint(2600, 400), QPointF(2300, 200)},
        {"on a doubled screen beside an unscaled one", mixed, QPoint(1280 + 200, 100), QPointF(1280 + 100, 50)},
        {"on an unscaled screen beside a doubled one", mixed, QPoint(640, 100), QPointF(640, 100)},
        {"no screen known", {}, QPoint(5, 6), QPointF(5, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(logicalPoint(c.device, c.screens), c.want);
    }
}

// Another process's text field on the accessibility bus, read through the host's channel as the app shell reads it.
class FocusReaderOnBus : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.ready()) << "the accessibility bus did not start"; }

    // The peer's window is the active one and its field has the focus on the bus.
    void waitForPeer(test::FieldPeer& peer) {
        // The order matters: the peer reports itself ready first, then the window manager must
        // agree on the active window, and the bus is asked last. Each can lag behind the one
        // before.
        ASSERT_TRUE(peer.waitUntilReady()) << peer.transcript().toStdString();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto active = windows.activeWindow();
                return active && windows.windowPid(*active) == peer.pid();
            },
            10'000))
            << "the peer's window never became the active one";
        ASSERT_TRUE(test::AccessibilitySession::waitForFocusIn(peer.pid()))
            << "the peer's field never showed on the accessibility bus";
    }

    // Members are built in this order and destroyed in reverse: the session comes before all that
    // may read the bus, and the folder and registry before the host that is given them.
    test::AccessibilitySession session;
    test::TempDir dir;
    ChannelRegistry channels;
    LinuxHost host{channels, LinuxHostOptions{.autostartFolder = dir.path()}};
    ForegroundApp apps{channels};
    EwmhWindows windows;
};

// The point is the caret's as the field draws it, wherever the caret stands: inside the text, after its last
// character (where toolkits place no character), at the end of a selection, and in an empty field.
TEST_F(FocusReaderOnBus, CaretPointIsWhereTheFieldDrawsItsCaret) {
    struct Case {
        const char* what;
        test::FieldPeerOptions field;
    };
    // The text has 16 characters, so caret 16 stands after the last one. The selection covers
    // "beta", from 6 up to 10, and leaves the caret at 10.
    const Case cases[] = {
        {"inside the text", {.text = QStringLiteral("alpha beta gamma"), .caret = 6}},
        {"after the last character", {.text = QStringLiteral("alpha beta gamma"), .caret = 16}},
        {"at the end of a selection",
         {.text = QStringLiteral("alpha beta gamma"), .selectStart = 6, .selectLength = 4}},
        {"in an empty field", {.text = QString(), .caret = 0}},
    };
    // The field's own caret, a line high and a pixel or two wide, grown by what the toolkits round.
    constexpr int kSlack = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FieldPeer peer(c.field);
        waitForPeer(peer);
        // Kept outside the polling lambda so that a failure can print the last point read.
        std::optional<QPointF> point;
        const bool near = QTest::qWaitFor(
            [&] {
                point = test::await(apps.caretScreenPoint());
                const auto caret = peer.caret();
                // Either side may still be missing or out of date, so both are read afresh on each
                // poll. A caret reported as 100,50,1,18 accepts x from 95 to 105 and y from 45 to
                // 72.
                return point && caret && caret->adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(point->toPoint());
            },
            10'000);
        EXPECT_TRUE(near) << "caret point " << describe(point) << "; peer " << peer.transcript().toStdString();
    }
}

TEST_F(FocusReaderOnBus, CopyContextNamesTheWindowAndTheWordsAroundTheSelection) {
    test::FieldPeer peer(
        {.text = QStringLiteral("the quick brown fox jumps over the lazy dog"), .selectStart = 16, .selectLength = 3});
    waitForPeer(peer);
    // "fox" is characters 16 to 18, and the spaces on either side of it belong to neither part.
    // The whole struct is compared, so a member not named here must keep its default value.
    const models::CopyContext want{.title = QString::fromLatin1(test::kFieldPeerTitle),
                                   .before = QStringLiteral("the quick brown"),
                                   .after = QStringLiteral("jumps over the lazy dog")};
    std::optional<models::CopyContext> context;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            context = test::await(apps.readCopyContext(QStringLiteral("fox")));
            return context == want;
        },
        10'000))
        << "read: " << (context ? context->before.toStdString() + " / " + context->after.toStdString() : "none");
}

// What is typed in a password field never leaves it, not even as the copy context's selection.
TEST_F(FocusReaderOnBus, PasswordFieldGivesTheTitleOnly) {
    test::FieldPeer peer(
        {.text = QStringLiteral("correct horse battery"), .selectStart = 8, .selectLength = 5, .password = true});
    waitForPeer(peer);
    const QVariant answer =
        test::await(channels.invoke(QStringLiteral("tesra/frontmost"), QStringLiteral("copyContext")));
    // The channel is invoked directly to see the raw answer. Joining its keys catches any extra
    // entry, even an empty one: a "before" key would make this "before,title".
    EXPECT_EQ(answer.toMap().keys().join(u',').toStdString(), "title");
    EXPECT_EQ(answer.toMap().value(QStringLiteral("title")).toString(), QString::fromLatin1(test::kFieldPeerTitle));
}

} // namespace
} // namespace tesra::platform::linux_host
