/*
 * Drives the compact row with synthetic mouse events and counts what it calls back. bind() fills
 * the row and wires its callbacks to three counters; enter(), leave() and QTest clicks then act on
 * it, and the tests read the counters and the row's own getters. Binding again replaces the item,
 * the selection and the callbacks together, which is how a test moves one row between states. The
 * choice of the leading picture or chit is checked apart from any widget, through the static
 * leadingFor().
 */
#include "ui/rows/mini_result_row.h"

#include "theme/tesra_theme.h"
#include "ui/tiles/thumbnail_cache.h"

#include <QApplication>
#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace tesra::ui {
namespace {

using models::Kind;
using models::Tesra;
using Leading = MiniResultRow::Leading;

// The theme and the row are created with the window as their parent and are not deleted here.
// Members are destroyed in reverse order, so the window goes before the thumbnail cache that was
// handed to the row; keep thumbs declared above window.
class MiniResultRowTest : public testing::Test {
protected:
    MiniResultRowTest() {
        new theme::TesraTheme(&window, theme::TesraColors::light());
        row = new MiniResultRow(thumbs, &window);
        row->setGeometry(0, 0, 340, MiniResultRow::kHeight);
        window.resize(340, 60);
    }
    // Whether a row can be edited is told by onEdit alone: an empty function means no edit icon
    // and no room kept for it.
    void bind(Tesra item, bool selected, bool editable) {
        row->bind({.item = std::move(item),
                   .selected = selected,
                   .onHover = [this] { ++hovers; },
                   .onTap = [this] { ++taps; },
                   .onEdit = editable ? std::function<void()>([this] { ++edits; }) : std::function<void()>()});
    }
    // sendEvent() delivers at once, so the counters can be read on the next line, and the real
    // mouse pointer plays no part.
    void enter() {
        QEnterEvent e(QPointF(100, 15), QPointF(100, 15), row->mapToGlobal(QPointF(100, 15)));
        QApplication::sendEvent(row, &e);
    }
    void leave() {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(row, &e);
    }
    QWidget* editButton() { return row->findChild<QWidget*>(QStringLiteral("editButton")); }

    ThumbnailCache thumbs;
    QWidget window;
    MiniResultRow* row;
    int hovers = 0;
    int taps = 0;
    int edits = 0;
};

TEST_F(MiniResultRowTest, HoverSelectsOnlyRowsNotYetSelectedOncePerEntry) {
    bind(Tesra{.uid = "a", .content = QStringLiteral("x")}, false, false);
    window.show();
    enter();
    EXPECT_EQ(hovers, 1);
    EXPECT_TRUE(row->isHovered());
    leave();
    EXPECT_FALSE(row->isHovered());
    enter();
    EXPECT_EQ(hovers, 2);
    leave();
    // The pointer has left before this, so the next enter() is a fresh entry and the unchanged
    // count is due to the selection alone.
    bind(row->fields().item, true, false);
    enter();
    EXPECT_EQ(hovers, 2) << "the selected row calls nothing";
}

TEST_F(MiniResultRowTest, TheEditIconShowsOnHoverOrSelectionAndKeepsItsPlaceOtherwise) {
    bind(Tesra{.uid = "a", .content = QStringLiteral("x")}, false, true);
    window.show();
    EXPECT_EQ(row->editSlotWidth(), 22);
    EXPECT_FALSE(editButton()->isVisible()) << "hidden, but its 22 px stay";
    enter();
    ASSERT_TRUE(editButton()->isVisible());
    QTest::mouseClick(editButton(), Qt::LeftButton);
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(taps, 0) << "the edit icon does not copy";
    // A press on the body of the row, outside the edit icon, is the one that taps.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(60, 15));
    EXPECT_EQ(taps, 1);
    leave();
    EXPECT_FALSE(editButton()->isVisible());
    // Selection alone brings the icon back, since the pointer left just before.
    bind(row->fields().item, true, true);
    EXPECT_TRUE(editButton()->isVisible());
    // Still selected, but with no onEdit the slot gives up its 22 px.
    bind(row->fields().item, true, false);
    EXPECT_EQ(row->editSlotWidth(), 0);
    EXPECT_FALSE(editButton()->isVisible());
}

TEST_F(MiniResultRowTest, PillOnlyForTheExactSnippetTagAndSecretsNamedByTitleAlone) {
    // The tag is compared with its case: "snippet" earns the pill, "Snippet" does not.
    bind(Tesra{.uid = "a", .userTags = {QStringLiteral("snippet")}, .content = QStringLiteral("x")}, false, false);
    EXPECT_TRUE(row->hasPill());
    bind(Tesra{.uid = "b", .userTags = {QStringLiteral("Snippet")}, .content = QStringLiteral("x")}, false, false);
    EXPECT_FALSE(row->hasPill());

    bind(Tesra{.uid = "s",
               .tags = {"secret"},
               .content = QStringLiteral("sk_live_9"),
               .preview = QStringLiteral("sk_live_9")},
         false, false);
    EXPECT_EQ(row->title(), QStringLiteral("Secret")) << "an untitled secret never shows its text";
    window.show();
    // Runs the painting of a secret row once as well, not just its getters.
    const QImage shot = row->grab().toImage();
    EXPECT_FALSE(shot.isNull());
}

TEST(MiniResultRowLeading, PhotoBeforeSecretBeforeFileBeforeAttachments) {
    struct Case {
        const char* name;
        Tesra item;
        // Passed as leadingFor()'s second argument: whether there is a picture to show for the
        // item.
        bool path;
        Leading want;
    };
    Tesra withAttachment{.uid = "t", .content = QStringLiteral("x")};
    withAttachment.attachments = {models::Attachment{.id = "1", .name = "a.pdf"}};
    // The overlapping cases carry the order. A photo takes the thumbnail even with no picture path
    // and a secret tag, a path gives any item the thumbnail, and a secret file gets the secret
    // chit rather than the file one.
    const QList<Case> cases{
        {"a secret photo shows the photo", Tesra{.uid = "p", .kind = Kind::photo, .tags = {"secret"}}, false,
         Leading::thumbnail},
        {"any item with a picture", Tesra{.uid = "t", .tags = {"secret"}}, true, Leading::thumbnail},
        {"secret", Tesra{.uid = "s", .kind = Kind::file, .tags = {"secret"}}, false, Leading::secretChit},
        {"file", Tesra{.uid = "f", .kind = Kind::file}, false, Leading::fileChit},
        {"attachments", withAttachment, false, Leading::attachmentChit},
        {"other has no glyph of its own here", Tesra{.uid = "o", .kind = Kind::other}, false, Leading::bare},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MiniResultRow::leadingFor(c.item, c.path), c.want);
    }
}

} // namespace
} // namespace tesra::ui
