/*
 * Drives the edit dialog through its named child widgets and checks what it shows, saves and
 * reports. The fixture stores an item in the in-memory repository, opens a dialog on it and
 * records each callback: counters for close, copy, delete and share, and a SaveCall for each save.
 * The tests set up repository state, such as the lock, the save folder or a held fetch, before
 * opening the dialog that should see it. Work that finishes later is awaited with qWaitFor, while
 * timed effects move with the manual clock.
 */
#include "ui/dialogs/editor/edit_dialog.h"

#include "dialog_fixture.h"
#include "support/file_io.h"
#include "ui/dialogs/editor/attachment_section.h"
#include "ui/dialogs/editor/media_views.h"
#include "ui/dialogs/files/file_picker_open.h"
#include "ui/dialogs/files/file_row.h"
#include "ui/dialogs/shared/bottom_notice.h"
#include "ui/dialogs/shared/dialog_glyphs.h"
#include "ui/dialogs/shared/snippet_box.h"
#include "ui/dialogs/shared/tag_box.h"
#include "ui/dialogs/shared/tag_chip.h"
#include "ui/dialogs/shared/tag_suggestions.h"
#include "ui/icons/file_icons.h"
#include "widgets/ghost_button.h"
#include "widgets/text_label.h"
#include "widgets/tooltip_bubble.h"

#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace tesra::ui::dialogs::test {
namespace {

using models::Attachment;
using models::Kind;
using widgets::GhostButton;
using widgets::TextLabel;

// The fields follow the order of the onSave arguments, because the callback fills them by
// position. Title and note share a type, and so do the two tag lists, so a swap would still
// compile. An empty `content` means that the dialog passed no text at all, which differs from
// passing an empty string.
struct SaveCall {
    QString title;
    QString note;
    QStringList userTags;
    QStringList tags;
    std::optional<QString> content;
    QList<repo::PickedFile> added;
    QSet<QString> removedIds;
};

// The preview repeats the content, so an untitled item has something to fall back on for its
// title. Passing QString() gives an item whose text is present but empty.
Tesra textItem(const QString& uid, std::optional<QString> content, std::optional<QString> title = std::nullopt) {
    return Tesra{.uid = uid,
                 .createdAt = 1'700'000'000,
                 .updatedAt = 1'700'000'000,
                 .kind = Kind::string,
                 .device = QStringLiteral("iMac"),
                 .title = std::move(title),
                 .content = content,
                 .preview = content};
}

// The "secret" tag is what makes the item a secret; its kind is still plain text.
Tesra secretItem(const QString& uid) {
    Tesra item = textItem(uid, QStringLiteral("demo_token_X7q2Lm9Vb4Tz8"));
    item.tags = {QStringLiteral("secret")};
    return item;
}

// The blob key is set but no bytes are stored, so the file counts as not on this device until a
// test adds them to `repo.blobs`. Without `content` the item has no extracted text.
Tesra fileItem(const QString& uid, const QString& name, std::optional<QString> content = std::nullopt) {
    return Tesra{.uid = uid,
                 .createdAt = 1'700'000'000,
                 .updatedAt = 1'700'000'000,
                 .kind = Kind::file,
                 .byteSize = 48'213,
                 .device = QStringLiteral("iMac"),
                 .mime = QStringLiteral("application/pdf"),
                 .filename = name,
                 .blobKey = QStringLiteral("key-") + uid,
                 .content = std::move(content)};
}

class EditorTest : public DialogFixture {
protected:
    // Also used to build the argument for refresh(), so a refreshed dialog keeps reporting to the
    // same counters. The callbacks hold `this` and must not outlive the fixture.
    EditDialog::Options options(const Tesra& item, bool autofocus = false) {
        return {.item = item,
                .repo = repo,
                .onClose = [this] { ++closes; },
                .onCopy = [this] { ++copies; },
                .onDelete = [this] { ++deletes; },
                .onShare = [this] { ++shares; },
                .onSave =
                    [this](QString title, QString note, QStringList userTags, QStringList tags,
                           std::optional<QString> content, QList<repo::PickedFile> added, QSet<QString> removed) {
                        saves.append({title, note, userTags, tags, content, added, removed});
                    },
                .autofocus = autofocus};
    }

    // The item goes into the repository before the dialog is built. The dialog gets its parent
    // from the window's layout, so one that a test does not delete goes away with the window.
    EditDialog* open(const Tesra& item, bool autofocus = false) {
        repo.add(item);
        return place(new EditDialog(options(item, autofocus), services));
    }

    // A missing widget is recorded with its name. EXPECT is used because ASSERT can only return
    // from a function without a result.
    template <typename T = QWidget>
    T* child(EditDialog* d, const char* name) {
        auto* w = d->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    // Asks for visibility relative to the dialog, so the state of the window does not matter. A
    // widget that does not exist fails the test even where "not shown" is expected: hidden parts
    // must still be there under their names.
    bool shown(EditDialog* d, const char* name) { return child(d, name)->isVisibleTo(d); }
    void click(EditDialog* d, const char* name) { QTest::mouseClick(child(d, name), Qt::LeftButton); }
    static QStringList labels(const QList<TagChip*>& chips) {
        QStringList out;
        for (const TagChip* chip : chips)
            out.append(chip->label());
        return out;
    }
    // setText replaces whatever the input held, and Return commits it as a tag.
    void typeTag(EditDialog* d, const QString& text) {
        auto* input = child<QLineEdit>(d, "tagInput");
        input->setFocus();
        input->setText(text);
        QTest::keyClick(input, Qt::Key_Return);
    }

    int closes = 0;
    int copies = 0;
    int deletes = 0;
    int shares = 0;
    QList<SaveCall> saves;
};

TEST_F(EditorTest, TitleStartsFromTheTitleElseThePreviewButNeverFromASecretsText) {
    struct Case {
        const char* name;
        Tesra item;
        QString field;
        QString header;
    };
    const QList<Case> cases = {
        {"titled", textItem("t", QStringLiteral("body"), QStringLiteral("Deploy")), "Deploy", "Deploy"},
        {"untitled", textItem("u", QStringLiteral("git rebase -i HEAD~3")), "git rebase -i HEAD~3",
         "git rebase -i HEAD~3"},
        {"untitled secret", secretItem("s"), "", "Secret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the record is emptied to let index 0 mean this case's
        // save.
        saves.clear();
        auto* d = open(c.item);
        EXPECT_EQ(child<QLineEdit>(d, "titleField")->text(), c.field);
        EXPECT_EQ(child<TextLabel>(d, "dialogTitle")->text(), c.header);
        // Saved without typing, so the record shows what the dialog put into the title field by
        // itself.
        click(d, "editorSave");
        ASSERT_EQ(saves.size(), 1);
        EXPECT_EQ(saves[0].title, c.field) << "the preview is stored as the title when saved";
        delete d;
    }
}

TEST_F(EditorTest, ContentIsEditableOnlyForNonEmptyTextThatIsNotSecret) {
    auto* plain = open(textItem("p", QStringLiteral("kubectl apply -f staging/")));
    EXPECT_TRUE(shown(plain, "contentField"));
    child<QPlainTextEdit>(plain, "contentField")->setPlainText(QStringLiteral("kubectl apply -f prod/"));
    click(plain, "editorSave");
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(saves[0].content, QStringLiteral("kubectl apply -f prod/"));
    delete plain;

    Tesra withFile = textItem("e", QString());
    // The attachment is needed for the save to go through: an item with neither text nor
    // attachments is refused.
    withFile.attachments = {Attachment{.id = QStringLiteral("a1"), .name = QStringLiteral("plan.pdf"), .size = 10}};
    auto* empty = open(withFile);
    EXPECT_FALSE(shown(empty, "contentField"));
    click(empty, "editorSave");
    ASSERT_EQ(saves.size(), 2);
    // No content is passed here, so the caller can tell "not edited" from "emptied by the user".
    EXPECT_EQ(saves[1].content, std::nullopt);
    delete empty;

    // A secret: no content field, the "secret" chip cannot be removed, no link or file to open.
    Tesra secret = secretItem("s");
    // The text holds a link on purpose: the link action is hidden because the item is a secret,
    // not because there is nothing to open.
    secret.content = QStringLiteral("see https://example.com");
    auto* d = open(secret);
    EXPECT_FALSE(shown(d, "contentField"));
    EXPECT_FALSE(shown(d, "editorOpenLink"));
    EXPECT_FALSE(shown(d, "editorOpenFile"));
    const QList<TagChip*> chips = child<TagBox>(d, "tagBox")->chips();
    ASSERT_EQ(labels(chips), QStringList{QStringLiteral("secret")});
    EXPECT_EQ(chips[0]->icon(), DialogGlyphs::lock);
    // Without a remove button on the chip, the tag box offers no click that would lift the secret
    // mark.
    EXPECT_EQ(chips[0]->iconButton(), nullptr);
    EXPECT_TRUE(shown(d, "secretMasked"));
    EXPECT_FALSE(shown(d, "extractedText"));
    click(d, "editorSave");
    ASSERT_EQ(saves.size(), 3);
    EXPECT_EQ(saves[2].content, std::nullopt);
    EXPECT_EQ(saves[2].tags, QStringList{QStringLiteral("secret")});
}

TEST_F(EditorTest, ASecretIsMaskedUntilRevealedAndMaskedAgainWhenHidden) {
    auto* d = open(secretItem("s"));
    EXPECT_TRUE(shown(d, "secretMasked"));
    // The mask must not give away even the first letters of the token.
    EXPECT_FALSE(child<TextLabel>(d, "secretMask")->text().contains(u"demo"));
    click(d, "revealSecret");
    EXPECT_TRUE(shown(d, "secretRevealed"));
    EXPECT_EQ(child<QPlainTextEdit>(d, "secretText")->toPlainText(), QStringLiteral("demo_token_X7q2Lm9Vb4Tz8"));
    click(d, "hideSecret");
    EXPECT_TRUE(shown(d, "secretMasked"));
    EXPECT_FALSE(shown(d, "secretRevealed"));
}

TEST_F(EditorTest, AnItemLeftWithoutTextOrAttachmentsIsRefusedAndNothingIsSaved) {
    Tesra note = textItem("n", QString());
    note.attachments = {Attachment{.id = QStringLiteral("a1"), .name = QStringLiteral("plan.pdf"), .size = 1200}};
    auto* d = open(note);
    EXPECT_FALSE(shown(d, "editorRefusal"));
    // Removing a stored attachment keeps its row, and the same button then puts it back, which the
    // second click on row 0 below relies on.
    QTest::mouseClick(child<AttachmentSection>(d, "attachmentSection")->rows().at(0)->button(), Qt::LeftButton);
    EXPECT_TRUE(shown(d, "editorRefusal"));
    EXPECT_EQ(child<TextLabel>(d, "editorRefusal")->text(),
              QStringLiteral("Keep some text or an attachment, or delete this tesra instead."));
    EXPECT_FALSE(shown(d, "editorShare"));
    EXPECT_TRUE(shown(d, "editorDelete"));
    // Pressing Save in the refused state must add no record. Delete stays usable, since it is one
    // of the two ways out that the message names.
    click(d, "editorSave");
    EXPECT_TRUE(saves.isEmpty());
    click(d, "editorDelete");
    EXPECT_EQ(deletes, 1);
    // Keeping the attachment again brings the actions back.
    QTest::mouseClick(child<AttachmentSection>(d, "attachmentSection")->rows().at(0)->button(), Qt::LeftButton);
    EXPECT_FALSE(shown(d, "editorRefusal"));
    EXPECT_TRUE(shown(d, "editorShare"));
    delete d;

    // Typing does not rebuild the footer, so Save checks the text again when pressed.
    auto* typed = open(textItem("t", QStringLiteral("only text")));
    // Spaces and line breaks alone count as no text.
    child<QPlainTextEdit>(typed, "contentField")->setPlainText(QStringLiteral("  \n "));
    EXPECT_FALSE(shown(typed, "editorRefusal"));
    click(typed, "editorSave");
    EXPECT_TRUE(saves.isEmpty());
    delete typed;

    // Where attachments cannot be edited, nothing is refused.
    repo.locked = true;
    auto* locked = open(textItem("l", QString()));
    EXPECT_FALSE(shown(locked, "editorRefusal"));
    click(locked, "editorSave");
    EXPECT_EQ(saves.size(), 1);
}

TEST_F(EditorTest, AStoreRefreshNeverOverwritesWhatTheUserTouched) {
    Tesra item = textItem("r", QStringLiteral("first body"), QStringLiteral("First"));
    item.tags = {QStringLiteral("secret-ish"), QStringLiteral("url")};
    auto* d = open(item);
    auto* title = child<QLineEdit>(d, "titleField");
    auto* body = child<QPlainTextEdit>(d, "contentField");

    // An untouched field takes the stored value.
    Tesra synced = item;
    // The refreshed copy is passed straight to the dialog; the repository still holds the first
    // version.
    synced.updatedAt += 10;
    synced.title = QStringLiteral("Synced title");
    synced.content = QStringLiteral("synced body");
    d->refresh(options(synced));
    EXPECT_EQ(title->text(), QStringLiteral("Synced title"));
    EXPECT_EQ(body->toPlainText(), QStringLiteral("synced body"));

    // A field being typed in keeps the typing, even when the typing is undone back to nothing new.
    title->setFocus();
    QTest::keyClicks(title, QStringLiteral(" (mine)"));
    // The body is changed without having the focus, so it is the edit that protects it. The title
    // is both changed and focused.
    body->setPlainText(QStringLiteral("my body"));
    Tesra later = synced;
    later.updatedAt += 10;
    later.title = QStringLiteral("Later title");
    later.content = QStringLiteral("later body");
    d->refresh(options(later));
    // The typing was added to the synced title, so that is the base it keeps. Neither the later
    // title nor a mix of the two appears.
    EXPECT_EQ(title->text(), QStringLiteral("Synced title (mine)"));
    EXPECT_EQ(body->toPlainText(), QStringLiteral("my body"));
    EXPECT_TRUE(title->hasFocus());

    // A focused field that was not changed is left alone too.
    auto* fresh = open(textItem("f", QStringLiteral("b"), QStringLiteral("T")));
    auto* freshTitle = child<QLineEdit>(fresh, "titleField");
    freshTitle->setFocus();
    Tesra retitled = textItem("f", QStringLiteral("b"), QStringLiteral("Retitled"));
    retitled.updatedAt += 1;
    fresh->refresh(options(retitled));
    EXPECT_EQ(freshTitle->text(), QStringLiteral("T"));
}

TEST_F(EditorTest, AutomaticTagsFollowTheStoreUntilEditedAndKeepTheSecretMark) {
    Tesra item = secretItem("s");
    item.tags = {QStringLiteral("secret"), QStringLiteral("api-key")};
    auto* d = open(item);
    Tesra unmasked = item;
    unmasked.updatedAt += 5;
    // The stored tags no longer include "secret". The dialog takes over the new list but adds the
    // mark back at the end, so a refresh cannot uncover text that is masked on screen.
    unmasked.tags = {QStringLiteral("api-key"), QStringLiteral("token")};
    d->refresh(options(unmasked));
    EXPECT_EQ(d->machineTags(), (QStringList{"api-key", "token", "secret"}));

    // Once the user removes one, the store no longer changes the list.
    TagChip* token = nullptr;
    for (TagChip* chip : child<TagBox>(d, "tagBox")->chips())
        if (chip->label() == u"token") token = chip;
    // Both checks come before the click: the chip must exist, and unlike the secret chip it must
    // have a remove button.
    ASSERT_TRUE(token && token->iconButton());
    QTest::mouseClick(token->iconButton(), Qt::LeftButton);
    Tesra again = unmasked;
    again.updatedAt += 5;
    again.tags = {QStringLiteral("url")};
    d->refresh(options(again));
    // "url" does not appear, because removing "token" made the list the user's own. Save below
    // passes this same list.
    EXPECT_EQ(d->machineTags(), (QStringList{"api-key", "secret"}));
    click(d, "editorSave");
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(saves[0].tags, (QStringList{"api-key", "secret"}));
}

TEST_F(EditorTest, SaveToDeviceWritesOnceAndRetriesAfterAFailure) {
    // The folder is set before the dialog opens, and the button is then expected to be visible.
    repo.folder = dir.path();
    auto* d = open(fileItem("f", QStringLiteral("report.pdf")));
    auto* button = child<GhostButton>(d, "editorSaveToDevice");
    ASSERT_TRUE(button->isVisibleTo(d));
    auto* tip = button->findChild<widgets::TooltipBubble*>();
    ASSERT_TRUE(tip);

    // The blob is not here: the failure shows in the tooltip, and a later press tries again.
    QTest::mouseClick(button, Qt::LeftButton);
    // The result is read from the accessible description. The escapes are the UTF-8 bytes of the
    // curly apostrophe.
    EXPECT_EQ(button->accessibleDescription(),
              QString::fromUtf8("Couldn\xe2\x80\x99t save: the file\xe2\x80\x99s data isn\xe2\x80\x99t available"));
    repo.blobs.insert(QStringLiteral("f"), QByteArray("%PDF"));
    QTest::mouseClick(button, Qt::LeftButton);
    // The second press after a success must not write again. A repeated write would show up as
    // another file in the folder listing below.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("report.pdf")});
    EXPECT_EQ(button->accessibleDescription(), QStringLiteral("Saved"));
}

TEST_F(EditorTest, ContentUpToTheEditLimitIsEditableAndLongerContentIsPassedUnchanged) {
    // The limit itself is still editable: 65,536 characters can be changed, and 65,537 are
    // read-only.
    for (const qsizetype length : {qsizetype(65'536), qsizetype(65'537)}) {
        SCOPED_TRACE(length);
        saves.clear();
        // Lines of 80, so laying the text out stays quick.
        QString text;
        while (text.size() < length)
            text += QString(79, u'a') + u'\n';
        // The loop adds whole lines and so overshoots. 65,536 is 819 lines of 80 plus 16
        // characters, so the last line is cut short to hit the exact length.
        text.truncate(length);
        auto* d = open(textItem(QString::number(length), text));
        auto* body = child<QPlainTextEdit>(d, "contentField");
        EXPECT_EQ(body->isReadOnly(), length > 65'536);
        click(d, "showAll");
        EXPECT_EQ(body->isReadOnly(), length > 65'536) << "the expanded form follows the same rule";
        click(d, "collapse");
        click(d, "editorSave");
        ASSERT_EQ(saves.size(), 1);
        // Read-only text is passed on in full, unlike the text of a secret, for which no content
        // is passed.
        EXPECT_EQ(saves[0].content, text);
        delete d;
    }
}

TEST_F(EditorTest, TheHeaderIconFollowsKindSecretTagsAndLength) {
    Tesra url = textItem("u", QStringLiteral("https://example.com"));
    url.tags = {QStringLiteral("url")};
    struct Case {
        const char* name;
        Tesra item;
        // Empty means that the header shows no icon, as for short plain text.
        std::optional<widgets::Glyph> glyph;
    };
    // Text counts as long from 250 characters. The tagged and file cases take their expected icon
    // from the same helper functions that other code can call, so they check that the header uses
    // the right tag or name, not which picture belongs to it.
    const QList<Case> cases = {
        {"249 characters", textItem("a", QString(249, u'x')), std::nullopt},
        {"250 characters", textItem("b", QString(250, u'x')), DialogGlyphs::longText},
        {"tagged", url, primaryTagIcon(url.tags)},
        {"secret", secretItem("s"), DialogGlyphs::secret},
        {"photo", Tesra{.uid = "p", .kind = Kind::photo}, DialogGlyphs::image},
        {"file", fileItem("f", QStringLiteral("sheet.xlsx")), fileIconFor(QStringLiteral("sheet.xlsx"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* d = open(c.item);
        EXPECT_EQ(d->headerGlyph(), c.glyph);
        delete d;
    }
}

TEST_F(EditorTest, ExtractedTextShowsWhenItSaysMoreThanTheNameAndCopiesWithACheck) {
    auto* same = open(fileItem("a", QStringLiteral("scan.pdf")));
    EXPECT_FALSE(shown(same, "extractedText")) << "the text is only the file name";
    delete same;

    // The spaces around the text are there to be trimmed, both in the copy and in the expanded
    // view; the line break inside stays.
    auto* d = open(fileItem("b", QStringLiteral("invoice.pdf"), QStringLiteral("  Invoice 42\nTotal 310.00  ")));
    ASSERT_TRUE(shown(d, "extractedText"));
    auto* copy = child<GhostButton>(d, "copyExtracted");
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Invoice 42\nTotal 310.00"));
    EXPECT_EQ(copy->options().icon, DialogGlyphs::check);
    // The check mark lasts 1400 ms: it is still there at 1399 and gone one millisecond later. The
    // clock is moved by hand, so nothing waits in real time.
    time.advance(1399);
    EXPECT_EQ(copy->options().icon, DialogGlyphs::check);
    time.advance(1);
    EXPECT_EQ(copy->options().icon, DialogGlyphs::copyText);

    click(d, "expandExtracted");
    EXPECT_EQ(d->expanded(), EditDialog::Expanded::extracted);
    EXPECT_EQ(child<QPlainTextEdit>(d, "extractedFull")->toPlainText(), QStringLiteral("Invoice 42\nTotal 310.00"));
}

TEST_F(EditorTest, PicksAreMeasuredAgainstTheLimitAndOnlyFilesThatFitAreAdded) {
    Tesra note = textItem("n", QStringLiteral("travel plans"));
    // The attachment already on the item counts towards the limit: 60 + 30 = 90 MB fits, 90 + 20 =
    // 110 does not, and 90 + 10 = 100 fits exactly. The note's own text is not counted, or the
    // last file would be over.
    note.attachments = {Attachment{.id = QStringLiteral("a1"), .name = QStringLiteral("kept.zip"), .size = 60 * kMiB}};
    auto* d = open(note);
    auto* section = child<AttachmentSection>(d, "attachmentSection");
    picker.answer = QStringList{sparseFile(dir, QStringLiteral("thirty.bin"), 30 * kMiB),
                                sparseFile(dir, QStringLiteral("twenty.bin"), 20 * kMiB),
                                sparseFile(dir, QStringLiteral("ten.bin"), 10 * kMiB)};
    QTest::mouseClick(section->addButton(), Qt::LeftButton);
    // The files are read after the click returns, so the test waits for three rows: the kept one
    // and the two that fit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return section->rows().size() == 3; }));
    EXPECT_EQ(section->rows().at(1)->name(), QStringLiteral("thirty.bin"));
    EXPECT_EQ(section->rows().at(2)->name(), QStringLiteral("ten.bin"));
    EXPECT_EQ(section->message(), QStringLiteral("1 file skipped, over the 100.0 MB limit"));
    EXPECT_EQ(section->sizeLine(), QStringLiteral("100.0 MB / 100.0 MB"));
    EXPECT_EQ(section->addButton()->options().label, QStringLiteral("Add files"));

    // A cancelled pick changes nothing; removing an added file clears the message.
    picker.answer.reset();
    // The cancelled pick also leaves the earlier message in place, since it brings no new result
    // to report.
    QTest::mouseClick(section->addButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return section->addButton()->options().label == u"Add files"; }));
    EXPECT_EQ(section->message(), QStringLiteral("1 file skipped, over the 100.0 MB limit"));
    QTest::mouseClick(section->rows().at(2)->button(), Qt::LeftButton);
    EXPECT_EQ(section->message(), std::nullopt);

    click(d, "editorSave");
    ASSERT_EQ(saves.size(), 1);
    // The stored attachment is not in `added`, and neither is the picked file that was removed
    // again, so one of the three rows remains.
    ASSERT_EQ(saves[0].added.size(), 1);
    EXPECT_EQ(saves[0].added[0].name, QStringLiteral("thirty.bin"));
    EXPECT_EQ(saves[0].added[0].bytes.size(), 30 * kMiB);
    EXPECT_TRUE(saves[0].added[0].mime.isEmpty());
}

TEST_F(EditorTest, TheFilePickerFlagIsUpExactlyWhileThePanelShows) {
    auto* d = open(textItem("n", QStringLiteral("notes")));
    auto* section = child<AttachmentSection>(d, "attachmentSection");
    // Holds the panel open until release(), which gives the test time to look at the state in
    // between.
    picker.hold = true;
    // The failing round comes last so that its message is still there to check after the loop. The
    // flag must drop in both rounds: left up after a failure, it would claim a panel that is gone.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        picker.failure = fails ? std::optional(QStringLiteral("no portal")) : std::nullopt;
        EXPECT_FALSE(filePickerOpen());
        QTest::mouseClick(section->addButton(), Qt::LeftButton);
        ASSERT_TRUE(picker.isShowing());
        EXPECT_TRUE(filePickerOpen());
        EXPECT_EQ(section->addButton()->options().label, QString::fromUtf8("Adding\xe2\x80\xa6"));
        QTest::mouseClick(section->addButton(), Qt::LeftButton); // a second pick does not start
        picker.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return section->addButton()->options().label == u"Add files"; }));
        EXPECT_FALSE(filePickerOpen());
    }
    // Two rounds with two clicks each, but two picks: the click during an open panel was ignored.
    EXPECT_EQ(picker.picks, 2);
    EXPECT_EQ(section->message(), QStringLiteral("Could not open the file picker: no portal"));
}

TEST_F(EditorTest, AttachmentCopiesGetSafeFreeNamesInTheSaveFolder) {
    repo.locked = true; // read-only tiles, each with its own open and save
    // A folder of its own, so that the source files written to `dir` do not appear among the saved
    // copies.
    const QString out = dir.file(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    repo.folder = out;
    Tesra item = textItem("n", QStringLiteral("notes"));
    // The names cover an ordinary file, one without an extension, one that is nothing but a dot
    // and a word, and one with characters to replace. The middle two get ".bin" added; in the
    // last, the space and the question mark become underscores.
    const QStringList names = {"report.pdf", "README", ".env", "my file?.txt"};
    for (int i = 0; i < names.size(); ++i) {
        const QString id = QStringLiteral("a%1").arg(i);
        item.attachments.append(Attachment{.id = id, .name = names[i], .size = 3});
        const QString source = dir.file(id);
        ASSERT_TRUE(tesra::test::writeFile(source, "abc"));
        // The key is the item's uid, a slash and the attachment id, which is how FileRepo looks
        // the path up.
        repo.attachmentFiles.insert(QStringLiteral("n/") + id, source);
    }
    auto* d = open(item);
    const auto saveButtons = d->findChildren<GhostButton*>(QStringLiteral("attachmentSave"));
    ASSERT_EQ(saveButtons.size(), 4);
    QTest::mouseClick(saveButtons[0], Qt::LeftButton);
    // A name is claimed before its bytes are written: done means every file holds its three bytes.
    const auto written = [&](int count) {
        // Hidden entries are included because ".env.bin" starts with a dot and would be left out
        // on Unix.
        const QFileInfoList files = QDir(out).entryInfoList(QDir::Files | QDir::Hidden);
        return files.size() == count &&
               std::all_of(files.begin(), files.end(), [](const QFileInfo& f) { return f.size() == 3; });
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return written(1); }));
    // The first file is saved a second time along with the other three. Its name is taken by now,
    // so it becomes "report (1).pdf" and the folder holds five files.
    for (GhostButton* save : saveButtons)
        QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return written(5); }));
    QStringList saved = QDir(out).entryList(QDir::Files | QDir::Hidden);
    saved.sort();
    EXPECT_EQ(saved, (QStringList{".env.bin", "README.bin", "my_file_.txt", "report (1).pdf", "report.pdf"}));
    EXPECT_EQ(tesra::test::readFile(out + QStringLiteral("/report (1).pdf")), QByteArray("abc"));

    // Opening hands over the attachment's own path; no copy in the save folder is involved.
    d->findChildren<GhostButton*>(QStringLiteral("attachmentOpen")).at(1)->tap();
    ASSERT_EQ(opener.requests.size(), 1);
    EXPECT_EQ(opener.requests[0].path, dir.file(QStringLiteral("a1")));
}

TEST_F(EditorTest, AttachmentsOfABundleNotOnThisDeviceShowLoadingUntilItArrives) {
    repo.locked = true;
    // With fetches held, ensureBlob() waits at its promise, so the loading state lasts until
    // finishFetch().
    repo.holdFetches = true;
    Tesra item = textItem("n", QStringLiteral("notes"));
    item.blobKey = QStringLiteral("bundle");
    item.attachments = {Attachment{.id = QStringLiteral("a1"), .name = QStringLiteral("plan.pdf"), .size = 2048}};
    auto* d = open(item);
    EXPECT_EQ(repo.ensures, 1);
    EXPECT_EQ(child<TextLabel>(d, "attachmentTileSub")->text(), QString::fromUtf8("Loading\xe2\x80\xa6"));
    EXPECT_TRUE(d->findChildren<GhostButton*>(QStringLiteral("attachmentSave")).isEmpty());
    // The path is added before the fetch is answered, so that the dialog finds it when it looks
    // again. The file itself is not written, since the tile needs just the path and the recorded
    // size.
    repo.attachmentFiles.insert(QStringLiteral("n/a1"), dir.file(QStringLiteral("a1")));
    repo.finishFetch(true);
    // The labels are looked up on each try, so the test holds no pointer to a tile that could be
    // replaced when the bundle arrives. 2048 bytes read as 2 KB.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto subs = d->findChildren<TextLabel*>(QStringLiteral("attachmentTileSub"));
        return std::any_of(subs.begin(), subs.end(),
                           [&](const TextLabel* sub) { return sub->isVisibleTo(d) && sub->text() == u"2 KB"; });
    }));
    EXPECT_EQ(d->findChildren<GhostButton*>(QStringLiteral("attachmentSave")).size(), 1);
}

TEST_F(EditorTest, ThePictureShowsLoadingThenTheImageOrThePlaceholder) {
    const QString good = dir.file(QStringLiteral("good.png"));
    QImage image(1200, 600, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(good));
    const QString corrupt = dir.file(QStringLiteral("corrupt.png"));
    ASSERT_TRUE(tesra::test::writeFile(corrupt, "not a png"));

    repo.imagePaths.insert(QStringLiteral("good"), good);
    auto* shownPhoto = open(Tesra{.uid = "good", .kind = Kind::photo, .blobKey = QStringLiteral("k1")});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return child<ImageWell>(shownPhoto, "imageWell")->look() == ImageWell::Look::picture; }));
    // The item has a blob key as well, so this shows that the local path is tried first.
    EXPECT_EQ(repo.ensures, 0) << "a picture on this device is not fetched";

    // The path exists but the bytes are no picture, so loading ends in the placeholder and not in
    // an endless wait.
    repo.imagePaths.insert(QStringLiteral("bad"), corrupt);
    auto* broken = open(Tesra{.uid = "bad", .kind = Kind::photo, .blobKey = QStringLiteral("k2")});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return child<ImageWell>(broken, "imageWell")->look() == ImageWell::Look::placeholder; }));

    repo.holdFetches = true;
    // No path is registered for this uid, so the dialog has to fetch, and a fetch that fails ends
    // in the placeholder too.
    auto* fetched = open(Tesra{.uid = "away", .kind = Kind::photo, .blobKey = QStringLiteral("k3")});
    auto* well = child<ImageWell>(fetched, "imageWell");
    EXPECT_EQ(well->look(), ImageWell::Look::loading);
    repo.finishFetch(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return well->look() == ImageWell::Look::placeholder; }));
}

TEST_F(EditorTest, FooterActionsOpenTheLinkAndReportAFileThatIsNotHere) {
    auto* link = open(textItem("l", QStringLiteral("docs at https://example.com/guide.")));
    click(link, "editorOpenLink");
    // The full stop that ends the sentence is not part of the link.
    EXPECT_EQ(openedUrls, QList<QUrl>{QUrl(QStringLiteral("https://example.com/guide"))});
    click(link, "editorCopy");
    click(link, "editorShare");
    click(link, "editorCancel");
    click(link, "dialogClose");
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(shares, 1);
    // Cancel and the close button in the header both go through onClose.
    EXPECT_EQ(closes, 2);
    EXPECT_FALSE(shown(link, "editorOpenFile"));
    EXPECT_FALSE(shown(link, "editorSaveToDevice"));
    delete link;

    auto* file = open(fileItem("f", QStringLiteral("report.pdf")));
    // The blob is missing, so the press ends in a notice, and the opener is not called.
    click(file, "editorOpenFile");
    ASSERT_TRUE(QTest::qWaitFor([&] { return bottomNoticeText(&window).has_value(); }));
    EXPECT_EQ(*bottomNoticeText(&window),
              QString::fromUtf8("Not downloaded to this device yet \xe2\x80\x94 connect once to open it"));
    // The notice goes by the manual clock, so moving it by the full display time is enough to end
    // it.
    time.advance(kBottomNoticeMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bottomNoticeText(&window).has_value(); }));
    EXPECT_TRUE(opener.requests.isEmpty());

    repo.blobs.insert(QStringLiteral("f"), QByteArray("%PDF"));
    click(file, "editorOpenFile");
    ASSERT_EQ(opener.requests.size(), 1);
    // The repository names the cached blob after the uid, but the opener receives a path that ends
    // in the item's own file name.
    EXPECT_TRUE(opener.requests[0].path.endsWith(QStringLiteral("/report.pdf")));
}

TEST_F(EditorTest, TypedTagsAreNormalisedAddedOnceAndTheInputStaysReady) {
    auto* d = open(textItem("t", QStringLiteral("text")));
    auto* input = child<QLineEdit>(d, "tagInput");
    // The first entry becomes "foo-bar": trimmed, in small letters, with a run of spaces as one
    // hyphen. The second comes out the same and is not added again, and the third is blank. The
    // last keeps its "#" and comma, so a comma does not split tags. The input is cleared even when
    // nothing was added.
    for (const char* typed : {"  Foo   Bar ", "foo bar", "    ", "#Q3,Plan"}) {
        SCOPED_TRACE(typed);
        typeTag(d, QString::fromUtf8(typed));
        EXPECT_TRUE(input->text().isEmpty());
        EXPECT_TRUE(input->hasFocus());
    }
    EXPECT_EQ(d->userTags(), (QStringList{"foo-bar", "#q3,plan"}));
    EXPECT_EQ(labels(child<TagBox>(d, "tagBox")->chips()), (QStringList{"foo-bar", "#q3,plan"}));

    // Text left in the input is not a tag.
    input->setText(QStringLiteral("half typed"));
    click(d, "editorSave");
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(saves[0].userTags, (QStringList{"foo-bar", "#q3,plan"}));
}

TEST_F(EditorTest, SuggestionsAreTheFirst24VocabularyTagsNotOnTheItem) {
    QStringList vocabulary;
    for (int i = 0; i < 27; ++i)
        vocabulary.append(QStringLiteral("t%1").arg(i, 2, 10, QChar(u'0')));
    vocabulary += {"2fa", "Zed", "alpha"}; // digits before capitals before small letters
    for (const QString& tag : vocabulary)
        tesra::test::await(repo.addCustomTag(tag));
    Tesra item = textItem("t", QStringLiteral("text"));
    item.userTags = {QStringLiteral("t00"), QStringLiteral("t05"), QStringLiteral("alpha")};
    // Custom tags are normalised, so the capital Z stays only on an item's own tag.
    Tesra other = textItem("o", QStringLiteral("other"));
    other.userTags = {QStringLiteral("Zed")};
    repo.add(other);
    auto* d = open(item);
    auto* suggestions = child<TagSuggestions>(d, "tagSuggestions");
    QStringList expected = {"2fa", "Zed"};
    for (int i = 1; i < 27; ++i)
        if (i != 5) expected.append(QStringLiteral("t%1").arg(i, 2, 10, QChar(u'0')));
    expected.append(QStringLiteral("zed"));
    // The 24 are "2fa", "Zed" and t01 to t23 without t05. The item's own tags take up no places,
    // and "zed" sorts too late to get in.
    ASSERT_EQ(suggestions->tags(), expected.first(24));

    suggestions->chips().at(0)->tap();
    EXPECT_EQ(d->userTags().last(), QStringLiteral("2fa"));
    // The tapped tag leaves the list and the rest moves up, so t24 fills the free place at the
    // end.
    EXPECT_EQ(suggestions->tags(), expected.mid(1, 24));
}

TEST_F(EditorTest, TheSnippetBoxAndTheSnippetChipFollowEachOther) {
    Tesra item = textItem("s", QStringLiteral("Hello {name}"));
    item.userTags = {QStringLiteral("snippet"), QStringLiteral("greeting")};
    auto* d = open(item);
    auto* box = child<SnippetBox>(d, "snippetBox");
    EXPECT_TRUE(box->isOn());
    // Switching off removes the "snippet" tag and switching on appends it, which is why its place
    // in the list changes.
    box->tap();
    EXPECT_FALSE(box->isOn());
    box->tap();
    EXPECT_EQ(d->userTags(), (QStringList{"greeting", "snippet"})) << "an off-then-on moves it to the end";
    TagChip* chip = child<TagBox>(d, "tagBox")->chips().last();
    ASSERT_EQ(chip->label(), QStringLiteral("snippet"));
    QTest::mouseClick(chip->iconButton(), Qt::LeftButton);
    // Removing the chip clears the box as well, so the two cannot disagree about the tag.
    EXPECT_FALSE(box->isOn());
    EXPECT_EQ(d->userTags(), QStringList{QStringLiteral("greeting")});
}

TEST_F(EditorTest, AutofocusPutsTheCursorInTheTitle) {
    auto* d = open(textItem("a", QStringLiteral("annotate me")), true);
    // Waits because the focus may arrive after open() returns. It also needs the window to be
    // active, which place() sees to.
    ASSERT_TRUE(QTest::qWaitFor([&] { return child<QLineEdit>(d, "titleField")->hasFocus(); }));
}

TEST_F(EditorTest, TheMetaLineCountsTheTextOrNamesTheFile) {
    auto* text = open(textItem("t", QStringLiteral("twelve chars")));
    // The bytes \xc2\xb7 are the middle dot in UTF-8. The count is of characters, and the device
    // name follows it.
    EXPECT_EQ(child<TextLabel>(text, "metaLine")->text(), QString::fromUtf8("12 chars \xc2\xb7 iMac"));
    delete text;
    auto* file = open(fileItem("f", QStringLiteral("a.pdf")));
    // 48,213 bytes divided by 1024 is about 47.1, shown as 47 KB; dividing by 1000 would give 48.
    EXPECT_EQ(child<TextLabel>(file, "metaLine")->text(), QString::fromUtf8("application/pdf \xc2\xb7 47 KB"));
}

} // namespace
} // namespace tesra::ui::dialogs::test
