/*
 * Builds the export and import rows for the vault and runs the export, folder import and backup
 * restore behind them. A pick button opens a file or folder picker, the chosen path opens an
 * inline panel, and the panel's action button starts a coroutine that awaits the backup service.
 * The widgets hold no state of their own apart from the passphrase field: handlers and coroutines
 * change the member flags, paths and status texts, then call refresh(), which writes them all to
 * the widgets. The coroutines can outlive the widget, so after each await they check a QPointer
 * before they touch a member.
 */
#include "ui/settings/transfer_rows.h"

#include "crypto/backup/backup_format_exception.h"
#include "data/backup/backup_records.h"
#include "data/backup/backup_service.h"
#include "platform/log/error_guard.h"
#include "theme/tesra_theme.h"
#include "ui/settings/settings_blocks.h"
#include "ui/settings/settings_services.h"
#include "ui/settings/settings_sources.h"
#include "ui/text/failure_sentence.h"
#include "util/text/counted.h"
#include "widgets/layout_builder.h"
#include "widgets/settings_toggle.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tesra::ui::settings {

using theme::TesraColors;
using theme::TesraTheme;
using widgets::TextLabel;
using namespace widgets::layout;

namespace {

// Visible in this file only, so pick() takes the value as a plain int and switches on it.
enum Pick { exportDir, importDir, restoreFile };

// The sentence a failure carries for the user; anything else says what it is.
QString failureText(const std::exception& error) {
    // The pointer form of dynamic_cast gives null on a mismatch instead of throwing, so each type
    // is tried in turn and everything else falls through to failureSentence().
    if (const auto* format = dynamic_cast<const crypto::BackupFormatException*>(&error)) return format->sentence();
    if (const auto* import = dynamic_cast<const backup::ImportError*>(&error)) return import->sentence();
    return failureSentence(error, QStringLiteral("backup transfer"));
}

// Starts empty; refresh() writes the "To: " or "From: " text with the picked path. Eliding
// shortens a path that is too long for the panel.
TextLabel* pathLabel(QWidget* parent, const QString& name) {
    auto* label = textLabel({}, monoStyle(11, &TesraColors::text), parent, name);
    label->setOverflow(TextLabel::Overflow::elide);
    return label;
}

// A ghost button of the rows and their panels, named for tests and the screenshot tool.
widgets::GhostButton* panelButton(const QString& label, std::function<void()> onTap, const char* name,
                                  QWidget* parent) {
    // An empty onTap is fine here: the three pick buttons are built with none and get their
    // handler from refresh().
    return named(settingsButton(label, std::nullopt, std::move(onTap), false, false, parent), name);
}

} // namespace

QString importOutcome(const QString& verb, int imported, int files, int skipped, int failed) {
    QString text = verb + u' ' + tesra::text::counted(imported, u"item", u"items") + QStringLiteral(" (") +
                   tesra::text::counted(files, u"file", u"files") + u')';
    // A count of zero leaves its part out: with skipped 2 and failed 0 the text ends in "· 2
    // already present" and says nothing of unreadable items. The export passes 0 for both, so its
    // line stops after the file count.
    if (skipped > 0) text += QStringLiteral(" \u00b7 %1 already present").arg(skipped);
    if (failed > 0) text += QStringLiteral(" \u00b7 %1 unreadable").arg(failed);
    return text;
}

// Wording for an import or restore record. `verb` is the past form that opens the line
// ("Restored"), `again` the form that opens the closing advice ("Restoring"); the latter is used
// only when the disk was full.
QString importOutcome(const QString& verb, const QString& again, const backup::ImportRecord& record) {
    if (!record.diskFull) return importOutcome(verb, record.imported, record.blobs, record.skipped, record.failed);
    // On a full disk the failed items were not unreadable, so 0 goes in for that count and the
    // number is told in the added sentence instead. With verb "Restored", again "Restoring" and 4
    // failed, it adds "· 4 not restored: ..." and ends with "Restoring again once there is space
    // brings the rest."
    return importOutcome(verb, record.imported, record.blobs, record.skipped, 0) +
           QStringLiteral(" \u00b7 %1 not %2: the disk of the data folder is full. %3 again once there is space "
                          "brings the rest.")
               .arg(record.failed)
               .arg(verb.toLower(), again);
}

TransferRows::TransferRows(const SettingsSources& sources, const SettingsServices& services, QWidget* parent)
    : QWidget(parent), m_sources(sources), m_services(services) {
    Column{noMargin, Spacing{0}, exportRow(), importRow()}.attachTo(this);
    // refresh() uses the widgets of both rows without null checks, so it can run only after
    // exportRow() and importRow() have created them.
    refresh();
}

QWidget* TransferRows::exportRow() {
    PlainRow row = plainRow(
        QStringLiteral("Export vault"),
        QStringLiteral("Write every item to a plain JSON file (plus copies of local images and files). Readable by "
                       "anything, so keep it somewhere you trust. For an encrypted copy, use automatic backup below."),
        false, this);
    // Built without a handler, because refresh() sets or removes it depending on whether an export
    // is running.
    m_exportButton = panelButton(QStringLiteral("Export\u2026"), {}, "exportPick", row.row);
    row.right->addWidget(m_exportButton, 0, Qt::AlignTop);
    row.column->addWidget(exportPanel(row.row));
    m_exportLine = named(new StatusLine(row.row), "exportStatus");
    m_openFolder = panelButton(
        QStringLiteral("Open folder"),
        [this] {
            // Both parts are optional: m_lastExport is set only once an export has succeeded, and
            // the reveal callback may not be provided.
            if (m_lastExport && m_services.reveal) m_services.reveal(*m_lastExport);
        },
        "openExport", m_exportLine);
    m_exportLine->trailing()->addWidget(m_openFolder);
    row.column->addWidget(m_exportLine);
    return row.row;
}

QWidget* TransferRows::exportPanel(QWidget* row) {
    m_exportPanel = named(new InlinePanel(row), "exportPanel");
    m_exportTo = pathLabel(m_exportPanel, QStringLiteral("exportTo"));
    m_exportPanel->column()->addWidget(m_exportTo);
    m_exportPanel->column()->addLayout(Row{
        // The tap flips the member and refresh() pushes the value back into the toggle, so
        // m_includeSecrets is what counts. Neither pick() nor exportTask() resets it, so the
        // choice carries over to the next export from these rows.
        m_secrets = named(new widgets::SettingsToggle(
                              false,
                              [this] {
                                  m_includeSecrets = !m_includeSecrets;
                                  refresh();
                              },
                              m_exportPanel),
                          "includeSecrets"),
        Cell{.widget = textLabel(QStringLiteral("Include secret contents (otherwise secrets are exported redacted)"),
                                 captionStyle(), m_exportPanel),
             .stretch = 1},
        panelButton(
            QStringLiteral("Cancel"),
            [this] {
                // Closing the panel takes only the flag. The picked folder stays in m_exportDir,
                // but the panel remains hidden until another pick sets the flag again.
                m_exportOpen = false;
                refresh();
            },
            "exportCancel", m_exportPanel),
        panelButton(
            QStringLiteral("Export"), [this] { runExport(); }, "exportRun", m_exportPanel)}
                                           .release());
    return m_exportPanel;
}

// One row serves two separate paths, each with its own panel and status line: the file button
// leads to restorePanel() and runRestore(), the folder button to importPanel() and runImport().
QWidget* TransferRows::importRow() {
    // Restore from a backup file, or import an export folder.
    PlainRow row = plainRow(QStringLiteral("Import vault"),
                            QStringLiteral("Restore items from an encrypted backup file or an export folder. "
                                           "Items you already have are skipped."),
                            false, this);
    m_fileButton = panelButton(QStringLiteral("Backup file\u2026"), {}, "restorePick", row.row);
    m_folderButton = panelButton(QStringLiteral("Folder\u2026"), {}, "importPick", row.row);
    row.right->addWidget(m_fileButton, 0, Qt::AlignTop);
    row.right->addWidget(m_folderButton, 0, Qt::AlignTop);
    row.column->addWidget(restorePanel(row.row));
    m_restoreLine = named(new StatusLine(row.row), "restoreStatus");
    row.column->addWidget(m_restoreLine);
    row.column->addWidget(importPanel(row.row));
    m_importLine = named(new StatusLine(row.row), "importStatus");
    row.column->addWidget(m_importLine);
    return row.row;
}

QWidget* TransferRows::restorePanel(QWidget* row) {
    m_restorePanel = named(new InlinePanel(row), "restorePanel");
    m_restoreFrom = pathLabel(m_restorePanel, QStringLiteral("restoreFrom"));
    m_restorePanel->column()->addWidget(m_restoreFrom);
    // The panel sits in the row's text column beside the two pick buttons: the field takes a line of its own,
    // so the buttons cannot squeeze it to a sliver.
    m_passphrase = named(passphraseInput(QStringLiteral("Backup passphrase"), m_restorePanel), "restorePassphrase");
    m_restorePanel->column()->addWidget(m_passphrase);
    m_restorePanel->column()->addLayout(
        Row{Stretch{},
            panelButton(
                QStringLiteral("Cancel"),
                [this] {
                    m_restoreOpen = false;
                    refresh();
                },
                "restoreCancel", m_restorePanel),
            panelButton(
                QStringLiteral("Restore"), [this] { runRestore(); }, "restoreRun", m_restorePanel)}
            .release());
    return m_restorePanel;
}

QWidget* TransferRows::importPanel(QWidget* row) {
    m_importPanel = named(new InlinePanel(row), "importPanel");
    m_importFrom = pathLabel(m_importPanel, QStringLiteral("importFrom"));
    m_importPanel->column()->addWidget(m_importFrom);
    m_importPanel->column()->addLayout(
        Row{Stretch{},
            panelButton(
                QStringLiteral("Cancel"),
                [this] {
                    m_importOpen = false;
                    refresh();
                },
                "importCancel", m_importPanel),
            panelButton(
                QStringLiteral("Import"), [this] { runImport(); }, "importRun", m_importPanel)}
            .release());
    return m_importPanel;
}

// Writes the whole state to the widgets and changes none of it, so it can be called after any
// change, however small. A new state member that should be visible has to be applied here.
void TransferRows::refresh() {
    // An empty function while the export runs leaves the button with nothing to do, so no new
    // folder can be picked from it until exportTask() clears the flag.
    m_exportButton->setOnTap(m_exporting ? std::function<void()>() : [this] { pickExportDir(); });
    // The flag and the path are both needed: the flag alone would show a panel with no
    // destination, and the path alone would keep the panel open after Cancel or after the run has
    // started.
    m_exportPanel->setVisible(m_exportOpen && m_exportDir);
    m_exportTo->setText(QStringLiteral("To: ") + m_exportDir.value_or(QString()));
    m_secrets->setValue(m_includeSecrets);
    m_exportLine->setStatus(m_exportStatus, m_exporting, m_exportFailed);
    m_openFolder->setVisible(!m_exporting && m_lastExport);

    // Import and restore share the row, so either one running takes the handler off both pick
    // buttons. The export goes by its own flag.
    const bool importBusy = m_importing || m_restoring;
    m_fileButton->setOnTap(importBusy ? std::function<void()>() : [this] { pickRestoreFile(); });
    m_folderButton->setOnTap(importBusy ? std::function<void()>() : [this] { pickImportDir(); });
    m_restorePanel->setVisible(m_restoreOpen && m_restoreFile);
    m_restoreFrom->setText(QStringLiteral("From: ") + m_restoreFile.value_or(QString()));
    m_restoreLine->setStatus(m_restoreStatus, m_restoring, m_restoreFailed);
    m_importPanel->setVisible(m_importOpen && m_importDir);
    m_importFrom->setText(QStringLiteral("From: ") + m_importDir.value_or(QString()));
    m_importLine->setStatus(m_importStatus, m_importing, m_importFailed);
}

void TransferRows::pickExportDir() { platform::guarded(pick(exportDir), QStringLiteral("settings: export folder")); }
void TransferRows::pickImportDir() { platform::guarded(pick(importDir), QStringLiteral("settings: import folder")); }
void TransferRows::pickRestoreFile() { platform::guarded(pick(restoreFile), QStringLiteral("settings: backup file")); }

// Awaits the picker that fits `which`, then stores the path, opens the matching panel and clears
// what the previous run of that operation left behind. The state of the other two operations is
// untouched.
QCoro::Task<void> TransferRows::pick(int which) {
    const QPointer<TransferRows> self(this);
    std::optional<QString> path;
    try {
        if (which == restoreFile) {
            // A picker that is not provided leaves the path unset, which ends the same way as a
            // cancelled one.
            if (m_services.pickBackupFile) path = co_await m_services.pickBackupFile();
        } else if (m_services.pickFolder) {
            path = co_await m_services.pickFolder();
        }
    } catch (const std::exception&) {
        co_return; // a picker that fails is as good as cancelled
    }
    // The widget may have been destroyed while the picker was open, so `self` is tested before any
    // member is used. A cancelled pick returns here with the earlier path, panel and status
    // unchanged.
    if (!self || !path || path->isEmpty()) co_return;
    switch (which) {
    case exportDir:
        m_exportDir = path;
        m_exportOpen = true;
        m_exportStatus.clear();
        m_exportFailed = false;
        // Hides "Open folder" on the next refresh(), as it would otherwise still point to the
        // previous export.
        m_lastExport.reset();
        break;
    case importDir:
        m_importDir = path;
        m_importOpen = true;
        m_importStatus.clear();
        m_importFailed = false;
        break;
    case restoreFile:
        m_restoreFile = path;
        m_restoreOpen = true;
        m_restoreStatus.clear();
        m_restoreFailed = false;
        // A passphrase typed for an earlier file is not carried over to the newly picked one.
        m_passphrase->clear();
        break;
    }
    refresh();
}

void TransferRows::runExport() {
    // exportTask() dereferences m_exportDir without a check and relies on this test; runImport()
    // and runRestore() do the same for their paths.
    if (m_exportDir) platform::guarded(exportTask(), QStringLiteral("settings: export"));
}
void TransferRows::runImport() {
    if (m_importDir) platform::guarded(importTask(), QStringLiteral("settings: import"));
}
void TransferRows::runRestore() {
    if (m_restoreFile) platform::guarded(restoreTask(), QStringLiteral("settings: restore"));
}

// Runs one export from the state the panel left. The busy state is set and shown before the first
// await, so the pick button has lost its handler by the time control returns to the event loop.
QCoro::Task<void> TransferRows::exportTask() {
    const QPointer<TransferRows> self(this);
    m_exportOpen = false;
    m_exporting = true;
    m_exportStatus = QStringLiteral("Exporting\u2026");
    m_exportFailed = false;
    refresh();
    // Captures the QPointer by value and not `this`, so a progress call that comes after the
    // widget is gone does nothing.
    const auto progress = [self](int done, int total) {
        if (!self) return;
        self->m_exportStatus = QStringLiteral("Exporting\u2026 %1 / %2").arg(done).arg(total);
        self->refresh();
    };
    try {
        const backup::VaultExportRecord record =
            co_await m_sources.backups.exportVault(*m_exportDir, m_includeSecrets, progress);
        // With the widget gone there is no state left to update, so the coroutine ends without
        // clearing the busy flag. The catch block needs the same test, because an exception also
        // arrives after the await.
        if (!self) co_return;
        m_exportStatus = importOutcome(QStringLiteral("Exported"), record.items, record.blobs, 0, 0);
        m_lastExport = record.path;
    } catch (const std::exception& error) {
        if (!self) co_return;
        m_exportStatus = QStringLiteral("Export failed: ") + failureText(error);
        m_exportFailed = true;
    }
    // Reached after success and failure alike; without it the pick button would stay without a
    // handler.
    m_exporting = false;
    refresh();
}

// Follows the same steps as exportTask(), with its own flags and status line.
QCoro::Task<void> TransferRows::importTask() {
    const QPointer<TransferRows> self(this);
    m_importOpen = false;
    m_importing = true;
    m_importStatus = QStringLiteral("Importing\u2026");
    m_importFailed = false;
    refresh();
    const auto progress = [self](int done, int total) {
        if (!self) return;
        self->m_importStatus = QStringLiteral("Importing\u2026 %1 / %2").arg(done).arg(total);
        self->refresh();
    };
    try {
        const backup::ImportRecord record = co_await m_sources.backups.importVault(*m_importDir, progress);
        if (!self) co_return;
        // A full disk is reported in the record and not as an exception, so it ends up here as an
        // outcome text and m_importFailed stays false.
        m_importStatus = importOutcome(QStringLiteral("Imported"), QStringLiteral("Importing"), record);
    } catch (const std::exception& error) {
        if (!self) co_return;
        m_importStatus = QStringLiteral("Import failed: ") + failureText(error);
        m_importFailed = true;
    }
    m_importing = false;
    refresh();
}

QCoro::Task<void> TransferRows::restoreTask() {
    const QPointer<TransferRows> self(this);
    // Copied into the coroutine before the panel closes, so later changes to the field do not
    // affect the running restore.
    const QString passphrase = m_passphrase->text();
    // Tested before any flag changes: the panel stays open with the message below it, and the
    // backup service is not called.
    if (passphrase.isEmpty()) {
        m_restoreStatus = QStringLiteral("Enter the backup passphrase.");
        m_restoreFailed = true;
        refresh();
        co_return;
    }
    m_restoreOpen = false;
    m_restoring = true;
    m_restoreStatus = QStringLiteral("Restoring\u2026");
    m_restoreFailed = false;
    refresh();
    const auto progress = [self](int done, int total) {
        if (!self) return;
        self->m_restoreStatus = QStringLiteral("Restoring\u2026 %1 / %2").arg(done).arg(total);
        self->refresh();
    };
    try {
        const backup::ImportRecord record =
            co_await m_sources.backups.importSealedBackup(*m_restoreFile, passphrase, progress);
        if (!self) co_return;
        m_restoreStatus = importOutcome(QStringLiteral("Restored"), QStringLiteral("Restoring"), record);
        // Cleared only after a restore that went through; after a failure the text stays in the
        // field until the next file is picked.
        m_passphrase->clear();
    } catch (const crypto::BackupWrongPassphrase&) {
        if (!self) co_return;
        // Reopens the panel with the same file and the typed text still in place, so another
        // attempt needs no new pick. Other failures leave the panel closed.
        m_restoreOpen = true;
        m_restoreStatus = QStringLiteral("Wrong backup passphrase.");
        m_restoreFailed = true;
    } catch (const std::exception& error) {
        if (!self) co_return;
        m_restoreStatus = QStringLiteral("Restore failed: ") + failureText(error);
        m_restoreFailed = true;
    }
    // Has to come before refresh(), which gives both pick buttons their handlers back only when
    // neither a restore nor an import is running.
    m_restoring = false;
    refresh();
}

} // namespace tesra::ui::settings
