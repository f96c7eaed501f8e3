// Moving the history out and back in through the file chooser: export and import of a folder, and a backup file
// restored with its passphrase.
#include "journeys/journey_fixture.h"
#include "support/backup_files.h"
#include "support/coro.h"
#include "support/file_io.h"

#include <QDirIterator>
#include <QFileInfo>

#include <csignal>

namespace tesra::test {
namespace {

// The window manager's stacking order of client windows, bottom first.
QList<quint64> stackingOrder() {
    const auto run =
        runPeer(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    QList<quint64> out;
    const QString line = QString::fromUtf8(run.out);
    for (const QString& part : line.section(u'#', 1).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const quint64 id = part.trimmed().toULongLong(&ok, 16);
        if (ok) out.append(id);
    }
    return out;
}

class TransferJourney : public Journey {
protected:
    // The chooser opened by the click comes up in front of Settings with the keys; the path typed into it and Enter
    // choose it.
    void choose(const QString& path) {
        const Screen shown = tesra->waitForScreen(
            [](const Screen& s) {
                const auto chooser = s.window([](const Window& w) { return w.cls() == QStringLiteral("QFileDialog"); });
                return chooser && chooser->active();
            },
            "the file chooser in front with the keys");
        const auto chooser = shown.window([](const Window& w) { return w.cls() == QStringLiteral("QFileDialog"); });
        ASSERT_TRUE(chooser);
        EXPECT_NOTHING_CLIPPED(shown);
        const auto shell = shown.shell();
        ASSERT_TRUE(shell);
        ASSERT_TRUE(eventually([&] {
            const QList<quint64> order = stackingOrder();
            return order.indexOf(chooser->winId().toULongLong()) > order.indexOf(shell->winId().toULongLong());
        })) << "the chooser is under the window it was opened from";
        const auto field = chooser->find(named(QStringLiteral("fileNameEdit")));
        ASSERT_TRUE(field);
        clickAt(field->rect().center());
        pressKeys({QStringLiteral("ctrl+a")});
        typeText(path);
        ASSERT_TRUE(tesra->waitFor(
            [&](const Widget& w) { return w.name() == QStringLiteral("fileNameEdit") && w.text() == path; },
            "the typed path"));
        pressKeys({QStringLiteral("Return")});
        ASSERT_TRUE(eventually([&] {
            return !tesra->screen().window([](const Window& w) { return w.cls() == QStringLiteral("QFileDialog"); });
        })) << "the chooser stayed open";
    }

    void openVaultAndStorage() {
        openSettings();
        openPane(QStringLiteral("Vault and storage"));
    }

    void press(const QString& name) { pressInPane(named(name), "a settings control"); }

    // Picks `file` in the restore panel, types `passphrase` and starts the restore.
    void startRestore(const QString& file, const QString& passphrase) {
        press(QStringLiteral("restorePick"));
        choose(file);
        const auto input = scrollTo(named(QStringLiteral("restorePassphrase")), QStringLiteral("paneScroll"),
                                    "the restore passphrase");
        ASSERT_TRUE(input);
        clickAt(input->rect().center());
        typeText(passphrase);
        press(QStringLiteral("restoreRun"));
    }

    // A second data folder, started fresh and taken past the welcome, to bring the history into.
    void startOnAnotherDataFolder() {
        tesra.reset();
        home.setDataDir(home.path(QStringLiteral("data-elsewhere")));
        QDir().mkpath(home.dataDir());
        startReady();
    }
};

// An export into a folder chosen through the chooser writes the history there; that export imported on another data
// folder brings the texts.
TEST_F(TransferJourney, ExportThenImportThroughTheChooser) {
    ASSERT_TRUE(startHidden());
    copyText(QStringLiteral("exported note one"));
    copyText(QStringLiteral("exported note two"));
    summon();
    openVaultAndStorage();

    const QString folder = home.path(QStringLiteral("export"));
    QDir().mkpath(folder);
    press(QStringLiteral("exportPick"));
    choose(folder);
    press(QStringLiteral("exportRun"));
    ASSERT_TRUE(tesra->waitFor(
        [](const Widget& w) {
            return w.name() == QStringLiteral("exportStatus") &&
                   w.text().startsWith(QStringLiteral("Exported 2 items"));
        },
        "the export's result line"));
    EXPECT_NOTHING_CLIPPED(tesra->screen());
    // The export is a folder of its own inside the one chosen, named for its day; that folder is what an import
    // reads.
    QDirIterator exported(folder, {QStringLiteral("vault.json")}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(exported.hasNext()) << "no vault.json under " << folder.toStdString();
    const QString exportFolder = QFileInfo(exported.next()).absolutePath();

    startOnAnotherDataFolder();
    openVaultAndStorage();
    press(QStringLiteral("importPick"));
    choose(exportFolder);
    press(QStringLiteral("importRun"));
    ASSERT_TRUE(tesra->waitFor(
        [](const Widget& w) {
            return w.name() == QStringLiteral("importStatus") &&
                   w.text().startsWith(QStringLiteral("Imported 2 items"));
        },
        "the import's result line"));
    EXPECT_TRUE(home.waitForRows(QStringLiteral("SELECT content FROM tesras ORDER BY content"),
                                 {QStringLiteral("exported note one"), QStringLiteral("exported note two")}))
        << home.texts().join(u'|').toStdString();
}

// A backup made with a passphrase, restored on another data folder: a wrong passphrase is refused with a message
// and restores nothing; the right one brings the items back.
TEST_F(TransferJourney, RestoreRefusesAWrongPassphraseThenTakesTheRightOne) {
    ASSERT_TRUE(startHidden());
    copyText(QStringLiteral("kept in the backup"));
    summon();
    openVaultAndStorage();
    press(QStringLiteral("backupSwitch"));
    press(QStringLiteral("passphraseInput"));
    typeText(QStringLiteral("orbit lantern meadow 42"));
    press(QStringLiteral("setupRepeat"));
    typeText(QStringLiteral("orbit lantern meadow 42"));
    press(QStringLiteral("setupConfirm"));
    press(QStringLiteral("backupNow"));
    QString backup;
    ASSERT_TRUE(eventually([&] {
        QDirIterator it(home.home(), {QStringLiteral("*.tesravault")}, QDir::Files, QDirIterator::Subdirectories);
        backup = it.hasNext() ? it.next() : QString();
        return !backup.isEmpty();
    })) << "no backup file written under the home";

    startOnAnotherDataFolder();
    openVaultAndStorage();
    press(QStringLiteral("restorePick"));
    choose(backup);
    for (const QString& passphrase :
         {QStringLiteral("orbit lantern meadow 41"), QStringLiteral("orbit lantern meadow 42")}) {
        const auto input = scrollTo(named(QStringLiteral("restorePassphrase")), QStringLiteral("paneScroll"),
                                    "the restore passphrase");
        ASSERT_TRUE(input);
        clickAt(input->rect().center());
        pressKeys({QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
        typeText(passphrase);
        press(QStringLiteral("restoreRun"));
        const bool right = passphrase.endsWith(QStringLiteral("42"));
        const auto status = tesra->waitFor(
            [&](const Widget& w) {
                return w.name() == QStringLiteral("restoreStatus") &&
                       w.text().startsWith(right ? QStringLiteral("Restored 1 item (")
                                                 : QStringLiteral("Wrong backup passphrase"));
            },
            right ? "the restore's result" : "the wrong passphrase refused");
        ASSERT_TRUE(status);
        EXPECT_NOTHING_CLIPPED(tesra->screen());
        if (!right) {
            EXPECT_EQ(home.rows(QStringLiteral("SELECT count(*) FROM tesras")), QStringList{QStringLiteral("0")});
        }
    }
    EXPECT_TRUE(home.waitForRows(QStringLiteral("SELECT content FROM tesras"), {QStringLiteral("kept in the backup")}));
}

// A logout's SIGTERM while a restore of 1000 items and 31 files of 1.8 MB goes on, once while the file opens and once
// while its blob files are written: the program ends with status 0 (under the sanitizers: nothing ran on into freed
// memory, nothing leaked), its store closed, with no write-ahead log left for the next start to take for a crash, and
// holding whole batches of the restore.
TEST_F(TransferJourney, ASignalDuringARestoreEndsTheRunWithTheStoreClosed) {
    const QString passphrase = QStringLiteral("orbit lantern meadow 42");
    const QString backup = home.path(QStringLiteral("large.tesravault"));
    {
        const crypto::BackupWrapAndKey wrap = await(crypto::BackupCrypto::createWrap(passphrase));
        json::Array items;
        QList<std::pair<QString, QByteArray>> blobs;
        for (int i = 0; i < 1000; ++i) {
            json::Object item{{"uid", QStringLiteral("restored-%1").arg(i)},
                              {"created_at", 1'600'000'000 + i},
                              {"content", QStringLiteral("restored note %1").arg(i)}};
            if (i % 33 == 0) {
                const QString key = QStringLiteral("file-%1").arg(i);
                item.set("kind", "file");
                item.set("blob_key", key);
                item.set("filename", key + QStringLiteral(".bin"));
                blobs.append({key, QByteArray(1'800'000, char('a' + i % 26))});
            }
            items.append(item);
        }
        ASSERT_TRUE(writeFile(backup, sealedBackup(wrap.key, wrap.wrap, backupManifest(items), blobs).bytes()));
    }
    const QString restoring = QStringLiteral("Restoring");
    struct Point {
        const char* name;
        std::function<bool()> reached;
    };
    const Point points[] = {
        {"as the file opens", [] { return true; }},
        {"while blob files are written",
         [this] { return !QDir(home.dataDir() + QStringLiteral("/blobs")).entryList(QDir::Files).isEmpty(); }},
    };
    int started = 0;
    for (const Point& point : points) {
        SCOPED_TRACE(point.name);
        tesra.reset();
        home.setDataDir(home.path(QStringLiteral("data-%1").arg(++started)));
        QDir().mkpath(home.dataDir());
        startReady();
        openVaultAndStorage();
        startRestore(backup, passphrase);
        ASSERT_TRUE(tesra->waitFor(
            [&](const Widget& w) {
                return w.name() == QStringLiteral("restoreStatus") && w.text().startsWith(restoring);
            },
            "the restore under way"));
        ASSERT_TRUE(eventually(point.reached)) << "never reached";
        ASSERT_EQ(::kill(pid_t(tesra->pid()), SIGTERM), 0);
        EXPECT_EQ(tesra->waitForExit(120'000), 0) << tesra->output().right(4000).toStdString();
        const QString store = home.database();
        EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral("-wal"))) << "the store was not closed";
        EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral("-shm")));
        const QStringList count = home.rows(QStringLiteral("SELECT count(*) FROM tesras"));
        ASSERT_EQ(count.size(), 1);
        EXPECT_TRUE(count[0].toInt() % 250 == 0 || count[0].toInt() == 1000) << count[0].toStdString() << " items";
    }
}

} // namespace
} // namespace tesra::test
