/*
 * Exercises the full-size result row as a user would: clicks on its body, its buttons, its chips
 * and the action cluster, with each outcome recorded by the fixture. bind() builds a fresh set of
 * fields whose callbacks write to taps, log or moreAt, lets the test adjust them, and gives them
 * to the row. Time comes from a ManualTime the tests advance by hand, so the double-click limit is
 * checked to the millisecond without waiting. Revealed secrets are held in a RowMemory outside the
 * row, which lets a reveal outlast a change of item but not the hiding of the window. An empty
 * taps list is the recurring proof that a control did not also select the row.
 */
#include "ui/rows/result_row.h"

#include "fakes/time/manual_time.h"
#include "theme/tesra_theme.h"
#include "ui/rows/action_cluster.h"
#include "ui/rows/row_memory.h"
#include "ui/tiles/meta_chip.h"
#include "ui/tiles/thumbnail_cache.h"
#include "widgets/ghost_button.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace tesra::ui {
namespace {

using models::Tesra;
using widgets::GhostButton;
using widgets::GhostStyle;

// Sixteen dots in four groups, whatever the secret holds: the tests expect this same line for a
// nine-character key and for a blank one, so the mask does not give away a length.
const QString kMask = QStringLiteral("\u2022\u2022\u2022\u2022 \u2022\u2022\u2022\u2022 \u2022\u2022\u2022\u2022 "
                                     "\u2022\u2022\u2022\u2022");

// The "secret" tag is what makes the item a secret. Without a title the row has to label it
// "Secret" rather than fall back on its content.
Tesra secret(const QString& uid, const QString& content, std::optional<QString> title = std::nullopt) {
    return Tesra{.uid = uid, .tags = {QStringLiteral("secret")}, .title = std::move(title), .content = content};
}

// One row in a themed window, with every callback counted.
class ResultRowTest : public testing::Test {
protected:
    // forgetOnHide() must be given the window the row lives in: hiding that window is what clears
    // the reveals. The theme and the row have the window as parent. time, memory and thumbs are
    // declared before window and so are destroyed after it, which keeps them alive for as long as
    // the row exists.
    ResultRowTest() {
        new theme::TesraTheme(&window, theme::TesraColors::dark());
        memory.forgetOnHide(&window);
        row = new ResultRow(time, memory, thumbs, &window);
        row->setGeometry(0, 0, 520, ResultRow::kHeight);
        window.resize(520, ResultRow::kHeight);
    }

    // Callbacks without a useful argument write a word to log, so one comparison checks both which
    // ran and in what order. Taps keep their modifiers and onMore its rectangle, so these go
    // elsewhere. onDownload and onSyncBadgeTap stay unset, because their presence changes what the
    // row shows; tests that need them add them through bind().
    ResultRowFields fields(Tesra item) {
        return ResultRowFields{
            .item = std::move(item),
            .now = time.nowSecs(),
            .onTap = [this](Qt::KeyboardModifiers m) { taps.append(m); },
            .onCopy = [this] { log.append(QStringLiteral("copy")); },
            .onPromote = [this] { log.append(QStringLiteral("promote")); },
            .onEdit = [this] { log.append(QStringLiteral("edit")); },
            .onDelete = [this] { log.append(QStringLiteral("delete")); },
            .onOpenLink = [this] { log.append(QStringLiteral("link")); },
            .onOpenFile = [this] { log.append(QStringLiteral("file")); },
            .onMore = [this](QRect r) { moreAt = r; },
            .onTagTap = [this](const QString& t) { log.append(QStringLiteral("tag:") + t); },
            .onContextMenu = [this](QPoint) { log.append(QStringLiteral("menu")); },
        };
    }
    // Starts from new fields every time, so a selection, sync state or extra callback from an
    // earlier bind() does not carry over. The change runs last and can override anything set by
    // fields().
    void bind(Tesra item, const std::function<void(ResultRowFields&)>& change = {}) {
        auto f = fields(std::move(item));
        if (change) change(f);
        row->bind(std::move(f));
    }
    // A click on the body of the row, away from every control.
    void click(Qt::KeyboardModifiers mods = {}) { QTest::mouseClick(row, Qt::LeftButton, mods, QPoint(150, 20)); }
    // Looks a part up by its object name and gives null when there is none, which some tests rely
    // on to show that a part has not been built.
    template <typename T = GhostButton>
    T* child(const QString& name) {
        return row->findChild<T*>(name);
    }

    // The clock given to the row; it stands still between calls to advance().
    ManualTime time;
    RowMemory memory;
    ThumbnailCache thumbs;
    QWidget window;
    ResultRow* row;
    QList<Qt::KeyboardModifiers> taps;
    QStringList log;
    // Empty until onMore runs, so a test can tell "not called" from a rectangle.
    std::optional<QRect> moreAt;
};

TEST_F(ResultRowTest, TwoClicksUnderHalfASecondOpenTheItemAndModifiedOrSecondaryClicksBreakThePair) {
    bind(Tesra{.uid = QStringLiteral("a"), .content = QStringLiteral("hello")});
    window.show();
    click();
    time.advance(499);
    // The second click of a pair calls onEdit instead of onTap, which is why taps stays at 1. The
    // limit is exclusive: 499 ms makes a pair, 500 ms further down does not.
    click();
    EXPECT_EQ(taps.size(), 1);
    EXPECT_EQ(log, QStringList{QStringLiteral("edit")});

    // No time has passed since the pair was completed, yet this counts as a first click; otherwise
    // three quick clicks would open the item twice.
    click();
    EXPECT_EQ(taps.size(), 2) << "a third quick click starts a new pair";
    time.advance(500);
    click();
    EXPECT_EQ(taps.size(), 3) << "500 ms apart is two clicks";

    time.advance(100);
    click(Qt::ControlModifier);
    EXPECT_EQ(taps.last(), Qt::ControlModifier);
    time.advance(100);
    // Only 200 ms after the last plain click and 100 ms after the Ctrl-click, so time alone would
    // allow a pair. The modified click has cleared it, and this one is a plain tap, the fifth.
    click();
    EXPECT_EQ(taps.size(), 5) << "a Ctrl-click between them resets the pair";

    time.advance(100);
    QTest::mouseClick(row, Qt::RightButton, {}, QPoint(150, 20));
    time.advance(100);
    click();
    EXPECT_EQ(taps.size(), 6) << "so does a secondary click";
    // The secondary click added "menu" but no tap, and no second "edit" has come from any of the
    // mixed pairs.
    EXPECT_EQ(log, (QStringList{"edit", "menu"}));

    // A quick click on another item that took this row's place is not a double click.
    bind(Tesra{.uid = QStringLiteral("b"), .content = QStringLiteral("other")});
    // 100 ms is well inside the limit; it is the changed uid that prevents the pair.
    time.advance(100);
    click();
    EXPECT_EQ(taps.size(), 7);
    EXPECT_EQ(log.count(QStringLiteral("edit")), 1);

    // Qt reports the second press of a quick pair as a double click; it still counts as a press.
    time.advance(1000);
    const QPoint at(150, 20);
    click();
    // QTest::mouseClick() sends a press and a release, so the double-click event is built by hand
    // at the same spot and followed by its own release. The clock has not moved since the first
    // click, so the pair ends in an edit, not a ninth tap.
    QMouseEvent second(QEvent::MouseButtonDblClick, at, row->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(row, &second);
    QTest::mouseRelease(row, Qt::LeftButton, {}, at);
    EXPECT_EQ(taps.size(), 8);
    EXPECT_EQ(log.count(QStringLiteral("edit")), 2);
}

TEST_F(ResultRowTest, ButtonsChipsAndTheClusterNeverSelectTheRow) {
    bind(Tesra{.uid = QStringLiteral("a"),
               .tags = {QStringLiteral("url")},
               .userTags = {QStringLiteral("work")},
               .content = QStringLiteral("see https://example.com/page")},
         [](ResultRowFields& f) { f.onDownload = [] {}; });
    window.show();
    QTest::mouseClick(child(QStringLiteral("copyButton")), Qt::LeftButton);
    QTest::mouseClick(child(QStringLiteral("openLinkButton")), Qt::LeftButton);
    // The first chip is the user's "work", not the "url" tag, hence "tag:work" in the log.
    auto* chip = child<MetaChip>(QStringLiteral("metaChip0"));
    ASSERT_TRUE(chip && chip->isVisible());
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_EQ(log, (QStringList{"copy", "link", "tag:work"}));
    EXPECT_TRUE(taps.isEmpty());
    // The pointer itself is null here: the cluster is not built before the row is first selected.
    // Later it is kept and merely hidden, as the end of this test shows.
    EXPECT_FALSE(child<ActionCluster>(QStringLiteral("actionCluster")));

    // Same item, now selected. onDownload has to be set again because bind() starts from new
    // fields.
    bind(row->fields().item, [](ResultRowFields& f) {
        f.selected = true;
        f.onDownload = [] {};
    });
    auto* cluster = child<ActionCluster>(QStringLiteral("actionCluster"));
    ASSERT_TRUE(cluster && cluster->isVisible());
    log.clear();
    for (const char* name : {"clusterDelete", "clusterKeep", "clusterOpenLink", "clusterMore", "clusterCopy"})
        QTest::mouseClick(child(QString::fromLatin1(name)), Qt::LeftButton);
    // Five buttons are clicked but four words logged: clusterMore reports through moreAt instead.
    EXPECT_EQ(log, (QStringList{"delete", "promote", "link", "copy"}));
    ASSERT_TRUE(moreAt);
    EXPECT_EQ(moreAt->size(), QSize(28, 28));
    // The rectangle is in screen coordinates, so a menu can be placed by it without knowing the
    // row.
    EXPECT_EQ(moreAt->topLeft(), child(QStringLiteral("clusterMore"))->mapToGlobal(QPoint(0, 0)));
    EXPECT_TRUE(child(QStringLiteral("clusterDownload"))->isVisible());
    EXPECT_FALSE(child(QStringLiteral("clusterFile"))->isVisible()) << "a link is opened, not a file";
    EXPECT_FALSE(child(QStringLiteral("clusterReveal"))->isVisible());
    EXPECT_TRUE(taps.isEmpty());
    // QRect::right() is the last column inside the rectangle. A row 520 wide ends at column 519,
    // so 518 leaves one pixel free.
    EXPECT_EQ(cluster->geometry().right(), 520 - 2) << "1 px from the right edge";

    bind(row->fields().item);
    EXPECT_FALSE(cluster->isVisible()) << "only the selected row has a cluster";
}

TEST_F(ResultRowTest, ButtonsFollowTheItem) {
    struct Case {
        const char* name;
        Tesra item;
        bool link;
        bool file;
        // Whether the file button opens the item in the app, through onEdit and with a "View"
        // tooltip, rather than through onOpenFile.
        bool view;
    };
    // The file button depends on a blobKey: the last case has a file name but no key, and so no
    // button. A file named a.png is viewed like a photo, while a.pdf is handed to onOpenFile.
    const QList<Case> cases{
        {"plain text", Tesra{.uid = "t", .content = QStringLiteral("hello")}, false, false, false},
        {"photo", Tesra{.uid = "p", .kind = models::Kind::photo, .blobKey = QStringLiteral("k")}, false, true, true},
        {"image file",
         Tesra{.uid = "i",
               .kind = models::Kind::file,
               .filename = QStringLiteral("a.png"),
               .blobKey = QStringLiteral("k")},
         false, true, true},
        {"document",
         Tesra{.uid = "d",
               .kind = models::Kind::file,
               .filename = QStringLiteral("a.pdf"),
               .blobKey = QStringLiteral("k")},
         false, true, false},
        {"file not on hand", Tesra{.uid = "n", .kind = models::Kind::file, .filename = QStringLiteral("a.pdf")}, false,
         false, false},
    };
    window.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bind(c.item);
        EXPECT_EQ(child(QStringLiteral("openLinkButton"))->isVisible(), c.link);
        auto* file = child(QStringLiteral("fileButton"));
        // An assertion that stops the test, as the lines below click the button and need it to be
        // there.
        ASSERT_EQ(file->isVisible(), c.file);
        if (!c.file) continue;
        log.clear();
        QTest::mouseClick(file, Qt::LeftButton);
        EXPECT_EQ(log, QStringList{c.view ? QStringLiteral("edit") : QStringLiteral("file")});
        EXPECT_EQ(file->options().tooltip, c.view ? QStringLiteral("View") : QString());
    }
    EXPECT_TRUE(taps.isEmpty());
}

TEST_F(ResultRowTest, ARevealBelongsToTheItemAndEndsWhenTheWindowHides) {
    // The spaces around the content are deliberate: the revealed line is expected without them.
    bind(secret(QStringLiteral("a"), QStringLiteral("  sk_live_1  "), QStringLiteral("Stripe")));
    window.show();
    EXPECT_EQ(row->secretLine(), kMask);
    EXPECT_EQ(row->secretLabel(), QStringLiteral("Stripe \u00b7 hidden"));
    EXPECT_TRUE(row->metaLine().text.isEmpty()) << "a secret row has no meta line";
    auto* reveal = child(QStringLiteral("revealButton"));
    ASSERT_TRUE(reveal->isVisible());
    EXPECT_EQ(reveal->options().tooltip, QStringLiteral("Show"));
    QTest::mouseClick(reveal, Qt::LeftButton);
    EXPECT_TRUE(taps.isEmpty());
    EXPECT_EQ(row->secretLine(), QStringLiteral("sk_live_1"));
    EXPECT_EQ(row->secretLabel(), QStringLiteral("Stripe"));
    EXPECT_EQ(reveal->options().tooltip, QStringLiteral("Hide"));
    EXPECT_EQ(reveal->options().style, GhostStyle::active);

    // Another secret takes the row's place: it arrives masked.
    bind(secret(QStringLiteral("b"), QStringLiteral("other-key")));
    EXPECT_EQ(row->secretLine(), kMask);
    EXPECT_EQ(row->secretLabel(), QStringLiteral("Secret \u00b7 hidden")) << "never its text";
    EXPECT_EQ(reveal->options().tooltip, QStringLiteral("Show"));
    // Item "a" returns with other spacing and no title, and is still revealed: the reveal is
    // remembered by uid, not by content.
    bind(secret(QStringLiteral("a"), QStringLiteral("sk_live_1")));
    EXPECT_EQ(row->secretLine(), QStringLiteral("sk_live_1")) << "the reveal stays with its item";

    // The row is not bound again after the window returns, so it must pick up the forgotten reveal
    // by itself.
    window.hide();
    window.show();
    EXPECT_EQ(row->secretLine(), kMask);

    // The cluster's button reveals too; a blank secret stays masked but the button still turns to Hide.
    bind(secret(QStringLiteral("c"), QStringLiteral("   ")), [](ResultRowFields& f) { f.selected = true; });
    auto* clusterReveal = child(QStringLiteral("clusterReveal"));
    ASSERT_TRUE(clusterReveal->isVisible());
    QTest::mouseClick(clusterReveal, Qt::LeftButton);
    EXPECT_TRUE(row->isRevealed());
    // Revealed, yet masked: once trimmed, the content is empty, and the mask stands in for a line
    // with nothing on it.
    EXPECT_EQ(row->secretLine(), kMask);
    EXPECT_EQ(clusterReveal->options().tooltip, QStringLiteral("Hide"));
    // The row's own button follows although only the cluster's was clicked; both reflect the one
    // reveal state.
    EXPECT_EQ(reveal->options().tooltip, QStringLiteral("Hide"));
}

TEST_F(ResultRowTest, SyncBadgesAreClickableOnlyWhenThePickerAllowsIt) {
    std::optional<QRect> badgeAt;
    // Binds a blocked item with or without onSyncBadgeTap. That callback alone decides whether the
    // two badge widgets are shown.
    auto blocked = [&](bool tappable) {
        bind(Tesra{.uid = "a", .content = QStringLiteral("x")}, [&](ResultRowFields& f) {
            f.sync = sync::TesraSync::blocked;
            if (tappable) f.onSyncBadgeTap = [&](QRect r) { badgeAt = r; };
        });
    };
    window.show();
    blocked(false);
    EXPECT_FALSE(child<QWidget>(QStringLiteral("metaSyncBadge"))->isVisible());
    EXPECT_FALSE(child<QWidget>(QStringLiteral("statusSyncBadge"))->isVisible());
    blocked(true);
    for (const char* name : {"metaSyncBadge", "statusSyncBadge"}) {
        auto* badge = child<QWidget>(QString::fromLatin1(name));
        ASSERT_TRUE(badge->isVisible()) << name;
        // Cleared before each click, so the second badge cannot pass on the rectangle left by the
        // first.
        badgeAt.reset();
        QTest::mouseClick(badge, Qt::LeftButton);
        ASSERT_TRUE(badgeAt) << name;
        EXPECT_EQ(badgeAt->topLeft(), badge->mapToGlobal(QPoint(0, 0)));
    }
    EXPECT_TRUE(taps.isEmpty());
    EXPECT_EQ(row->trailingStatus(), TrailingStatus::blocked);
}

TEST_F(ResultRowTest, SpinnersRunOnlyWhileTheRowIsShown) {
    bind(Tesra{.uid = "a", .content = QStringLiteral("x")},
         [](ResultRowFields& f) { f.sync = sync::TesraSync::syncing; });
    // Bound before the window is shown: the spinner has to start at the show event, with no
    // further bind(), and stop again on hide.
    EXPECT_FALSE(row->spinnerRunning()) << "not shown yet";
    window.show();
    EXPECT_TRUE(row->spinnerRunning());
    window.hide();
    EXPECT_FALSE(row->spinnerRunning());
    window.show();
    bind(Tesra{.uid = "a", .content = QStringLiteral("x")}, [](ResultRowFields& f) { f.uploadFraction = 0.3; });
    EXPECT_FALSE(row->spinnerRunning()) << "a ring with progress does not spin";
    // The upload fraction from the previous bind is gone, as fields are built anew, so the
    // analysis state alone sets the spinner going.
    bind(Tesra{.uid = "a", .content = QStringLiteral("x")}, [](ResultRowFields& f) { f.analyzing = true; });
    EXPECT_TRUE(row->spinnerRunning());
    bind(Tesra{.uid = "a", .content = QStringLiteral("x")});
    EXPECT_FALSE(row->spinnerRunning());
}

TEST_F(ResultRowTest, TitlesOfLinksCodeAndUntitledFilesAreMonoAndCutAfterTwoLines) {
    struct Case {
        const char* name;
        Tesra item;
        bool mono;
    };
    // A title of its own puts even a code item in the normal font; mono is for links and files
    // that show their raw address or name, and for the "other" kind.
    const QList<Case> cases{
        {"prose", Tesra{.uid = "a", .content = QStringLiteral("hello")}, false},
        {"untitled link", Tesra{.uid = "b", .tags = {"url"}, .content = QStringLiteral("https://a.b")}, true},
        {"titled code", Tesra{.uid = "c", .tags = {"code"}, .title = QStringLiteral("Snippet")}, false},
        {"untitled file", Tesra{.uid = "d", .kind = models::Kind::file, .filename = QStringLiteral("a.pdf")}, true},
        {"other", Tesra{.uid = "e", .kind = models::Kind::other, .content = QStringLiteral("blob")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bind(c.item);
        EXPECT_EQ(row->monoTitle(), c.mono);
    }
    // 600 letters without a space offer no word break, so the text must be split inside the word
    // and still end in an ellipsis on the second line.
    bind(Tesra{.uid = "f", .content = QString(600, u'w')});
    // Stops the test if the count is off, since last() needs a list that is not empty.
    ASSERT_EQ(row->titleLines().size(), 2);
    EXPECT_TRUE(row->titleLines().last().endsWith(QChar(0x2026)));
}

} // namespace
} // namespace tesra::ui
