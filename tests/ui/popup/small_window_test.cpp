#include "popup_fixture.h"

#include "platform/window/popup_size.h"
#include "ui/coach/coach_marks.h"
#include "ui/dialogs/date_filter/date_filter_sheet.h"
#include "ui/popup/bars/bar_parts.h"
#include "ui/popup/bars/bulk_bar.h"
#include "widgets/ghost_button.h"
#include "widgets/text_label.h"

#include <QScrollArea>
#include <QScrollBar>

#include "support/nothing_clipped.h"

namespace tesra::ui::test {
namespace {

using tesra::test::expectNothingClipped;

// The picker at the size a new install opens it (Small, 440 x 540), where every sheet, bar and card must be
// seen whole.
class SmallWindowTest : public PopupFixture {
protected:
    void SetUp() override {
        PopupFixture::SetUp();
        window->resize(platform::windowSize(platform::kDefaultPopupSize));
    }

    void openWith(int items) {
        fill(items, time.nowSecs());
        open();
        ASSERT_EQ(window->size(), QSize(440, 540));
    }

    // How far a widget's middle lies from the window's, across.
    [[nodiscard]] int offCentre(const QWidget* w) const {
        return w->mapTo(window.get(), w->rect().center()).x() - window->rect().center().x();
    }
};

TEST_F(SmallWindowTest, DialogsAreNarrowedToTheWindowAndCentred) {
    openWith(3);
    struct Case {
        const char* name;
        std::function<void()> open;
    };
    const std::vector<Case> cases = {
        {"editor", [&] { view->edit(view->results().first()); }},
        {"date filter", [&] { view->openDateFilter(); }},
        {"date filter, custom range",
         [&] {
             view->openDateFilter();
             settle();
             qobject_cast<dialogs::DateFilterSheet*>(view->dialog())->setCustom(true);
         }},
        {"help", [&] { view->openHelp(); }},
        {"tags", [&] { view->openTags(); }},
        {"compose", [&] { view->compose(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        settle();
        QWidget* dialog = view->dialog();
        ASSERT_TRUE(dialog);
        EXPECT_LE(std::abs(offCentre(dialog)), 1);
        EXPECT_LE(dialog->width(), window->width() - 40) << "20 px from each edge";
        expectNothingClipped(window.get());
        view->setDialog(nullptr);
        settle();
    }
}

TEST_F(SmallWindowTest, EveryShortcutReadsOnOneLine) {
    PopupHost h = hostFor(repo);
    h.globalShortcuts = {
        {QStringLiteral("Ctrl + Shift + Q"), QStringLiteral("open your history")},
        {QStringLiteral("Ctrl + Shift + 1 \u2026 5"), QStringLiteral("paste your 5 most-recent items by position")}};
    fill(3, time.nowSecs());
    open(std::move(h), services());
    view->openHelp();
    settle();
    for (auto* keys : view->dialog()->findChildren<widgets::TextLabel*>(QStringLiteral("helpKeys"))) {
        SCOPED_TRACE(keys->text().toStdString());
        EXPECT_LE(keys->sizeHint().width(), keys->width()) << "not wrapped";
    }
    expectNothingClipped(window.get());
}

// With two rows picked, the count stays readable and Copy, Keep, Tag and Delete are all in sight.
TEST_F(SmallWindowTest, TheBulkBarKeepsItsCountAndActionsInSight) {
    openWith(5);
    view->rowTapped(0, view->results().at(0), Qt::ControlModifier);
    view->rowTapped(1, view->results().at(1), Qt::ControlModifier);
    settle();
    BulkBar* bar = view->bulkBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->countText(), QStringLiteral("2 selected"));
    auto* count = bar->findChild<widgets::TextLabel*>(QStringLiteral("bulkCount"));
    EXPECT_GE(count->width(), count->sizeHint().width()) << "the count is not squeezed";
    auto* controls = bar->findChild<EndAlignedRow*>();
    const QRect seen(controls->viewport()->mapTo(bar, QPoint(0, 0)), controls->viewport()->size());
    EXPECT_GE(seen.left(), count->geometry().right()) << "the count is not drawn over the buttons";
    for (const char* label : {"Copy", "Keep", "Tag", "Delete", "Clear"}) {
        SCOPED_TRACE(label);
        widgets::GhostButton* button = bar->button(QString::fromLatin1(label));
        ASSERT_TRUE(button);
        const QRect at(button->mapTo(bar, QPoint(0, 0)), button->size());
        EXPECT_TRUE(seen.contains(at)) << "off the bar's visible part";
    }
    expectNothingClipped(window.get());
}

// The share sheet's offline code, the link's options, "Create link" and a failure's sentence under them are all in
// sight without a scroll, for a text item, a secret past its question and a text too long for a code alike.
TEST_F(SmallWindowTest, TheShareSheetShowsItsOptionsWithoutAScroll) {
    const qint64 now = time.nowSecs();
    repo.items = {textItem(1, now), textItem(2, now, {QStringLiteral("secret")})};
    repo.items[0].content = QStringLiteral("https://example.com/meeting/notes-2027");
    repo.items.append(textItem(3, now));
    repo.items[2].content = QString(1200, u'x');
    repo.sharing = true;
    repo.shareWith = [](Tesra, bool, qint64) -> QCoro::Task<account::ShareLink> {
        throw std::runtime_error("offline");
        co_return account::ShareLink{};
    };
    open();
    ASSERT_EQ(window->size(), QSize(440, 540));
    const auto inSight = [&](const char* what) {
        SCOPED_TRACE(what);
        settle();
        QWidget* sheet = view->dialog();
        ASSERT_TRUE(sheet);
        auto* body = sheet->findChild<QScrollArea*>();
        ASSERT_TRUE(body);
        // The sheet settles over a few turns of the loop, as its parts are laid out.
        EXPECT_TRUE(QTest::qWaitFor([&] { return body->verticalScrollBar()->maximum() == 0; }, 5000))
            << "the sheet scrolls by " << body->verticalScrollBar()->maximum() << " px";
        settle();
        tesra::test::expectSeenWhole(window.get(), sheet);
    };
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(view->results().at(row).content.value_or(QString()).left(40).toStdString());
        view->share(view->results().at(row));
        settle();
        if (auto* gate = view->dialog()->findChild<widgets::GhostButton*>(QStringLiteral("shareGateContinue"));
            gate && gate->isVisible())
            gate->tap();
        inSight("the options");
        view->dialog()->findChild<widgets::GhostButton*>(QStringLiteral("shareCreate"))->tap();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            auto* error = view->dialog()->findChild<QWidget*>(QStringLiteral("shareError"));
            return error && error->isVisible();
        }));
        inSight("a failure under the options");
        view->setDialog(nullptr);
        settle();
    }
}

// The smallest window the window manager may leave the full picker at: every picture size is at least that large,
// and at that size the filter row keeps the scope bar, the date and the sort buttons whole and apart, and the
// column is seen whole, with collections, tags, a picked row and the paste stack alike.
TEST_F(SmallWindowTest, TheFullPickerIsSeenWholeAtItsMinimumSize) {
    const qint64 now = time.nowSecs();
    repo.items = {textItem(1, now, {QStringLiteral("code")}), textItem(2, now, {QStringLiteral("url")}),
                  textItem(3, now, {QStringLiteral("json"), QStringLiteral("code")}), textItem(4, now)};
    open();
    const QSize minimum = view->minimumSizeHint();
    for (platform::PopupSize size : platform::kPopupSizes) {
        EXPECT_LE(minimum.width(), platform::windowSize(size).width()) << platform::name(size).toStdString();
        EXPECT_LE(minimum.height(), platform::windowSize(size).height()) << platform::name(size).toStdString();
    }
    window->resize(minimum);
    settle();
    ASSERT_EQ(view->size(), minimum);
    const auto filterRowApart = [&] {
        QWidget* slim = view->findChild<QWidget*>(QStringLiteral("slimControls"));
        QList<QRect> parts;
        for (const char* name : {"scopeBar", "collectionStrip", "dateButton", "sortButton"}) {
            QWidget* part = slim->findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_TRUE(part) << name;
            if (!part->isVisible()) continue;
            const QRect at(part->mapTo(slim, QPoint(0, 0)), part->size());
            EXPECT_TRUE(slim->rect().contains(at)) << name << " leaves the row";
            EXPECT_GE(part->width(), part->minimumSizeHint().width()) << name << " is squeezed";
            for (const QRect& other : parts)
                EXPECT_FALSE(at.intersects(other)) << name << " runs into its neighbour";
            parts.append(at);
        }
        EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("sortButton"))->isVisible());
    };
    filterRowApart();
    expectNothingClipped(window.get());

    view->toggleTag(QStringLiteral("code"));
    repo.stackOn = true;
    repo.stack = {view->results().at(0)};
    repo.notify();
    settle();
    view->rowTapped(1, view->results().at(1), Qt::ControlModifier);
    settle();
    ASSERT_TRUE(view->bulkBar()->isVisible());
    filterRowApart();
    expectNothingClipped(window.get());

    // The mini picker is not held to the full one's minimum: its window keeps the mini size.
    mini.set(true);
    settle();
    const QSize miniSize(340, 3 * PopupView::kMiniRowHeight + 54);
    window->resize(miniSize);
    settle();
    EXPECT_EQ(window->size(), miniSize);
}

// Every step's card is as tall as its text, its link counted, and lies inside the window.
TEST_F(SmallWindowTest, EveryTourStepIsSeenWhole) {
    repo.coachSeen = false;
    openWith(3);
    time.advance(PopupView::kTourDelayMs);
    settle();
    CoachMarks* coach = view->coach();
    ASSERT_TRUE(coach);
    for (int step = 0; step < coach->steps().size(); ++step) {
        SCOPED_TRACE(coach->steps()[step].title.toStdString());
        settle();
        QWidget* callout = coach->callout();
        EXPECT_GE(callout->height(), callout->layout()->totalHeightForWidth(callout->width()));
        expectNothingClipped(window.get());
        coach->findChild<widgets::GhostButton*>(QStringLiteral("coachNext"))->tap();
    }
}

} // namespace
} // namespace tesra::ui::test
