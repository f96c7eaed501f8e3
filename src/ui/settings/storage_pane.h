#pragma once

#include "ui/settings/settings_pane.h"

#include <optional>

namespace tesra::widgets {
class GhostButton;
class SettingsRow;
class TextLabel;
} // namespace tesra::widgets

namespace tesra::ui::settings {

class BackupRow;
class Segmented;
class StatusLine;
class TransferRows;
struct PaneContext;

// What the desktop keeps and where: the Vault count, retention, clearing history, the image cache and its
// re-download, the save and data folders, then export and import and the automatic backups. Sizes are read
// anew at every refresh; the image cache's off the event loop, showing the last size until the new one is in.
class StoragePane final : public SettingsPane {
    Q_OBJECT
public:
    explicit StoragePane(const PaneContext& context, QWidget* parent = nullptr);

    void refresh() override;
    void confirmClearHistory();
    void clearCache();
    void redownload();
    void chooseSaveDir();

    [[nodiscard]] QString status() const { return m_status; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] TransferRows* transfers() const { return m_transfers; }
    [[nodiscard]] BackupRow* backups() const { return m_backups; }
    // The image cache's size as last measured; none until the first measurement answered.
    [[nodiscard]] std::optional<qint64> cacheBytes() const { return m_cacheBytes; }

    // "Keep recent history" and "Remove history older than" choices, in segment order.
    [[nodiscard]] static const QList<std::optional<qint64>>& countChoices();
    [[nodiscard]] static const QList<std::optional<qint64>>& dayChoices();

private:
    // The blocks of the pane, top to bottom.
    QWidget* savedRow();
    QWidget* retentionRow();
    QWidget* clearHistoryRow();
    QWidget* cacheRow();
    QWidget* redownloadRow();
    QWidget* saveLocationRow();
    QWidget* dataFolderRow();

    // The blob folder can hold tens of thousands of files, more than a frame's time to measure, so a worker
    // measures it; a request while one runs is answered by one more run after it.
    void measureCache();
    QCoro::Task<void> measureCacheTask();
    QCoro::Task<void> clearHistoryTask();
    QCoro::Task<void> clearCacheTask();
    QCoro::Task<void> redownloadTask();
    QCoro::Task<void> saveDirTask();
    // Runs one housekeeping action under the busy flag; a raised failure clears the flag, shows its
    // sentence in the status line and still reaches the error guard.
    QCoro::Task<void> housekeeping(QString running, QCoro::Task<QString> (StoragePane::*action)());
    QCoro::Task<QString> clearHistoryStep();
    QCoro::Task<QString> clearCacheStep();
    QCoro::Task<QString> redownloadStep();
    [[nodiscard]] bool boundWithServer() const;

    bool m_busy = false;
    QString m_status;
    std::optional<qint64> m_cacheBytes;
    bool m_measuring = false;
    bool m_measureAgain = false;

    widgets::SettingsRow* m_savedRow;
    widgets::TextLabel* m_saved;
    Segmented* m_count;
    Segmented* m_days;
    widgets::TextLabel* m_clearCaption;
    widgets::TextLabel* m_historyCount;
    widgets::GhostButton* m_clearHistory;
    widgets::TextLabel* m_cacheCaption;
    widgets::TextLabel* m_cacheSize;
    widgets::GhostButton* m_clearCache;
    QWidget* m_redownloadRow;
    widgets::GhostButton* m_redownload;
    widgets::TextLabel* m_saveDir;
    widgets::GhostButton* m_saveReset;
    widgets::TextLabel* m_dataDir;
    widgets::TextLabel* m_dbSize;
    TransferRows* m_transfers;
    BackupRow* m_backups;
    StatusLine* m_statusLine;
};

} // namespace tesra::ui::settings
