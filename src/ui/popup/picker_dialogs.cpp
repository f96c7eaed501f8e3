/*
 * Connects the picker's argument structs to the real dialogs. Each factory moves the fields of its
 * struct into the form that dialog's constructor takes and returns a new widget; nothing here
 * keeps or deletes it, so the caller must take charge of it. The two refresh functions work on a
 * dialog already open and share their conversions with the factories, so opening and updating
 * cannot drift apart.
 */
#include "ui/popup/picker_dialogs.h"

#include "ui/dialogs/compose/compose_dialog.h"
#include "ui/dialogs/date_filter/date_filter_sheet.h"
#include "ui/dialogs/editor/edit_dialog.h"
#include "ui/dialogs/remind/remind_dialog.h"
#include "ui/dialogs/share/share_dialog.h"
#include "ui/dialogs/tags/bulk_tag_dialog.h"
#include "ui/dialogs/tags/tags_sheet.h"
#include "util/time/clock.h"

namespace tesra::ui {

namespace {

// The repo pointer is dereferenced here, so it must be set both when the editor opens and when it
// is refreshed.
dialogs::EditDialog::Options editorOptions(EditorArgs a) {
    return {.item = std::move(a.item),
            .repo = *a.repo,
            .onClose = std::move(a.onClose),
            .onCopy = std::move(a.onCopy),
            .onDelete = std::move(a.onDelete),
            .onShare = std::move(a.onShare),
            .onSave = std::move(a.onSave),
            .autofocus = a.autofocus};
}

// Keeps the order given and carries over only the id and the time; an empty list stays empty.
QList<dialogs::PendingReminder> pendingOf(const QList<models::Reminder>& reminders) {
    QList<dialogs::PendingReminder> pending;
    pending.reserve(reminders.size());
    for (const auto& r : reminders)
        pending.append({.id = r.id, .remindAtMs = r.remindAt});
    return pending;
}

QWidget* remindDialog(const Clock& clock, RemindArgs a) {
    return new dialogs::RemindDialog({.itemTitle = std::move(a.itemTitle),
                                      .existing = pendingOf(a.existing),
                                      .onSet = std::move(a.onSet),
                                      .onClear = std::move(a.onClear),
                                      .onClose = std::move(a.onClose)},
                                     clock);
}

} // namespace

PickerDialogs PickerDialogs::make(dialogs::DialogServices services) {
    // The lambdas below refer to this clock and these timers instead of copying them, so both must
    // outlive the returned factories.
    const Clock& clock = services.clock;
    TimerSource& timers = services.timers;
    return {
        .dateFilter =
            [&clock](DateFilterArgs a) {
                return new dialogs::DateFilterSheet(a.initial, std::move(a.onPick), std::move(a.onClose), clock);
            },
        .editor = [services](EditorArgs a) { return new dialogs::EditDialog(editorOptions(std::move(a)), services); },
        .share =
            [&timers](ShareArgs a) {
                // Here the repo goes on as a pointer, while the editor, compose and tags factories
                // dereference theirs.
                return new dialogs::ShareDialog(
                    {.item = std::move(a.item), .repo = a.repo, .onClose = std::move(a.onClose), .timers = &timers});
            },
        .compose =
            [services](ComposeArgs a) {
                // One repo fills two constructor parameters.
                return new dialogs::ComposeDialog(*a.repo, *a.repo, std::move(a.onClose), std::move(a.onCreate),
                                                  services);
            },
        .tagsSheet =
            [&timers](TagsSheetArgs a) {
                return new dialogs::TagsSheet({.repo = *a.repo,
                                               .vaultOnly = a.vaultOnly,
                                               .onToggle = std::move(a.onToggle),
                                               .selected = std::move(a.selected),
                                               .onCreate = std::move(a.onCreate),
                                               .onClose = std::move(a.onClose)},
                                              timers);
            },
        .bulkTag =
            [](BulkTagArgs a) {
                return new dialogs::BulkTagDialog(a.count, std::move(a.onApply), std::move(a.onClose));
            },
        .remind = [&clock](RemindArgs a) { return remindDialog(clock, std::move(a)); },
        .refreshEditor =
            [](QWidget* dialog, EditorArgs a) {
                if (auto* editor = qobject_cast<dialogs::EditDialog*>(dialog))
                    editor->refresh(editorOptions(std::move(a)));
            },
        .refreshReminders =
            [](QWidget* dialog, QList<models::Reminder> reminders) {
                // Hands over the whole converted list, not a difference, so the caller must pass
                // every pending reminder each time.
                if (auto* remind = qobject_cast<dialogs::RemindDialog*>(dialog))
                    remind->setExisting(pendingOf(reminders));
            },
    };
}

} // namespace tesra::ui
