#include "data/backup/backup_fixture.h"

#include "models/item_size_limit.h"
#include "support/sparse_file.h"

#include <QFileInfo>

#include <sys/stat.h>

namespace tesra::backup::test {
namespace {

bool ownerOnly(const QString& path) {
    const auto other = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                       QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    return (QFileInfo(path).permissions() & other) == 0;
}

json::Object itemNamed(const json::Object& vault, const char* uid) {
    const json::Value items = vault.value("items");
    for (const json::Value& item : items.toArray()) {
        if (item.value("uid") == json::Value(uid)) return item.toObject();
    }
    return {};
}

class VaultExports : public testing::Test {
protected:
    ManualTime time{localMs(2025, 6, 7, 8, 9)};
    Installation home{time};
    tesra::test::TempDir destination;

    Tesra secret() {
        Tesra item = textItem(QStringLiteral("secret"), 500, QStringLiteral("AKIAIOSFODNN7EXAMPLE"));
        item.tags = {QStringLiteral("secret")};
        item.preview = QStringLiteral("AKIA…");
        item.voice = json::Object{{"mode", "dictation"}};
        item.promoted = true;
        return item;
    }

    void SetUp() override {
        home.db->upsert(secret());
        Tesra secretFile = fileItem(QStringLiteral("secret-file"), 400, QStringLiteral("secretblob"));
        secretFile.tags = {QStringLiteral("secret")};
        home.db->upsert(secretFile, true);
        home.writeBlob(QStringLiteral("secretblob"), "do not export");
        for (int i = 0; i < 28; ++i) {
            const QString key = QStringLiteral("blob%1").arg(i % 2); // two items share each blob
            home.db->upsert(fileItem(QStringLiteral("file-%1").arg(i), 1000 + i, key), true);
        }
        home.writeBlob(QStringLiteral("blob0"), "zero");
        home.writeBlob(QStringLiteral("blob1"), "one");
    }

    VaultExportRecord exportAll(bool secrets, QList<std::pair<int, int>>* progress = nullptr) {
        return await(home.service.exportVault(destination.path(), secrets, [progress](int done, int total) {
            if (progress) progress->append({done, total});
        }));
    }
};

TEST_F(VaultExports, SecretsAreRedactedUnlessIncludedAndEverythingIsOwnerOnly) {
    QList<std::pair<int, int>> progress;
    const VaultExportRecord record = exportAll(false, &progress);
    const QString folder = destination.file("tesra-export-20250607-0809");
    EXPECT_EQ(record, (VaultExportRecord{.blobs = 2, .items = 30, .path = folder}));
    EXPECT_EQ(progress, (QList<std::pair<int, int>>{{25, 30}, {30, 30}}));
    for (const QString& path : {folder, folder + "/blobs", folder + "/vault.json", folder + "/blobs/blob0"})
        EXPECT_TRUE(ownerOnly(path)) << path.toStdString();
    EXPECT_EQ(QDir(folder + "/blobs").entryList(QDir::Files), (QStringList{"blob0", "blob1"}));

    const json::Object vault = json::parse(tesra::test::readFile(folder + "/vault.json")).toObject();
    EXPECT_EQ(vault.keys(), (QStringList{"version", "exported_at", "device", "items"}));
    EXPECT_EQ(vault.value("exported_at"),
              json::Value(QDateTime::fromMSecsSinceEpoch(time.nowMs(), Qt::UTC).toString(Qt::ISODateWithMs)));
    const json::Object stored = home.db->getByUid("secret")->toJson();
    json::Object expectedSecret = stored;
    for (const char* key : {"content", "preview", "voice", "rich"})
        expectedSecret.remove(key);
    expectedSecret.set("redacted", true);
    EXPECT_EQ(json::Value(itemNamed(vault, "secret")), json::Value(expectedSecret));
    EXPECT_EQ(itemNamed(vault, "secret-file").value("redacted"), json::Value(true));

    QDir(folder).removeRecursively();
    EXPECT_EQ(exportAll(true).blobs, 3);
    const json::Object whole = json::parse(tesra::test::readFile(folder + "/vault.json")).toObject();
    EXPECT_EQ(json::Value(itemNamed(whole, "secret")), json::Value(stored));
}

TEST_F(VaultExports, AnImportAddsWhatIsMissingAndCopiesOnlyPlainBlobFiles) {
    const QString folder = exportAll(false).path;
    // An export is outside input: a link or a folder in place of a blob file is not followed.
    QFile::remove(folder + "/blobs/blob1");
    tesra::test::TempDir elsewhere;
    ASSERT_TRUE(tesra::test::writeFile(elsewhere.file("private"), "not for import"));
    ASSERT_TRUE(QFile::link(elsewhere.file("private"), folder + "/blobs/blob1"));

    Installation other(time);
    other.db->upsert(textItem(QStringLiteral("file-3"), 1, QStringLiteral("kept as it is")));
    const ImportRecord record = await(other.service.importVault(folder, {}));
    EXPECT_EQ(record, (ImportRecord{.blobs = 1, .imported = 29, .skipped = 1}));
    EXPECT_EQ(other.blobNames(), QStringList{"blob0"});
    EXPECT_EQ(other.db->getByUid("file-3")->content, "kept as it is");
    EXPECT_EQ(other.importsFinished, 1);

    // The redacted secret came in without its text; a whole copy later fills it in.
    EXPECT_EQ(other.db->getByUid("secret")->content, std::nullopt);
    QDir(folder).removeRecursively();
    const QString whole = exportAll(true).path;
    const ImportRecord filled = await(other.service.importVault(whole, {}));
    EXPECT_EQ(filled.imported, 1);
    Installation reference(time);
    reference.db->upsert(secret());
    EXPECT_EQ(other.db->getByUid("secret"), reference.db->getByUid("secret"));
}

// A blob file of an export larger than any item (a hole costs the export nothing on disk) fails its entry before
// any of it reaches the blob folder; the others go on.
TEST_F(VaultExports, ABlobFileLargerThanAnyItemFailsItsEntryAndIsNotCopied) {
    tesra::test::TempDir folder;
    json::Array items;
    for (const char* key : {"huge", "fine", "fifo"})
        items.append(
            fileItem(QStringLiteral("item-%1").arg(QLatin1String(key)), 100, QString::fromLatin1(key)).toJson());
    ASSERT_TRUE(tesra::test::writeFile(folder.file("vault.json"),
                                       json::writeUtf8(json::Value(json::Object{{"version", 1}, {"items", items}}))));
    QDir().mkpath(folder.file("blobs"));
    ASSERT_TRUE(tesra::test::writeFile(folder.file("blobs/fine"), "fine bytes"));
    {
        QFile huge(folder.file("blobs/huge"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(models::kLargestItemBytes + 1));
    }
    // Not a file to copy: read, it would never end.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.file("blobs/fifo")).constData(), 0600), 0);

    Installation other(time);
    const ImportRecord record = await(other.service.importVault(folder.path(), {}));
    EXPECT_EQ(record, (ImportRecord{.blobs = 1, .failed = 1, .imported = 2}));
    EXPECT_EQ(other.blobNames(), QStringList{"fine"});
    EXPECT_EQ(other.blob(QStringLiteral("fine")), "fine bytes");
    EXPECT_FALSE(other.db->getByUid(QStringLiteral("item-huge")));
    EXPECT_TRUE(other.db->getByUid(QStringLiteral("item-fifo")));
}

TEST_F(VaultExports, ImportsRefuseWhatIsNotAReadableExport) {
    struct Case {
        const char* name;
        std::optional<QByteArray> vaultJson; // none: no file
        QString expected;
        qint64 sparseSize = 0; // the file's length, its bytes after vaultJson a hole; 0: vaultJson alone
    };
    // Sparse files claim far more than they hold: read whole, each would fill hundreds of megabytes with zeros
    // (under the tests' allocation limit, end the run).
    const QByteArray opened(R"({"version":1,"items":[)");
    const Case cases[] = {
        {"no vault.json", std::nullopt, ImportError::kNoVaultJson},
        {"not JSON", QByteArray("{\"version\":1,"), ImportError::kUnreadable},
        {"not an object", QByteArray("[]"), ImportError::kUnreadable},
        {"newer", QByteArray(R"({"version":2,"items":[]})"), ImportError::kNewerVersion},
        {"no items", QByteArray(R"({"version":1})"), ImportError::kNotAnExport},
        {"no version", QByteArray(R"({"items":[]})"), ImportError::kNotAnExport},
        {"version as text", QByteArray(R"({"version":"1","items":[]})"), ImportError::kNotAnExport},
        {"a gigabyte, sparse", opened, ImportError::kUnreadable, qint64(1) << 30},
        {"600 MB with a hole", opened, ImportError::kUnreadable, qint64(600) << 20},
    };
    Installation other(time);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tesra::test::TempDir folder;
        if (c.sparseSize) {
            ASSERT_TRUE(tesra::test::writeSparseFile(folder.file("vault.json"), *c.vaultJson, c.sparseSize));
        } else if (c.vaultJson) {
            ASSERT_TRUE(tesra::test::writeFile(folder.file("vault.json"), *c.vaultJson));
        }
        try {
            (void)await(other.service.importVault(folder.path(), {}));
            ADD_FAILURE() << "should be refused";
        } catch (const ImportError& e) {
            EXPECT_EQ(e.sentence(), c.expected);
        }
        expectUntouched(other);
    }
    other.loaded = false;
    try {
        (void)await(other.service.importVault(destination.path(), {}));
        ADD_FAILURE() << "should be refused";
    } catch (const ImportError& e) {
        EXPECT_EQ(e.sentence(), ImportError::kNotLoaded);
    }
}

} // namespace
} // namespace tesra::backup::test
