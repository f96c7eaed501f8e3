/*
 * Exercises the buttons with synthetic events: sizes, colours for each style, the disabled state,
 * activation by key and mouse, the focus ring and the tooltip. Most tests build a button under the
 * fixture's root window, send it events, and then read taps or the colours that look() returns. A
 * button without an onTap handler is disabled, so a test that expects taps or enabled colours has
 * to pass counter(). SetUp() shows and activates root because keyboard focus needs an active
 * window.
 */
#include "widgets/ghost_button.h"

#include "theme/tesra_theme.h"
#include "widgets/tooltip_bubble.h"

#include <QApplication>
#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace tesra::widgets {
namespace {

using theme::TesraColors;
using theme::TesraTheme;

struct ButtonFixture : testing::Test {
    QWidget root;
    TesraTheme* theme = new TesraTheme(&root, TesraColors::light());
    int taps = 0;

    void SetUp() override {
        root.resize(300, 100);
        root.show();
        QApplication::setActiveWindow(&root);
    }
    // The handler captures the fixture, so taps is shared by the buttons of a test, and a test
    // that counts several cases has to reset it between them.
    std::function<void()> counter() {
        return [this] { ++taps; };
    }
    // A glow is a shadow layer painted beneath the button, on the surface the button sits on.
    bool somethingGlows() const {
        // The layers are looked up from root rather than from the button, since they are not the
        // button's children. isVisibleTo() ignores whether root itself is on screen.
        const auto layers = root.findChildren<QWidget*>(QStringLiteral("castShadow"));
        return std::any_of(layers.begin(), layers.end(), [this](QWidget* l) { return l->isVisibleTo(&root); });
    }
    // Sends the enter and leave events directly, so the hover state changes at once and does not
    // depend on where the real pointer is.
    static void hover(QWidget* w, bool in) {
        if (in) {
            QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QApplication::sendEvent(w, &e);
        } else {
            QEvent e(QEvent::Leave);
            QApplication::sendEvent(w, &e);
        }
    }
};

TEST_F(ButtonFixture, DefaultsForShapeAndSizes) {
    GhostButton iconOnly({.icon = Glyphs::close, .size = 28}, &root);
    EXPECT_EQ(iconOnly.radius(), 12);
    // For these icon-only buttons the icon is half the button's size: 28 gives 14 here, and 24
    // gives the 12 pixel box that the icon builder receives below.
    EXPECT_EQ(iconOnly.iconSize(), 14);
    EXPECT_EQ(iconOnly.sizeHint(), QSize(28, 28));

    GhostButton labelled({.label = QStringLiteral("Cancel"), .size = 30}, &root);
    EXPECT_EQ(labelled.radius(), 999);
    EXPECT_EQ(labelled.labelSize(), 12.5);
    EXPECT_EQ(labelled.sizeHint().height(), 30);
    GhostButton withIcon({.icon = Glyphs::trash, .label = QStringLiteral("Cancel"), .size = 30}, &root);
    EXPECT_GT(withIcon.sizeHint().width(), labelled.sizeHint().width() + 15 + 6 - 1);
    EXPECT_GE(labelled.sizeHint().width(), 32);

    PrimaryButton primary({.label = QStringLiteral("Save"), .onTap = counter()}, &root);
    EXPECT_EQ(primary.options().style, GhostStyle::filled);
    EXPECT_EQ(primary.iconSize(), 13);
    EXPECT_EQ(primary.sizeHint().height(), 30);

    // An icon builder that draws nothing falls back to the glyph.
    bool asked = false;
    GhostButton built({.icon = Glyphs::gem,
                       .iconBuilder =
                           [&](QPainter&, const QRectF& box, const QColor&) {
                               // The builder is called during painting, which is why the button is
                               // grabbed below. The flag is needed because the size check in here
                               // would pass unnoticed if the builder were not called at all.
                               asked = true;
                               EXPECT_EQ(box.size(), QSizeF(12, 12));
                               return false;
                           },
                       .size = 24},
                      &root);
    (void)built.grab();
    EXPECT_TRUE(asked);
}

TEST_F(ButtonFixture, ColoursByStyleHoverAndHandler) {
    struct Case {
        GhostStyle style;
        bool hovered;
        // An empty optional means no background at all, which does not compare equal to a
        // transparent colour.
        std::optional<QColor> background;
        QColor foreground;
    };
    const auto& c = TesraColors::light();
    const Case cases[] = {
        {GhostStyle::ghost, false, std::nullopt, c.textSecondary}, {GhostStyle::ghost, true, c.ghostHover, c.text},
        {GhostStyle::danger, false, std::nullopt, c.dangerText},   {GhostStyle::danger, true, c.dangerBg, c.dangerText},
        {GhostStyle::dangerTint, false, c.dangerBg, c.dangerText}, {GhostStyle::active, false, c.chip, c.accentText},
    };
    for (const auto& k : cases) {
        // Packs style and hover into one number for the failure message: style 2 while hovered is
        // traced as 21.
        SCOPED_TRACE(int(k.style) * 10 + k.hovered);
        // The handler matters even though nothing is tapped: without it the foreground would be
        // the hint colour.
        GhostButton b({.label = QStringLiteral("x"), .style = k.style, .onTap = counter()}, &root);
        hover(&b, k.hovered);
        const auto look = b.look(c);
        EXPECT_EQ(look.background, k.background);
        EXPECT_EQ(look.foreground, k.foreground);
        EXPECT_FALSE(look.gradient);
    }

    GhostButton filled({.label = QStringLiteral("Go"), .style = GhostStyle::filled, .onTap = counter()}, &root);
    EXPECT_TRUE(filled.look(c).gradient);
    EXPECT_TRUE(filled.look(c).glow);
    // rgba() packs the colour as 0xAARRGGBB, so the leading FF demands full opacity. The focus
    // ring of a filled button is checked against the same value further down.
    EXPECT_EQ(filled.look(c).foreground.rgba(), 0xFF33200Au);
}

TEST_F(ButtonFixture, DisabledButtonsDrawInHintKeepHoverAndIgnoreEverything) {
    const auto& c = TesraColors::light();
    PrimaryButton primary({.label = QStringLiteral("Save")}, &root);
    primary.show();
    const auto look = primary.look(c);
    // A disabled filled button trades its gradient for a flat background and loses its glow.
    EXPECT_EQ(look.background, c.track);
    EXPECT_FALSE(look.gradient);
    EXPECT_FALSE(look.glow);
    EXPECT_EQ(look.foreground, c.hint);
    EXPECT_FALSE(somethingGlows()) << "no glow without a handler";
    EXPECT_EQ(primary.focusPolicy(), Qt::NoFocus);
    // Calling an empty std::function throws, so the button has to notice the lack of a handler on
    // both the key and the mouse path.
    QTest::keyClick(&primary, Qt::Key_Space);
    QTest::mouseClick(&primary, Qt::LeftButton);

    GhostButton ghost({.icon = Glyphs::close, .size = 26}, &root);
    hover(&ghost, true);
    EXPECT_EQ(ghost.look(c).background, c.ghostHover) << "a disabled ghost button still lights up";
    EXPECT_EQ(ghost.look(c).foreground, c.hint);
    EXPECT_FALSE(ghost.testAttribute(Qt::WA_SetCursor));

    // Giving it a handler later enables it in place.
    primary.setOnTap(counter());
    EXPECT_TRUE(primary.look(c).gradient);
    // No events are processed since setOnTap(), so the glow has to appear within that call.
    EXPECT_TRUE(somethingGlows());
    QTest::mouseClick(&primary, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
}

TEST_F(ButtonFixture, KeysActivateOnPressWithoutModifiers) {
    GhostButton b({.label = QStringLiteral("Keep"), .onTap = counter()}, &root);
    b.setFocus(Qt::TabFocusReason);
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int taps;
    };
    // Qt reports the keypad's Enter with KeypadModifier set, so that modifier must not block
    // activation while Shift and Control do.
    const Case cases[] = {
        {Qt::Key_Return, Qt::NoModifier, 1},      {Qt::Key_Enter, Qt::KeypadModifier, 1},
        {Qt::Key_Space, Qt::NoModifier, 1},       {Qt::Key_Space, Qt::ShiftModifier, 0},
        {Qt::Key_Return, Qt::ControlModifier, 0}, {Qt::Key_A, Qt::NoModifier, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(QKeySequence(k.key | k.mods).toString().toStdString());
        taps = 0;
        QTest::keyPress(&b, k.key, k.mods);
        EXPECT_EQ(taps, k.taps) << "activation happens on press";
        // The count is compared again after the release, so that one keystroke cannot activate the
        // button twice.
        QTest::keyRelease(&b, k.key, k.mods);
        EXPECT_EQ(taps, k.taps);
    }
    taps = 0;
    QTest::keyPress(&b, Qt::Key_Space, Qt::NoModifier, -1);
    // The last argument marks the event as an auto-repeat. The press above brings taps to 1 and
    // the repeat to 2, with no release in between.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QApplication::sendEvent(&b, &repeat);
    EXPECT_EQ(taps, 2) << "key repeats activate too";
}

TEST_F(ButtonFixture, FocusRingOnlyForKeyboardFocus) {
    const auto& c = TesraColors::light();
    auto* first = new GhostButton({.label = QStringLiteral("A"), .onTap = counter()}, &root);
    auto* ghost = new GhostButton({.label = QStringLiteral("B"), .onTap = counter()}, &root);
    auto* filled =
        new GhostButton({.label = QStringLiteral("C"), .style = GhostStyle::filled, .onTap = counter()}, &root);
    for (auto* b : {first, ghost, filled})
        b->show(); // children added after the window was shown start hidden
    first->setFocus(Qt::TabFocusReason);
    // A real Tab key moves the focus with the keyboard reason, which is what the ring depends on.
    QTest::keyClick(first, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), ghost);
    EXPECT_TRUE(ghost->focusHighlight());
    EXPECT_EQ(ghost->look(c).focusRing, c.accent);

    QTest::keyClick(ghost, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), filled);
    EXPECT_EQ(filled->look(c).focusRing->rgba(), 0xFF33200Au);
    EXPECT_FALSE(ghost->look(c).focusRing) << "the ring leaves with the focus";

    // A click never gives a ring: it does not even move focus, and it clears a ring the keyboard put there.
    QTest::mouseClick(ghost, Qt::LeftButton);
    // The focus is still on filled here, so ghost had no ring before the click and must not gain
    // one from it.
    EXPECT_FALSE(ghost->focusHighlight());
    QTest::mouseClick(filled, Qt::LeftButton);
    EXPECT_FALSE(filled->focusHighlight());
    // This time ghost does receive the focus, which shows that the reason decides about the ring
    // and not the focus alone.
    ghost->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(ghost->look(c).focusRing);
}

TEST_F(ButtonFixture, ClickRunsOnReleaseInsideOnly) {
    GhostButton b({.label = QStringLiteral("Go"), .onTap = counter()}, &root);
    // No layout sizes this button, so it gets its hint as size. The default click position is the
    // centre, and the release outside is measured from the width.
    b.resize(b.sizeHint());
    QTest::mousePress(&b, Qt::LeftButton);
    EXPECT_EQ(taps, 0);
    QTest::mouseRelease(&b, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    QTest::mousePress(&b, Qt::LeftButton);
    // The release still goes to the button, as it does in Qt while a pressed widget holds the
    // mouse, but at a position 20 pixels past its right edge.
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(b.width() + 20, 5));
    EXPECT_EQ(taps, 1) << "releasing outside cancels";
    QTest::mouseClick(&b, Qt::RightButton);
    EXPECT_EQ(taps, 1);
}

TEST_F(ButtonFixture, TooltipShowsAfterTheRestDelayAndLeavesWithThePointer) {
    GhostIconButton b({.icon = Glyphs::trash, .onTap = counter(), .tooltip = QStringLiteral("Delete")}, &root);
    // The bubble exists as a child as soon as the button is built with a tooltip text; a button
    // without one gets no bubble, as the end of this test checks.
    auto* bubble = b.findChild<TooltipBubble*>();
    ASSERT_NE(bubble, nullptr);
    hover(&b, true);
    EXPECT_FALSE(bubble->isShowing()) << "not before the pointer rested";
    // Polls until the bubble appears, so 2000 ms is an upper limit and not a fixed wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bubble->isShowing(); }, 2000));
    hover(&b, false);
    EXPECT_FALSE(bubble->isShowing());
    GhostButton plain({.label = QStringLiteral("x")}, &root);
    EXPECT_EQ(plain.findChild<TooltipBubble*>(), nullptr);
}

} // namespace
} // namespace tesra::widgets
