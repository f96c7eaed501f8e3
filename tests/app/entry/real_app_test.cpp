#include "app/entry/real_app.h"

#include "app/shell/real_app_state.h"
#include "app/surfaces/load_failure_window.h"
#include "app/tray/status_item.h"
#include "app/window/display_geometry.h"
#include "app/window/shell_window.h"
#include "crypto/backup/backup_crypto.h"
#include "data/backup/backup_service.h"
#include "data/backup/item_importer.h"
#include "data/repo/local_desk_repo.h"
#include "data/store/tesra_db.h"
#include "fakes/fake_brightness.h"
#include "fakes/fake_display_geometry.h"
#include "fakes/fake_status_item.h"
#include "platform/fake/fake_host.h"
#include "platform/fake/fake_notifier.h"
#include "theme/platform_brightness.h"
#include "widgets/text_label.h"

#include "support/backup_files.h"
#include "support/coro.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

namespace tesra::app {
namespace {

class RealAppStart : public testing::Test {
protected:
    test::TempDir dir;
    platform::FakeHost host;
    platform::FakeNotifier notifier;
    FakeDisplayGeometry displays;
    FakeStatusItem tray;
    theme::FakeBrightness brightness;
    QList<int> exits;
    int desktopEntries = 0;

    void SetUp() override {
        host.answer(QStringLiteral("tesra/login_item"), QStringLiteral("get"), true);
        displays.areas = {WorkArea{{0, 0}, {1920, 1080}}};
    }
    void TearDown() override { qunsetenv("TESRA_DATA_DIR"); }

    std::unique_ptr<RealApp> run(const QString& dataDir, LaunchOptions options = {}) {
        qputenv("TESRA_DATA_DIR", dataDir.toLocal8Bit());
        auto app =
            std::make_unique<RealApp>(options, DesktopPlatform{.host = host,
                                                               .notifier = notifier,
                                                               .displays = displays,
                                                               .tray = tray,
                                                               .brightness = brightness,
                                                               .ensureDesktopEntry = [this] { ++desktopEntries; },
                                                               .openUrl = [](const QUrl&) { return false; },
                                                               .exit = [this](int status) { exits.append(status); }});
        test::await(app->run());
        return app;
    }
};

TEST_F(RealAppStart, ADataFolderThatCannotBeLoadedIsNamedAndLeftAlone) {
    struct Case {
        const char* what;
        QString dataDir;
    };
    const QString damaged = dir.file(QStringLiteral("damaged"));
    QDir().mkpath(damaged);
    const QByteArray notAStore("this is not a database, just some text that sqlite will refuse to read");
    {
        QFile store(damaged + QStringLiteral("/tesras.db"));
        ASSERT_TRUE(store.open(QIODevice::WriteOnly));
        store.write(notAStore);
    }
    const QString file = dir.file(QStringLiteral("a-file"));
    QFile(file).open(QIODevice::WriteOnly);
    for (const Case& c : {Case{"damaged store", damaged}, Case{"a file for a folder", file}}) {
        SCOPED_TRACE(c.what);
        exits.clear();
        auto app = run(c.dataDir);
        EXPECT_EQ(app->state(), nullptr);
        LoadFailureWindow* failure = app->loadFailure();
        ASSERT_NE(failure, nullptr);
        EXPECT_TRUE(failure->isVisible());
        EXPECT_FALSE(app->window().isVisible());
        auto* message = failure->findChild<widgets::TextLabel*>(QStringLiteral("loadFailureMessage"));
        ASSERT_NE(message, nullptr);
        EXPECT_TRUE(message->text().contains(c.dataDir)) << message->text().toStdString();
        EXPECT_TRUE(exits.isEmpty());
        QTest::mouseClick(failure->findChild<QWidget*>(QStringLiteral("loadFailureQuit")), Qt::LeftButton);
        EXPECT_EQ(exits, QList<int>{1});
    }
    QFile store(damaged + QStringLiteral("/tesras.db"));
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    EXPECT_EQ(store.readAll(), notAStore);
}

// A store this build refuses is a refusal, not a crash: one error line in the log outside the data folder, without
// the stack of the code that caught it; where that log cannot be written, in the fallback.
TEST_F(RealAppStart, ARefusedStartIsOneErrorLineInTheLogOutsideTheDataFolder) {
    const QString damaged = dir.file(QStringLiteral("damaged"));
    QDir().mkpath(damaged);
    {
        QFile store(damaged + QStringLiteral("/tesras.db"));
        ASSERT_TRUE(store.open(QIODevice::WriteOnly));
        store.write("this is not a database, just some text that sqlite will refuse to read");
    }
    const QString blocked = dir.file(QStringLiteral("blocked"));
    QFile(blocked).open(QIODevice::WriteOnly);
    struct Case {
        const char* what;
        QString cacheHome;
        QString logFile;
    };
    for (const Case& c : {Case{"the cache folder", dir.file(QStringLiteral("cache")),
                               dir.file(QStringLiteral("cache/tesra/logs/tesra.log"))},
                          Case{"a cache folder that cannot be made", blocked + QStringLiteral("/cache"),
                               dir.file(QStringLiteral("state/tesra/tesra.log"))}}) {
        SCOPED_TRACE(c.what);
        qputenv("XDG_CACHE_HOME", c.cacheHome.toLocal8Bit());
        qputenv("XDG_STATE_HOME", dir.file(QStringLiteral("state")).toLocal8Bit());
        auto app = run(damaged);
        qunsetenv("XDG_CACHE_HOME");
        qunsetenv("XDG_STATE_HOME");
        ASSERT_NE(app->loadFailure(), nullptr);
        const QStringList lines = QString::fromUtf8(test::readFile(c.logFile)).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines[0].contains(QStringLiteral("] [error] [startup] "))) << lines[0].toStdString();
        EXPECT_FALSE(QFileInfo::exists(damaged + QStringLiteral("/logs")));
    }
}

TEST_F(RealAppStart, AFreshInstallOpensOnboardingAndLaterStartsBringTheWindowBack) {
    auto app = run(dir.file(QStringLiteral("data")));
    ASSERT_NE(app->state(), nullptr);
    EXPECT_EQ(desktopEntries, 1);
    RealAppState& state = *app->state();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.visible(); }, 5000));
    EXPECT_EQ(state.surfaceKind(), SurfaceKind::onboarding);
    EXPECT_TRUE(app->window().isVisible());

    for (const QStringList& later : {QStringList{QStringLiteral("tesra://open")}, QStringList{}}) {
        test::await(state.hide());
        ASSERT_FALSE(app->window().isVisible());
        app->takeArguments(later);
        EXPECT_TRUE(QTest::qWaitFor([&] { return state.visible() && app->window().isVisible(); }, 5000))
            << later.join(u' ').toStdString();
    }
}

// Runs a restore to its end, whatever the end, and says when it came.
QCoro::Task<void> restoreToItsEnd(backup::BackupService* backups, QString file, QString passphrase,
                                  backup::Progress progress, bool* ended) {
    try {
        (void)co_await backups->importSealedBackup(std::move(file), std::move(passphrase), std::move(progress));
    } catch (const std::exception&) {
        // Stopped by the quit, or refused: either way it ended.
    }
    *ended = true;
}

// A quit while a restore writes its blob files and batches, at several points of it: the restore stops at a batch
// boundary before the loop ends, the loop ends with status 0, and once the application is gone (as the process
// ends) the store is closed whole, its write-ahead log and shared memory gone, its blob folder holding the files of
// the items kept and no other (a stop once left those fetched for the batches it did not write). Before, the loop
// ended under a restore whose blob workers went on writing through the freed repository, and whose batch connection
// was never closed, so the next start took the run for a crash.
TEST_F(RealAppStart, AQuitDuringARestoreStopsItAtABatchAndClosesTheStore) {
    const QString passphrase = QStringLiteral("quit during restore 7");
    const crypto::BackupWrapAndKey wrap = test::await(crypto::BackupCrypto::createWrap(passphrase));
    constexpr int kItems = 1000; // four batches
    json::Array items;
    QList<std::pair<QString, QByteArray>> blobs;
    for (int i = 0; i < kItems; ++i) {
        models::Tesra item{.uid = QStringLiteral("restored-%1").arg(i),
                           .createdAt = 1'600'000'000 + i,
                           .updatedAt = 1'600'000'000 + i,
                           .byteSize = 20,
                           .content = QStringLiteral("restored note %1").arg(i)};
        if (i % 33 == 0) {
            const QString key = QStringLiteral("file-%1").arg(i);
            item.kind = models::Kind::file;
            item.blobKey = key;
            item.filename = key + QStringLiteral(".bin");
            blobs.append({key, QByteArray(1'800'000, char('a' + i % 26))});
        }
        items.append(item.toJson());
    }
    const QString backup = dir.file(QStringLiteral("restore.tesravault"));
    ASSERT_TRUE(
        test::writeFile(backup, test::sealedBackup(wrap.key, wrap.wrap, test::backupManifest(items), blobs).bytes()));

    struct Point {
        const char* name;
        std::function<bool(const QString& blobFolder, int reports)> reached;
    };
    const Point points[] = {
        {"as the file opens", [](const QString&, int) { return true; }},
        {"while blob files are written",
         [](const QString& folder, int) { return !QDir(folder).entryList(QDir::Files).isEmpty(); }},
        {"after a batch was written", [](const QString&, int reports) { return reports > 0; }},
    };
    int started = 0;
    for (const Point& point : points) {
        SCOPED_TRACE(point.name);
        const QString data = dir.file(QStringLiteral("data-%1").arg(++started));
        exits.clear();
        auto app = run(data);
        ASSERT_NE(app->state(), nullptr);
        int reports = 0;
        bool ended = false;
        QCoro::Task<void> restore = restoreToItsEnd(
            &app->repo()->backups(), backup, passphrase, [&reports](int, int) { ++reports; }, &ended);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return ended || point.reached(data + QStringLiteral("/blobs"), reports); }, 120'000));
        test::await(app->state()->quit());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !exits.isEmpty(); }, 120'000)) << "the quit never ended the loop";
        EXPECT_EQ(exits, QList<int>{0});
        EXPECT_TRUE(ended) << "the restore was still running as the loop ended";
        app.reset(); // what the end of the loop leads to in the program

        const QString store = data + QStringLiteral("/tesras.db");
        EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral("-wal"))) << "the store was not closed";
        EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral("-shm")));
        store::TesraDb reopened = store::TesraDb::open(store);
        const qsizetype restored = reopened.allUids().size();
        EXPECT_TRUE(restored % backup::ItemImporter::kBatch == 0 || restored == kItems)
            << restored << " items: a batch was cut";
        // The blob files of the items kept stay; those fetched for entries never written go with the stop.
        QSet<QString> named;
        for (const store::BlobRow& row : reopened.allWithBlob()) {
            if (row.blobKey) named.insert(*row.blobKey);
        }
        const QSet<QString> files = [&] {
            const QStringList names = QDir(data + QStringLiteral("/blobs")).entryList(QDir::Files);
            return QSet<QString>(names.begin(), names.end());
        }();
        EXPECT_EQ(files, named);
    }
}

} // namespace
} // namespace tesra::app
