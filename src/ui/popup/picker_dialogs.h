#pragma once

#include "data/repo/tesra_repo.h"
#include "models/date_range.h"
#include "models/tesra.h"
#include "ui/dialogs/shared/dialog_services.h"

#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace tesra::ui {

// What the picker hands each dialog it opens, field by field as the dialog takes it. Every dialog reports
// through its callbacks only; the picker empties its dialog slot in them.

struct DateFilterArgs {
    std::optional<models::DateRange> initial; // the window in force
    // A range (none clears the filter) and a preset's label (none for a custom range).
    std::function<void(std::optional<models::DateRange> range, std::optional<QString> label)> onPick;
    std::function<void()> onClose;
};

struct EditorArgs {
    models::Tesra item;
    repo::TesraRepo* repo = nullptr;
    std::function<void()> onClose;
    std::function<void()> onCopy;
    std::function<void()> onDelete;
    std::function<void()> onShare;
    // Title and note as typed, user tags, automatic tags, the content when editable, files added and the ids of
    // stored attachments to remove.
    std::function<void(QString title, QString note, QStringList userTags, QStringList tags,
                       std::optional<QString> content, QList<repo::PickedFile> added, QSet<QString> removedIds)>
        onSave;
    bool autofocus = false;
};

struct ShareArgs {
    models::Tesra item;
    repo::TesraRepo* repo = nullptr;
    std::function<void()> onClose;
};

struct ComposeArgs {
    repo::TesraRepo* repo = nullptr;
    std::function<void()> onClose;
    std::function<void(std::optional<QString> title, QString body, QStringList tags, QList<repo::PickedFile> files,
                       bool toVault)>
        onCreate;
};

struct TagsSheetArgs {
    repo::ItemEditing* repo = nullptr;
    bool vaultOnly = false;
    std::function<void(const QString& tag)> onToggle;
    QStringList selected;
    std::function<QCoro::Task<void>(QString tag)> onCreate;
    std::function<void()> onClose;
};

struct BulkTagArgs {
    int count = 0;
    std::function<void(const QString& tag)> onApply;
    std::function<void()> onClose;
};

struct RemindArgs {
    QString itemTitle;
    QList<models::Reminder> existing; // unfired, earliest first
    std::function<void(qint64 remindAtMs)> onSet;
    std::function<void(qint64 id)> onClear;
    std::function<void()> onClose;
};

// One factory per dialog the picker opens, so tests can stand any of them in and see what it was given. `make`
// names, one line per dialog, which form each one takes, and hands the real dialogs what they reach outside
// themselves. Two dialogs follow the store while they are open, updated in place: the editor takes the stored
// item again, the reminder dialog its fresh list.
struct PickerDialogs {
    template <typename Args>
    using Factory = std::function<QWidget*(Args args)>;
    template <typename Args>
    using Updater = std::function<void(QWidget* dialog, Args args)>;

    Factory<DateFilterArgs> dateFilter;
    Factory<EditorArgs> editor;
    Factory<ShareArgs> share;
    Factory<ComposeArgs> compose;
    Factory<TagsSheetArgs> tagsSheet;
    Factory<BulkTagArgs> bulkTag;
    Factory<RemindArgs> remind;
    Updater<EditorArgs> refreshEditor;
    Updater<QList<models::Reminder>> refreshReminders;

    [[nodiscard]] static PickerDialogs make(dialogs::DialogServices services);
};

} // namespace tesra::ui
