#include "app/window/shell_navigator.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

namespace tesra::app {
namespace {

// A route with a fixed preferred size, so where the navigator puts it can be checked exactly.
class Sized final : public QWidget {
public:
    explicit Sized(QSize hint) : m_hint(hint) {}
    [[nodiscard]] QSize sizeHint() const override { return m_hint; }
    [[nodiscard]] QSize minimumSizeHint() const override { return {}; }

private:
    QSize m_hint;
};

// Runs the deletions the navigator asked for.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class ShellNavigatorTest : public testing::Test {
protected:
    ShellNavigatorTest() {
        window->resize(520, 620);
        window->show();
    }
    ~ShellNavigatorTest() override { delete window; }

    // Centred over the window to the pixel (an odd margin rounds down).
    [[nodiscard]] bool centred(const QWidget* dialog) const {
        return (dialog->geometry().center() - window->rect().center()).manhattanLength() <= 2;
    }

    QWidget* window = new QWidget;
    ShellNavigator* navigator = new ShellNavigator(window);
    QSignalSpy changed{navigator, &ShellNavigator::routesChanged};
    QSignalSpy closed{navigator, &ShellNavigator::routeClosed};
};

TEST_F(ShellNavigatorTest, PagesFillTheWindowAndDialogsSitCentredOverThemLastOnTop) {
    EXPECT_FALSE(navigator->isVisible()) << "nothing open, nothing covers the window";
    EXPECT_FALSE(navigator->canPop());
    EXPECT_EQ(navigator->top(), nullptr);

    auto* page = new QWidget;
    navigator->pushPage(page);
    EXPECT_TRUE(navigator->isVisible());
    EXPECT_EQ(navigator->geometry(), window->rect());
    EXPECT_EQ(page->parentWidget(), navigator);
    EXPECT_EQ(page->geometry(), navigator->rect());
    EXPECT_EQ(navigator->top(), page);

    auto* dialog = new Sized({300, 200});
    navigator->pushDialog(dialog);
    EXPECT_EQ(navigator->top(), dialog);
    EXPECT_EQ(dialog->size(), QSize(300, 200));
    EXPECT_TRUE(centred(dialog));
    EXPECT_EQ(page->geometry(), navigator->rect()) << "the page stays under the dialog";
    EXPECT_EQ(changed.count(), 2);

    // Larger than the window: the dialog keeps its margin on every side.
    auto* tall = new Sized({900, 900});
    navigator->pushDialog(tall);
    const int m = ShellNavigator::kDialogMargin;
    EXPECT_EQ(tall->size(), window->rect().adjusted(m, m, -m, -m).size());
    EXPECT_TRUE(centred(tall));

    window->resize(640, 480);
    EXPECT_EQ(navigator->geometry(), window->rect()) << "the navigator follows the window's size";
    EXPECT_EQ(page->geometry(), navigator->rect());
    EXPECT_EQ(dialog->size(), QSize(300, 200));
    EXPECT_TRUE(centred(dialog));
}

TEST_F(ShellNavigatorTest, PopAndCloseTakeOffOneRouteSayWhichAndDeleteItLater) {
    auto* page = new QWidget;
    auto* dialog = new QWidget;
    navigator->pushPage(page);
    navigator->pushDialog(dialog);
    QPointer<QWidget> pageAlive(page);
    QPointer<QWidget> dialogAlive(dialog);
    changed.clear();

    // Closing a route in the middle leaves the one on top.
    navigator->close(page);
    EXPECT_EQ(navigator->top(), dialog);
    ASSERT_EQ(closed.count(), 1);
    EXPECT_EQ(closed.takeFirst().at(0).value<QWidget*>(), page);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(pageAlive) << "deleted later, never under the caller's feet";
    flushDeletes();
    EXPECT_FALSE(pageAlive);

    // A route that is not open is left alone, and nothing is said.
    auto* stranger = new QWidget(window);
    navigator->close(stranger);
    navigator->close(nullptr);
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(changed.count(), 1);
    flushDeletes();
    EXPECT_EQ(stranger->parentWidget(), window);

    navigator->pop();
    ASSERT_EQ(closed.count(), 1);
    EXPECT_EQ(closed.takeFirst().at(0).value<QWidget*>(), dialog);
    EXPECT_FALSE(navigator->canPop());
    EXPECT_FALSE(navigator->isVisible()) << "the last route gone uncovers the window";
    flushDeletes();
    EXPECT_FALSE(dialogAlive);

    navigator->pop();
    EXPECT_EQ(closed.count(), 0) << "popping nothing says nothing";
}

TEST_F(ShellNavigatorTest, PopAllClosesEveryRouteTopFirst) {
    QList<QWidget*> routes{new QWidget, new QWidget, new QWidget};
    navigator->pushPage(routes[0]);
    navigator->pushDialog(routes[1]);
    navigator->pushPage(routes[2]);
    navigator->popAll();
    ASSERT_EQ(closed.count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(closed.at(i).at(0).value<QWidget*>(), routes[2 - i]) << i;
    EXPECT_FALSE(navigator->isVisible());
}

TEST_F(ShellNavigatorTest, ARouteDeletedFromOutsideLeavesTheStackAtTheNextChange) {
    auto* page = new QWidget;
    auto* dialog = new QWidget;
    navigator->pushPage(page);
    navigator->pushDialog(dialog);
    delete page;
    navigator->pop();
    EXPECT_FALSE(navigator->canPop()) << "the deleted page is not left behind as an empty route";
    EXPECT_FALSE(navigator->isVisible());
}

// The window goes while routes are open and one closed route still waits for its deletion: every route dies
// exactly once with the navigator, and the pending deletion finds nothing left to do.
TEST_F(ShellNavigatorTest, TearingDownWithRoutesOpenAndOneClosingDeletesEachOnce) {
    auto* page = new QWidget;
    auto* dialog = new QWidget;
    auto* closing = new QWidget;
    navigator->pushPage(page);
    navigator->pushDialog(dialog);
    navigator->pushDialog(closing);
    navigator->close(closing);
    QList<QPointer<QWidget>> alive{page, dialog, closing};
    int destroyed = 0;
    for (QWidget* route : {page, dialog, closing})
        QObject::connect(route, &QObject::destroyed, [&destroyed] { ++destroyed; });

    delete window;
    window = nullptr;
    EXPECT_EQ(destroyed, 3);
    for (const auto& route : alive)
        EXPECT_FALSE(route);
    flushDeletes();
    EXPECT_EQ(destroyed, 3);
}

} // namespace
} // namespace tesra::app
