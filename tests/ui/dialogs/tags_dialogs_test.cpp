/*
 * Checks the sheet that lists, filters, creates, renames and deletes tags, and the dialog that
 * puts one tag on several items. Tests first fill the fixture's store through tagged(), then open
 * the sheet, which counts tags from that store. Clicks and new names come back through callbacks
 * recorded in the fixture, while renames and deletions show up in the store's own tagEdits log.
 * Typed names are normalised before they are used, so expectations hold the normalised form.
 */
#include "dialog_fixture.h"
#include "ui/dialogs/tags/bulk_tag_dialog.h"
#include "ui/dialogs/tags/tag_pill.h"
#include "ui/dialogs/tags/tags_sheet.h"
#include "widgets/ghost_button.h"
#include "widgets/text_label.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QStyleHints>
#include <QTest>

namespace tesra::ui::dialogs::test {
namespace {

using models::Kind;

// Items must be in the store before open(), as the tests read the sheet's counts straight after
// opening it.
class TagsSheetTest : public DialogFixture {
protected:
    // `count` items carrying the user tag, or the automatic one with `automatic`.
    void tagged(const QString& tag, int count, bool automatic = false, bool kept = false) {
        for (int i = 0; i < count; ++i) {
            // The letter in the uid keeps a user tag and an automatic tag of the same name apart:
            // "secret" gives secretu0 and secreta0, so neither item clashes with the other.
            Tesra item{
                .uid = tag + (automatic ? u'a' : u'u') + QString::number(i), .kind = Kind::string, .promoted = kept};
            (automatic ? item.tags : item.userTags).append(tag);
            item.content = QStringLiteral("text");
            repo.add(item);
        }
    }

    TagsSheet* open(bool vaultOnly = false, QStringList selected = {}) {
        return place(new TagsSheet({.repo = repo,
                                    .vaultOnly = vaultOnly,
                                    .onToggle = [this](const QString& tag) { toggled.append(tag); },
                                    .selected = std::move(selected),
                                    .onCreate =
                                        [this](QString tag) {
                                            // Recorded before the store is asked, so a name the
                                            // store already has still counts as a call.
                                            created.append(tag);
                                            return repo.addCustomTag(tag);
                                        },
                                    .onClose = [this] { ++closes; }},
                                   time, &window));
    }

    static QStringList names(const QList<std::pair<QString, int>>& listed) {
        QStringList out;
        for (const auto& [tag, count] : listed)
            out.append(tag);
        return out;
    }
    // The section has to be given because one name can be in both. Hidden pills are passed over,
    // so a null result means that no such tag is on show there.
    TagPill* pill(TagsSheet* sheet, const QString& tag, bool user) {
        auto* wrap = sheet->findChild<QWidget*>(user ? QStringLiteral("userTags") : QStringLiteral("autoTags"));
        for (TagPill* p : wrap->findChildren<TagPill*>())
            if (p->tag() == tag && p->isVisibleTo(sheet)) return p;
        return nullptr;
    }
    void longPress(TagPill* p) {
        QTest::mousePress(p, Qt::LeftButton);
        // The hold is played on the test clock, with the platform's own interval, so the gesture
        // completes before the release without a real wait.
        time.advance(QGuiApplication::styleHints()->mousePressAndHoldInterval());
        QTest::mouseRelease(p, Qt::LeftButton);
    }
    static void rightClick(QWidget* w) {
        // The event is sent directly because a right click simulated by QTest does not produce a
        // context menu event by itself.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), w->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(w, &event);
    }
    template <typename T = QWidget>
    static T* child(QWidget* root, const char* name) {
        return root->findChild<T*>(QString::fromLatin1(name));
    }

    QStringList toggled;
    QStringList created;
    int closes = 0;
};

// The tags are added in an order that is neither by count nor by name, so the expected list can
// come from sorting by count alone.
TEST_F(TagsSheetTest, TagsAreListedByCountAndFilteredAnywhereInTheirName) {
    tagged(QStringLiteral("five"), 5);
    tagged(QStringLiteral("twelve"), 12);
    tagged(QStringLiteral("seven"), 7);
    tagged(QStringLiteral("xabcy"), 1);
    tagged(QStringLiteral("abc-auto"), 2, true);
    tagged(QStringLiteral("url"), 3, true);
    auto* sheet = open();
    EXPECT_EQ(names(sheet->listed(true)), (QStringList{"twelve", "seven", "five", "xabcy"}));
    EXPECT_EQ(sheet->listed(true).first().second, 12);
    EXPECT_EQ(child<widgets::TextLabel>(sheet, "dialogTitle")->text(), QStringLiteral("Tags"));

    // Case and the trailing blank are ignored, and the match may be in the middle: "ABC " finds
    // both xabcy and abc-auto.
    QTest::keyClicks(child<QLineEdit>(sheet, "tagFilter"), QStringLiteral("ABC "));
    EXPECT_EQ(names(sheet->listed(true)), QStringList{"xabcy"});
    EXPECT_EQ(names(sheet->listed(false)), QStringList{"abc-auto"});
    EXPECT_TRUE(child(sheet, "autoTags")->isVisibleTo(sheet));

    // With no automatic match the AUTO section goes; YOUR TAGS and "New tag" stay.
    child<QLineEdit>(sheet, "tagFilter")->setText(QStringLiteral("seven"));
    EXPECT_FALSE(child(sheet, "autoTags")->isVisibleTo(sheet));
    EXPECT_TRUE(pill(sheet, QStringLiteral("seven"), true));
    EXPECT_TRUE(child(sheet, "newTag")->isVisibleTo(sheet));
}

TEST_F(TagsSheetTest, AClickFiltersByTheTagAndSelectedTagsShowIt) {
    tagged(QStringLiteral("ops"), 2);
    tagged(QStringLiteral("secret"), 1, true);
    auto* sheet = open(false, {QStringLiteral("ops")});
    ASSERT_TRUE(pill(sheet, QStringLiteral("ops"), true)->isSelected());
    QTest::mouseClick(pill(sheet, QStringLiteral("ops"), true), Qt::LeftButton);
    QTest::mouseClick(pill(sheet, QStringLiteral("secret"), false), Qt::LeftButton);
    EXPECT_EQ(toggled, (QStringList{"ops", "secret"}));
    // The host owns the selection: the sheet reports clicks, and the host passes back the tags to
    // mark.
    sheet->setSelected({});
    EXPECT_FALSE(pill(sheet, QStringLiteral("ops"), true)->isSelected());
    QTest::mouseClick(child(sheet, "dialogClose"), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
}

TEST_F(TagsSheetTest, NewTagsAreNormalisedCreatedOnceAndListedWithNoItems) {
    tagged(QStringLiteral("ops"), 2);
    auto* sheet = open();
    // One full round of the "New tag" field: the click opens it with the focus in it, and Return
    // closes it whether or not the name was usable.
    const auto create = [&](const QString& typed) {
        QTest::mouseClick(child(sheet, "newTag"), Qt::LeftButton);
        auto* input = child<QLineEdit>(sheet, "newTagInput");
        EXPECT_TRUE(sheet->creating());
        EXPECT_TRUE(input->hasFocus());
        input->setText(typed);
        QTest::keyClick(input, Qt::Key_Return);
        EXPECT_FALSE(sheet->creating());
    };
    create(QStringLiteral("  Two Words "));
    create(QStringLiteral("   "));
    create(QStringLiteral("ops"));
    // The existing "ops" is passed on too; the sheet leaves it to the callback to deal with a
    // duplicate.
    EXPECT_EQ(created, (QStringList{"two-words", "ops"})) << "a blank name makes no call";
    EXPECT_EQ(sheet->listed(true), (QList<std::pair<QString, int>>{{"ops", 2}, {"two-words", 0}}));
    // A name that already exists must not gain a second pill. Hidden pills are left out of the
    // count.
    const auto pills = child(sheet, "userTags")->findChildren<TagPill*>();
    EXPECT_EQ(std::count_if(pills.begin(), pills.end(),
                            [&](const TagPill* p) { return p->isVisibleTo(sheet) && p->tag() == u"ops"; }),
              1);
}

TEST_F(TagsSheetTest, LongPressOrRightClickEditsATagExceptTheAutomaticSecret) {
    tagged(QStringLiteral("travel"), 3);
    tagged(QStringLiteral("invoice"), 2, true);
    tagged(QStringLiteral("secret"), 1, true);
    tagged(QStringLiteral("secret"), 1); // a user tag of that name is the user's own
    auto* sheet = open();

    // The hint names the desktop's gestures.
    EXPECT_EQ(child<widgets::TextLabel>(sheet, "tagsHint")->text(),
              QStringLiteral("Click to filter (click again to unselect) \u00b7 right-click to rename or delete."));

    longPress(pill(sheet, QStringLiteral("secret"), false));
    rightClick(pill(sheet, QStringLiteral("secret"), false));
    EXPECT_EQ(sheet->editing(), std::nullopt);
    QTest::mouseClick(pill(sheet, QStringLiteral("secret"), false), Qt::LeftButton);
    EXPECT_EQ(toggled.last(), QStringLiteral("secret")) << "it still filters";
    // Emptied so that the check after the long press below sees clicks made from here on.
    toggled.clear();
    rightClick(pill(sheet, QStringLiteral("secret"), true));
    EXPECT_EQ(sheet->editing(), QStringLiteral("secret"));

    // Renaming to the same name once normalised makes no call and leaves edit mode.
    longPress(pill(sheet, QStringLiteral("travel"), true));
    ASSERT_EQ(sheet->editing(), QStringLiteral("travel"));
    EXPECT_TRUE(toggled.isEmpty()) << "a long press is not also a click";
    // The same field serves every edit, which is why this pointer is used again for the second
    // rename.
    auto* name = child<QLineEdit>(sheet, "tagEditInput");
    EXPECT_TRUE(name->hasFocus());
    name->setText(QStringLiteral("Travel "));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(sheet->editing(), std::nullopt);
    EXPECT_TRUE(repo.tagEdits.isEmpty());

    // A real rename goes to the store and the counts are read again.
    longPress(pill(sheet, QStringLiteral("travel"), true));
    // The capital is lowered and the run of two blanks becomes one hyphen, giving trips-2025.
    name->setText(QStringLiteral("Trips  2025"));
    QTest::mouseClick(child(sheet, "tagEditRename"), Qt::LeftButton);
    EXPECT_EQ(sheet->listed(true).first(), (std::pair<QString, int>{"trips-2025", 3}));

    // Delete, for an automatic tag, without a question.
    rightClick(pill(sheet, QStringLiteral("invoice"), false));
    QTest::mouseClick(child(sheet, "tagEditDelete"), Qt::LeftButton);
    // The log holds exactly two entries, so the rename to the same name left no trace. Its last
    // word tells whether the user's tag or the automatic one was meant.
    EXPECT_EQ(repo.tagEdits, (QStringList{"rename travel>trips-2025 user", "delete invoice auto"}));
    EXPECT_EQ(names(sheet->listed(false)), QStringList{"secret"});
}

TEST_F(TagsSheetTest, TheVaultSheetCountsKeptItemsOnly) {
    // These four items are not kept; if they were counted, "ops" would head the list.
    tagged(QStringLiteral("ops"), 4);
    tagged(QStringLiteral("ops-kept"), 2, false, true);
    auto* sheet = open(true);
    EXPECT_EQ(child<widgets::TextLabel>(sheet, "dialogTitle")->text(), QString::fromUtf8("Tags \xc2\xb7 Vault"));
    EXPECT_EQ(sheet->listed(true), (QList<std::pair<QString, int>>{{"ops-kept", 2}}));
}

TEST_F(DialogFixture, BulkTagAppliesANormalisedTagAndIgnoresABlankOne) {
    QStringList applied;
    int closes = 0;
    auto* dialog = place(new BulkTagDialog(
        1, [&](const QString& tag) { applied.append(tag); }, [&] { ++closes; }, &window));
    EXPECT_EQ(dialog->findChild<widgets::TextLabel*>(QStringLiteral("dialogTitle"))->text(),
              QStringLiteral("Tag 1 items"));
    auto* input = dialog->findChild<QLineEdit*>(QStringLiteral("bulkTagInput"));
    // Focus may arrive only once events are processed, so the test runs the event loop until it
    // does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return input->hasFocus(); }));
    input->setText(QStringLiteral("   "));
    QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("bulkTagApply")), Qt::LeftButton);
    EXPECT_TRUE(applied.isEmpty());
    EXPECT_EQ(input->text(), QStringLiteral("   ")) << "the dialog stays as it was";
    input->setText(QStringLiteral("My  Tag"));
    // Return does the work of the Apply button, and the two blanks become a single hyphen.
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(applied, QStringList{QStringLiteral("my-tag")});
    QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("bulkTagCancel")), Qt::LeftButton);
    // One call in total, so applying the tag and cancelling did not both ask the host to close.
    EXPECT_EQ(closes, 1);
}

} // namespace
} // namespace tesra::ui::dialogs::test
