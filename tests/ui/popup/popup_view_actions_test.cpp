/*
 * Runs the picker's item actions over a recording repository and a hand-moved clock, and checks
 * what reaches the store, the dialog slot and the toasts. The fixture swaps dialog factories for
 * ones that keep their arguments and return a blank widget, so a test plays the dialog by calling
 * the stored callbacks. Coroutine actions are awaited, and settle() lets queued refreshes run
 * before results are read. The cases share three rules: one dialog at a time, one pending undo,
 * and an undo that lives no longer than its toast.
 */
#include "popup_fixture.h"

#include "support/coro.h"
#include "support/temp_dir.h"

#include "ui/popup/actions/relative_from_now.h"
#include "widgets/confirm_dialog.h"
#include "widgets/ghost_button.h"
#include "widgets/text_label.h"
#include "widgets/toast_queue.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>

namespace tesra::ui::test {
namespace {

using widgets::ToastHandle;
using widgets::ToastSeverity;

// The picker with stand-in dialogs that keep what the window handed them.
class PopupActionsTest : public PopupFixture {
protected:
    // Only the dialogs assigned here are replaced; the rest of services() stays as it is. The
    // lambdas capture the fixture, which is sound because TearDown destroys the window, and the
    // picker in it, before the lists below go away.
    PopupServices recordingServices() {
        PopupServices s = services();
        s.dialogs.editor = [this](EditorArgs a) {
            editors.append(a);
            return standIn(QStringLiteral("editor"));
        };
        s.dialogs.refreshEditor = [this](QWidget* dialog, EditorArgs a) {
            // Recorded only if the refresh is aimed at the dialog now in the slot, so an entry in
            // the list also proves that the right widget was addressed.
            if (dialog == view->dialog()) editorRefreshes.append(a);
        };
        s.dialogs.remind = [this](RemindArgs a) {
            reminds.append(a);
            return standIn(QStringLiteral("remind"));
        };
        s.dialogs.refreshReminders = [this](QWidget*, QList<models::Reminder> list) { reminderLists.append(list); };
        s.dialogs.compose = [this](ComposeArgs a) {
            composes.append(a);
            return standIn(QStringLiteral("compose"));
        };
        s.dialogs.tagsSheet = [this](TagsSheetArgs a) {
            tagSheets.append(a);
            return standIn(QStringLiteral("tags"));
        };
        s.dialogs.share = [this](ShareArgs a) {
            shares.append(a);
            return standIn(QStringLiteral("share"));
        };
        return s;
    }
    void openRecording() { open(hostFor(repo), recordingServices()); }

    // The object name is how dialogName() tells which dialog holds the slot. The fixed size makes
    // up for the content that a bare widget lacks.
    static QWidget* standIn(const QString& name) {
        auto* w = new QWidget;
        w->setObjectName(name);
        w->setFixedSize(200, 120);
        return w;
    }
    // An empty slot gives an empty name, so a comparison fails cleanly instead of dereferencing
    // null.
    [[nodiscard]] QString dialogName() const { return view->dialog() ? view->dialog()->objectName() : QString(); }

    // Null when no toast is showing; cases that dereference the result directly count on one being
    // there.
    [[nodiscard]] ToastHandle lastToast() const {
        const auto items = view->toasts().items();
        return items.isEmpty() ? nullptr : items.last();
    }
    [[nodiscard]] QStringList toastTexts() const {
        QStringList out;
        for (const ToastHandle& t : view->toasts().items())
            out.append(t->text);
        return out;
    }
    // Read from the repository in its stored order, not from the picker's list, so it shows what
    // was really deleted or restored.
    [[nodiscard]] QStringList uids() const {
        QStringList out;
        for (const Tesra& item : repo.items)
            out.append(item.uid);
        return out;
    }
    // Saves through the editor's callback as the editor would.
    void save(const EditorArgs& args, QStringList tags, QList<repo::PickedFile> added = {},
              QSet<QString> removed = {}) {
        // The first three arguments are the same for each save; cases vary only the tags and the
        // attachments to add or remove.
        args.onSave(QStringLiteral("t"), QStringLiteral("n"), {QStringLiteral("mine")}, std::move(tags), std::nullopt,
                    std::move(added), std::move(removed));
        settle();
    }

    QList<EditorArgs> editors;
    QList<EditorArgs> editorRefreshes;
    QList<RemindArgs> reminds;
    QList<QList<models::Reminder>> reminderLists;
    QList<ComposeArgs> composes;
    QList<TagsSheetArgs> tagSheets;
    QList<ShareArgs> shares;
};

TEST_F(PopupActionsTest, DeletingAHistoryItemOffersAnUndoThatRestoresItAndItsFileWhileTheToastShows) {
    fill(3, time.nowSecs());
    // fill() numbers its items from 1, so index 1 in the list is "u2", the uid this file is stored
    // under.
    repo.blobs.insert(QStringLiteral("u2"), QByteArray("PNGBYTES"));
    openRecording();
    tesra::test::await(view->deleteItem(repo.items[1]));
    EXPECT_EQ(uids(), (QStringList{QStringLiteral("u1"), QStringLiteral("u3")}));
    const ToastHandle toast = lastToast();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->text, QStringLiteral("Deleted"));
    EXPECT_EQ(toast->actionLabel, QStringLiteral("Undo"));
    EXPECT_EQ(toast->duration, std::chrono::seconds(5));

    // 4.9 s is just inside the toast's 5 s, so the undo must still work.
    time.advance(4900);
    settle();
    toast->onAction(); // the toast's "Undo"
    settle();
    EXPECT_TRUE(repo.byUid(QStringLiteral("u2")));
    EXPECT_EQ(repo.blobs.value(QStringLiteral("u2")), QByteArray("PNGBYTES")) << "the file comes back too";
    EXPECT_FALSE(view->toasts().contains(toast));

    // After the toast has gone, the undo key finds nothing to undo.
    tesra::test::await(view->deleteItem(*repo.byUid(QStringLiteral("u2"))));
    // Exactly the toast's 5000 ms: the undo has to lapse at the limit itself, not some time after
    // it.
    time.advance(5000);
    settle();
    press(Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_FALSE(repo.byUid(QStringLiteral("u2")));
    EXPECT_EQ(repo.callsTo(QStringLiteral("restore")).size(), 1) << "only the first delete was undone";
}

// The toast's card takes the toast away before its button runs, and the pending undo lapses with the toast: the
// button must still undo what its toast offered.
TEST_F(PopupActionsTest, ClickingUndoOnTheDeletedToastRestoresTheItemAsItWasWithItsFile) {
    fill(3, time.nowSecs());
    // Gives the item something besides its text to lose, which the comparison of the whole item
    // below would notice.
    repo.items[1].userTags = {QStringLiteral("mine")};
    repo.blobs.insert(QStringLiteral("u2"), QByteArray("PNGBYTES"));
    openRecording();
    // A copy, because after the delete index 1 refers to another item.
    const Tesra before = repo.items[1];
    tesra::test::await(view->deleteItem(before));
    settle();
    ASSERT_FALSE(repo.byUid(QStringLiteral("u2")));

    ASSERT_TRUE(clickToastAction(QStringLiteral("Deleted")));
    settle();
    ASSERT_TRUE(repo.byUid(QStringLiteral("u2"))) << "the click restored nothing";
    EXPECT_EQ(*repo.byUid(QStringLiteral("u2")), before);
    EXPECT_EQ(repo.blobs.value(QStringLiteral("u2")), QByteArray("PNGBYTES"));
    EXPECT_TRUE(view->toasts().items().isEmpty());
    // With the pending undo cleared, the key press that follows has nothing to run a second time.
    EXPECT_FALSE(view->state().undoAction);
    press(Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_EQ(repo.callsTo(QStringLiteral("restore")).size(), 1) << "one undo, run once";
}

// The window lists a long copy by its beginning: the undo of its delete puts the whole text back, not what the row
// held.
TEST_F(PopupActionsTest, UndoingTheDeleteOfAListedLongCopyPutsItsWholeTextBack) {
    fill(2, time.nowSecs());
    // Three times the listed length, so the shortened row and the stored text cannot be equal by
    // chance.
    const QString whole = QString(3 * models::kListedTextChars, u'w');
    repo.items[0].content = whole;
    openRecording();
    // The shortened row is made by hand, as the repository holds the whole text. It keeps the uid,
    // which is what ties it to the stored item.
    Tesra listed = repo.items[0];
    listed.content = whole.left(models::kListedTextChars);
    tesra::test::await(view->deleteItem(listed));
    ASSERT_FALSE(repo.byUid(listed.uid));
    press(Qt::Key_Z, Qt::ControlModifier);
    settle();
    ASSERT_TRUE(repo.byUid(listed.uid));
    EXPECT_EQ(repo.byUid(listed.uid)->content, whole);
}

TEST_F(PopupActionsTest, ASecondDeleteTakesTheUndoOverAndItsOlderToastLeavesAtOnce) {
    fill(3, time.nowSecs());
    openRecording();
    tesra::test::await(view->deleteItem(repo.items[0]));
    const ToastHandle first = lastToast();
    tesra::test::await(view->deleteItem(repo.items[0])); // u2, now first
    settle();
    EXPECT_FALSE(view->toasts().contains(first)) << "two toasts offering one undo would restore the wrong item";
    int undoOffers = 0;
    // A toast counts as one if it has an action label and as zero if not, so plain toasts do not
    // disturb the sum.
    for (const ToastHandle& t : view->toasts().items())
        undoOffers += t->actionLabel.has_value();
    EXPECT_EQ(undoOffers, 1);
    press(Qt::Key_Z, Qt::ControlModifier);
    settle();
    // The restored item is listed after "u3" here, so the expected order is not the original one.
    // "u1" stays deleted because the second delete replaced its undo.
    EXPECT_EQ(uids(), (QStringList{QStringLiteral("u3"), QStringLiteral("u2")})) << "only the second comes back";
}

TEST_F(PopupActionsTest, DeletingAKeptItemAsksFirstNamesASecretSafelyAndOffersNoUndo) {
    const qint64 now = time.nowSecs();
    // The last argument marks both items as kept, which is what makes a delete ask first. Only the
    // second is tagged secret, so the two deletes also cover both ways of naming an item.
    repo.items = {textItem(1, now, {}, true), textItem(2, now, {QString(models::kSecretTag.toString())}, true)};
    repo.items[1].content = QStringLiteral("hunter2-password");
    openRecording();

    // The await ends while the question is still open; nothing leaves the repository until a
    // button is tapped.
    tesra::test::await(view->deleteItem(repo.items[1]));
    auto* confirm = qobject_cast<widgets::ConfirmDialog*>(view->dialog());
    ASSERT_TRUE(confirm);
    // The secret's content must not turn up in the question, so the whole sentence is compared,
    // with "Secret" as the item's name.
    const QString body = confirm->findChild<widgets::TextLabel*>(QStringLiteral("confirmBody"))->text();
    EXPECT_EQ(body, QString::fromUtf8("This permanently removes “Secret” from your vault. This can’t be undone."));
    confirm->findChild<widgets::GhostButton*>(QStringLiteral("confirmCancel"))->tap();
    settle();
    EXPECT_FALSE(view->dialog());
    EXPECT_EQ(repo.items.size(), 2) << "cancel changes nothing";
    EXPECT_TRUE(repo.callsTo(QStringLiteral("deleteItem")).isEmpty());

    tesra::test::await(view->deleteItem(repo.items[0]));
    view->dialog()->findChild<widgets::GhostButton*>(QStringLiteral("confirmConfirm"))->tap();
    // The tap returns before the delete is done, so the test waits for the repository to shrink.
    ASSERT_TRUE(QTest::qWaitFor([&] { return repo.items.size() == 1; }));
    settle();
    EXPECT_FALSE(view->dialog());
    EXPECT_EQ(lastToast()->text, QStringLiteral("Removed from Vault"));
    EXPECT_FALSE(lastToast()->actionLabel);
    EXPECT_FALSE(view->state().undoAction);
}

// The offset is split into months of 30 days, days, hours and minutes; zero units are skipped and
// the first two left are named. So 2 days, 3 hours and 5 minutes loses its minutes, 1 day and 5
// minutes skips the hours, and 31 days reads as 1 month, 1 day. Anything under a minute, including
// a time already past, gets the fixed phrase.
TEST(RelativeFromNow, SaysTheTwoLargestNonZeroUnits) {
    const qint64 now = 1'700'000'000'000;
    const struct {
        qint64 aheadMs;
        const char* text;
    } cases[] = {
        {59'000, "less than a minute from now"},
        {-3'600'000, "less than a minute from now"},
        {60'000, "1 minute from now"},
        {90 * 60'000, "1 hour, 30 minutes from now"},
        {61 * 60'000, "1 hour, 1 minute from now"},
        {(2 * 1440 + 3 * 60 + 5) * 60'000LL, "2 days, 3 hours from now"},
        {(30 * 1440 + 2 * 60) * 60'000LL, "1 month, 2 hours from now"},
        {31 * 1440 * 60'000LL, "1 month, 1 day from now"},
        {(1440 + 5) * 60'000LL, "1 day, 5 minutes from now"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(relativeFromNow(now + c.aheadMs, now), QString::fromLatin1(c.text)) << c.aheadMs;
}

TEST_F(PopupActionsTest, SavingAnEditKeepsTheSecretTagAndSaysWhatBecameOfTheAttachments) {
    const qint64 now = time.nowSecs();
    repo.items = {textItem(1, now, {QStringLiteral("secret"), QStringLiteral("code")})};
    openRecording();
    view->edit(repo.items[0]);
    ASSERT_EQ(editors.size(), 1);
    // The saved tags leave out "secret", as if the editor had dropped it; the stored list must
    // have it again.
    save(editors.last(), {QStringLiteral("code")});
    const auto meta = repo.callsTo(QStringLiteral("updateMeta"));
    ASSERT_EQ(meta.size(), 1);
    EXPECT_EQ(meta[0].args.last(), QStringLiteral("code,secret")) << "an edit never unmarks a secret";
    EXPECT_TRUE(repo.callsTo(QStringLiteral("updateAttachments")).isEmpty()) << "nothing attached, nothing asked";
    EXPECT_FALSE(view->dialog());
    EXPECT_EQ(lastToast()->text, QStringLiteral("Saved"));
    EXPECT_EQ(lastToast()->severity, ToastSeverity::success);

    using R = models::AttachmentEditResult;
    const struct {
        // What the repository answers to the attachment change. Only `ok` gives the success toast;
        // the other results keep the old attachments, and the toast tells the user so.
        R result;
        const char* toast;
        ToastSeverity severity;
    } cases[] = {
        {R::ok, "Saved", ToastSeverity::success},
        {R::tooLarge, "Attachments kept as they were: over the size limit.", ToastSeverity::neutral},
        {R::bundleUnavailable, "Attachments kept as they were: connect to the internet and try again.",
         ToastSeverity::neutral},
        {R::unsupported, "Attachments kept as they were.", ToastSeverity::neutral},
    };
    for (const auto& c : cases) {
        repo.attachmentResult = c.result;
        view->edit(repo.items[0]);
        // One file added and one removed, so that the attachment call is made at all: the save
        // above, which had neither, skipped it.
        save(editors.last(), {}, {{.name = QStringLiteral("a.txt"), .bytes = "a"}}, {QStringLiteral("old")});
        EXPECT_EQ(lastToast()->text, QString::fromLatin1(c.toast));
        EXPECT_EQ(lastToast()->severity, c.severity);
        // The call carries the item's uid, then the added names, then the removed ones.
        EXPECT_EQ(repo.callsTo(QStringLiteral("updateAttachments")).last().args,
                  (QStringList{QStringLiteral("u1"), QStringLiteral("a.txt"), QStringLiteral("old")}));
    }
    // One save before the loop and four in it: the text and tags are written whatever becomes of
    // the attachments.
    EXPECT_EQ(repo.callsTo(QStringLiteral("updateMeta")).size(), 5) << "text edits are stored even when refused";
}

TEST_F(PopupActionsTest, TheOpenEditorFollowsTheStoredItemAndAReplacedDialogsCallbacksDoNothing) {
    const qint64 now = time.nowSecs();
    repo.items = {textItem(1, now), textItem(2, now)};
    openRecording();
    view->edit(repo.items[0]);
    QWidget* editor = view->dialog();
    // Changed directly in the repository and then announced, the way a change from elsewhere
    // reaches an open editor.
    repo.items[0].title = QStringLiteral("Renamed by a sync");
    repo.notify();
    settle();
    ASSERT_FALSE(editorRefreshes.isEmpty());
    EXPECT_EQ(editorRefreshes.last().item.title, QStringLiteral("Renamed by a sync"));
    EXPECT_EQ(view->dialog(), editor) << "refreshed in place, not built again";
    EXPECT_EQ(editors.size(), 1);

    // Once the help sheet has taken the slot, the editor's late answers are ignored.
    const EditorArgs stale = editorRefreshes.last();
    // From here on `stale` belongs to a dialog that is no longer in the slot. Each of its
    // callbacks has to notice that; otherwise a late delete or save would change the item, and a
    // late close would take the help sheet away.
    view->openHelp();
    stale.onDelete();
    stale.onClose();
    save(stale, {});
    settle();
    EXPECT_TRUE(repo.callsTo(QStringLiteral("deleteItem")).isEmpty());
    EXPECT_TRUE(repo.callsTo(QStringLiteral("updateMeta")).isEmpty());
    EXPECT_TRUE(view->dialog()) << "the help sheet stays";
    // Counted after the switch, because the number of earlier refreshes does not matter, only that
    // no more are added.
    const int refreshes = int(editorRefreshes.size());
    repo.notify();
    settle();
    EXPECT_EQ(editorRefreshes.size(), refreshes) << "a closed editor is not refreshed";

    // The editor's own buttons: copy and delete close it first, share replaces it.
    view->edit(repo.items[1]);
    // Sharing puts its own dialog in the slot the editor held, so there is no moment to wait for
    // between the two.
    editors.last().onShare();
    EXPECT_EQ(dialogName(), QStringLiteral("share"));
    EXPECT_EQ(shares.last().item.uid, QStringLiteral("u2"));
    view->edit(repo.items[1]);
    editors.last().onDelete();
    // The callback starts the delete without handing back anything to await, so the test polls the
    // repository. The item is not kept, hence no question comes up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return repo.items.size() == 1; }));
    EXPECT_FALSE(view->dialog());
}

TEST_F(PopupActionsTest, AnEditRequestOpensTheEditorOnceWithFocusAndSavesToTheVault) {
    fill(1, time.nowSecs());
    PopupHost h = hostFor(repo);
    // The host carries the request as a shared pointer and goes on carrying it after the editor
    // has opened, so the picker must remember which request it has already served.
    h.editRequest = std::make_shared<const EditRequest>(EditRequest{.item = repo.items[0], .kept = true});
    open(h, recordingServices());
    ASSERT_EQ(editors.size(), 1);
    EXPECT_TRUE(editors[0].autofocus);
    view->setHost(h); // the same request handed again
    settle();
    EXPECT_EQ(editors.size(), 1);
    save(editors[0], {});
    // A plain edit reports "Saved"; one that came in by this request names the vault.
    EXPECT_EQ(lastToast()->text, QStringLiteral("Saved to Vault"));

    // Same item and same flag, but a newly made request, so the editor opens again.
    h.editRequest = std::make_shared<const EditRequest>(EditRequest{.item = repo.items[0], .kept = true});
    view->setHost(h);
    EXPECT_EQ(editors.size(), 2);
}

TEST_F(PopupActionsTest, EditingFromTheMiniPickerLeavesItFirst) {
    fill(1, time.nowSecs());
    // Set before the picker is built, so it starts out in its mini form.
    mini.set(true);
    PopupHost h = hostFor(repo);
    int expanded = 0;
    // Clears the mini flag before it finishes. The editor is to open only after this has run, as
    // the test's two counts show.
    h.onExpandFromMini = [&]() -> QCoro::Task<void> {
        ++expanded;
        mini.set(false);
        co_return;
    };
    open(h, recordingServices());
    tesra::test::await(view->expandAndEdit(repo.items[0]));
    EXPECT_EQ(expanded, 1);
    ASSERT_EQ(editors.size(), 1);
    // Unlike an edit request from the host, this way in does not ask for the focus.
    EXPECT_FALSE(editors[0].autofocus);
}

TEST_F(PopupActionsTest, ComposeTagsAndReminderDialogsReportThroughTheWindow) {
    const qint64 now = time.nowSecs();
    repo.items = {textItem(1, now, {QStringLiteral("secret")})};
    // A text that would stand out in a title, so the check on the reminder's name below means
    // something.
    repo.items[0].content = QStringLiteral("sk-live-123");
    openRecording();

    view->compose();
    composes.last().onCreate(QStringLiteral("T"), QStringLiteral("body"), {QStringLiteral("x")}, {}, true);
    // Creating a note goes on after the callback returns; the closing of the dialog is the sign
    // that it has finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->dialog(); }));
    EXPECT_EQ(lastToast()->text, QStringLiteral("Created in Vault"));
    // Makes the repository refuse the note. The dialog closes in this case as well, and the
    // warning toast is what tells the user that nothing was created.
    repo.createNoteResult = false;
    view->compose();
    composes.last().onCreate(std::nullopt, QString(), {}, {}, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->dialog(); }));
    EXPECT_EQ(lastToast()->text, QString::fromUtf8("Couldn’t create. Too large or empty"));
    EXPECT_EQ(lastToast()->severity, ToastSeverity::warning);

    view->openTags();
    // A single toggle both closes the sheet and switches the filter on.
    tagSheets.last().onToggle(QStringLiteral("code"));
    EXPECT_FALSE(view->dialog());
    EXPECT_EQ(view->state().activeTags, QStringList{QStringLiteral("code")});

    view->openRemind(repo.items[0]);
    EXPECT_EQ(reminds.last().itemTitle, QStringLiteral("Secret")) << "a secret is never named by its text";
    // 90 * 60,000 ms is an hour and a half ahead, which the toast words as "1 hour, 30 minutes
    // from now".
    reminds.last().onSet(time.nowMs() + 90 * 60'000);
    EXPECT_FALSE(view->dialog());
    EXPECT_EQ(lastToast()->text, QStringLiteral("Reminder set for 1 hour, 30 minutes from now"));
    reminds.last().onSet(time.nowMs() + 2 * 3'600'000); // a closed dialog's late answer
    EXPECT_EQ(repo.reminderList.size(), 1);

    // Added behind the picker's back, so the dialog opened next has to read the stored reminders
    // afresh: this one and the one set above make two.
    repo.addReminder(QStringLiteral("u1"), time.nowMs() + 3 * 3'600'000);
    view->openRemind(repo.items[0]);
    ASSERT_EQ(reminds.last().existing.size(), 2);
    // Clearing goes by the reminder's id, and the open dialog is then handed the one that is left.
    reminds.last().onClear(reminds.last().existing.first().id);
    EXPECT_EQ(dialogName(), QStringLiteral("remind")) << "clearing keeps the dialog open";
    ASSERT_FALSE(reminderLists.isEmpty());
    EXPECT_EQ(reminderLists.last().size(), 1);
}

TEST_F(PopupActionsTest, OpeningAFileOrALinkClosesTheWindowAndAFailureSaysWhy) {
    const qint64 now = time.nowSecs();
    Tesra file{.uid = QStringLiteral("f"),
               .kind = models::Kind::file,
               .filename = QStringLiteral("a.pdf"),
               .blobKey = QStringLiteral("k")};
    Tesra link = textItem(1, now);
    // The full stop after the address ends the sentence; the link that is opened must come without
    // it.
    link.content = QStringLiteral("see https://example.com/page. now");
    repo.items = {file, link, textItem(2, now)};
    // The bytes are filed under the item's uid, not under its blobKey.
    repo.blobs.insert(QStringLiteral("f"), QByteArray("%PDF"));
    openRecording();

    tesra::test::await(view->openFile(file));
    EXPECT_EQ(closes, 1);
    ASSERT_EQ(fileOpener.requests.size(), 1);
    EXPECT_TRUE(fileOpener.requests[0].path.endsWith(QStringLiteral("a.pdf")));
    // Without the bytes there is nothing to open: the window stays, so the count of closes is
    // still 1, and a toast gives the reason.
    repo.blobs.clear();
    tesra::test::await(view->openFile(file));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(lastToast()->text, QString::fromUtf8("Not downloaded to this device yet — connect once to open it"));

    view->openLink(link);
    EXPECT_EQ(openedUrls, QList<QUrl>{QUrl(QStringLiteral("https://example.com/page"))});
    EXPECT_EQ(closes, 2);
    // The opener now reports failure but still records the address, which is why two are counted
    // at the end although only one was opened.
    urlOpens = false;
    view->openLink(link);
    EXPECT_EQ(lastToast()->text, QStringLiteral("Couldn't open link"));
    // The count is taken after the failure toast, so that toast does not pass for one caused by
    // the item without a link.
    const int toasts = int(view->toasts().items().size());
    view->openLink(repo.items[2]);
    EXPECT_EQ(view->toasts().items().size(), toasts) << "an item without a link does nothing";
    EXPECT_EQ(openedUrls.size(), 2);
}

TEST_F(PopupActionsTest, DownloadSavesUnderAFreeNameCopiesThePathAndStaysOpen) {
    Tesra file{.uid = QStringLiteral("f"),
               .kind = models::Kind::file,
               .filename = QStringLiteral("report.pdf"),
               .blobKey = QStringLiteral("k")};
    repo.items = {file};
    repo.blobs.insert(QStringLiteral("f"), QByteArray("%PDF-1"));
    openRecording();
    tesra::test::await(view->download(file));
    const auto copied = repo.callsTo(QStringLiteral("putTextOnClipboard"));
    ASSERT_EQ(copied.size(), 1);
    // The saved name is picked at run time to avoid files already there, so the test learns the
    // path from the clipboard call.
    const QString path = copied[0].args[0];
    EXPECT_EQ(copied[0].args[1], QStringLiteral("false"));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(saved.readAll(), QByteArray("%PDF-1"));
    EXPECT_EQ(lastToast()->text, QString::fromUtf8("Saved · path copied"));
    EXPECT_EQ(closes, 0);
    // A real file was written; left behind, it would take up the name for later runs.
    QFile::remove(path);

    repo.blobs.clear();
    tesra::test::await(view->download(file));
    EXPECT_EQ(lastToast()->text, QStringLiteral("Couldn't save file"));
    // Still the one call from the first download: a failed one must not replace what the user has
    // on the clipboard.
    EXPECT_EQ(repo.callsTo(QStringLiteral("putTextOnClipboard")).size(), 1);
}

TEST_F(PopupActionsTest, FilesDroppedFromAnotherApplicationBecomeKeptItemsUnlessTooLarge) {
    tesra::test::TempDir dir;
    // Returns the full path. The file is closed when `f` goes out of scope, so its bytes are on
    // disk before the drop reads them.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.path() + u'/' + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString small = write(QStringLiteral("note.txt"), "hello");
    const QString big = write(QStringLiteral("big.bin"), QByteArray(64, 'x'));
    // Lies between the two sizes: "hello" is 5 bytes and passes, the other file has 64 and is
    // refused.
    repo.maxBytes = 32;
    openRecording();

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(small), QUrl::fromLocalFile(big)});
    const QPoint at = view->rect().center();
    // The enter event comes first, as in a real drag, where a target that has not accepted it gets
    // no drop.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(view, &drop);
    // The files are handled after the drop event has returned; one toast for each of the two marks
    // the end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->toasts().items().size() == 2; }));

    const auto created = repo.callsTo(QStringLiteral("createNote"));
    ASSERT_EQ(created.size(), 1) << "the file over the limit is refused";
    EXPECT_EQ(created[0].args, (QStringList{QString(), QStringLiteral("note.txt"), QStringLiteral("true"),
                                            QStringLiteral("-"), QString()}));
    // The toasts follow the order of the dropped files, and the refusal of one does not hold back
    // the other.
    EXPECT_EQ(toastTexts(), (QStringList{QStringLiteral("Created in Vault"),
                                         QString::fromUtf8("Couldn’t create. Too large or empty")}));

    // The mini picker takes no drops.
    mini.set(true);
    settle();
    // The same position and data as the accepted drag, so only the mini mode can account for the
    // refusal.
    QDragEnterEvent again(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(view, &again);
    EXPECT_FALSE(again.isAccepted());
}

} // namespace
} // namespace tesra::ui::test
