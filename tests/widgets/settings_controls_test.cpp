/*
 * Drives settings switches and small header and footer buttons through Qt mouse and key events. A
 * switch does not flip itself: a click or key calls the handler with the opposite of the current
 * value, and the owner answers with setValue. The fixture's handler just records what was asked,
 * so the tests can see the request and the shown value apart. The button test builds its widgets
 * without a parent and checks style, size and whether a tap gets through.
 */
#include "widgets/settings_toggle_row.h"

#include "theme/tesra_theme.h"
#include "widgets/settings_toggle.h"
#include "widgets/small_buttons.h"
#include "widgets/text_label.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace tesra::widgets {
namespace {

using theme::TesraColors;
using theme::TesraTheme;

// The root widget owns the theme and the rows through Qt parenting, so the raw pointers need no
// delete.
struct SettingsFixture : testing::Test {
    QWidget root;
    TesraTheme* theme = new TesraTheme(&root, TesraColors::light());
    QList<bool> asked;

    void SetUp() override {
        root.resize(400, 200);
        root.show();
        QApplication::setActiveWindow(&root);
    }
    // An empty handler is what makes a row disabled; there is no separate flag. The recording
    // handler does not call setValue back, so `value` stays until a test changes it.
    SettingsToggleRow* row(bool value, bool enabled) {
        auto* r =
            new SettingsToggleRow({.label = QStringLiteral("Paste after choosing"),
                                   .value = value,
                                   .onChanged = enabled ? std::function<void(bool)>([this](bool v) { asked << v; })
                                                        : std::function<void(bool)>{}},
                                  &root);
        r->show();
        return r;
    }
};

TEST_F(SettingsFixture, ClickAsksForTheOppositeAndLeavesTheValueToTheOwner) {
    auto* r = row(true, true);
    auto* toggle = r->toggle();
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(asked, QList<bool>{false});
    EXPECT_TRUE(toggle->value()) << "the switch stays on until the owner sets the new value";
    // The second click asks for false again, since the value is still true. Had the switch flipped
    // itself, this click would ask for true.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(asked, (QList<bool>{false, false}));

    r->setValue(false);
    EXPECT_FALSE(toggle->value());
    toggle->setFocus(Qt::TabFocusReason);
    QTest::keyClick(toggle, Qt::Key_Space);
    // The keypad's Enter has its own key code, Key_Enter, apart from Key_Return on the main block.
    // The value is false by now, so both keys ask for true.
    QTest::keyClick(toggle, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(asked, (QList<bool>{false, false, true, true}));
    EXPECT_EQ(toggle->paintOpacity(), 1.0);
}

TEST_F(SettingsFixture, DisabledRowIgnoresClicksAndKeysAndIsDimmed) {
    auto* r = row(false, false);
    auto* toggle = r->toggle();
    EXPECT_EQ(toggle->paintOpacity(), 0.45);
    EXPECT_EQ(toggle->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(toggle, Qt::LeftButton);
    QTest::keyClick(toggle, Qt::Key_Space);
    QTest::keyClick(toggle, Qt::Key_Return);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_FALSE(toggle->value());

    // Enabling it later works in place, on the same switch.
    r->setOnChanged([this](bool v) { asked << v; });
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(asked, QList<bool>{true});
}

TEST_F(SettingsFixture, KnobSlidesToTheNewValue) {
    // On the stack with root as parent: it is destroyed at the end of the test, before root, and
    // takes itself out of root's children.
    SettingsToggle toggle(
        false, [] {}, &root);
    EXPECT_EQ(toggle.knobPosition(), 0);
    toggle.setValue(true);
    // The knob runs from 0 to 1 in an animation, so the event loop has to turn until it arrives;
    // 2000 ms is the limit, not the expected time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return toggle.knobPosition() == 1.0; }, 2000));
}

TEST_F(SettingsFixture, LastRowHasNoHairlineAndOptionalPartsAppearOnlyWhenGiven) {
    SettingsToggleRow plain({.label = QStringLiteral("Sounds"), .last = true}, &root);
    EXPECT_TRUE(plain.isLast());
    EXPECT_EQ(plain.findChild<QWidget*>(QStringLiteral("recommendedBadge")), nullptr);
    EXPECT_EQ(plain.findChild<QWidget*>(QStringLiteral("settingsSub")), nullptr);

    SettingsToggleRow full({.label = QStringLiteral("Capture context"),
                            .recommended = true,
                            .sub = QStringLiteral("Remember the page a copy came from")},
                           &root);
    EXPECT_FALSE(full.isLast());
    EXPECT_NE(full.findChild<QWidget*>(QStringLiteral("recommendedBadge")), nullptr);
    EXPECT_EQ(full.findChild<TextLabel*>(QStringLiteral("settingsSub"))->text(),
              QStringLiteral("Remember the page a copy came from"));
}

TEST(SmallButtons, HeaderAndFooterButtonShapes) {
    struct Case {
        bool active;
        bool primary;
        GhostStyle want;
    };
    // Primary wins over active: with both set, the style is still filled.
    for (const auto& c : {Case{false, false, GhostStyle::ghost}, Case{true, false, GhostStyle::active},
                          Case{false, true, GhostStyle::filled}, Case{true, true, GhostStyle::filled}}) {
        SCOPED_TRACE(c.active * 2 + c.primary);
        std::unique_ptr<GhostButton> b(headerBtn(
            Glyphs::layers, [] {}, c.active, c.primary));
        EXPECT_EQ(b->options().style, c.want);
        EXPECT_EQ(b->sizeHint(), QSize(24, 24));
        EXPECT_EQ(b->radius(), 8);
        EXPECT_EQ(b->iconSize(), 13);
    }
    int taps = 0;
    // A tap handler is passed in here too, but with the third argument false the button does not
    // keep it and draws its text in the hint colour.
    std::unique_ptr<GhostButton> off(footerBtn(QStringLiteral("Apply"), true, false, [&] { ++taps; }));
    EXPECT_FALSE(off->hasHandler());
    QTest::mouseClick(off.get(), Qt::LeftButton);
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(off->look(TesraColors::dark()).foreground, TesraColors::dark().hint);
    std::unique_ptr<GhostButton> on(footerBtn(QStringLiteral("Apply"), true, true, [&] { ++taps; }));
    EXPECT_EQ(on->sizeHint().height(), 34);
    QTest::mouseClick(on.get(), Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    std::unique_ptr<GhostIconButton> icon(iconBtn(Glyphs::back, [] {}));
    EXPECT_EQ(icon->sizeHint(), QSize(26, 26));
    EXPECT_EQ(icon->iconSize(), 15);
}

} // namespace
} // namespace tesra::widgets
