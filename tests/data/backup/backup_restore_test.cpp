#include "data/backup/backup_fixture.h"

#include "crypto/backup/backup_crypto.h"
#include "data/backup/blob_sources.h"
#include "data/backup/item_importer.h"
#include "data/sqlite/statement.h"
#include "support/backup_files.h"
#include "support/file_size_limit.h"
#include "support/full_item.h"

#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tesra::backup::test {
namespace {

using crypto::BackupFormatException;

const QString kGolden = QStringLiteral(TESRA_TESTS_DIR "/crypto/backup/golden");

QList<Tesra> goldenItems() {
    const json::Value expected = json::parse(tesra::test::readFile(kGolden + "/expected-items.json"));
    QList<Tesra> items;
    for (const json::Value& entry : expected.toArray())
        items.append(Tesra::fromJson(entry.toObject()));
    return items;
}

QStringList goldenBlobKeys() { return QDir(kGolden + "/blobs").entryList(QDir::Files, QDir::Name); }

class Restores : public testing::Test {
protected:
    ManualTime time{localMs(2025, 3, 4, 5, 6)};

    // Every item and blob of the golden backup, plus enough plain items for several progress reports.
    static void fill(Installation& source) {
        for (const Tesra& item : goldenItems())
            source.db->upsert(item, item.blobKey.has_value());
        for (const QString& key : goldenBlobKeys())
            source.writeBlob(key, tesra::test::readFile(kGolden + "/blobs/" + key));
        for (int i = 0; i < 52; ++i)
            source.db->upsert(textItem(QStringLiteral("plain-%1").arg(i), 1'600'000'000 + i));
    }

    static void expectSameItems(Installation& restored, Installation& source) {
        const QStringList uids = source.db->allUids();
        ASSERT_EQ(restored.db->allUids(), uids);
        for (const QString& uid : uids)
            EXPECT_EQ(restored.db->getByUid(uid), source.db->getByUid(uid)) << uid.toStdString();
    }
};

TEST_F(Restores, EveryKindOfItemComesBackFieldForFieldWithItsBlobs) {
    Installation source(time);
    fill(source);
    ASSERT_EQ(await(source.service.setupBackup(source.backupFolder(), kPassphrase)), std::nullopt);
    const QString file = source.backupFolder() + "/tesra-backup-20250304-0506.tesravault";

    Installation fresh(time);
    QList<std::pair<int, int>> progress;
    const ImportRecord record = await(fresh.service.importSealedBackup(file, kPassphrase, [&](int done, int total) {
        progress.append({done, total});
    }));
    const int total = int(source.db->allUids().size());
    EXPECT_EQ(record, (ImportRecord{.blobs = int(goldenBlobKeys().size()), .imported = total}));
    EXPECT_EQ(progress, (QList<std::pair<int, int>>{{25, total}, {50, total}, {total, total}}));
    EXPECT_EQ(fresh.importsFinished, 1);
    expectSameItems(fresh, source);
    for (const QString& key : goldenBlobKeys())
        EXPECT_EQ(fresh.blob(key), source.blob(key)) << key.toStdString();
    // A note's attachments are unpacked from its bundle.
    EXPECT_EQ(tesra::test::readFile(fresh.dir.file("blobs/gblobnote1.att1")), "first attachment");

    // Back into the installation that wrote it: everything is already there, and no blob is written again
    // (a local blob that changed since keeps its bytes).
    source.writeBlob(QStringLiteral("gblobfile1"), "changed locally");
    const ImportRecord again = await(source.service.importSealedBackup(file, kPassphrase, {}));
    EXPECT_EQ(again, (ImportRecord{.skipped = total}));
    EXPECT_EQ(source.blob(QStringLiteral("gblobfile1")), "changed locally");
}

// Field for field, with an item that sets every one: only the keys a newer version wrote into its synced payload
// stay behind, as they belong to the account, not to the item.
TEST_F(Restores, AnItemWithEveryFieldComesBackWhole) {
    Installation source(time);
    const Tesra full = tesra::test::itemWithEveryField();
    source.db->upsert(full, true);
    source.writeBlob(*full.blobKey, "appendix.txt");
    ASSERT_EQ(await(source.service.setupBackup(source.backupFolder(), kPassphrase)), std::nullopt);

    Installation fresh(time);
    const ImportRecord record = await(fresh.service.importSealedBackup(
        source.backupFolder() + "/tesra-backup-20250304-0506.tesravault", kPassphrase, {}));
    EXPECT_EQ(record, (ImportRecord{.blobs = 1, .imported = 1}));
    Tesra expected = full;
    expected.unknownPayload = {};
    EXPECT_EQ(fresh.db->getByUid(full.uid), expected);
    EXPECT_EQ(fresh.blob(*full.blobKey), "appendix.txt");
}

TEST_F(Restores, TheGoldenBackupRestoresItsItems) {
    Installation fresh(time);
    const ImportRecord record = await(fresh.service.importSealedBackup(
        kGolden + "/tesra-backup-20250102-0304.tesravault", QStringLiteral("golden tide lantern 42"), {}));
    // As the store keeps them when written directly (it adds the voice tag, for one).
    Installation reference(time);
    const QList<Tesra> expected = goldenItems();
    for (const Tesra& item : expected)
        reference.db->upsert(item, item.blobKey.has_value());
    EXPECT_EQ(record.imported, expected.size());
    expectSameItems(fresh, reference);
    for (const QString& key : goldenBlobKeys())
        EXPECT_EQ(fresh.blob(key), tesra::test::readFile(kGolden + "/blobs/" + key));
}

// A backup of this installation's own key, written around the service, so entries can be hostile.
class HostileRestores : public Restores {
protected:
    static void SetUpTestSuite() {
        s_wrap = new crypto::BackupWrapAndKey(await(crypto::BackupCrypto::createWrap(kPassphrase)));
    }
    static void TearDownTestSuite() { delete s_wrap; }
    static crypto::BackupWrapAndKey* s_wrap;

    Installation target{time};
    tesra::test::TempDir files;
    int m_files = 0;

    QString fileOf(const tesra::test::BackupParts& parts) {
        const QString path = files.file(QStringLiteral("hostile-%1.tesravault").arg(++m_files));
        EXPECT_TRUE(tesra::test::writeFile(path, parts.bytes()));
        return path;
    }
    static tesra::test::BackupParts backupOf(const json::Array& items,
                                             const QList<std::pair<QString, QByteArray>>& blobs) {
        return tesra::test::sealedBackup(s_wrap->key, s_wrap->wrap, tesra::test::backupManifest(items), blobs);
    }
};
crypto::BackupWrapAndKey* HostileRestores::s_wrap = nullptr;

json::Object entry(const QString& uid, const std::optional<QString>& blobKey = std::nullopt) {
    Tesra item = blobKey ? fileItem(uid, 100, *blobKey) : textItem(uid, 100);
    return item.toJson();
}

// Items whose words each match a known share of them, for comparing searches.
QList<Tesra> wordyItems(int count) {
    QList<Tesra> items;
    for (int i = 0; i < count; ++i)
        items.append(
            textItem(QStringLiteral("r%1").arg(i), 100 + i,
                     QStringLiteral("note %1 about alpha%2 and beta%3 with gamma").arg(i).arg(i % 13).arg(i % 7)));
    return items;
}

// The uids each full-text table finds for `query`, in order.
QStringList found(store::TesraDb& db, const char* table, const QString& query) {
    sql::Statement st = db.connection().prepare(
        QStringLiteral("SELECT uid FROM %1 WHERE %1 MATCH ?1 ORDER BY uid").arg(QLatin1String(table)));
    st.bind(1, query);
    QStringList uids;
    while (st.step())
        uids << st.text(0);
    return uids;
}

void expectIndexesIntact(store::TesraDb& db) {
    for (const char* table : {"tesras_fts", "tesras_tri"})
        EXPECT_NO_THROW(db.connection().exec(
            QStringLiteral("INSERT INTO %1(%1) VALUES ('integrity-check')").arg(QLatin1String(table))))
            << table;
}

// Holds back the fetch of one blob until let go, so an import stands still after the batches before it.
class HeldBlobSource final : public BlobSource {
public:
    HeldBlobSource(const blobs::BlobFolder& blobs, QString held) : m_blobs(blobs), m_held(std::move(held)) {}
    bool fetch(const QString& key) const override {
        if (key == m_held) {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_released; });
        }
        return m_blobs.write(key, "bytes");
    }
    void release() {
        {
            const std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_wake.notify_all();
    }

private:
    const blobs::BlobFolder& m_blobs;
    const QString m_held;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_wake;
    bool m_released = false;
};

TEST_F(HostileRestores, BadEntriesFailAloneAndWriteNothingOfTheirOwn) {
    json::Object pathKey = entry(QStringLiteral("path-key"));
    pathKey.set("blob_key", "../x");
    json::Object pathAttachment = entry(QStringLiteral("path-attachment"), QStringLiteral("bundle"));
    pathAttachment.set("attachments", json::Array{json::Object{{"id", "a/b"}, {"name", "a"}, {"size", 1}}});
    json::Object noUid = entry(QStringLiteral("x"));
    noUid.remove("uid");
    const json::Array items{entry(QStringLiteral("good"), QStringLiteral("goodblob")),
                            pathKey,
                            pathAttachment,
                            noUid,
                            json::Value("not an object"),
                            entry(QStringLiteral("flipped"), QStringLiteral("flippedblob")),
                            entry(QStringLiteral("swapped-a"), QStringLiteral("swapa")),
                            entry(QStringLiteral("swapped-b"), QStringLiteral("swapb"))};
    tesra::test::BackupParts parts = backupOf(items, {{"goodblob", "good bytes"},
                                                      {"../x", "escaped"},
                                                      {"bundle", "a"},
                                                      {"flippedblob", "flipped bytes"},
                                                      {"swapa", "alpha"},
                                                      {"swapb", "beta"}});
    parts.records[3].sealed[50] = char(parts.records[3].sealed[50] ^ 0x01);
    std::swap(parts.records[4].name, parts.records[5].name);

    const ImportRecord record = await(target.service.importSealedBackup(fileOf(parts), kPassphrase, {}));
    EXPECT_EQ(record, (ImportRecord{.blobs = 1, .failed = 7, .imported = 1}));
    EXPECT_EQ(target.db->allUids(), QStringList{"good"});
    EXPECT_EQ(target.blobNames(), QStringList{"goodblob"});
    EXPECT_FALSE(QFileInfo::exists(target.dir.file("x")));
}

// A blob key in any script is a key the item format allows: the item and its blob come back.
TEST_F(HostileRestores, ABlobKeyInAnyScriptComesBackWithItsBlob) {
    const QString key = QStringLiteral("ключ-é");
    const ImportRecord record = await(target.service.importSealedBackup(
        fileOf(backupOf(json::Array{entry(QStringLiteral("letters"), key)}, {{key, "bytes"}})), kPassphrase, {}));
    EXPECT_EQ(record, (ImportRecord{.blobs = 1, .imported = 1}));
    EXPECT_EQ(target.db->getByUid(QStringLiteral("letters"))->blobKey, key);
    EXPECT_EQ(target.blob(key), "bytes");
}

// One uid twice in a file is the same item met again, in one batch or in two: the first copy is kept and the
// second counted as already present, never as unreadable.
TEST_F(HostileRestores, AUidMetTwiceIsCountedAsAlreadyPresent) {
    json::Array items{entry(QStringLiteral("twice")), entry(QStringLiteral("once"))};
    json::Object second = entry(QStringLiteral("twice"));
    second.set("content", "the second copy");
    items.append(second);
    while (items.size() < ItemImporter::kBatch + 1)
        items.append(entry(QStringLiteral("plain-%1").arg(items.size())));
    items.append(entry(QStringLiteral("once"))); // in the next batch

    const ImportRecord record = await(target.service.importSealedBackup(fileOf(backupOf(items, {})), kPassphrase, {}));
    EXPECT_EQ(record, (ImportRecord{.imported = int(items.size()) - 2, .skipped = 2}));
    EXPECT_EQ(target.db->getByUid(QStringLiteral("twice"))->content, "text of twice");
}

// Blobs are fetched on workers while earlier batches are written, several at once: entries of one blob, in
// one batch or the next, wait for the same fetch rather than writing the file twice at once.
TEST_F(HostileRestores, EntriesSharingABlobFetchItOnceAndAllHoldIt) {
    json::Array items{entry(QStringLiteral("twin-0"), QStringLiteral("shared")),
                      entry(QStringLiteral("twin-1"), QStringLiteral("shared"))};
    while (items.size() < ItemImporter::kBatch)
        items.append(entry(QStringLiteral("plain-%1").arg(items.size())));
    items.append(entry(QStringLiteral("twin-2"), QStringLiteral("shared")));
    items.append(entry(QStringLiteral("other"), QStringLiteral("other")));

    const ImportRecord record = await(target.service.importSealedBackup(
        fileOf(backupOf(items, {{"shared", "one"}, {"other", "two"}})), kPassphrase, {}));
    EXPECT_EQ(record, (ImportRecord{.blobs = 2, .imported = int(items.size())}));
    EXPECT_EQ(target.blob(QStringLiteral("shared")), "one");
    EXPECT_EQ(target.blob(QStringLiteral("other")), "two");
    sql::Statement held = target.db->connection().prepare(
        QStringLiteral("SELECT count(*) FROM tesras WHERE blob_key IS NOT NULL AND have_blob = 1"));
    ASSERT_TRUE(held.step());
    EXPECT_EQ(held.int64(0), 4);
}

// A full disk ends the whole transaction of a batch, not just the entry that hit it: an entry after it that
// still fits would be committed on its own. The counts must say what the store holds.
TEST_F(HostileRestores, AFullDiskFailsTheWholeBatchAndTheCountsMatchTheStore) {
    Installation onDisk(time, QStringLiteral("tesras.db"));
    onDisk.db->connection().exec(QStringLiteral("PRAGMA cache_size = 4")); // pages spill while the batch runs
    const json::Array items{entry(QStringLiteral("small-1")),
                            textItem(QStringLiteral("large"), 100, QString(400'000, u'x')).toJson(),
                            entry(QStringLiteral("small-2"))};
    const QString file = fileOf(backupOf(items, {}));
    const qint64 used = QFileInfo(onDisk.dir.file("tesras.db-wal")).size();
    ImportRecord record;
    {
        const tesra::test::FileSizeLimit full(rlim_t(std::max<qint64>(used, 0) + 64 * 1024));
        record = await(onDisk.service.importSealedBackup(file, kPassphrase, {}));
    }
    EXPECT_EQ(record.imported, onDisk.db->allUids().size());
    EXPECT_EQ(record, (ImportRecord{.failed = 3}));
}

// A restore into a data folder whose disk fills up says so in its record, not as entries it could not read; once there
// is space, restoring again brings the rest. Here the store may grow no further once the first batch is written.
TEST_F(HostileRestores, ARestoreThatFillsTheDiskSaysSoAndRestoringAgainBringsTheRest) {
    json::Array entries;
    for (const Tesra& item : wordyItems(4 * ItemImporter::kBatch))
        entries.append(item.toJson());
    const QString file = fileOf(backupOf(entries, {}));
    bool full = false;
    const ImportRecord record = await(target.service.importSealedBackup(file, kPassphrase, [&](int done, int) {
        if (full || done < ItemImporter::kBatch) return;
        target.db->connection().exec(QStringLiteral("PRAGMA max_page_count = 1")); // as large as it is now
        full = true;
    }));
    ASSERT_TRUE(full);
    EXPECT_EQ(record,
              (ImportRecord{.diskFull = true, .failed = 3 * ItemImporter::kBatch, .imported = ItemImporter::kBatch}));
    EXPECT_EQ(target.db->allUids().size(), ItemImporter::kBatch);

    target.db->connection().exec(QStringLiteral("PRAGMA max_page_count = 1073741823"));
    EXPECT_EQ(await(target.service.importSealedBackup(file, kPassphrase, {})),
              (ImportRecord{.imported = 3 * ItemImporter::kBatch, .skipped = ItemImporter::kBatch}));
    EXPECT_EQ(target.db->allUids().size(), 4 * ItemImporter::kBatch);
}

// On a store file the batches are written on a second connection off the UI thread, with merging of their own:
// the user's copies meanwhile are all kept, and the restored index finds what a fresh one finds.
TEST_F(HostileRestores, ARestoreOnAStoreFileKeepsCapturesAndSearchesAsAFreshIndex) {
    Installation onDisk(time, QStringLiteral("tesras.db"));
    const QList<Tesra> items = wordyItems(16 * ItemImporter::kBatch); // enough batches for merges of their own
    json::Array entries;
    for (const Tesra& item : items)
        entries.append(item.toJson());
    const QString file = fileOf(backupOf(entries, {}));
    int captures = 0;
    // A copy a millisecond after the last one was stored: as fast as copies come, yet never one write straight
    // after another, which no user makes and which a slow build (the thread sanitizer's) would turn this into.
    QTimer capture;
    capture.setSingleShot(true);
    capture.setInterval(1);
    QObject::connect(&capture, &QTimer::timeout, [&] {
        onDisk.db->upsert(textItem(QStringLiteral("captured-%1").arg(captures++), 1, QStringLiteral("copied")));
        capture.start();
    });
    capture.start();
    const ImportRecord record = await(onDisk.service.importSealedBackup(file, kPassphrase, {}));
    capture.stop();

    EXPECT_EQ(record, (ImportRecord{.imported = int(items.size())}));
    EXPECT_GT(captures, 0);
    EXPECT_EQ(onDisk.db->allUids().size(), items.size() + captures);
    expectIndexesIntact(*onDisk.db);
    store::TesraDb fresh = store::TesraDb::memory();
    fresh.upsertMany(items);
    const std::pair<const char*, QString> queries[] = {
        {"tesras_fts", "gamma"},
        {"tesras_fts", "alpha1*"},
        {"tesras_fts", "\"about alpha3\""},
        {"tesras_fts", "beta2 NOT alpha2"},
        {"tesras_tri", "lpha12"},
        {"tesras_tri", "\"note 19\""},
    };
    for (const auto& [table, query] : queries)
        EXPECT_EQ(found(*onDisk.db, table, query), found(fresh, table, query)) << table << " " << query.toStdString();
}

// A restore that stops halfway (the app quits, the machine stops) keeps the batches it finished, each whole and
// in the index: here one blob of the third batch is held back while the others are written.
TEST_F(HostileRestores, AnInterruptedRestoreKeepsItsFinishedBatchesWholeAndIndexed) {
    Installation onDisk(time, QStringLiteral("tesras.db"));
    json::Array entries;
    for (const Tesra& item : wordyItems(4 * ItemImporter::kBatch))
        entries.append(item.toJson());
    entries[2 * ItemImporter::kBatch + 5] = entry(QStringLiteral("held"), QStringLiteral("heldblob"));
    HeldBlobSource source(onDisk.blobs, QStringLiteral("heldblob"));
    ItemImporter importer(*onDisk.db, onDisk.blobs, false);
    std::optional<ImportRecord> record;
    auto run = [&]() -> QCoro::Task<void> { record = co_await importer.run(entries, source, {}); };
    QCoro::Task<void> task = run();

    const auto stored = [&] { return onDisk.db->allUids().size(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored() == 3 * ItemImporter::kBatch; }));
    QTest::qWait(50); // nothing more comes
    EXPECT_EQ(stored(), 3 * ItemImporter::kBatch);
    expectIndexesIntact(*onDisk.db);
    EXPECT_EQ(found(*onDisk.db, "tesras_fts", "gamma").size(), 3 * ItemImporter::kBatch);
    EXPECT_EQ(found(*onDisk.db, "tesras_tri", "\"note 2\"").size(), 111); // 2, 20-29, 200-299

    source.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return task.isReady(); }));
    EXPECT_EQ(record, (ImportRecord{.blobs = 1, .imported = 4 * ItemImporter::kBatch}));
    expectIndexesIntact(*onDisk.db);
}

// A restore stopped by a quit keeps the batches it wrote with their blob files, and leaves no file behind that no item
// names: the blobs fetched for the entries it did not write go, one an entry of a written batch shares stays. Here the
// third batch waits for a held blob while the fourth is written, and the stop comes before the third is.
TEST_F(HostileRestores, AStoppedRestoreLeavesNoBlobFileThatNoItemNames) {
    Installation onDisk(time, QStringLiteral("tesras.db"));
    json::Array entries;
    for (const Tesra& item : wordyItems(4 * ItemImporter::kBatch))
        entries.append(item.toJson());
    const auto place = [&](int batch, int at, const QString& uid, const QString& key) {
        entries[batch * ItemImporter::kBatch + at] = entry(uid, key);
    };
    for (int batch : {0, 1, 3})
        place(batch, 7, QStringLiteral("kept-%1").arg(batch), QStringLiteral("kept%1").arg(batch));
    place(2, 1, QStringLiteral("shared-unwritten"), QStringLiteral("shared"));
    place(2, 3, QStringLiteral("dropped"), QStringLiteral("dropped"));
    place(2, 5, QStringLiteral("held"), QStringLiteral("heldblob"));
    place(3, 9, QStringLiteral("shared-written"), QStringLiteral("shared"));
    HeldBlobSource source(onDisk.blobs, QStringLiteral("heldblob"));
    const auto stop = std::make_shared<std::atomic<bool>>(false);
    ItemImporter importer(*onDisk.db, onDisk.blobs, false, stop);
    bool stopped = false;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            (void)co_await importer.run(entries, source, {});
        } catch (const ImportStopped&) {
            stopped = true;
        }
    };
    QCoro::Task<void> task = run();
    ASSERT_TRUE(QTest::qWaitFor([&] { return onDisk.db->allUids().size() == 3 * ItemImporter::kBatch; }));

    stop->store(true);
    source.release(); // the held blob is written after all, as a fetch under way is when the quit comes
    ASSERT_TRUE(QTest::qWaitFor([&] { return task.isReady(); }));
    EXPECT_TRUE(stopped);
    EXPECT_EQ(onDisk.db->allUids().size(), 3 * ItemImporter::kBatch);
    EXPECT_EQ(onDisk.blobNames(), (QStringList{"kept0", "kept1", "kept3", "shared"}));
}

// A backup with a record the writer put down twice (it retried), bytes a copying tool appended, or zeros at its end
// is one the format allows: every item comes back with its blob, the later record of a name met twice.
TEST_F(HostileRestores, RepeatedStrayAndTrailingRecordsRestoreEveryItem) {
    const json::Array items{entry(QStringLiteral("u1"), QStringLiteral("k1")),
                            entry(QStringLiteral("u2"), QStringLiteral("k2")), entry(QStringLiteral("u3"))};
    const tesra::test::BackupParts good = backupOf(items, {{"k1", "one"}, {"k2", "two"}});
    const auto sealed = [](const QString& name, const QByteArray& plain) {
        return crypto::BackupCrypto::seal(s_wrap->key, crypto::BackupCrypto::blobPart(name), plain);
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        QByteArray k1 = "one";
    };
    tesra::test::BackupParts repeated = good;
    repeated.records.append({"k1", sealed(QStringLiteral("k1"), "one again")});
    tesra::test::BackupParts stray = good;
    stray.records.insert(1, {"not-an-item", sealed(QStringLiteral("not-an-item"), "stray")});
    const Case cases[] = {
        {"a record repeated", repeated.bytes(), "one again"},
        {"a record no item names", stray.bytes()},
        {"six zero bytes at the end", good.bytes() + QByteArray(6, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Installation fresh(time);
        const QString path = files.file(QStringLiteral("allowed-%1.tesravault").arg(++m_files));
        ASSERT_TRUE(tesra::test::writeFile(path, c.bytes));
        const ImportRecord record = await(fresh.service.importSealedBackup(path, kPassphrase, {}));
        EXPECT_EQ(record, (ImportRecord{.blobs = 2, .imported = 3}));
        EXPECT_EQ(fresh.db->allUids().size(), 3);
        EXPECT_EQ(fresh.blob(QStringLiteral("k1")), c.k1);
        EXPECT_EQ(fresh.blob(QStringLiteral("k2")), "two");
    }
}

TEST_F(HostileRestores, RefusedFilesPassTheirFailureOnAndWriteNothing) {
    const json::Array items{entry(QStringLiteral("u1"), QStringLiteral("k1"))};
    tesra::test::BackupParts foreign = backupOf(items, {{"k1", "bytes"}});
    foreign.magic = "NOTTESRA0001";
    const auto withManifest = [&items](const json::Object& manifest) {
        tesra::test::BackupParts parts = backupOf(items, {{"k1", "bytes"}});
        parts.manifest = crypto::BackupCrypto::seal(s_wrap->key, crypto::BackupCrypto::manifestPart(),
                                                    json::writeUtf8(json::Value(manifest)));
        return parts;
    };
    const tesra::test::BackupParts newer = withManifest(json::Object{{"version", 2}, {"items", items}});
    // Its records then name no item's blob, which is no damage of the file: it holds no vault to restore.
    const tesra::test::BackupParts noItems = withManifest(json::Object{{"version", 1}});
    const tesra::test::BackupParts itemsNotAList = withManifest(json::Object{{"version", 1}, {"items", "k1"}});

    struct Case {
        const char* name;
        QString path;
        QString passphrase;
        QString expected;
    };
    const Case cases[] = {
        {"foreign file", fileOf(foreign), kPassphrase, BackupFormatException::kNotABackup},
        {"wrong passphrase", fileOf(backupOf(items, {{"k1", "bytes"}})), QStringLiteral("wrong"), "wrong passphrase"},
        {"manifest version 2", fileOf(newer), kPassphrase, BackupFormatException::kNoReadableVault},
        {"manifest without items", fileOf(noItems), kPassphrase, BackupFormatException::kNoReadableVault},
        {"manifest items not a list", fileOf(itemsNotAList), kPassphrase, BackupFormatException::kNoReadableVault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString outcome;
        try {
            (void)await(target.service.importSealedBackup(c.path, c.passphrase, {}));
        } catch (const crypto::BackupWrongPassphrase&) {
            outcome = QStringLiteral("wrong passphrase");
        } catch (const BackupFormatException& e) {
            outcome = e.sentence();
        }
        EXPECT_EQ(outcome, c.expected);
        expectUntouched(target);
        EXPECT_EQ(target.importsFinished, 0);
    }

    target.loaded = false;
    try {
        (void)await(target.service.importSealedBackup(fileOf(foreign), kPassphrase, {}));
        ADD_FAILURE() << "a store that is not open refuses";
    } catch (const ImportError& e) {
        EXPECT_EQ(e.sentence(), ImportError::kNotLoaded);
    }
}

} // namespace
} // namespace tesra::backup::test
