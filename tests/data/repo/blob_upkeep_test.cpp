/*
 * Tests the life of blob files: found in the blobs folder under their key, downloaded and opened
 * when missing, unpacked into attachments, dropped from the cache and restored. All tests but the
 * last run a whole repository, with a fake account server at hand: photo puts a row in the
 * database, bind connects the sync engine, and downloads lists the blob requests that came in.
 * What is compared afterwards is the files in the folder, the database's list of photos missing
 * their blob, and the set of keys in flight. The last test runs BlobUpkeep alone, with no server.
 */
#include "data/repo/blobs/blob_downloads.h"
#include "data/repo/blobs/blob_upkeep.h"
#include "data/sync/api/api_client.h"
#include "models/files/attachment_bundle.h"

#include "repo_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

using namespace tesra;
using namespace tesra::repo;
using tesra::test::await;

namespace {

const QString kKey = QStringLiteral("0b1c2d3e-4f50-4617-8a9b-0c1d2e3f4a5b");

class BlobTest : public test::RepoFixture {
protected:
    // The base path is part of the API address, yet recorded request paths start at /blob.
    fake::FakeAccountServer server{{.basePath = QStringLiteral("/api")}};

    // haveBlob is what the row claims, not what is on disk: with its default of false the photo is
    // listed as missing its blob even if the file was written.
    models::Tesra photo(const QString& uid, std::optional<QString> key = kKey, bool haveBlob = false) {
        models::Tesra t;
        t.uid = uid;
        t.createdAt = now();
        t.updatedAt = now();
        t.kind = models::Kind::photo;
        t.mime = QStringLiteral("image/png");
        t.blobKey = std::move(key);
        db().upsert(t, haveBlob);
        return t;
    }
    void bind() { bindSync(server); }
    [[nodiscard]] QList<fake::FakeAccountServer::Recorded> downloads() const {
        return server.requestsMatching(QStringLiteral("GET /blob/.*"));
    }
    // Sorted by name and without folders, so expected lists must be in name order.
    QStringList blobFiles() { return QDir(dir.file(QStringLiteral("blobs"))).entryList(QDir::Files, QDir::Name); }
};

} // namespace

TEST_F(BlobTest, OlderPngNameIsFoundReadAndDeleted) {
    writeBlob(kKey + QStringLiteral(".png"), "png bytes");
    // The row says the blob is missing and no vault is bound, so the answers below have to come
    // from the file with the old .png name.
    const models::Tesra item = photo(QStringLiteral("p1"));
    EXPECT_EQ(repo->cachedBlobPath(item), blobPath(kKey + QStringLiteral(".png")));
    EXPECT_EQ(repo->localImagePath(item), blobPath(kKey + QStringLiteral(".png")));
    EXPECT_EQ(await(repo->snapshotBlob(item)), QByteArray("png bytes"));
    EXPECT_TRUE(await(repo->ensureBlob(item)));
    EXPECT_EQ(await(repo->blobBytes(item)), QByteArray("png bytes"));
    EXPECT_TRUE(server.requests().isEmpty());
    await(repo->deleteItem(item));
    EXPECT_TRUE(blobFiles().isEmpty());
}

TEST_F(BlobTest, DeletingAKeyRemovesItsDerivedFilesButNotLongerNames) {
    // The key itself and the names that continue it with a dot belong to it; the one with 9
    // appended is another key that merely starts the same.
    for (const QString& suffix : {QString(), QStringLiteral(".png"), QStringLiteral(".att1"), QStringLiteral("9")})
        writeBlob(kKey + suffix, "x");
    writeBlob(QStringLiteral("other"), "x");
    repo->blobs().deleteFiles(kKey);
    EXPECT_EQ(blobFiles(), (QStringList{kKey + u'9', QStringLiteral("other")}));

    for (const QString& suffix : {QString(), QStringLiteral(".png"), QStringLiteral(".att1")})
        writeBlob(kKey + suffix, "x");
    // Deleting in bulk has to draw the same line as deleting one key.
    repo->blobs().deleteFilesBulk({kKey});
    EXPECT_EQ(blobFiles(), (QStringList{kKey + u'9', QStringLiteral("other")}));
}

TEST_F(BlobTest, AttachmentsAreUnpackedFromTheBundleOnDemand) {
    models::Tesra note;
    note.uid = QStringLiteral("n1");
    note.blobKey = kKey;
    note.attachments = {{.id = QStringLiteral("a1"), .name = QStringLiteral("one.txt"), .size = 3},
                        {.id = QStringLiteral("a2"), .name = QStringLiteral("two.png"), .size = 4}};
    writeBlob(kKey, files::packBundle({"one", "two!"}));
    EXPECT_EQ(repo->attachmentPath(note, QStringLiteral("a2")), blobPath(kKey + QStringLiteral(".a2")));
    EXPECT_EQ(readFile(blobPath(kKey + QStringLiteral(".a2"))), QByteArray("two!"));
    EXPECT_FALSE(repo->attachmentPath(note, QStringLiteral("missing")));

    // A bundle that ends before the attachment does gives nothing.
    note.blobKey = QStringLiteral("short");
    writeBlob(QStringLiteral("short"), "one");
    // The blob holds the 3 bytes of a1 and none of the 4 of a2, so no path comes back and no
    // cut-off file is left to be mistaken for the attachment.
    EXPECT_FALSE(repo->attachmentPath(note, QStringLiteral("a2")));
    EXPECT_FALSE(QFileInfo::exists(blobPath(QStringLiteral("short.a2"))));
}

TEST_F(BlobTest, KeysAndIdsFromOutsideNeverNameFilesOutsideTheFolder) {
    writeFile(dir.file(QStringLiteral("outside")), "secret");
    // Bound, so that a request could go out: the refusals below come from the key and not from a
    // lacking connection.
    bind();
    // Seen from the blobs folder, this key is the path of the file written above.
    models::Tesra evil = photo(QStringLiteral("e1"), QStringLiteral("../outside"));
    EXPECT_FALSE(repo->cachedBlobPath(evil));
    EXPECT_FALSE(await(repo->snapshotBlob(evil)));
    EXPECT_FALSE(await(repo->ensureBlob(evil)));
    EXPECT_TRUE(downloads().isEmpty());
    await(repo->restore(evil, QByteArray("overwrite")));
    await(repo->deleteItem(evil));
    EXPECT_EQ(readFile(dir.file(QStringLiteral("outside"))), QByteArray("secret"));

    models::Tesra note;
    note.uid = QStringLiteral("n2");
    note.blobKey = kKey;
    // The size fits the two bytes of the blob, which leaves the id as the reason to refuse.
    note.attachments = {{.id = QStringLiteral("../../outside"), .name = QStringLiteral("x"), .size = 2}};
    writeBlob(kKey, "xx");
    EXPECT_FALSE(repo->attachmentPath(note, QStringLiteral("../../outside")));
    EXPECT_EQ(readFile(dir.file(QStringLiteral("outside"))), QByteArray("secret"));
}

TEST_F(BlobTest, StorageFiguresCountPlainFilesAndTheDatabase) {
    writeBlob(QStringLiteral("a"), QByteArray(100, 'a'));
    writeBlob(QStringLiteral("b.png"), QByteArray(20, 'b'));
    QDir(dir.file(QStringLiteral("blobs"))).mkdir(QStringLiteral("sub"));
    writeFile(blobPath(QStringLiteral("sub/c")), QByteArray(1'000, 'c'));
    // A file that cannot be measured is skipped, wherever the listing puts it.
    QFile::link(blobPath(QStringLiteral("vanished")), blobPath(QStringLiteral("0-dangling")));
    QFile::link(blobPath(QStringLiteral("vanished")), blobPath(QStringLiteral("z-dangling")));
    // 100 + 20 = 120: the 1,000 bytes in the subfolder do not count, and neither link ends the sum
    // early, although one name sorts first and the other last.
    EXPECT_EQ(repo->blobs().totalBytes(), 120);
    EXPECT_GT(repo->dbBytes(), 0);
}

// ---- Download ----

TEST_F(BlobTest, DownloadSendsTheSyncHeadersAndStoresTheOpenedBytes) {
    bind();
    server.account().putBlob(kKey, "sealed:the picture");
    const models::Tesra item = photo(QStringLiteral("p1"));
    QSignalSpy changed(repo.get(), &TesraRepo::changed);
    EXPECT_TRUE(await(repo->ensureBlob(item)));
    ASSERT_EQ(downloads().size(), 1);
    const auto request = downloads().first();
    EXPECT_EQ(request.path, "/blob/" + kKey.toUtf8());
    EXPECT_EQ(request.headers.value("authorization"), QByteArray("Bearer ") + fake::FakeAccountServer::kToken);
    EXPECT_EQ(request.headers.value("x-tesra-device"), "dev-1");
    EXPECT_EQ(request.headers.value("x-tesra-app-version"), "1.2.3");
    // The sealed form used here is the text with sealed: in front; opening takes it off, and the
    // opened bytes are what reaches the disk.
    EXPECT_EQ(readFile(blobPath(kKey)), QByteArray("the picture"));
    EXPECT_TRUE(db().photosMissingBlob(10).isEmpty());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(repo->upkeep().inFlight().isEmpty());
    EXPECT_TRUE(await(repo->ensureBlob(item)));
    EXPECT_EQ(downloads().size(), 1); // now local
}

TEST_F(BlobTest, OneDownloadPerKeyAtATime) {
    bind();
    server.account().putBlob(kKey, "sealed:once");
    // The held answer keeps the first download open until releaseHeld, so the second call is sure
    // to meet it.
    server.addFault(QStringLiteral("GET /blob/.*"), fake::Fault{.kind = fake::FaultKind::held});
    const models::Tesra item = photo(QStringLiteral("p1"));
    auto first = repo->ensureBlob(item);
    ASSERT_TRUE(QTest::qWaitFor([&] { return downloads().size() == 1; }, 5'000));
    EXPECT_TRUE(repo->upkeep().inFlight().contains(kKey));
    EXPECT_FALSE(await(repo->ensureBlob(item))); // turned away at once
    server.releaseHeld();
    EXPECT_TRUE(await(std::move(first)));
    EXPECT_EQ(downloads().size(), 1);
    EXPECT_TRUE(repo->upkeep().inFlight().isEmpty());
}

TEST_F(BlobTest, FailedDownloadsLeaveNoFileAndFreeTheKey) {
    struct Case {
        const char* name;
        std::optional<QByteArray> stored; // none: the account has no such blob
        bool drop;
    };
    bind();
    // The order matters: the server keeps what it was given, so the case without a blob must come
    // first. The text garbage does not open because it lacks the sealed: mark.
    for (const Case& c : {Case{"not found", std::nullopt, false}, Case{"does not open", "garbage", false},
                          Case{"dropped mid-body", "sealed:x", true}}) {
        SCOPED_TRACE(c.name);
        if (c.stored) server.account().putBlob(kKey, *c.stored);
        // Three times: Qt sends a request again once when a kept-alive connection breaks.
        if (c.drop)
            server.addFault(QStringLiteral("GET /blob/.*"), fake::Fault{.kind = fake::FaultKind::dropMidBody}, 3);
        const models::Tesra item = photo(QStringLiteral("p1"));
        EXPECT_FALSE(await(repo->ensureBlob(item)));
        EXPECT_TRUE(blobFiles().isEmpty());
        EXPECT_TRUE(repo->upkeep().inFlight().isEmpty());
        // photo stores the same uid in each round, so there is one row, and it must still be
        // listed as missing its blob.
        EXPECT_EQ(db().photosMissingBlob(10).size(), 1);
    }
}

TEST_F(BlobTest, NothingIsDownloadedWithoutABoundVault) {
    // Disconnected: the address stays known, the key does not.
    bind();
    server.account().putBlob(kKey, "sealed:x");
    repo->syncEngine().disconnect();
    // Single download, bulk download and clearing the cache each need the vault: they answer false
    // or 0 and send nothing.
    EXPECT_FALSE(await(repo->ensureBlob(photo(QStringLiteral("p1")))));
    EXPECT_EQ(await(repo->upkeep().redownloadBlobs()), 0);
    EXPECT_EQ(await(repo->upkeep().clearLocalBlobCache()), 0);
    EXPECT_TRUE(downloads().isEmpty());
}

TEST_F(BlobTest, RedownloadFetchesMissingPhotosOneByOne) {
    bind();
    server.account().putBlob(kKey, "sealed:again");
    server.account().putBlob(QStringLiteral("k2"), "sealed:again");
    photo(QStringLiteral("p1"));
    photo(QStringLiteral("p2"), QStringLiteral("k2"));
    // Two photos were missing and the account holds both blobs, so the count returned is 2.
    EXPECT_EQ(await(repo->upkeep().redownloadBlobs()), 2);
    EXPECT_EQ(readFile(blobPath(QStringLiteral("k2"))), QByteArray("again"));
}

TEST_F(BlobTest, ClearingTheCacheDropsOnlyUploadedBlobs) {
    bind();
    writeBlob(kKey, QByteArray(300, 'u'));
    writeBlob(kKey + QStringLiteral(".att"), "att");
    writeBlob(QStringLiteral("local"), QByteArray(50, 'l'));
    photo(QStringLiteral("p1"), kKey, true);
    photo(QStringLiteral("p2"), QStringLiteral("local"), true);
    // The engine's record of uploaded blobs is a JSON list of keys, and it must be written before
    // loadUploaded reads it. It names only kKey, so the blob local counts as not uploaded and has
    // to survive.
    writeFile(dir.file(QStringLiteral("uploaded.json")), "[\"" + kKey.toUtf8() + "\"]");
    repo->syncEngine().loadUploaded();

    // Only the 300 bytes of the blob itself are freed: its .att file is neither counted nor
    // removed.
    EXPECT_EQ(await(repo->upkeep().clearLocalBlobCache()), 300);
    EXPECT_EQ(blobFiles(), (QStringList{kKey + QStringLiteral(".att"), QStringLiteral("local")}));
    EXPECT_EQ(db().photosMissingBlob(10).size(), 1);
    // The prefetch that follows asks for it again; the account does not hold it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return downloads().size() == 1 && repo->upkeep().inFlight().isEmpty(); }, 5'000));
}

TEST_F(BlobTest, RestoreMarksTheBlobPresentOnlyWhenItWasWritten) {
    const models::Tesra ok = photo(QStringLiteral("p1"));
    // Deleting takes the file away, so the bytes found below can only come from restore.
    await(repo->deleteItem(ok));
    await(repo->restore(ok, QByteArray("restored")));
    EXPECT_EQ(readFile(blobPath(kKey)), QByteArray("restored"));
    EXPECT_TRUE(db().photosMissingBlob(10).isEmpty());

    // A folder in the blob's place makes the write fail.
    const models::Tesra blocked = photo(QStringLiteral("p2"), QStringLiteral("k2"));
    await(repo->deleteItem(blocked));
    QDir(repo->blobs().path()).mkdir(QStringLiteral("k2"));
    await(repo->restore(blocked, QByteArray("bytes")));
    // The item comes back even though its blob could not be written, and it is then listed as
    // missing that blob.
    ASSERT_TRUE(db().getByUid(QStringLiteral("p2")));
    EXPECT_EQ(db().photosMissingBlob(10).size(), 1);
}

// Blob upkeep on its own, over a store and a bound vault whose server is never reached.
TEST(BlobUpkeepDirect, PrefetchMarksPhotosWhoseFileIsAlreadyHereWithoutDownloading) {
    test::CollaboratorParts parts;
    store::TesraDb& db = parts.db;
    const blobs::BlobFolder& blobs = parts.blobs;
    QNetworkAccessManager network;
    sync::ApiClient api(network, parts.time);
    BlobDownloads downloads(api);
    const QSet<QString> uploaded;
    Lifetime lifetime;
    int fetchAsked = 0;
    // The context holds references and callbacks into the locals above, so they are declared first
    // and outlive upkeep.
    BlobUpkeep upkeep(BlobUpkeepContext{
        .store = [&] { return &db; },
        .blobs = blobs,
        .downloads = downloads,
        .vaultKeyHeld = [] { return true; },
        .apiUrl =
            [&](const QString&) {
                // Counts how often an address is asked for and gives none, so a download that was
                // tried would show in the count without reaching a network.
                ++fetchAsked;
                return std::optional<QUrl>();
            },
        .requestHeaders = [] { return QHash<QByteArray, QByteArray>(); },
        .masterKey = []() -> const crypto::SecretBytes* { return nullptr; },
        .uploadedBlobs = [&]() -> const QSet<QString>& { return uploaded; },
        .refresh = [] {},
        .notify = [] {},
        .alive = lifetime.watch(),
    });
    models::Tesra photo;
    photo.uid = QStringLiteral("p1");
    photo.kind = models::Kind::photo;
    photo.blobKey = kKey;
    db.upsert(photo, false);
    // Now the row says missing while the file is here, the state that prefetchPhotos has to
    // settle.
    ASSERT_TRUE(blobs.write(kKey, "png bytes"));

    upkeep.prefetchPhotos();
    // Checked without waiting: the photo is marked before prefetchPhotos returns.
    EXPECT_TRUE(db.photosMissingBlob(8).isEmpty());
    EXPECT_EQ(fetchAsked, 0) << "a file already here is never fetched";
    EXPECT_TRUE(downloads.inFlight().isEmpty());
}
