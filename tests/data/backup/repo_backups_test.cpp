#include "data/backup/backup_service.h"

#include "data/repo/repo_fixture.h"

#include <QDir>
#include <QTest>

namespace tesra::test {
namespace {

const QString kPassphrase = QStringLiteral("repository backup passphrase");

class RepoBackups : public RepoFixture {};

// The repository owns the backups: its load starts the weekly check, its preference file keeps the backup
// state, and a restore lands in the result window.
TEST_F(RepoBackups, LoadSchedulesTheWeeklyCheckAndARestoreShowsInTheResults) {
    stored(QStringLiteral("kept"), now() - 10, true);
    const QString folder = dir.file(QStringLiteral("backups"));
    ASSERT_EQ(await(repo->backups().setupBackup(folder, kPassphrase)), std::nullopt);
    const auto backups = [&] { return QDir(folder).entryList(QDir::Files, QDir::Name); };
    ASSERT_EQ(backups().size(), 1);

    // The check runs every 12 hours; the one a week after the first backup writes the next.
    time.advance(604'800'000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return backups().size() == 2 && !repo->backups().state().running; }));
    const json::Object saved = json::parse(readFile(dir.file(QStringLiteral("prefs.json")))).toObject();
    EXPECT_EQ(saved.value("last_backup_at"), json::Value(now()));
    EXPECT_EQ(saved.value("last_backup_summary"), json::Value("1 item, 0 files"));
    EXPECT_TRUE(saved.value("backup_wrap").isObject());

    await(repo->deleteItem(*db().getByUid(QStringLiteral("kept"))));
    ASSERT_TRUE(repo->visible().isEmpty());
    const auto record = await(repo->backups().importSealedBackup(folder + u'/' + backups().last(), kPassphrase, {}));
    EXPECT_EQ(record.imported, 1);
    // The window reads the store again on its worker; the restored row shows once that read lands.
    ASSERT_TRUE(QTest::qWaitFor([&] { return repo->visible().size() == 1; }));
    EXPECT_EQ(repo->visible().first().uid, "kept");
}

} // namespace
} // namespace tesra::test
