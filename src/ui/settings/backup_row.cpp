/*
 * Builds the settings row for automatic backups: a switch, a details block for when backups are
 * on, and a set-up panel that replaces the details while it is open. Lasting state is in the
 * preferences and the backup service; the row itself keeps only what is in progress, such as the
 * folder being chosen, its messages and the running flags. refresh combines the two into the
 * widgets. A long action sets its flag, refreshes, waits for the service, then clears the flag and
 * refreshes again, on failure too, so that its button works once more.
 */
#include "ui/settings/backup_row.h"

#include "crypto/keychain/secure_key_store.h"
#include "data/backup/backup_service.h"
#include "data/prefs/preferences.h"
#include "data/repo/preference_store.h"
#include "models/display_labels.h"
#include "platform/log/app_log.h"
#include "platform/log/error_guard.h"
#include "theme/gaps.h"
#include "theme/tesra_theme.h"
#include "ui/passphrase/vault_passphrase_field.h"
#include "ui/settings/settings_blocks.h"
#include "ui/settings/settings_services.h"
#include "ui/settings/settings_sources.h"
#include "ui/text/failure_sentence.h"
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

// A path or folder name cut with an ellipsis when it does not fit.
TextLabel* elided(TextLabel* label) {
    label->setOverflow(TextLabel::Overflow::elide);
    return label;
}

// The last backup's line, in the danger colour while the last run failed.
TextLabel::StyleFn lastBackupStyle(bool problem) {
    // The flag is captured by value because the style is called later, each time with the palette
    // to use.
    return [problem](const TesraColors& c) { return TesraTheme::sans(11.5, problem ? c.dangerText : c.textMuted); };
}

// What the row says when storing the backup key failed. The keyring's own words name D-Bus objects and sessions;
// the row says what happened and what to do, and the log keeps those words for a bug report.
QString storeFailure(const std::exception& error, const QString& where) {
    // Only keyring errors get the special advice and the log entry below; any other exception is
    // turned into a sentence by failureSentence.
    const auto* keyring = dynamic_cast<const crypto::KeychainError*>(&error);
    if (!keyring) return failureSentence(error, where);
    platform::appendSyncLog(where + QStringLiteral(": ") + QString::fromUtf8(error.what()), QStringLiteral("failure"));
    return QStringLiteral("Tesra couldn\u2019t store the backup key in your keyring: ") +
           crypto::keyringAdvice(keyring->cause());
}

} // namespace

BackupRow::BackupRow(const SettingsSources& sources, const SettingsServices& services, QWidget* parent)
    : QWidget(parent), m_sources(sources), m_services(services) {
    PlainRow row = plainRow(QStringLiteral("Back up automatically"),
                            QStringLiteral("Writes a weekly encrypted backup file and keeps the newest 4. Only your "
                                           "backup passphrase opens it, so the folder can safely live in Google "
                                           "Drive, OneDrive or Dropbox."),
                            false, this);
    row.column->addWidget(new widgets::LearnMore(QStringLiteral("backup.setup"), m_services.help,
                                                 QStringLiteral("Learn more"), 11.5, row.row),
                          0, Qt::AlignLeft);
    m_switch = named(new widgets::SettingsToggle(
                         false, [this] { toggle(); }, row.row),
                     "backupSwitch");
    row.right->addWidget(m_switch, 0, Qt::AlignTop);
    // Both blocks are built once and placed in the same column; refresh shows at most one of them
    // at a time.
    row.column->addWidget(details(row.row));
    row.column->addWidget(setupPanel(row.row));
    Column{noMargin, row.row}.attachTo(this);
    // Runs after both blocks exist, because it writes to widgets that details and setupPanel
    // create.
    refresh();
}

// The member pointers are assigned inside the layout expression, as each widget is made. m_details
// has to be set before it, being the parent of them all, including the panel that resumePanel
// adds.
QWidget* BackupRow::details(QWidget* row) {
    // What shows while backups are on.
    m_details = new QWidget(row);
    Column{Margins{0, theme::kGap, 0, 0},
           Spacing{theme::kGapTight},
           Row{Cell{.widget = m_folder = elided(
                        textLabel({}, monoStyle(11, &TesraColors::text), m_details, QStringLiteral("backupFolder"))),
                    .stretch = 1},
               named(settingsButton(
                         QStringLiteral("Change"), std::nullopt,
                         [this] { platform::guarded(pickFolder(false), QStringLiteral("settings: backup folder")); },
                         false, false, m_details),
                     "backupFolderChange"),
               m_now = named(settingsButton(QStringLiteral("Back up now"), std::nullopt, {}, false, false, m_details),
                             "backupNow")},
           m_last = textLabel({}, lastBackupStyle(false), m_details, QStringLiteral("lastBackup")),
           resumePanel(),
           m_messageText =
               textLabel({}, monoStyle(11, &TesraColors::textSecondary), m_details, QStringLiteral("backupMessage")),
           Cell{.widget = named(new AccentLink(
                                    QStringLiteral("Change backup passphrase"), [this] { openSetup(); }, m_details),
                                "changeBackupPassphrase"),
                .align = Qt::AlignLeft}}
        .attachTo(m_details);
    return m_details;
}

// Called from within details, once m_details exists. The button gets its handler from refresh,
// like the other buttons that can be busy.
QWidget* BackupRow::resumePanel() {
    m_resumePanel = named(new InlinePanel(m_details), "resumePanel");
    m_resumePanel->column()->addLayout(Row{
        Cell{.widget = m_resumeField =
                 passphraseInput(QStringLiteral("Backup passphrase"), m_resumePanel, QStringLiteral("resumeField")),
             .stretch = 1},
        m_resumeButton =
            named(settingsButton(QStringLiteral("Resume"), std::nullopt, {}, false, false, m_resumePanel), "resume")}
                                           .release());
    return m_resumePanel;
}

// One panel serves both the first set-up and a later change of passphrase; refresh chooses the
// wording by whether a backup wrap is stored.
QWidget* BackupRow::setupPanel(QWidget* row) {
    m_setupPanel = named(new InlinePanel(row), "backupSetup");
    QVBoxLayout* column = m_setupPanel->column();
    column->addLayout(
        Row{Cell{.widget = m_setupTo =
                     elided(textLabel({}, monoStyle(11, &TesraColors::text), m_setupPanel, QStringLiteral("setupTo"))),
                 .stretch = 1},
            named(settingsButton(
                      QStringLiteral("Change"), std::nullopt,
                      [this] { platform::guarded(pickFolder(true), QStringLiteral("settings: backup folder")); }, false,
                      false, m_setupPanel),
                  "setupFolderChange")}
            .release());
    m_passphraseLabel = textLabel({}, labelStyle(), m_setupPanel, QStringLiteral("setupPassphraseLabel"));
    column->addWidget(m_passphraseLabel);
    // The repeat field comes first: the passphrase field checks what is typed against it.
    m_repeat =
        passphraseInput(QStringLiteral("Repeat the backup passphrase"), m_setupPanel, QStringLiteral("setupRepeat"));
    m_passphrase =
        named(new VaultPassphraseField(QStringLiteral("Backup passphrase"), m_repeat, m_setupPanel), "setupPassphrase");
    // On screen the passphrase stands above its repeat, although it had to be created second.
    column->addWidget(m_passphrase);
    column->addWidget(m_repeat);
    column->addWidget(textLabel(
        QStringLiteral("This passphrase is separate from your vault passphrase and never leaves this computer. If you "
                       "lose it, your backup files cannot be opened."),
        captionStyle(), m_setupPanel));
    m_setupErrorText = textLabel(
        {}, [](const TesraColors& c) { return TesraTheme::sans(11.5, c.dangerText); }, m_setupPanel,
        QStringLiteral("setupError"));
    column->addWidget(m_setupErrorText);
    column->addLayout(
        Row{Stretch{},
            m_setupCancel = named(
                settingsButton(QStringLiteral("Cancel"), std::nullopt, {}, false, false, m_setupPanel), "setupCancel"),
            m_setupMain = named(settingsButton(QStringLiteral("Turn on"), std::nullopt, {}, true, false, m_setupPanel),
                                "setupConfirm")}
            .release());
    return m_setupPanel;
}

// Picks the line by priority: the service's current error, then "never" when no time is stored,
// then the date of the last backup. The summary follows the date after a dot, and is left out
// together with the dot when it is empty.
QString BackupRow::lastBackupLine() const {
    const prefs::Preferences& prefs = m_sources.preferences.prefs();
    if (const auto& problem = m_sources.backups.state().error) return *problem;
    if (prefs.lastBackupAt <= 0) return QStringLiteral("Last backed up: never");
    QString line = QStringLiteral("Last backed up ") + models::formatCaptureDate(prefs.lastBackupAt);
    if (!prefs.lastBackupSummary.isEmpty()) line += QStringLiteral(" \u00b7 ") + prefs.lastBackupSummary;
    return line;
}

// Brings the widgets in line with the preferences, the service's state and the row's own fields.
// It is called after each change of the row's own state and changes none of it.
void BackupRow::refresh() {
    const prefs::Preferences& prefs = m_sources.preferences.prefs();
    const bool setUp = prefs.backupWrap.has_value();
    // Backups count as on only if a wrap is stored as well: with autoBackup set but no wrap, the
    // switch shows off and the details stay hidden.
    const bool on = prefs.autoBackup && setUp;
    // The switch follows the stored preference rather than the tap, so it stays off while the
    // set-up panel is open for the first time.
    m_switch->setValue(on);
    m_setupPanel->setVisible(m_setupOpen);
    m_details->setVisible(on && !m_setupOpen);

    m_folder->setText(prefs.backupDir.value_or(QStringLiteral("No folder chosen")));
    m_now->setLabel(m_backingUp ? QStringLiteral("Backing up\u2026") : QStringLiteral("Back up now"));
    // While a backup runs the button has no handler, which keeps a second press from starting
    // another.
    m_now->setOnTap(m_backingUp ? std::function<void()>() : [this] { backUpNow(); });
    const bool problem = m_sources.backups.state().error.has_value();
    m_last->setText(lastBackupLine());
    m_last->setStyle(lastBackupStyle(problem));
    // The panel lies inside the details block, so it is seen only when the service asks for the
    // passphrase and the details are visible too.
    m_resumePanel->setVisible(m_sources.backups.state().needsPassphrase);
    m_resumeButton->setLabel(m_resumeChecking ? QStringLiteral("Checking\u2026") : QStringLiteral("Resume"));
    m_resumeButton->setOnTap(m_resumeChecking ? std::function<void()>() : [this] { resume(); });
    m_messageText->setText(m_message);
    m_messageText->setVisible(!m_message.isEmpty());

    m_setupTo->setText(QStringLiteral("To: ") + m_setupFolder.value_or(QStringLiteral("No folder chosen")));
    m_passphraseLabel->setText(setUp ? QStringLiteral("New backup passphrase") : QStringLiteral("Backup passphrase"));
    m_setupErrorText->setText(m_setupError);
    m_setupErrorText->setVisible(!m_setupError.isEmpty());
    // Cancel merely closes the panel. Whatever was typed is cleared the next time openSetupTask
    // runs, and during a running set-up the button has no handler.
    m_setupCancel->setOnTap(m_setupRunning ? std::function<void()>() : [this] {
        m_setupOpen = false;
        refresh();
    });
    // A running set-up comes first, whatever is stored; otherwise a stored wrap means that the
    // passphrase is being changed.
    m_setupMain->setLabel(m_setupRunning ? QStringLiteral("Backing up\u2026")
                          : setUp        ? QStringLiteral("Change passphrase")
                                         : QStringLiteral("Turn on"));
    m_setupMain->setOnTap(m_setupRunning ? std::function<void()>() : [this] { confirmSetup(); });
}

// With a wrap stored, the switch simply flips automatic backups, and turning them back on asks for
// no passphrase. Without one there is nothing to encrypt with yet, so the set-up panel opens and
// the preference is left alone.
void BackupRow::toggle() {
    const prefs::Preferences& prefs = m_sources.preferences.prefs();
    const bool shown = prefs.autoBackup && prefs.backupWrap.has_value();
    if (shown || prefs.backupWrap) {
        m_sources.backups.setAutoBackup(!shown);
        return;
    }
    openSetup();
}

void BackupRow::openSetup() { platform::guarded(openSetupTask(), QStringLiteral("settings: backup set-up")); }

QCoro::Task<void> BackupRow::openSetupTask() {
    std::optional<QString> folder = m_sources.preferences.prefs().backupDir;
    // A stored folder wins; otherwise one is suggested under the documents folder, so
    // /home/me/Documents gives /home/me/Documents/Tesra Backups. If neither is known, the folder
    // stays unset and confirmSetup asks for one.
    if (!folder && m_services.documentsFolder) {
        if (const auto documents = m_services.documentsFolder()) folder = *documents + QStringLiteral("/Tesra Backups");
    }
    m_setupOpen = true;
    m_setupError.clear();
    // Held in the row only: the folder reaches the backup service when the set-up is confirmed, so
    // cancelling leaves the stored one as it was.
    m_setupFolder = folder;
    // Both fields start empty, so nothing typed before a cancel or a failed attempt is carried
    // over.
    m_passphrase->setText({});
    m_repeat->clear();
    refresh();
    co_return;
}

// Reports the first problem found, in the order folder, empty passphrase, mismatch, so one message
// shows at a time. The passphrases are compared exactly as typed: "abc" and "abc " with a trailing
// space do not match.
void BackupRow::confirmSetup() {
    if (!m_setupFolder || m_setupFolder->trimmed().isEmpty()) {
        m_setupError = QStringLiteral("Choose a folder for your backups.");
    } else if (m_passphrase->text().isEmpty()) {
        m_setupError = QStringLiteral("Choose a backup passphrase.");
    } else if (m_passphrase->text() != m_repeat->text()) {
        m_setupError = QStringLiteral("Passphrases don't match.");
    } else {
        // Both values are passed by value, so the coroutine has its own copies and later edits to
        // the fields don't reach the running set-up.
        platform::guarded(setupTask(*m_setupFolder, m_passphrase->text()), QStringLiteral("settings: backup set-up"));
        return;
    }
    refresh();
    // Comes after refresh, because showing the error line above the button can move the button
    // down.
    keepInSight(m_setupMain);
}

QCoro::Task<void> BackupRow::setupTask(QString folder, QString passphrase) {
    const QPointer<BackupRow> self(this);
    // Set before the wait, so that refresh takes the handlers from both Cancel and the main button
    // and the panel can't be closed or confirmed twice meanwhile.
    m_setupRunning = true;
    m_setupError.clear();
    refresh();
    std::optional<QString> failure;
    try {
        // There are three endings: no value means success, a text is a problem to show in the
        // panel, and an exception is handled below.
        failure = co_await m_sources.backups.setupBackup(std::move(folder), std::move(passphrase));
    } catch (const std::exception& error) {
        // The keychain or the key wrap refused: the row says so, and the error guard still hears of it.
        if (self) {
            // Cleared before the exception goes on; otherwise the panel would keep saying "Backing
            // up…" with no button that works.
            m_setupRunning = false;
            m_setupError = storeFailure(error, QStringLiteral("backup setup"));
            refresh();
            keepInSight(m_setupMain);
        }
        throw;
    }
    if (!self) co_return;
    m_setupRunning = false;
    // Success closes the panel and empties both fields, so the passphrase does not linger in them.
    // After a reported problem they keep their text, and the user can try again without retyping.
    if (!failure) {
        m_setupOpen = false;
        m_message = QStringLiteral("Backed up.");
        m_passphrase->setText({});
        m_repeat->clear();
    } else {
        m_setupError = *failure;
    }
    refresh();
    // Still open here means that the set-up failed and its error line has just appeared.
    if (m_setupOpen) keepInSight(m_setupMain);
}

void BackupRow::backUpNow() { platform::guarded(backUpNowTask(), QStringLiteral("settings: back up now")); }

QCoro::Task<void> BackupRow::backUpNowTask() {
    const QPointer<BackupRow> self(this);
    m_backingUp = true;
    // Removes the message of an earlier run, which would otherwise stand beside "Backing up…".
    m_message.clear();
    refresh();
    std::optional<QString> problem;
    try {
        problem = co_await m_sources.backups.runBackupNow();
    } catch (...) {
        if (self) {
            // Frees the button before the exception is passed on to the guard in backUpNow.
            m_backingUp = false;
            refresh();
        }
        throw;
    }
    if (!self) co_return;
    m_backingUp = false;
    // The service returns a text only when something went wrong, so no value reads as success.
    m_message = problem.value_or(QStringLiteral("Backed up."));
    refresh();
}

void BackupRow::resume() {
    // The text is taken at the moment of the press; typing on during the check does not change
    // what is checked.
    platform::guarded(resumeTask(m_resumeField->text()), QStringLiteral("settings: resume backups"));
}

QCoro::Task<void> BackupRow::resumeTask(QString passphrase) {
    const QPointer<BackupRow> self(this);
    m_resumeChecking = true;
    refresh();
    bool opened = false;
    try {
        // False means that the passphrase did not fit, while an exception means that the check
        // could not be completed, so the two lead to different messages.
        opened = co_await m_sources.backups.reauthorizeBackup(std::move(passphrase));
    } catch (const std::exception& error) {
        if (self) {
            m_resumeChecking = false;
            m_message = storeFailure(error, QStringLiteral("backup resume"));
            refresh();
        }
        throw;
    }
    if (!self) co_return;
    m_resumeChecking = false;
    if (opened) {
        // Emptied on success only; a wrong passphrase stays in the field to be corrected.
        m_resumeField->clear();
        m_message = QStringLiteral("Backups resumed.");
    } else {
        m_message = QStringLiteral("Wrong backup passphrase.");
    }
    refresh();
}

// Serves both "Change" buttons. For the set-up panel the choice waits in m_setupFolder until it is
// confirmed; from the details block it goes to the backup service at once.
QCoro::Task<void> BackupRow::pickFolder(bool forSetup) {
    if (!m_services.pickFolder) co_return;
    const QPointer<BackupRow> self(this);
    const std::optional<QString> path = co_await m_services.pickFolder();
    // A dialog closed without a choice gives no path, and the folder in use then stays as it is.
    if (!self || !path || path->isEmpty()) co_return;
    if (forSetup) {
        m_setupFolder = path;
        refresh();
    } else {
        m_sources.backups.setBackupDir(*path);
    }
}

} // namespace tesra::ui::settings
