/*
 * Builds the storage rows once and keeps them current through refresh(), which reads preferences,
 * sync state and sizes again and writes them into the stored widgets. Retention and folder choices
 * go straight to the preference setters. Clearing and re-downloading run as coroutines through
 * housekeeping(), whose busy flag makes refresh() take the tap handlers off those buttons until
 * the action ends. The cache size comes from a background worker and reaches its label later than
 * the rest. The pane may be destroyed during any await, so code that touches it afterwards checks
 * a QPointer first.
 */
#include "ui/settings/storage_pane.h"

#include "crypto/background.h"
#include "data/blobs/blob_folder.h"
#include "data/prefs/preference_settings.h"
#include "data/prefs/preferences.h"
#include "data/repo/blobs/blob_upkeep.h"
#include "data/repo/local_storage.h"
#include "data/repo/preference_store.h"
#include "data/repo/tesra_repo.h"
#include "data/sync/sync_address.h"
#include "platform/log/error_guard.h"
#include "theme/gaps.h"
#include "theme/tesra_theme.h"
#include "ui/settings/backup_row.h"
#include "ui/settings/settings_blocks.h"
#include "ui/settings/settings_format.h"
#include "ui/settings/settings_panes.h"
#include "ui/settings/settings_services.h"
#include "ui/settings/transfer_rows.h"
#include "ui/text/failure_sentence.h"
#include "util/text/counted.h"
#include "widgets/layout_builder.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tesra::ui::settings {

using repo::PreferenceStore;
using theme::TesraColors;
using theme::TesraTheme;
using namespace widgets::layout;
using widgets::TextLabel;

// No limit comes first: indexOf() falls back to position 0, and retentionRow() writes that label
// by hand and derives the others from this list.
const QList<std::optional<qint64>>& StoragePane::countChoices() {
    static const QList<std::optional<qint64>> choices = {std::nullopt, 100, 500, 1000, 10000};
    return choices;
}

// The labels in retentionRow() are written by hand in this same order, so a choice added or moved
// here has to be added or moved there too.
const QList<std::optional<qint64>>& StoragePane::dayChoices() {
    static const QList<std::optional<qint64>> choices = {std::nullopt, 30, 90, 365};
    return choices;
}

namespace {

// Finds the segment for a stored limit: among the counts, 500 gives 2. A limit that is not
// offered, such as 250, gives 0, so the result is a valid position in a non-empty list.
int indexOf(const QList<std::optional<qint64>>& choices, const std::optional<qint64>& value) {
    const qsizetype at = choices.indexOf(value);
    return at < 0 ? 0 : int(at);
}

TextLabel* pathText(QWidget* parent, const QString& name) {
    auto* label = textLabel({}, monoStyle(11, &TesraColors::textSecondary), parent, name);
    label->setOverflow(TextLabel::Overflow::elide);
    return label;
}

} // namespace

// The braced list is evaluated left to right, so the rows are created in the order they appear.
StoragePane::StoragePane(const PaneContext& context, QWidget* parent)
    : SettingsPane(context.sources, context.services, parent) {
    setObjectName(QStringLiteral("storagePane"));
    Column{Margins{28, 22, 28, 28},
           Spacing{0},
           paneTitle(QStringLiteral("Vault and storage"), QStringLiteral("settings.vault"), m_services.help, this),
           savedRow(),
           retentionRow(),
           clearHistoryRow(),
           cacheRow(),
           redownloadRow(),
           saveLocationRow(),
           dataFolderRow(),
           m_transfers = new TransferRows(m_sources, m_services, this),
           m_backups = new BackupRow(m_sources, m_services, this),
           m_statusLine = named(new StatusLine(this), "storageStatus"),
           Stretch{}}
        .attachTo(this);
    // Has to come last: refresh() uses the widget pointers set by the row builders, and those have
    // no default value.
    refresh();
}

QWidget* StoragePane::savedRow() {
    const ValueRow saved = valueRow(QStringLiteral("Saved items (Vault)"), {}, false, this);
    m_savedRow = saved.row;
    m_saved = named(saved.value, "vaultCount");
    return m_savedRow;
}

QWidget* StoragePane::retentionRow() {
    // The callbacks below capture this reference by reference, which binds them to the store
    // itself and not to the local name. They may therefore run after this function has returned,
    // as long as the store lives.
    PreferenceStore& repo = m_sources.preferences;
    PlainRow retention = plainRow(QStringLiteral("Keep recent history"),
                                  QStringLiteral("Automatically remove the oldest history items beyond this limit. "
                                                 "Saved (Vault) items are never auto-deleted."),
                                  false, this);
    QStringList countLabels{QStringLiteral("Keep everything")};
    // Starts at 1 because entry 0 holds no number to dereference; its label is already in the
    // list.
    for (qsizetype i = 1; i < countChoices().size(); ++i)
        countLabels << fmtCount(*countChoices()[i]);
    // Segment 0 is only a starting value; refresh() selects the stored one. A tap passes its
    // position, so segment 2 stores 500.
    m_count =
        named(new Segmented(
                  countLabels, 0, [&repo](int i) { repo.settings().setRetainCount(countChoices()[i]); }, retention.row),
              "retainCount");
    retention.column->addSpacing(theme::kGapTight);
    retention.column->addWidget(m_count, 0, Qt::AlignLeft);
    retention.column->addSpacing(theme::kGapTight);
    retention.column->addWidget(textLabel(QStringLiteral("Remove history older than"), captionStyle(), retention.row));
    m_days = named(
        new Segmented(
            {QStringLiteral("Never"), QStringLiteral("30 days"), QStringLiteral("90 days"), QStringLiteral("1 year")},
            0, [&repo](int i) { repo.settings().setRetainDays(dayChoices()[i]); }, retention.row),
        "retainDays");
    retention.column->addWidget(m_days, 0, Qt::AlignLeft);
    return retention.row;
}

// The caption starts empty because its wording depends on whether sync is on, and the button
// starts without a handler because there may be nothing to delete. refresh() supplies both.
QWidget* StoragePane::clearHistoryRow() {
    PlainRow clear = plainRow(QStringLiteral("Clear all history"), QString(), false, this);
    m_clearCaption = clear.caption;
    m_historyCount =
        textLabel({}, monoStyle(11.5, &TesraColors::textSecondary), clear.row, QStringLiteral("historyCount"));
    clear.right->addWidget(m_historyCount);
    m_clearHistory =
        named(settingsButton(QStringLiteral("Clear\u2026"), std::nullopt, {}, false, true, clear.row), "clearHistory");
    clear.right->addWidget(m_clearHistory);
    return clear.row;
}

// As with the history row, caption, size and handler are left for refresh(), which also hides the
// button when there is no server to fetch the images from again.
QWidget* StoragePane::cacheRow() {
    PlainRow cache = plainRow(QStringLiteral("Local image cache"), QString(), false, this);
    m_cacheCaption = cache.caption;
    m_cacheSize = textLabel({}, monoStyle(11.5, &TesraColors::textSecondary), cache.row, QStringLiteral("cacheSize"));
    cache.right->addWidget(m_cacheSize);
    m_clearCache =
        named(settingsButton(QStringLiteral("Clear"), std::nullopt, {}, false, false, cache.row), "clearCache");
    cache.right->addWidget(m_clearCache);
    return cache.row;
}

QWidget* StoragePane::redownloadRow() {
    PlainRow redownload =
        plainRow(QStringLiteral("Re-download images"),
                 QStringLiteral("Pull any missing image blobs from your vault back to this device."), false, this);
    // The whole row is kept, not just its button, because refresh() hides all of it when no server
    // is available.
    m_redownloadRow = named(redownload.row, "redownloadRow");
    m_redownload = named(settingsButton(QStringLiteral("Re-download"), std::nullopt, {}, false, false, redownload.row),
                         "redownload");
    redownload.right->addWidget(m_redownload);
    return m_redownloadRow;
}

QWidget* StoragePane::saveLocationRow() {
    PreferenceStore& repo = m_sources.preferences;
    PlainRow save = plainRow(QStringLiteral("Save location"), std::nullopt, false, this);
    m_saveDir = pathText(save.row, QStringLiteral("saveDir"));
    save.column->addWidget(m_saveDir);
    save.column->addWidget(textLabel(QStringLiteral("Where \u201cSave\u201d writes images and files from the viewer."),
                                     captionStyle(), save.row));
    // Reset stores no folder at all, not a default path. refresh() then shows "Downloads" and
    // hides this button, as there is nothing left to reset.
    m_saveReset = named(settingsButton(
                            QStringLiteral("Reset"), std::nullopt,
                            [&repo] { repo.settings().setSaveDir(std::nullopt); }, false, false, save.row),
                        "saveReset");
    save.right->addWidget(m_saveReset);
    save.right->addWidget(
        named(settingsButton(
                  QStringLiteral("Change"), std::nullopt, [this] { chooseSaveDir(); }, false, false, save.row),
              "saveChange"));
    return save.row;
}

QWidget* StoragePane::dataFolderRow() {
    PlainRow data = plainRow(QStringLiteral("Data folder"), std::nullopt, false, this);
    m_dataDir = pathText(data.row, QStringLiteral("dataDir"));
    data.column->addWidget(m_dataDir);
    m_dbSize = textLabel({}, monoStyle(11.5, &TesraColors::textSecondary), data.row, QStringLiteral("dbSize"));
    data.right->addWidget(m_dbSize);
    // The path is asked for at the tap, so the button opens the folder that is current then.
    // Without a reveal service the tap does nothing.
    auto* openData = settingsButton(
        QStringLiteral("Open"), std::nullopt,
        [this] {
            if (m_services.reveal) m_services.reveal(m_sources.storage.dataDirPath());
        },
        false, false, data.row);
    data.right->addWidget(named(openData, "openData"));
    return data.row;
}

// Stricter than sync being on, since an API address must be available too. refresh() uses this for
// the cache and re-download rows, while the history caption depends on sync alone.
bool StoragePane::boundWithServer() const {
    return m_sources.repo.syncEnabled() && m_sources.syncAddress.apiUrl(QString()).has_value();
}

// Can run at any time after construction, also in the middle of an action: it derives everything
// from the sources and the pane's own flags. housekeeping() calls it on both sides of an action so
// that the buttons follow m_busy.
void StoragePane::refresh() {
    const prefs::Preferences& prefs = m_sources.preferences.prefs();
    const bool bound = m_sources.repo.syncEnabled();
    const bool server = boundWithServer();
    const std::optional<sync::AccountInfo> account = m_sources.repo.account();
    // Without an account the row is hidden and its old text left alone, because there is no count
    // to show.
    m_savedRow->setVisible(account.has_value());
    if (account) m_saved->setText(QString::number(account->vaultCount));
    m_count->setSelected(indexOf(countChoices(), prefs.retainCount));
    m_days->setSelected(indexOf(dayChoices(), prefs.retainDays));

    const int history = m_sources.storage.historyCount();
    m_clearCaption->setText(QStringLiteral("Deletes every unsaved history item on this device") +
                            (bound ? QStringLiteral(" and your synced devices") : QString()) +
                            QStringLiteral(". Saved (Vault) items are kept."));
    m_historyCount->setText(fmtCount(history));
    // An empty function takes the action off the button. That is the case while another action
    // runs, which keeps two from overlapping, and when the history count is 0.
    m_clearHistory->setOnTap(!m_busy && history != 0 ? std::function<void()>([this] { confirmClearHistory(); })
                                                     : std::function<void()>());
    m_cacheCaption->setText(server ? QStringLiteral("Downloaded thumbnails and blobs on this device. Clearing only "
                                                    "removes items already synced. They re-download on demand.")
                                   : QStringLiteral("Downloaded thumbnails and blobs on this device."));
    // Shows the last measured size, or a dash before the first one. The new size is written by
    // measureCacheTask() once the worker has answered.
    m_cacheSize->setText(m_cacheBytes ? fmtBytes(*m_cacheBytes) : QStringLiteral("\u2014"));
    measureCache();
    m_clearCache->setVisible(server);
    m_clearCache->setOnTap(m_busy ? std::function<void()>() : [this] { clearCache(); });
    m_redownloadRow->setVisible(server);
    m_redownload->setOnTap(m_busy ? std::function<void()>() : [this] { redownload(); });
    // "Downloads" is only a display text for an unset folder; it is not written to the
    // preferences.
    m_saveDir->setText(prefs.saveDir.value_or(QStringLiteral("Downloads")));
    m_saveReset->setVisible(prefs.saveDir.has_value());
    m_dataDir->setText(m_sources.storage.dataDirPath());
    m_dbSize->setText(fmtBytes(m_sources.storage.dbBytes()));
    m_transfers->refresh();
    m_backups->refresh();
    // Shows the message housekeeping() left in m_status, which stays until the next action
    // replaces it, however many refreshes come between.
    m_statusLine->setStatus(m_status, m_busy);
}

// Lets one measurement run at a time. m_measuring is set before the task is queued, so a second
// call in the same turn only raises m_measureAgain. Because this object is the context of the
// queued call, Qt drops the call if the pane is destroyed first.
void StoragePane::measureCache() {
    if (m_measuring) {
        m_measureAgain = true;
        return;
    }
    m_measuring = true;
    // Started on a later turn of the loop: a measurement that ends at once must not show its size inside the
    // notification that asked for it (the awaited result would then be taken without suspending).
    QMetaObject::invokeMethod(
        this, [this] { platform::guarded(measureCacheTask(), QStringLiteral("settings: image cache size")); },
        Qt::QueuedConnection);
}

// Repeats while requests came in during a run: three refreshes during one measurement cause a
// single further run, not three. Requests made before the task starts are answered by its first
// run.
QCoro::Task<void> StoragePane::measureCacheTask() {
    const QPointer<StoragePane> self(this);
    do {
        // Cleared before the measurement, not after it. Otherwise a request made while the worker
        // was counting would be lost and the label could keep an outdated size.
        m_measureAgain = false;
        // The worker measures a copy of the folder, never the repository, which may go while it runs.
        const auto measure = [folder = m_sources.storage.blobs()] { return folder.totalBytes(); };
        auto measuring = crypto::startInBackground(measure);
        const qint64 bytes = co_await crypto::awaitBackground(std::move(measuring));
        // Comes before any member is touched. The loop condition reads a member as well, so it
        // relies on this check too.
        if (!self) co_return;
        m_cacheBytes = bytes;
        m_cacheSize->setText(fmtBytes(bytes));
    } while (m_measureAgain);
    m_measuring = false;
}

// Carries an action from start to outcome: it shows the running text, awaits the step and puts the
// returned sentence in the status line. For the cache, "Clearing cache…" gives way to "Freed …"
// with the size. The text is taken by value so that it lives in the coroutine and not in the
// caller.
QCoro::Task<void> StoragePane::housekeeping(QString running, QCoro::Task<QString> (StoragePane::*action)()) {
    const QPointer<StoragePane> self(this);
    // Set before refresh(), which reads the flag to take the handlers off the buttons. In the
    // other order they would still accept a tap while the action runs.
    m_busy = true;
    m_status = std::move(running);
    refresh();
    keepInSight(m_statusLine);
    QString outcome;
    try {
        outcome = co_await (this->*action)();
    } catch (const std::exception& error) {
        // Only the display depends on the pane. The flag is cleared before refresh(), or the
        // buttons would stay without handlers after a failure.
        if (self) {
            m_busy = false;
            m_status = failureSentence(error, QStringLiteral("storage"));
            refresh();
            keepInSight(m_statusLine);
        }
        // Outside the check above, so the failure still reaches the caller's platform::guarded()
        // when the pane has gone.
        throw;
    }
    if (!self) co_return;
    m_busy = false;
    m_status = outcome;
    refresh();
    keepInSight(m_statusLine);
}

// Like the other two steps, it uses the pane only to start the call and afterwards works from the
// result alone. That is why the steps need no QPointer check of their own.
QCoro::Task<QString> StoragePane::clearHistoryStep() {
    const int deleted = co_await m_sources.storage.clearHistory();
    co_return QStringLiteral("Cleared %1 %2.").arg(fmtCount(deleted), tesra::text::noun(deleted, u"item", u"items"));
}

QCoro::Task<QString> StoragePane::clearCacheStep() {
    const qint64 freed = co_await m_sources.storage.upkeep().clearLocalBlobCache();
    co_return QStringLiteral("Freed %1.").arg(fmtBytes(freed));
}

// Zero is a normal result with a sentence of its own, not a failure.
QCoro::Task<QString> StoragePane::redownloadStep() {
    const int fetched = co_await m_sources.storage.upkeep().redownloadBlobs();
    co_return fetched != 0 ? QStringLiteral("Re-downloaded %1 image(s).").arg(fetched)
                           : QStringLiteral("Nothing to download. All images are local.");
}

void StoragePane::confirmClearHistory() {
    platform::guarded(clearHistoryTask(), QStringLiteral("settings: clear history"));
}

// Asks first and deletes only on a yes. Without a confirm service, confirmed stays false and
// nothing is deleted. The count in the title is read before the dialog opens, whereas the status
// line later reports the number clearHistory() returned.
QCoro::Task<void> StoragePane::clearHistoryTask() {
    const QPointer<StoragePane> self(this);
    // The dialog names the other devices only when sync is on, matching the caption that refresh()
    // writes.
    const bool bound = m_sources.repo.syncEnabled();
    // Built apart from the co_await: GCC 12 mishandles temporaries made inside a co_await's operand.
    ConfirmRequest request;
    request.title = QStringLiteral("Delete %1 history items?").arg(fmtCount(m_sources.storage.historyCount()));
    request.body = QStringLiteral("Everything not saved to your Vault is deleted") +
                   (bound ? QStringLiteral(" from this device and, as it syncs, from your other devices") : QString()) +
                   QStringLiteral(". This can't be undone.");
    request.confirmLabel = QStringLiteral("Delete history");
    request.danger = true;
    bool confirmed = false;
    if (m_services.confirm) confirmed = co_await m_services.confirm(std::move(request));
    // The pane may have closed while the dialog was open, and housekeeping() would write to its
    // members at once.
    if (!confirmed || !self) co_return;
    co_await housekeeping(QStringLiteral("Clearing history\u2026"), &StoragePane::clearHistoryStep);
}

void StoragePane::clearCache() { platform::guarded(clearCacheTask(), QStringLiteral("settings: clear cache")); }

// Needs no confirmation, unlike clearing the history, and so goes straight to housekeeping().
QCoro::Task<void> StoragePane::clearCacheTask() {
    co_await housekeeping(QStringLiteral("Clearing cache\u2026"), &StoragePane::clearCacheStep);
}

void StoragePane::redownload() { platform::guarded(redownloadTask(), QStringLiteral("settings: re-download")); }

QCoro::Task<void> StoragePane::redownloadTask() {
    co_await housekeeping(QStringLiteral("Re-downloading images\u2026"), &StoragePane::redownloadStep);
}

void StoragePane::chooseSaveDir() { platform::guarded(saveDirTask(), QStringLiteral("settings: save folder")); }

// Stores the picked folder and leaves the preference alone if no path or an empty one comes back.
// It does not go through housekeeping(), so the busy flag and status line are unaffected.
QCoro::Task<void> StoragePane::saveDirTask() {
    if (!m_services.pickFolder) co_return;
    const QPointer<StoragePane> self(this);
    std::optional<QString> path;
    try {
        path = co_await m_services.pickFolder();
    } catch (const std::exception&) {
        co_return; // the picker's own failures are ignored
    }
    // The pane is tested first because m_sources is its member.
    if (self && path && !path->isEmpty()) m_sources.preferences.settings().setSaveDir(*path);
}

// Created without a parent, so the caller has to give it one or delete it.
QWidget* makeStoragePane(const PaneContext& context) { return new StoragePane(context); }

} // namespace tesra::ui::settings
