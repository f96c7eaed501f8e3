#include "ui/passphrase/vault_passphrase_field.h"
#include "ui/settings/backup_row.h"
#include "ui/settings/settings_blocks.h"
#include "ui/settings/settings_format.h"
#include "ui/settings/storage_pane.h"
#include "ui/settings/transfer_rows.h"
#include "widgets/glyph_view.h"
#include "widgets/text_label.h"

#include "data/backup/backup_records.h"
#include "data/repo/capture/capture_pipeline.h"
#include "platform/log/app_log.h"
#include "settings_fixture.h"
#include "support/file_io.h"
#include "support/nothing_clipped.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace tesra::ui::settings {
namespace {

TEST(ImportOutcome, AddsOnlyTheCountsThatHappened) {
    EXPECT_EQ(importOutcome(QStringLiteral("Restored"), 120, 8, 5, 0),
              "Restored 120 items (8 files) \u00b7 5 already present");
    EXPECT_EQ(importOutcome(QStringLiteral("Imported"), 3, 0, 0, 2), "Imported 3 items (0 files) \u00b7 2 unreadable");
    EXPECT_EQ(importOutcome(QStringLiteral("Restored"), 0, 0, 0, 0), "Restored 0 items (0 files)");
    // One of a kind reads in the singular.
    EXPECT_EQ(importOutcome(QStringLiteral("Restored"), 1, 1, 1, 1),
              "Restored 1 item (1 file) \u00b7 1 already present \u00b7 1 unreadable");
}

// Entries a full disk kept out are not unreadable: the outcome says the disk is full and that running it again once
// there is space brings them. A restore into a full data folder used to read as a damaged backup.
TEST(ImportOutcome, SaysWhenTheDiskFilledUpAndThatRunningAgainBringsTheRest) {
    const struct {
        const char* verb;
        const char* again;
        backup::ImportRecord record;
        const char* said;
    } cases[] = {
        {"Restored",
         "Restoring",
         {.blobs = 16, .diskFull = true, .failed = 750, .imported = 250},
         "Restored 250 items (16 files) \u00b7 750 not restored: the disk of the data folder is full. Restoring again "
         "once there is space brings the rest."},
        {"Imported",
         "Importing",
         {.diskFull = true, .failed = 3, .imported = 1, .skipped = 2},
         "Imported 1 item (0 files) \u00b7 2 already present \u00b7 3 not imported: the disk of the data folder is "
         "full. Importing again once there is space brings the rest."},
        {"Restored",
         "Restoring",
         {.blobs = 16, .failed = 750, .imported = 250},
         "Restored 250 items (16 files) \u00b7 750 unreadable"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(importOutcome(QString::fromUtf8(c.verb), QString::fromUtf8(c.again), c.record),
                  QString::fromUtf8(c.said));
    }
}

class StoragePaneTest : public SettingsFixture {
protected:
    StoragePane* storage() { return pane<StoragePane>(SettingsView::vault); }
    [[nodiscard]] QScrollArea* paneScroll() const { return find<QScrollArea>(QStringLiteral("paneScroll")); }
    // Whether the pane shows all of `w` without a further scroll.
    [[nodiscard]] bool inSight(const QWidget* w) const {
        const QWidget* port = paneScroll()->viewport();
        return w->isVisible() && port->rect().contains(QRect(w->mapTo(port, QPoint(0, 0)), w->size()));
    }
    QString text(const QString& name) { return find<widgets::TextLabel>(name)->text(); }
    // Settings opened on the vault, and the backup set-up given a picked folder and its passphrase twice; not yet
    // confirmed.
    void fillBackupSetup() {
        open({}, SettingsView::vault);
        BackupRow* backups = storage()->backups();
        pickedFolder = dir.file(QStringLiteral("backups"));
        backups->openSetup();
        settle();
        QTest::mouseClick(find(QStringLiteral("setupFolderChange")), Qt::LeftButton);
        QTRY_COMPARE(backups->setupFolder(), *pickedFolder);
        backups->passphrase()->setText(QStringLiteral("correct horse battery"));
        backups->repeat()->setText(QStringLiteral("correct horse battery"));
    }
};

TEST_F(StoragePaneTest, ClearingHistoryAsksWithTheCountThenReportsIt) {
    open({}, SettingsView::vault);
    EXPECT_EQ(text(QStringLiteral("historyCount")), "0");
    EXPECT_FALSE(find<widgets::GhostButton>(QStringLiteral("clearHistory"))->hasHandler()) << "nothing to clear";
    for (const char* t : {"one", "two", "three"})
        repo->capture().captureText(QString::fromLatin1(t));
    settle();
    confirmAnswer = false;
    QTest::mouseClick(find(QStringLiteral("clearHistory")), Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].title, "Delete 3 history items?");
    EXPECT_EQ(asked[0].body, "Everything not saved to your Vault is deleted. This can't be undone.");
    EXPECT_EQ(repo->historyCount(), 3) << "declined";

    confirmAnswer = true;
    storage()->confirmClearHistory();
    QTRY_COMPARE(storage()->status(), "Cleared 3 items.");
    EXPECT_EQ(repo->historyCount(), 0);
    EXPECT_FALSE(storage()->busy());
    // The line stands at the foot of a pane taller than the window; the pane scrolls to it.
    EXPECT_TRUE(inSight(find(QStringLiteral("storageStatus")))) << "the outcome is out of sight";
}

// The image cache is measured by a worker: a notification shows the last size at once and the new one when
// the worker answers, and a change made while a measurement runs is measured again after it.
TEST_F(StoragePaneTest, TheImageCacheSizeIsMeasuredOffTheLoopAfterEveryNotification) {
    const auto blob = [this](const char* name, qsizetype size) {
        QFile file(repo->blobs().path() + u'/' + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'b'));
    };
    blob("a", 100);
    blob("b", 20);
    open({}, SettingsView::vault);
    QTRY_COMPARE(storage()->cacheBytes(), std::optional<qint64>(120));
    EXPECT_EQ(text(QStringLiteral("cacheSize")), fmtBytes(120));

    blob("c", 3000);
    Q_EMIT repo->changed();
    EXPECT_EQ(text(QStringLiteral("cacheSize")), fmtBytes(120)) << "the last size shows until the new one is in";
    blob("d", 40000);
    Q_EMIT repo->changed();
    QTRY_COMPARE(storage()->cacheBytes(), std::optional<qint64>(43120));
    EXPECT_EQ(text(QStringLiteral("cacheSize")), fmtBytes(43120));
}

TEST_F(StoragePaneTest, RetentionAndFoldersFollowTheStoredPreferences) {
    repo->settings().setRetainCount(250);
    open({}, SettingsView::vault);
    auto* count = find<Segmented>(QStringLiteral("retainCount"));
    EXPECT_EQ(count->labels(), (QStringList{"Keep everything", "100", "500", "1,000", "10,000"}));
    EXPECT_EQ(count->selected(), 0) << "250 is no choice: Keep everything shows selected";
    count->click(2);
    EXPECT_EQ(repo->prefs().retainCount, 500);
    settle();
    EXPECT_EQ(count->selected(), 2);
    find<Segmented>(QStringLiteral("retainDays"))->click(3);
    EXPECT_EQ(repo->prefs().retainDays, 365);

    // Unbound: no cache clearing and no re-download.
    EXPECT_FALSE(find(QStringLiteral("clearCache"))->isVisible());
    EXPECT_FALSE(find(QStringLiteral("redownloadRow"))->isVisible());

    EXPECT_EQ(text(QStringLiteral("saveDir")), "Downloads");
    pickedFolder = QStringLiteral("/home/ada/Saved");
    QTest::mouseClick(find(QStringLiteral("saveChange")), Qt::LeftButton);
    QTRY_COMPARE(text(QStringLiteral("saveDir")), "/home/ada/Saved");
    QTest::mouseClick(find(QStringLiteral("saveReset")), Qt::LeftButton);
    settle();
    EXPECT_EQ(text(QStringLiteral("saveDir")), "Downloads");
    EXPECT_EQ(text(QStringLiteral("dataDir")), dir.path());
}

TEST_F(StoragePaneTest, ExportAndImportReportTheirOutcomesAndFailures) {
    repo->capture().captureText(QStringLiteral("exported text"));
    open({}, SettingsView::vault);
    TransferRows* rows = storage()->transfers();
    const QString target = dir.file(QStringLiteral("exports"));
    QDir().mkpath(target);
    pickedFolder = target;
    rows->pickExportDir();
    QTRY_VERIFY(rows->exportPanelOpen());
    rows->runExport();
    QTRY_COMPARE(rows->exportStatus(), "Exported 1 item (0 files)");
    EXPECT_TRUE(find(QStringLiteral("openExport"))->isVisible());

    pickedFolder = dir.file(QStringLiteral("not-an-export"));
    QDir().mkpath(*pickedFolder);
    rows->pickImportDir();
    settle();
    rows->runImport();
    QTRY_COMPARE(rows->importStatus(), "Import failed: No vault.json in that folder. Pick a Tesra export.");
}

TEST_F(StoragePaneTest, ARestoreNeedsAPassphraseAndAWrongOneReopensThePanel) {
    repo->capture().captureText(QStringLiteral("kept safe"));
    open({}, SettingsView::vault);
    BackupRow* backups = storage()->backups();
    const QString folder = dir.file(QStringLiteral("backups"));

    // Set-up checks in order: folder, passphrase, repeat.
    backups->openSetup();
    settle();
    EXPECT_EQ(backups->setupFolder(), "/home/ada/Documents/Tesra Backups");
    EXPECT_EQ(text(QStringLiteral("setupPassphraseLabel")), "Backup passphrase");
    backups->confirmSetup();
    EXPECT_EQ(backups->setupError(), "Choose a backup passphrase.");
    backups->passphrase()->setText(QStringLiteral("correct horse battery"));
    backups->repeat()->setText(QStringLiteral("correct horse battery "));
    backups->confirmSetup();
    EXPECT_EQ(backups->setupError(), "Passphrases don't match.");
    EXPECT_FALSE(repo->prefs().backupWrap) << "nothing stored";
    pickedFolder = folder;
    QTest::mouseClick(find(QStringLiteral("setupFolderChange")), Qt::LeftButton);
    QTRY_COMPARE(backups->setupFolder(), folder);
    backups->repeat()->setText(QStringLiteral("correct horse battery"));
    backups->confirmSetup();
    QTRY_COMPARE_WITH_TIMEOUT(backups->message(), "Backed up.", 30'000);
    EXPECT_FALSE(backups->setupOpen());
    EXPECT_TRUE(repo->prefs().autoBackup);
    EXPECT_TRUE(backups->lastBackupLine().startsWith("Last backed up ")) << backups->lastBackupLine().toStdString();
    EXPECT_TRUE(backups->lastBackupLine().endsWith(" \u00b7 1 item, 0 files"))
        << backups->lastBackupLine().toStdString();
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.tesravault")});
    ASSERT_EQ(files.size(), 1);

    TransferRows* rows = storage()->transfers();
    pickedFile = folder + u'/' + files[0];
    rows->pickRestoreFile();
    QTRY_VERIFY(rows->restorePanelOpen());
    rows->runRestore();
    EXPECT_EQ(rows->restoreStatus(), "Enter the backup passphrase.");
    EXPECT_TRUE(rows->restorePanelOpen());
    rows->restorePassphrase()->setText(QStringLiteral("wrong"));
    rows->runRestore();
    QTRY_COMPARE_WITH_TIMEOUT(rows->restoreStatus(), "Wrong backup passphrase.", 30'000);
    // Shown as what went wrong, not with the completed check.
    const auto* restoreLine = find<StatusLine>(QStringLiteral("restoreStatus"));
    EXPECT_TRUE(restoreLine->failed());
    EXPECT_EQ(restoreLine->findChild<widgets::GlyphView*>()->glyph(), SettingsGlyphs::failed);
    EXPECT_TRUE(rows->restorePanelOpen());
    EXPECT_EQ(rows->restorePassphrase()->text(), "wrong") << "the typed passphrase stays";
    rows->restorePassphrase()->setText(QStringLiteral("correct horse battery"));
    rows->runRestore();
    QTRY_COMPARE_WITH_TIMEOUT(rows->restoreStatus(), "Restored 0 items (0 files) \u00b7 1 already present", 30'000);
    EXPECT_FALSE(restoreLine->failed());
    EXPECT_EQ(restoreLine->findChild<widgets::GlyphView*>()->glyph(), SettingsGlyphs::done);
    EXPECT_TRUE(rows->restorePassphrase()->text().isEmpty());

    // Switching off keeps the set-up; the details go.
    QTest::mouseClick(find(QStringLiteral("backupSwitch")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(repo->prefs().autoBackup);
    EXPECT_TRUE(repo->prefs().backupWrap);
    backups->openSetup();
    settle();
    EXPECT_EQ(backups->setupFolder(), folder);
    EXPECT_EQ(text(QStringLiteral("setupPassphraseLabel")), "New backup passphrase");
}

// A named pipe picked as the backup file: nothing ever writes to it, and opening it to read would wait for a writer
// for good, with "Restoring…" on screen and a quit hanging on the worker. It is refused at once as a file that is not
// a backup.
TEST_F(StoragePaneTest, AFifoPickedForRestoreIsRefusedAtOnce) {
    open({}, SettingsView::vault);
    TransferRows* rows = storage()->transfers();
    const QString fifo = dir.file(QStringLiteral("pipe.tesravault"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    pickedFile = fifo;
    rows->pickRestoreFile();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->restorePanelOpen(); }));
    rows->restorePassphrase()->setText(QStringLiteral("correct horse battery"));
    rows->runRestore();
    const bool answered = QTest::qWaitFor([&] { return !rows->busy(); }, 20'000);
    if (!answered) {
        // Lets the worker that waits on the pipe go, so the run can end.
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !rows->busy(); }, 20'000));
    }
    EXPECT_TRUE(answered) << "still restoring from a pipe nothing writes to";
    EXPECT_EQ(rows->restoreStatus(), "Restore failed: That doesn't look like a Tesra backup file.");
}

// A socket picked as the backup file cannot even be opened for reading. It is refused as a file that is not a backup,
// as a pipe is, rather than with the system's words and its full path.
TEST_F(StoragePaneTest, ASocketPickedForRestoreIsRefusedAsNoBackup) {
    open({}, SettingsView::vault);
    TransferRows* rows = storage()->transfers();
    const QString socketPath = dir.file(QStringLiteral("socket.tesravault"));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    const std::unique_ptr<const int, void (*)(const int*)> closing(&listener, [](const int* fd) { ::close(*fd); });
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(socketPath);
    ASSERT_LT(name.size(), qsizetype(sizeof(address.sun_path)));
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    pickedFile = socketPath;
    rows->pickRestoreFile();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->restorePanelOpen(); }));
    rows->restorePassphrase()->setText(QStringLiteral("correct horse battery"));
    rows->runRestore();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rows->busy(); }, 20'000));
    EXPECT_EQ(rows->restoreStatus(), "Restore failed: That doesn't look like a Tesra backup file.");
}

// The row's details (folder, last backup) are laid out while the row is built once backups are on, so Settings
// opened again after turning them on must build that row.
TEST_F(StoragePaneTest, SettingsOpenAgainOnceAutomaticBackupsAreOn) {
    fillBackupSetup();
    BackupRow* backups = storage()->backups();
    backups->confirmSetup();
    QTRY_COMPARE_WITH_TIMEOUT(backups->message(), "Backed up.", 30'000);
    ASSERT_TRUE(repo->prefs().autoBackup);

    open({}, SettingsView::vault);
    const auto* last = find<widgets::TextLabel>(QStringLiteral("lastBackup"));
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->isVisible());
    EXPECT_TRUE(last->text().startsWith("Last backed up ")) << last->text().toStdString();
}

// The restore panel shares the row's text column with the two pick buttons; its passphrase must still be a
// field one can type into and read, and nothing in the pane may be cut off.
TEST_F(StoragePaneTest, TheRestorePanelGivesItsPassphraseALineOfItsOwn) {
    open({}, SettingsView::vault);
    TransferRows* rows = storage()->transfers();
    pickedFile = dir.file(QStringLiteral("Tesra 2026-12-15.tesravault"));
    rows->pickRestoreFile();
    QTRY_VERIFY(rows->restorePanelOpen());
    settle();
    QWidget* panel = find(QStringLiteral("restorePanel"));
    ASSERT_TRUE(panel->isVisible());
    EXPECT_GE(rows->restorePassphrase()->width(), panel->width() - 24 - 1) << "as wide as the panel's inside";
    EXPECT_GE(rows->restorePassphrase()->width(), 200);
    tesra::test::expectNothingClipped(window.get());
}

// The keyring's own words name D-Bus objects; the set-up says in plain words that the key was not stored and what
// to do, and once the keyring takes it the next try turns backups on.
TEST_F(StoragePaneTest, AKeyringThatDoesNotTakeTheBackupKeyIsToldInPlainWords) {
    using Cause = crypto::KeychainError::Cause;
    const struct {
        const char* backend;
        Cause cause;
        const char* advice;
    } cases[] = {
        {"keychain write failed: Object does not exist at path \u201C/org/freedesktop/secrets/collection/login\u201D",
         Cause::refused, "you have a default keyring"},
        {"keychain write failed: The session wrapping the secret does not exist", Cause::refused,
         "you have a default keyring"},
        {"keychain write failed: Collection is locked", Cause::locked, "Unlock it"},
        {"keychain write failed: No keychain service available", Cause::unavailable, "no keyring service is running"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.backend);
        const std::optional<QString> fingerprint = repo->prefs().backupKeyFp;
        keys.failing = true;
        keys.failure = crypto::KeychainError(c.backend, c.cause);
        fillBackupSetup();
        BackupRow* backups = storage()->backups();
        QTest::mouseClick(find(QStringLiteral("setupConfirm")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!backups->setupError().isEmpty(), 30'000);
        const QString said = backups->setupError();
        EXPECT_TRUE(said.startsWith(QStringLiteral("Tesra couldn\u2019t store the backup key in your keyring: ")))
            << said.toStdString();
        EXPECT_TRUE(said.contains(QLatin1String(c.advice))) << said.toStdString();
        EXPECT_TRUE(said.endsWith(QStringLiteral("then try again."))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("keychain"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("/org/freedesktop"))) << said.toStdString();
        EXPECT_TRUE(find<widgets::TextLabel>(QStringLiteral("setupError"))->isVisible());
        EXPECT_EQ(repo->prefs().backupKeyFp, fingerprint) << "nothing changed";

        keys.failing = false;
        QTest::mouseClick(find(QStringLiteral("setupConfirm")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(backups->message(), "Backed up.", 30'000);
        EXPECT_TRUE(repo->prefs().autoBackup);
    }
}

// "Back up now" after the keyring went away (or locked, or refused the read): the row names the cause and what to
// do in place of the keyring's own words, which only the log keeps.
TEST_F(StoragePaneTest, ABackupThatCannotReadTheKeyringSaysWhyInPlainWords) {
    using Cause = crypto::KeychainError::Cause;
    const struct {
        const char* backend;
        Cause cause;
        const char* said;
    } cases[] = {
        {"keychain read failed: The name org.freedesktop.secrets was not provided by any .service files",
         Cause::unavailable,
         "Backup failed: no keyring service is running. Start your desktop\u2019s keyring (GNOME Keyring or KWallet), "
         "or log out and back in, then try again."},
        {"keychain read failed: Collection is locked", Cause::locked,
         "Backup failed: the keyring is locked. Unlock it (in Passwords and Keys, or by logging out and back in), "
         "then try again."},
        {"keychain read failed: The session wrapping the secret does not exist", Cause::refused,
         "Backup failed: the keyring refused the request. Check in Passwords and Keys that you have a default "
         "keyring and that it is unlocked (create one if there is none), then try again."},
    };
    fillBackupSetup();
    BackupRow* backups = storage()->backups();
    backups->confirmSetup();
    QTRY_COMPARE_WITH_TIMEOUT(backups->message(), "Backed up.", 30'000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.backend);
        keys.failing = true;
        keys.failure = crypto::KeychainError(c.backend, c.cause);
        QTest::mouseClick(find(QStringLiteral("backupNow")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!backups->message().isEmpty() && backups->message() != "Backed up.", 30'000);
        EXPECT_EQ(backups->message(), QString::fromUtf8(c.said));
        EXPECT_EQ(text(QStringLiteral("lastBackup")), QString::fromUtf8(c.said));
        const std::optional<QString> logged = platform::AppLog::process().lastFile();
        ASSERT_TRUE(logged);
        EXPECT_TRUE(QString::fromUtf8(tesra::test::readFile(*logged)).contains(QString::fromUtf8(c.backend)))
            << "the keyring's words are kept for a bug report";

        keys.failing = false;
        QTest::mouseClick(find(QStringLiteral("backupNow")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(backups->message(), "Backed up.", 30'000);
    }
}

// A failure's sentence grows the set-up under its fields; the set-up's buttons, scrolled to the window's foot before,
// stay in sight with the sentence above them, a short one or the keyring's long one alike.
TEST_F(StoragePaneTest, AFailureUnderTheBackupSetUpKeepsItsButtonsInSight) {
    const struct {
        const char* failure;
        bool keyring;
    } cases[] = {{"passphrases that differ", false}, {"a keyring that refuses the key", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure);
        keys.failing = c.keyring;
        keys.failure =
            crypto::KeychainError("keychain write failed: Collection is locked", crypto::KeychainError::Cause::locked);
        fillBackupSetup();
        if (!c.keyring) storage()->backups()->repeat()->setText(QStringLiteral("correct horse battery staple"));
        // Scrolled so that the buttons stand at the window's foot, as a wheel leaves them.
        auto* confirm = find<widgets::GhostButton>(QStringLiteral("setupConfirm"));
        QScrollBar* bar = paneScroll()->verticalScrollBar();
        bar->setValue(bar->value() + confirm->mapTo(paneScroll()->viewport(), QPoint(0, confirm->height())).y() -
                      paneScroll()->viewport()->height());
        settle();
        ASSERT_TRUE(inSight(confirm));

        QTest::mouseClick(confirm, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!storage()->backups()->setupError().isEmpty(), 30'000);
        settle();
        for (const char* name : {"setupError", "setupCancel", "setupConfirm"})
            EXPECT_TRUE(inSight(find(QString::fromLatin1(name)))) << name << " out of sight";
        tesra::test::expectNothingClipped(window.get());
    }
}

TEST_F(StoragePaneTest, SwitchingOnWithoutSetUpOpensThePanelAndStoresNothing) {
    open({}, SettingsView::vault);
    EXPECT_EQ(storage()->backups()->lastBackupLine(), "Last backed up: never");
    QTest::mouseClick(find(QStringLiteral("backupSwitch")), Qt::LeftButton);
    settle();
    EXPECT_TRUE(storage()->backups()->setupOpen());
    EXPECT_FALSE(repo->prefs().autoBackup);
    QTest::mouseClick(find(QStringLiteral("setupCancel")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(storage()->backups()->setupOpen());
}

} // namespace
} // namespace tesra::ui::settings
