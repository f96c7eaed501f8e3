#include "app/tray/tray_status_item.h"

#include "fakes/time/manual_time.h"

#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tesra::app {
namespace {

using namespace std::chrono_literals;

// The label of the entry with `key`, in the menu or its submenu.
QString labelOf(const QList<MenuItem>& items, const QString& key) {
    for (const MenuItem& item : items) {
        if (item.key == key) return item.label;
        if (const QString inner = labelOf(item.submenu, key); !inner.isEmpty()) return inner;
    }
    return {};
}

QAction* actionLabelled(QMenu& menu, const QString& label) {
    for (QAction* action : menu.actions()) {
        if (action->text() == label) return action;
    }
    return nullptr;
}

// Picks "Pause capture › Until I resume it" as a person does: opens the menu, walks into the submenu and presses
// Enter there.
void pickPauseUntilResumed(QMenu& menu) {
    menu.popup(QPoint(40, 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QAction* pause = nullptr;
    for (QAction* action : menu.actions()) {
        if (action->menu()) pause = action;
    }
    ASSERT_NE(pause, nullptr);
    menu.setActiveAction(pause);
    QTest::keyClick(&menu, Qt::Key_Right);
    QMenu* submenu = pause->menu();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(submenu));
    QAction* untilResumed = actionLabelled(*submenu, labelOf(statusMenu({}), QStringLiteral("pause_inf")));
    ASSERT_NE(untilResumed, nullptr);
    submenu->setActiveAction(untilResumed);
    QTest::keyClick(submenu, Qt::Key_Return);
}

// A click in the menu makes the shell replace the menu (pausing turns "Pause capture" into "Resume capture")
// while that click is still being delivered by the old menu: the old menu must outlive the delivery.
TEST(TrayStatusItem, AClickThatReplacesTheMenuLeavesTheClickedMenuWholeAndTheNewOneWorking) {
    TrayStatusItem tray({.available = [] { return false; }});
    tray.setMenu(statusMenu({}));
    QStringList clicked;
    QList<bool> oldMenuAliveAfterReplacing;
    QObject::connect(&tray, &StatusItem::itemClicked, [&](const QString& key) {
        clicked << key;
        const QPointer<QMenu> old = tray.menu();
        tray.setMenu(statusMenu({.paused = key == QLatin1String("pause_inf")}));
        oldMenuAliveAfterReplacing << !old.isNull();
    });

    QPointer<QMenu> first = tray.menu();
    pickPauseUntilResumed(*first);
    ASSERT_EQ(clicked, QStringList{QStringLiteral("pause_inf")});
    EXPECT_EQ(oldMenuAliveAfterReplacing, QList<bool>{true});
    // The replaced menu goes once the event loop has it back.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    // The menu is used again: "Resume capture" from the new menu, which in turn is replaced.
    QMenu* second = tray.menu();
    ASSERT_NE(second, nullptr);
    QAction* resumeAction = actionLabelled(*second, labelOf(statusMenu({.paused = true}), QStringLiteral("resume")));
    ASSERT_NE(resumeAction, nullptr);
    second->popup(QPoint(40, 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second));
    second->setActiveAction(resumeAction);
    QTest::keyClick(second, Qt::Key_Return);
    EXPECT_EQ(clicked, (QStringList{QStringLiteral("pause_inf"), QStringLiteral("resume")}));
    EXPECT_EQ(oldMenuAliveAfterReplacing, (QList<bool>{true, true}));
    pickPauseUntilResumed(*tray.menu());
    EXPECT_EQ(clicked.size(), 3);
}

// A tray that starts after Tesra (a panel still loading at login) gets the icon when it comes, with the tooltip
// and menu set while there was none.
TEST(TrayStatusItem, TheIconWaitsForATrayThatComesLater) {
    ManualTime time;
    bool trayThere = false;
    TrayStatusItem tray({.timers = &time, .available = [&] { return trayThere; }, .interval = 2s});
    tray.setToolTip(QStringLiteral("Tesra: capturing"));
    tray.setMenu(statusMenu({}));
    tray.showIcon();
    EXPECT_FALSE(tray.iconShown());
    time.advance(10s);
    EXPECT_FALSE(tray.iconShown());

    trayThere = true;
    time.advance(2s);
    EXPECT_TRUE(tray.iconShown());

    // Removed, it stays away even when a tray is there, until it is asked for again.
    tray.remove();
    time.advance(10s);
    EXPECT_FALSE(tray.iconShown());
    trayThere = false;
    tray.showIcon();
    trayThere = true;
    time.advance(2s);
    EXPECT_TRUE(tray.iconShown());
}

} // namespace
} // namespace tesra::app
