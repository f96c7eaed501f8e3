#pragma once

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QLineEdit;

namespace tesra::widgets {
class GhostButton;
class SettingsToggle;
class TextLabel;
} // namespace tesra::widgets

namespace tesra::backup {
struct ImportRecord;
}

namespace tesra::ui::settings {

struct SettingsSources;
class InlinePanel;
class StatusLine;
struct SettingsServices;
struct SettingsSources;

// "Export vault" and "Import vault": each opens a small panel under its row to confirm the chosen folder or
// backup file, runs the repository's operation with a live count, and keeps a one-line outcome.
class TransferRows final : public QWidget {
    Q_OBJECT
public:
    TransferRows(const SettingsSources& sources, const SettingsServices& services, QWidget* parent = nullptr);

    void refresh();
    void pickExportDir();
    void pickImportDir();
    void pickRestoreFile();
    void runExport();
    void runImport();
    void runRestore();

    [[nodiscard]] QString exportStatus() const { return m_exportStatus; }
    [[nodiscard]] QString restoreStatus() const { return m_restoreStatus; }
    [[nodiscard]] QString importStatus() const { return m_importStatus; }
    [[nodiscard]] bool restorePanelOpen() const { return m_restoreOpen; }
    [[nodiscard]] bool exportPanelOpen() const { return m_exportOpen; }
    [[nodiscard]] bool busy() const { return m_exporting || m_importing || m_restoring; }
    [[nodiscard]] QLineEdit* restorePassphrase() const { return m_passphrase; }

private:
    // The two rows and the panels that open in them.
    QWidget* exportRow();
    QWidget* exportPanel(QWidget* row);
    QWidget* importRow();
    QWidget* restorePanel(QWidget* row);
    QWidget* importPanel(QWidget* row);

    QCoro::Task<void> exportTask();
    QCoro::Task<void> importTask();
    QCoro::Task<void> restoreTask();
    QCoro::Task<void> pick(int which);

    const SettingsSources& m_sources;
    const SettingsServices& m_services;

    bool m_exportOpen = false;
    bool m_includeSecrets = false;
    bool m_exporting = false;
    std::optional<QString> m_exportDir;
    std::optional<QString> m_lastExport;
    QString m_exportStatus;
    bool m_exportFailed = false; // the status says what went wrong
    bool m_restoreOpen = false;
    std::optional<QString> m_restoreFile;
    bool m_restoring = false;
    QString m_restoreStatus;
    bool m_restoreFailed = false; // the status says what went wrong
    bool m_importOpen = false;
    std::optional<QString> m_importDir;
    bool m_importing = false;
    QString m_importStatus;
    bool m_importFailed = false; // the status says what went wrong

    widgets::GhostButton* m_exportButton;
    InlinePanel* m_exportPanel;
    widgets::TextLabel* m_exportTo;
    widgets::SettingsToggle* m_secrets;
    StatusLine* m_exportLine;
    widgets::GhostButton* m_openFolder;
    widgets::GhostButton* m_fileButton;
    widgets::GhostButton* m_folderButton;
    InlinePanel* m_restorePanel;
    widgets::TextLabel* m_restoreFrom;
    QLineEdit* m_passphrase;
    StatusLine* m_restoreLine;
    InlinePanel* m_importPanel;
    widgets::TextLabel* m_importFrom;
    StatusLine* m_importLine;
};

// The import outcome: "Restored 120 items (8 files) · 5 already present · 1 unreadable".
[[nodiscard]] QString importOutcome(const QString& verb, int imported, int files, int skipped, int failed);
// The same for a record; when the data folder's disk filled up, the entries that failed wait for space rather than
// being unreadable, and running it `again` ("Restoring") once there is some brings them.
[[nodiscard]] QString importOutcome(const QString& verb, const QString& again, const backup::ImportRecord& record);

} // namespace tesra::ui::settings
