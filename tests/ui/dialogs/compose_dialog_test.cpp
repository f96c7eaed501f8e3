/*
 * Drives the compose dialog as a user would, by clicks and typed text on widgets found by object
 * name, and checks what it hands to its callbacks. The dialog collects a title, a body, tags and
 * picked files, and passes them on when Create is clicked. The callbacks here only record, so the
 * dialog stays open and one test can create or cancel repeatedly. Picking files is asynchronous:
 * the answer is set on the fake picker first, then the click is sent, then the test waits for the
 * outcome.
 */
#include "ui/dialogs/compose/compose_dialog.h"

#include "dialog_fixture.h"
#include "ui/dialogs/files/file_row.h"
#include "ui/dialogs/shared/tag_box.h"
#include "ui/dialogs/shared/tag_chip.h"
#include "ui/dialogs/shared/tag_suggestions.h"
#include "widgets/ghost_button.h"
#include "widgets/text_label.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace tesra::ui::dialogs::test {
namespace {

struct Created {
    std::optional<QString> title;
    QString body;
    QStringList tags;
    QList<repo::PickedFile> files;
    bool toVault = false;
};

class ComposeTest : public DialogFixture {
protected:
    ComposeDialog* open() {
        // The same repo object fills two parameters of the dialog. Create appends a record and the
        // close callback counts, so the tests can tell the two apart.
        dialog = place(new ComposeDialog(
            repo, repo, [this] { ++closes; },
            [this](std::optional<QString> title, QString body, QStringList tags, QList<repo::PickedFile> files,
                   bool toVault) {
                created.append({title, body, tags, files, toVault});
            },
            services, &window));
        return dialog;
    }
    template <typename T = QWidget>
    T* child(const char* name) {
        auto* w = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    void click(const char* name) { QTest::mouseClick(child(name), Qt::LeftButton); }
    void typeTag(const QString& text) {
        auto* input = child<QLineEdit>("tagInput");
        // Focus is given first, so that a test can check that Return leaves it in the input.
        input->setFocus();
        input->setText(text);
        QTest::keyClick(input, Qt::Key_Return);
    }
    // Picks the files and waits until the pick is over.
    void pick(const QList<std::pair<QString, qint64>>& files) {
        QStringList paths;
        for (const auto& [name, size] : files)
            paths.append(sparseFile(dir, name, size));
        picker.answer = paths;
        click("composeAddFiles");
        // The button's label is the sign that the pick has ended, as it reads "Add files" again
        // only then. ASSERT_TRUE needs a void function, and a failure leaves this helper, not the
        // calling test.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return child<widgets::GhostButton>("composeAddFiles")->options().label == u"Add files"; }));
    }
    QStringList rowNames() {
        QStringList out;
        // Rows are filtered by visibility because a removed row may still be a child of the dialog
        // for a while. isVisibleTo() leaves out whether the dialog itself is on screen.
        for (const FileRow* row : dialog->findChildren<FileRow*>())
            if (row->isVisibleTo(dialog)) out.append(row->name());
        return out;
    }
    // The label exists all the time and is hidden when there is nothing to report, so its
    // visibility decides and not its text.
    std::optional<QString> attachError() {
        auto* label = child<widgets::TextLabel>("composeAttachError");
        return label->isVisibleTo(dialog) ? std::optional(label->text()) : std::nullopt;
    }

    ComposeDialog* dialog = nullptr;
    QList<Created> created;
    int closes = 0;
};

TEST_F(ComposeTest, CreatesWithATrimmedTitleTheBodyAsTypedAndTheChosenTags) {
    open();
    EXPECT_FALSE(child("composeTitle")->hasFocus()) << "no field takes the focus by itself";
    // The first entry becomes "foo-bar", the second comes to the same tag and is dropped, and the
    // blank one adds nothing. The input is emptied and keeps the focus in each case.
    for (const char* typed : {"  Foo   Bar ", "foo bar", "   "}) {
        typeTag(QString::fromUtf8(typed));
        EXPECT_TRUE(child<QLineEdit>("tagInput")->text().isEmpty());
        EXPECT_TRUE(child("tagInput")->hasFocus());
    }
    EXPECT_EQ(dialog->tags(), QStringList{QStringLiteral("foo-bar")});
    child<QLineEdit>("tagInput")->setText(QStringLiteral("left over"));
    // A title of spaces alone arrives as no title, while the body below keeps its outer spaces.
    child<QLineEdit>("composeTitle")->setText(QStringLiteral("   "));
    child<QPlainTextEdit>("composeBody")->setPlainText(QStringLiteral("  indented\n  lines  "));
    click("saveToVault");
    click("composeCreate");
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created[0].title, std::nullopt);
    EXPECT_EQ(created[0].body, QStringLiteral("  indented\n  lines  "));
    EXPECT_EQ(created[0].tags, QStringList{QStringLiteral("foo-bar")}) << "text left in the tag input is no tag";
    EXPECT_TRUE(created[0].toVault);
    // The count of 1 also shows that Create did not call the close callback.
    click("composeCancel");
    EXPECT_EQ(closes, 1);
}

TEST_F(ComposeTest, SnippetModeAddsTheSnippetTagOnce) {
    open();
    click("snippetBox");
    EXPECT_EQ(child<widgets::TextLabel>("dialogTitle")->text(), QStringLiteral("New snippet"));
    child<QLineEdit>("composeTitle")->setText(QStringLiteral(" ;welcome "));
    child<QPlainTextEdit>("composeBody")->setPlainText(QStringLiteral("Welcome aboard!"));
    typeTag(QStringLiteral("onboarding"));
    click("composeCreate");
    // The typed tag is lowercased to "snippet", the very tag that snippet mode adds, so the second
    // Create must merge the two.
    typeTag(QStringLiteral("Snippet"));
    click("composeCreate");
    ASSERT_EQ(created.size(), 2);
    EXPECT_EQ(created[0].title, QStringLiteral(";welcome"));
    EXPECT_EQ(created[0].tags, (QStringList{"onboarding", "snippet"}));
    EXPECT_EQ(created[1].tags, (QStringList{"onboarding", "snippet"}));
    EXPECT_EQ(dialog->tags(), (QStringList{"onboarding", "snippet"})) << "nothing is cleared by Create";
}

TEST_F(ComposeTest, CreateIsDimmedAndInertWithoutTextOrFiles) {
    open();
    auto* create = child<widgets::GhostButton>("composeCreate");
    // Whitespace does not count as text. The body stays like this for the rest of the test, so the
    // file alone is what enables Create later.
    child<QPlainTextEdit>("composeBody")->setPlainText(QStringLiteral(" \n\t "));
    EXPECT_EQ(create->opacity(), 0.4);
    click("composeCreate");
    EXPECT_TRUE(created.isEmpty());
    pick({{QStringLiteral("photo.jpg"), 1000}});
    EXPECT_EQ(create->opacity(), 1.0);
    click("composeCreate");
    ASSERT_EQ(created.size(), 1);
    ASSERT_EQ(created[0].files.size(), 1);
    EXPECT_EQ(created[0].files[0].name, QStringLiteral("photo.jpg"));
}

TEST_F(ComposeTest, PicksStayWithinTheLimitAndTheMessageFollowsCancelAndRemoval) {
    open();
    pick({{QStringLiteral("archive.zip"), 90 * kMiB}});
    // Files are tried in order against the space left, and one that does not fit does not stop the
    // next: 90 + 5 = 95, then 8 would make 103 and is skipped, then 4 gives 99.
    pick({{QStringLiteral("five.bin"), 5 * kMiB},
          {QStringLiteral("eight.bin"), 8 * kMiB},
          {QStringLiteral("four.bin"), 4 * kMiB}});
    EXPECT_EQ(rowNames(), (QStringList{"archive.zip", "five.bin", "four.bin"}));
    EXPECT_EQ(attachError(), QStringLiteral("1 file skipped, over the 100.0 MB limit"));
    EXPECT_EQ(child<widgets::TextLabel>("composeSize")->text(), QStringLiteral("99.0 MB / 100.0 MB"));

    // With 99 taken, 2 more would make 101, so none of the three fits. The message counts this
    // pick alone: 3, not 4 with the earlier skip.
    pick({{QStringLiteral("a.bin"), 2 * kMiB},
          {QStringLiteral("b.bin"), 2 * kMiB},
          {QStringLiteral("c.bin"), 2 * kMiB}});
    EXPECT_EQ(attachError(), QStringLiteral("3 files skipped, over the 100.0 MB limit"));

    // An empty answer stands for a cancelled picker.
    picker.answer.reset();
    click("composeAddFiles");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return child<widgets::GhostButton>("composeAddFiles")->options().label == u"Add files"; }));
    EXPECT_EQ(attachError(), QStringLiteral("3 files skipped, over the 100.0 MB limit")) << "a cancel keeps it";

    // The second row is five.bin; removing a file also clears the message about skipped ones.
    QTest::mouseClick(dialog->findChildren<FileRow*>().at(1)->button(), Qt::LeftButton);
    EXPECT_EQ(rowNames(), (QStringList{"archive.zip", "four.bin"}));
    EXPECT_EQ(attachError(), std::nullopt);

    picker.failure = QStringLiteral("no portal");
    click("composeAddFiles");
    // A failed pick is awaited through its message, which carries the picker's own words.
    ASSERT_TRUE(QTest::qWaitFor([&] { return attachError().has_value(); }));
    EXPECT_EQ(*attachError(), QString::fromUtf8("Couldn\xe2\x80\x99t open the file picker: no portal"));
}

TEST_F(ComposeTest, SuggestionsOfferTwentyTagsAndLeaveOnceChosen) {
    // The numbers are padded to two digits, tag00 to tag24, so that alphabetical and numeric order
    // agree. The tags are stored before the dialog opens.
    for (int i = 0; i < 25; ++i)
        tesra::test::await(repo.addCustomTag(QStringLiteral("tag%1").arg(i, 2, 10, QChar(u'0'))));
    open();
    auto* suggestions = child<TagSuggestions>("tagSuggestions");
    ASSERT_EQ(suggestions->tags().size(), 20);
    EXPECT_EQ(suggestions->tags().first(), QStringLiteral("tag00"));
    typeTag(QStringLiteral("tag00"));
    // The chosen tag leaves the list and the next one moves up, so the offer runs from tag01 to
    // tag20 and still holds twenty.
    EXPECT_EQ(suggestions->tags().first(), QStringLiteral("tag01"));
    EXPECT_EQ(suggestions->tags().last(), QStringLiteral("tag20"));
    suggestions->chips().at(0)->tap();
    EXPECT_EQ(dialog->tags(), (QStringList{"tag00", "tag01"}));
    // Removes tag00 through the icon on its chip, which leaves the tag taken from the suggestions.
    QTest::mouseClick(child<TagBox>("tagBox")->chips().at(0)->iconButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->tags(), QStringList{QStringLiteral("tag01")});
}

} // namespace
} // namespace tesra::ui::dialogs::test
