// The dialogs the window's actions open in its one slot: the editor (which follows the stored item while it is
// open) and what its save does, sharing, composing a new item, the tags sheet and reminders. Every callback of
// a dialog acts only while that dialog is still the one in the slot.
#include "ui/popup/popup_view.h"

#include "data/repo/tesra_repo.h"
#include "ui/popup/actions/relative_from_now.h"
#include "ui/popup/popup_glyphs.h"
#include "util/time/clock.h"
#include "widgets/toast_queue.h"

namespace tesra::ui {

using models::Tesra;
using widgets::ToastSeverity;

// Gives the window only while three things hold: it still exists, a dialog has been recorded in
// the shared cell, and the slot shows that same dialog. The null check on the cell matters: before
// place() runs the cell is empty, and an empty slot would otherwise compare equal to it.
PopupView* PopupView::SlotTicket::live() const {
    if (!view || !*shown || view->dialog() != shown->data()) return nullptr;
    return view.data();
}

// The callback holds a copy of the ticket, and copies share one cell. That is why it can be handed
// to a dialog that has not been built yet, and why calling it late or twice does nothing.
std::function<void()> PopupView::SlotTicket::closer() const {
    return [t = *this] {
        if (PopupView* v = t.live()) v->setDialog(nullptr);
    };
}

// Second half of opening a dialog: callers take a ticket, build the dialog with callbacks holding
// copies of it, then come here. Writing the cell reaches all those copies at once; until then
// live() gives null for each of them.
void PopupView::place(const SlotTicket& ticket, QWidget* dialog) {
    *ticket.shown = dialog;
    setDialog(dialog);
}

void PopupView::edit(const Tesra& item, bool autofocus, const QString& savedToast) {
    // Stored before the dialog is built, because editorArgs() reads this record both now and on
    // each later refresh.
    m_editor = OpenEditor{.ticket = ticket(), .given = item, .autofocus = autofocus, .savedToast = savedToast};
    place(m_editor->ticket, m_services.dialogs.editor(editorArgs(*m_editor)));
}

// Serves both the first build and refreshes. The callbacks capture the item found by this call, so
// a refresh hands the editor new callbacks along with the new text. An item the repository does
// not find by uid falls back to the one given to edit().
EditorArgs PopupView::editorArgs(const OpenEditor& open) const {
    // The stored version when there is one: a finished enrichment or a sync shows in the open editor.
    const Tesra item = repo()->byUid(open.given.uid).value_or(open.given);
    // Copied into locals because the callbacks can outlast the record behind the reference, which
    // refreshEditor() may reset.
    const SlotTicket t = open.ticket;
    const QString savedToast = open.savedToast;
    return EditorArgs{
        .item = item,
        .repo = repo(),
        .onClose = t.closer(),
        .onCopy =
            [t, item] {
                if (PopupView* v = t.live()) {
                    // Emptying the slot ends the ticket, so the window pointer is fetched once
                    // beforehand and serves both calls.
                    v->setDialog(nullptr);
                    v->copy(item);
                }
            },
        .onDelete =
            [t, item] {
                if (PopupView* v = t.live()) {
                    v->setDialog(nullptr);
                    v->deleteItem(item);
                }
            },
        .onShare =
            [t, item] {
                // No closing first: share() puts its own dialog in the slot in place of the
                // editor, which also ends this ticket.
                if (PopupView* v = t.live()) v->share(item);
            },
        .onSave =
            [t, item, savedToast](QString title, QString note, QStringList userTags, QStringList tags,
                                  std::optional<QString> content, QList<repo::PickedFile> added,
                                  QSet<QString> removedIds) {
                // The editor stays in the slot while the save runs; saveEdit() takes it down once
                // the repository has finished.
                if (PopupView* v = t.live())
                    v->saveEdit(t, item,
                                EditSave{.title = std::move(title),
                                         .note = std::move(note),
                                         .userTags = std::move(userTags),
                                         .tags = std::move(tags),
                                         .content = std::move(content),
                                         .added = std::move(added),
                                         .removedIds = std::move(removedIds)},
                                savedToast);
            },
        .autofocus = open.autofocus,
    };
}

// An editor that was closed or replaced is noticed here, through its dead ticket, and its record
// dropped. Past that check dialog() is known to be the editor itself.
void PopupView::refreshEditor() {
    if (!m_editor) return;
    if (!m_editor->ticket.live()) {
        m_editor.reset();
        return;
    }
    if (m_services.dialogs.refreshEditor) m_services.dialogs.refreshEditor(dialog(), editorArgs(*m_editor));
}

// Parameters are taken by value because the coroutine outlives the callback that started it. Text
// and tags are written first and attachments second, so a refused attachment change leaves the
// other edits in place.
QCoro::Task<void> PopupView::saveEdit(SlotTicket t, Tesra item, EditSave save, QString savedToast) {
    QPointer<PopupView> self(this);
    // Fetched before the first wait, so the attachment step can go on without touching the window,
    // which may be gone by then.
    repo::TesraRepo* r = repo();
    // A secret stays a secret whatever the edit did to its tags.
    const QString secret = models::kSecretTag.toString();
    if (item.tags.contains(secret) && !save.tags.contains(secret)) save.tags.append(secret);
    // Named, not a braced temporary in the co_await: GCC 12 can destroy such a temporary twice, and its lists share
    // their data with the item's.
    models::TesraChanges edit{
        .content = save.content, .note = save.note, .tags = save.tags, .title = save.title, .userTags = save.userTags};
    co_await r->updateMeta(item, std::move(edit));

    std::optional<QString> message;
    // An edit that touched no files skips this step, so it cannot end in an attachment message.
    if (!save.added.isEmpty() || !save.removedIds.isEmpty()) {
        switch (co_await r->updateAttachments(item, save.added, save.removedIds)) {
        case models::AttachmentEditResult::ok:
            break;
        case models::AttachmentEditResult::tooLarge:
            message = QStringLiteral("Attachments kept as they were: over the size limit.");
            break;
        case models::AttachmentEditResult::bundleUnavailable:
            message = QStringLiteral("Attachments kept as they were: connect to the internet and try again.");
            break;
        default:
            message = QStringLiteral("Attachments kept as they were.");
            break;
        }
    }
    // Checked only after both writes: closing the window midway drops the toast, not the save.
    if (!self) co_return;
    // The slot is emptied only while it still holds this editor; the save is reported either way.
    if (t.live()) setDialog(nullptr);
    if (message)
        say(*message, ToastSeverity::neutral, PopupGlyphs::info);
    else
        say(savedToast, ToastSeverity::success, PopupGlyphs::check);
}

// The item is held by value across the expansion. Afterwards the window must both exist and be
// visible, since it may have been hidden during the wait.
QCoro::Task<void> PopupView::expandAndEdit(Tesra item) {
    QPointer<PopupView> self(this);
    if (!m_host.onExpandFromMini) co_return;
    co_await m_host.onExpandFromMini();
    if (self && isVisible()) edit(item);
}

void PopupView::openAnnotate(const EditRequest& request) { edit(request.item, true, QStringLiteral("Saved to Vault")); }

void PopupView::share(const Tesra& item) {
    const SlotTicket t = ticket();
    // The dialog shows the whole text's code and size.
    place(t, m_services.dialogs.share({.item = wholeOf(item), .repo = repo(), .onClose = t.closer()}));
}

void PopupView::compose() {
    const SlotTicket t = ticket();
    place(t, m_services.dialogs.compose({.repo = repo(),
                                         .onClose = t.closer(),
                                         .onCreate = [t](std::optional<QString> title, QString body, QStringList tags,
                                                         QList<repo::PickedFile> files, bool toVault) {
                                             // Does not close the dialog; createFromCompose() does
                                             // so when the repository has answered.
                                             if (PopupView* v = t.live())
                                                 v->createFromCompose(t, std::move(title), std::move(body),
                                                                      std::move(tags), std::move(files), toVault);
                                         }}));
}

QCoro::Task<void> PopupView::createFromCompose(SlotTicket t, std::optional<QString> title, QString body,
                                               QStringList tags, QList<repo::PickedFile> files, bool toVault) {
    QPointer<PopupView> self(this);
    const bool created = co_await repo()->createNote(body, files, toVault, title, tags);
    if (!self) co_return;
    // Closes on success and on failure alike, but leaves alone another dialog opened during the
    // wait.
    if (t.live()) setDialog(nullptr);
    if (created) {
        say(toVault ? QStringLiteral("Created in Vault") : QStringLiteral("Created"), ToastSeverity::success,
            PopupGlyphs::created);
        recomputeCollections();
    } else {
        say(QStringLiteral("Couldn\u2019t create. Too large or empty"), ToastSeverity::warning, PopupGlyphs::alert);
    }
}

void PopupView::openTags() {
    const SlotTicket t = ticket();
    repo::TesraRepo* r = repo();
    // The scope and selected tags are read once, at opening; a toggle closes the sheet, so they
    // need no refresh. Creating a tag goes straight to the repository without the ticket, as it
    // touches neither window nor slot.
    place(t, m_services.dialogs.tagsSheet({.repo = r,
                                           .vaultOnly = m_state.scope == models::Scope::vault,
                                           .onToggle =
                                               [t](const QString& tag) {
                                                   if (PopupView* v = t.live()) {
                                                       v->toggleTag(tag);
                                                       v->setDialog(nullptr);
                                                   }
                                               },
                                           .selected = m_state.activeTags,
                                           .onCreate = [r](QString tag) { return r->addCustomTag(std::move(tag)); },
                                           .onClose = t.closer()}));
}

void PopupView::openRemind(const Tesra& item) {
    const SlotTicket t = ticket();
    // Reminders are keyed by uid, so the callbacks keep just that rather than the item.
    const QString uid = item.uid;
    place(t, m_services.dialogs.remind({.itemTitle = item.safeTitle(),
                                        .existing = repo()->remindersFor(uid),
                                        .onSet =
                                            [t, uid](qint64 atMs) {
                                                PopupView* v = t.live();
                                                if (!v) return;
                                                v->repo()->addReminder(uid, atMs);
                                                v->setDialog(nullptr);
                                                // Both times are in milliseconds, and the wording is
                                                // worked out from the clock at the moment of
                                                // setting.
                                                v->say(QStringLiteral("Reminder set for ") +
                                                           relativeFromNow(atMs, v->m_services.clock->nowMs()),
                                                       ToastSeverity::success, PopupGlyphs::bell);
                                            },
                                        .onClear =
                                            [t, uid](qint64 id) {
                                                // The reminder is cleared by its own id; the uid
                                                // serves to read the remaining ones back.
                                                PopupView* v = t.live();
                                                if (!v) return;
                                                v->repo()->clearReminder(id);
                                                // The dialog stays open with the fresh list.
                                                if (v->m_services.dialogs.refreshReminders)
                                                    v->m_services.dialogs.refreshReminders(
                                                        v->dialog(), v->repo()->remindersFor(uid));
                                            },
                                        .onClose = t.closer()}));
}

} // namespace tesra::ui
