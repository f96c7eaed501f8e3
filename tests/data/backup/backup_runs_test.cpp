#include "data/backup/backup_fixture.h"

#include "crypto/backup/backup_crypto.h"
#include "crypto/keychain/secure_key_store.h"
#include "platform/log/app_log.h"

#include "support/failing_device.h"

#include <QFileInfo>
#include <QTest>

#include <cerrno>
#include <thread>

namespace tesra::backup::test {
namespace {

constexpr qint64 kWeekMs = 604'800'000;

class BackupRuns : public testing::Test {
protected:
    ManualTime time{localMs(2025, 1, 2, 3, 4)};
    Installation home{time};

    // Sets backups up in the installation's folder; the first backup is written at once.
    void setUpBackups() {
        EXPECT_EQ(await(home.service.setupBackup(QStringLiteral("  ") + home.backupFolder() + u' ', kPassphrase)),
                  std::nullopt);
    }
};

TEST_F(BackupRuns, NeverSetUpWritesNothingAndSaysNothing) {
    home.prefs.autoBackup = true;
    home.prefs.backupDir = home.backupFolder();
    QDir().mkpath(home.backupFolder());
    time.advance(2 * kWeekMs);
    await(home.service._maybeAutoBackup());
    EXPECT_EQ(await(home.service.runBackupNow()), std::nullopt);
    EXPECT_TRUE(home.backupFiles().isEmpty());
    EXPECT_EQ(home.service.state().error, std::nullopt);
    EXPECT_EQ(home.prefs.lastBackupAt, 0);
}

TEST_F(BackupRuns, SetUpWritesTheFirstBackupAndTheTimedCheckRunsAWeekLater) {
    home.db->upsert(textItem(QStringLiteral("u1"), 100));
    setUpBackups();
    EXPECT_EQ(home.prefs.backupDir, home.backupFolder());
    EXPECT_TRUE(home.prefs.autoBackup);
    EXPECT_TRUE(home.prefs.backupWrap);
    EXPECT_TRUE(await(home.keys.getBackupKey()));
    EXPECT_EQ(home.backupFiles(), QStringList{"tesra-backup-20250102-0304.tesravault"});
    EXPECT_EQ(QFileInfo(home.backupFolder() + "/tesra-backup-20250102-0304.tesravault").permissions() & 0x0777, 0x0600)
        << "owner-only";
    EXPECT_EQ(home.prefs.lastBackupAt, time.nowSecs());
    EXPECT_EQ(home.prefs.lastBackupSummary, "1 item, 0 files");

    time.advance(kWeekMs - 1000);
    await(home.service._maybeAutoBackup());
    EXPECT_EQ(home.backupFiles().size(), 1) << "604,799 s after the last backup";
    time.advance(1000);
    await(home.service._maybeAutoBackup());
    EXPECT_EQ(home.backupFiles(),
              (QStringList{"tesra-backup-20250102-0304.tesravault", "tesra-backup-20250109-0304.tesravault"}));

    // Automatic runs stop with the switch; a manual run does not.
    home.service.setAutoBackup(false);
    time.advance(kWeekMs + 60'000);
    await(home.service._maybeAutoBackup());
    EXPECT_EQ(home.backupFiles().size(), 2);
    EXPECT_EQ(await(home.service.runBackupNow()), std::nullopt);
    EXPECT_EQ(home.backupFiles().size(), 3);
}

TEST_F(BackupRuns, PruningKeepsTheFourNewestAndTouchesNothingElse) {
    setUpBackups();
    const QString folder = home.backupFolder();
    tesra::test::TempDir outside;
    ASSERT_TRUE(tesra::test::writeFile(outside.file("target"), "keep me"));
    QDir().mkpath(outside.file("target-folder"));
    ASSERT_TRUE(tesra::test::writeFile(outside.file("target-folder/inside"), "keep me too"));
    const QStringList others{"notes.txt", "tesra-backup-2025.tesravault", "tesra-backup-20250102-0304.tesravault.old"};
    for (const QString& name : others)
        ASSERT_TRUE(tesra::test::writeFile(folder + u'/' + name, "other"));
    // Links named like backups, sorting newest, must neither be deleted nor push a real backup out.
    ASSERT_TRUE(QFile::link(outside.file("target"), folder + "/tesra-backup-29990101-0000.tesravault"));
    ASSERT_TRUE(QFile::link(outside.file("target-folder"), folder + "/tesra-backup-29990101-0001"));
    QDir().mkpath(folder + "/tesra-backup-20240101-0000/nested");
    ASSERT_TRUE(tesra::test::writeFile(folder + "/tesra-backup-20240101-0000/nested/old", "old backup"));

    for (int week = 1; week <= 5; ++week) {
        time.advance(kWeekMs);
        await(home.service._maybeAutoBackup());
    }
    QStringList expected =
        others + QStringList{"tesra-backup-20250116-0304.tesravault", "tesra-backup-20250123-0304.tesravault",
                             "tesra-backup-20250130-0304.tesravault", "tesra-backup-20250206-0304.tesravault",
                             "tesra-backup-29990101-0000.tesravault"};
    expected.sort();
    EXPECT_EQ(home.backupFiles(), expected);
    EXPECT_FALSE(QFileInfo::exists(folder + "/tesra-backup-20240101-0000")) << "old folder form removed";
    EXPECT_TRUE(QFileInfo(folder + "/tesra-backup-29990101-0001").isSymLink());
    EXPECT_EQ(tesra::test::readFile(outside.file("target")), "keep me");
    EXPECT_EQ(tesra::test::readFile(outside.file("target-folder/inside")), "keep me too");
}

// A crash or a kill mid-run leaves the unfinished file, as large as a backup, under a name pruning did not know.
TEST_F(BackupRuns, AnUnfinishedBackupLeftByACrashIsRemovedByTheNextRun) {
    setUpBackups();
    const QString folder = home.backupFolder();
    tesra::test::TempDir outside;
    ASSERT_TRUE(tesra::test::writeFile(outside.file("target"), "keep me"));
    ASSERT_TRUE(tesra::test::writeFile(folder + "/tesra-backup-20250102-0305.tesravault.partial", "unfinished"));
    const QStringList others{"notes.partial", "tesra-backup-2025.tesravault.partial"};
    for (const QString& name : others)
        ASSERT_TRUE(tesra::test::writeFile(folder + u'/' + name, "other"));
    ASSERT_TRUE(QFile::link(outside.file("target"), folder + "/tesra-backup-20250101-0000.tesravault.partial"));

    time.advance(kWeekMs);
    await(home.service._maybeAutoBackup());
    QStringList expected =
        others + QStringList{"tesra-backup-20250101-0000.tesravault.partial", "tesra-backup-20250102-0304.tesravault",
                             "tesra-backup-20250109-0304.tesravault"};
    expected.sort();
    EXPECT_EQ(home.backupFiles(), expected);
    EXPECT_EQ(tesra::test::readFile(outside.file("target")), "keep me");
}

QCoro::Task<void> autoBackupThenMark(BackupService& service, bool& finished) {
    co_await service._maybeAutoBackup();
    finished = true;
}

// Deleting or replacing a backup of hundreds of megabytes holds the thread that does it for a tenth of a second:
// a run hands its rename and its pruning to a worker and waits for them there, the UI loop going on meanwhile.
TEST_F(BackupRuns, TheRenameAndThePruningRunOffTheUiThread) {
    setUpBackups();
    QList<std::function<void()>> jobs;
    home.fileWork = [&jobs](std::function<void()> job) { jobs.append(std::move(job)); };
    const QString name = home.backupFolder() + "/tesra-backup-20250109-0304.tesravault";
    time.advance(kWeekMs);
    bool finished = false;
    auto run = autoBackupThenMark(home.service, finished);

    // Complete under its partial name, the file waits for the worker to rename it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return jobs.size() == 1; }, 10'000)) << "renamed on the UI thread";
    EXPECT_FALSE(finished);
    EXPECT_TRUE(QFileInfo::exists(name + ".partial"));
    EXPECT_FALSE(QFileInfo::exists(name));
    std::thread(jobs.takeFirst()).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return jobs.size() == 1; }, 10'000)) << "pruned on the UI thread";
    EXPECT_FALSE(finished);
    std::thread(jobs.takeFirst()).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 10'000));
    EXPECT_EQ(home.backupFiles(),
              (QStringList{"tesra-backup-20250102-0304.tesravault", "tesra-backup-20250109-0304.tesravault"}));
}

TEST_F(BackupRuns, TheSummaryCountsItemsFilesAndBlobsNotOnThisDevice) {
    for (int i = 0; i < 9; ++i)
        home.db->upsert(textItem(QStringLiteral("t%1").arg(i), 100 + i));
    for (int i = 0; i < 3; ++i) {
        home.db->upsert(fileItem(QStringLiteral("f%1").arg(i), 200 + i, QStringLiteral("blob%1").arg(i)), true);
        home.writeBlob(QStringLiteral("blob%1").arg(i), "bytes");
    }
    setUpBackups();
    EXPECT_EQ(home.prefs.lastBackupSummary, "12 items, 3 files");

    home.db->upsert(fileItem(QStringLiteral("gone1"), 300, QStringLiteral("missing")));
    home.db->upsert(fileItem(QStringLiteral("gone2"), 301, QStringLiteral("missing")));
    time.advance(60'000);
    EXPECT_EQ(await(home.service.runBackupNow()), std::nullopt);
    EXPECT_EQ(home.prefs.lastBackupSummary, "14 items, 3 files · 2 not on this device");
}

TEST_F(BackupRuns, AKeyMissingOrNotTheWrapsPausesUntilTheRightPassphrase) {
    setUpBackups();
    const QString slot = QString::fromLatin1(crypto::SecureKeyStore::kBackupKeySlot);
    const QString rightKey = home.keys.entries.value(slot);
    const auto runWeekLater = [&] {
        time.advance(kWeekMs);
        await(home.service._maybeAutoBackup());
    };

    // A key the stored wrap does not hold, as after a crash between storing the two.
    await(home.keys.putBackupKey(crypto::SecretBytes(QByteArray(32, '\x01'))));
    runWeekLater();
    EXPECT_TRUE(home.service.state().needsPassphrase);
    EXPECT_EQ(home.service.state().error, BackupService::kPaused);
    EXPECT_EQ(home.backupFiles().size(), 1);

    home.keys.entries.remove(slot);
    EXPECT_EQ(await(home.service.runBackupNow()), BackupService::kPaused);
    EXPECT_EQ(home.backupFiles().size(), 1);

    EXPECT_FALSE(await(home.service.reauthorizeBackup(QStringLiteral("not it"))));
    EXPECT_TRUE(home.service.state().needsPassphrase);
    EXPECT_FALSE(home.keys.entries.contains(slot));

    EXPECT_TRUE(await(home.service.reauthorizeBackup(kPassphrase)));
    EXPECT_EQ(home.keys.entries.value(slot), rightKey);
    EXPECT_FALSE(home.service.state().needsPassphrase);
    EXPECT_EQ(home.service.state().error, std::nullopt);
    // The timed check it starts is due: a backup follows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return home.backupFiles().size() == 2; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !home.service.state().running; }));
}

TEST_F(BackupRuns, AMissingFolderOrAFailedWriteIsReportedAndLosesNothing) {
    setUpBackups();
    const QString first = home.backupFolder() + "/tesra-backup-20250102-0304.tesravault";
    const QByteArray good = tesra::test::readFile(first);

    // A failure in the same minute writes to the same name: the earlier good file must survive it.
    home.sinkOverride = [](const QString& path) -> std::unique_ptr<QIODevice> {
        auto file = std::make_unique<tesra::test::FailingFile>(100, path);
        if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) throw crypto::BackupIoError(file->errorString());
        return file;
    };
    const auto failure = await(home.service.runBackupNow());
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, "Backup failed: device full");
    EXPECT_EQ(home.service.state().error, failure);
    EXPECT_EQ(home.backupFiles(), QStringList{"tesra-backup-20250102-0304.tesravault"}) << "no partial file left";
    EXPECT_EQ(tesra::test::readFile(first), good);

    QDir(home.backupFolder()).removeRecursively();
    EXPECT_EQ(await(home.service.runBackupNow()), BackupService::kFolderMissing);
    EXPECT_EQ(home.service.state().error, BackupService::kFolderMissing);

    home.service.setBackupDir(QStringLiteral("   "));
    EXPECT_EQ(home.prefs.backupDir, std::nullopt);
    EXPECT_EQ(await(home.service.runBackupNow()), std::nullopt);
}

// A backup that fills the disk of its folder says so, and the log keeps the system's words. A write the disk cut
// short used to read "Backup failed: Unknown error", and nothing was logged. The earlier good file stays whole and no
// partial file is left.
TEST_F(BackupRuns, ABackupThatFillsItsDiskSaysSoAndIsLogged) {
    setUpBackups();
    const QString first = home.backupFolder() + "/tesra-backup-20250102-0304.tesravault";
    const QByteArray good = tesra::test::readFile(first);
    const auto filling = [](int error) {
        return [error](const QString& path) -> std::unique_ptr<QIODevice> {
            auto file = std::make_unique<tesra::test::FillingFile>(100, error, path);
            if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) throw crypto::BackupIoError(path);
            return file;
        };
    };
    const struct {
        const char* name;
        std::function<std::unique_ptr<QIODevice>(const QString&)> sink;
        const char* logged;
    } cases[] = {
        {"a disk with room for the first bytes", filling(ENOSPC), "backup: No space left on device"},
        {"a user's share of the disk used up", filling(EDQUOT), "backup: Disk quota exceeded"},
        {"the system's full device",
         [](const QString&) -> std::unique_ptr<QIODevice> {
             auto full = std::make_unique<QFile>(QStringLiteral("/dev/full"));
             if (!full->open(QIODevice::WriteOnly)) throw crypto::BackupIoError(full->errorString());
             return full;
         },
         "backup: No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        home.sinkOverride = c.sink;
        const std::optional<QString> logFile = platform::AppLog::process().lastFile();
        const qsizetype logged = logFile ? tesra::test::readFile(*logFile).size() : 0;
        const auto failure = await(home.service.runBackupNow());
        EXPECT_EQ(failure,
                  "Backup failed: the disk of the backup folder is full. Free some space on it, then try again.");
        EXPECT_EQ(home.service.state().error, failure);
        EXPECT_EQ(home.backupFiles(), QStringList{"tesra-backup-20250102-0304.tesravault"}) << "no partial file left";
        EXPECT_EQ(tesra::test::readFile(first), good);
        const std::optional<QString> log = platform::AppLog::process().lastFile();
        ASSERT_TRUE(log) << "nothing logged";
        EXPECT_TRUE(tesra::test::readFile(*log).mid(log == logFile ? logged : 0).contains(c.logged));
    }
}

// A backup holds as much text as its manifest's length can say, an export any amount; the bound of a backup is lowered
// here, since a history of gigabytes is too slow to build. Past it the run fails with its sentence and leaves no file,
// while the same history is exported and imported whole; within it, it is backed up and restored whole.
TEST(LargeHistories, PastWhatABackupHoldsTheRunFailsAndTheExportStillHoldsEverything) {
    constexpr qint64 kBound = 64 * 1024;
    ManualTime time{localMs(2025, 1, 2, 3, 4)};
    Installation home(time, {}, kBound);
    for (int i = 0; i < 60; ++i)
        home.db->upsert(textItem(QStringLiteral("u%1").arg(i), 100 + i, QString(2000, QChar(u'a' + i % 26))));

    const auto failure = await(home.service.setupBackup(home.backupFolder(), kPassphrase));
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->startsWith(BackupService::kFailedPrefix)) << failure->toStdString();
    EXPECT_TRUE(home.backupFiles().isEmpty());

    tesra::test::TempDir destination;
    const VaultExportRecord exported = await(home.service.exportVault(destination.path(), true, {}));
    EXPECT_EQ(exported.items, 60);
    EXPECT_GT(QFileInfo(exported.path + "/vault.json").size(), kBound);
    Installation other(time, {}, kBound);
    EXPECT_EQ(await(other.service.importVault(exported.path, {})), (ImportRecord{.imported = 60}));
    EXPECT_EQ(other.db->allUids().size(), 60);

    for (int i = 20; i < 60; ++i)
        home.db->deleteItem(QStringLiteral("u%1").arg(i));
    EXPECT_EQ(await(home.service.runBackupNow()), std::nullopt);
    ASSERT_EQ(home.backupFiles().size(), 1);
    Installation restored(time, {}, kBound);
    EXPECT_EQ(await(restored.service.importSealedBackup(home.backupFolder() + u'/' + home.backupFiles().first(),
                                                        kPassphrase, {})),
              (ImportRecord{.imported = 20}));
}

} // namespace
} // namespace tesra::backup::test
