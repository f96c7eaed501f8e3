/*
 * Runs the file side of items against real folders, with a fake blob source and a recording opener
 * in place of the real ones. Blob bytes take two routes to disk: a permanent copy in the save
 * folder, where names are numbered to avoid clashes, and a private copy in the view folder, which
 * is replaced on each opening and handed to the opener. The other tests cover the choice of save
 * folder, the pruning of old view copies and the message for a blob that can't be opened. Async
 * calls are awaited in place, so each test reads from top to bottom.
 */
#include "models/files/item_files.h"

#include "fake_blob_access.h"
#include "fakes/recording_file_opener.h"
#include "support/coro.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tesra;
using namespace tesra::files;
using models::Kind;
using models::Tesra;

namespace {

// Comparing the count with the size makes a short write fail too, and the file is closed when it
// goes out of scope.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The file has to be open before its time can be set, and ReadWrite opens it without emptying it.
// A failed ASSERT leaves just this helper, not the calling test.
void setModified(const QString& path, const QDateTime& when) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// Turns a thrown ItemFileError into its sentence so that tests can compare texts. The marker
// returned when nothing is thrown lets a test check for some error without fixing its wording.
// Other exception types pass through and fail the test.
QString errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ItemFileError& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

Tesra fileItem(const char* uid, const char* name) {
    return Tesra{.uid = QString::fromUtf8(uid),
                 .kind = Kind::file,
                 .mime = QStringLiteral("application/pdf"),
                 .filename = QString::fromUtf8(name),
                 .blobKey = QStringLiteral("key-") + QString::fromUtf8(uid)};
}

// The folder, blob source and opener are new for each test. tesraViewDir() takes nothing from this
// fixture, so tests that write there use uids of their own to keep out of each other's way.
class ItemFiles : public testing::Test {
protected:
    test::TempDir dir;
    test::FakeBlobAccess repo;
    RecordingFileOpener opener;
};

} // namespace

TEST_F(ItemFiles, SavingNumbersNamesAndNeverOverwrites) {
    // The padding checks that the configured folder is trimmed: the expected paths below have no
    // spaces around the folder.
    repo.saveFolder = QStringLiteral("  ") + dir.path() + QStringLiteral("  ");
    const Tesra item = fileItem("u1", "Quarterly report.pdf");
    QStringList paths;
    // All three saves use the same item, so the first gets the plain name and the next two get "
    // (1)" and " (2)" before the extension. Different contents show that the earlier files were
    // left as they were.
    for (const char* content : {"first", "second", "third"}) {
        repo.bytes = QByteArray(content);
        paths.append(test::await(saveBlobToDisk(repo, item)));
    }
    EXPECT_EQ(paths, (QStringList{dir.file(QStringLiteral("Quarterly_report.pdf")),
                                  dir.file(QStringLiteral("Quarterly_report (1).pdf")),
                                  dir.file(QStringLiteral("Quarterly_report (2).pdf"))}));
    EXPECT_EQ(tesra::test::readFile(paths[0]), QByteArray("first"));
    EXPECT_EQ(tesra::test::readFile(paths[2]), QByteArray("third"));

    // A name taken by someone else's file (or a dangling link) is skipped, and that file is left alone.
    ASSERT_TRUE(writeFile(dir.file(QStringLiteral("Quarterly_report (3).pdf")), "mine"));
    // QFileInfo::exists() follows links and reports a dangling one as missing, so a plain
    // existence check would take this name as free. Writing through the link would then create
    // "gone", which the last check rules out.
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("gone")), dir.file(QStringLiteral("Quarterly_report (4).pdf"))));
    EXPECT_EQ(test::await(saveBlobToDisk(repo, item)), dir.file(QStringLiteral("Quarterly_report (5).pdf")));
    EXPECT_EQ(tesra::test::readFile(dir.file(QStringLiteral("Quarterly_report (3).pdf"))), QByteArray("mine"));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("gone"))));
}

TEST_F(ItemFiles, SavingFailuresCarryTheirSentence) {
    repo.saveFolder = dir.path();
    // No bytes have been set on the fake yet, so this is the case of a blob that can't be fetched.
    EXPECT_EQ(errorOf([&] { (void)test::await(saveBlobToDisk(repo, fileItem("u1", "a.pdf"))); }),
              QString::fromUtf8("the file\xe2\x80\x99s data isn\xe2\x80\x99t available"));

    // A configured folder is used as it is: when it is missing the write fails and nothing is created.
    repo.bytes = QByteArray("x");
    repo.saveFolder = dir.file(QStringLiteral("missing"));
    EXPECT_TRUE(errorOf([&] {
                    (void)test::await(saveBlobToDisk(repo, fileItem("u1", "a.pdf")));
                }).startsWith(QString::fromUtf8("couldn\xe2\x80\x99t write")));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("missing"))));
}

TEST_F(ItemFiles, DownloadsFolderFallbacks) {
    struct Case {
        const char* name;
        DownloadsEnvironment env;
        std::optional<QString> want;
    };
    const QString system = dir.file(QStringLiteral("sys/Downloads"));
    const QString profile = dir.file(QStringLiteral("profile"));
    const QString home = dir.file(QStringLiteral("home"));
    // Each row leaves out the source that won in the row before, which shows the order: system
    // folder, then user profile, then home. The last two have "/Downloads" added, while the system
    // folder is used as given. None of the folders exists beforehand, so the isDir() check below
    // also proves that the chosen one was created.
    const Case cases[] = {
        {"system folder", {.systemDownloads = system, .userProfile = profile, .home = home}, system},
        {"USERPROFILE", {.userProfile = profile, .home = home}, profile + QStringLiteral("/Downloads")},
        {"HOME", {.home = home}, home + QStringLiteral("/Downloads")},
        {"nothing", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.want) {
            EXPECT_EQ(desktopSaveDir(repo, c.env), *c.want);
            EXPECT_TRUE(QFileInfo(*c.want).isDir());
        } else {
            EXPECT_EQ(errorOf([&] { (void)desktopSaveDir(repo, c.env); }),
                      QString::fromUtf8("couldn\xe2\x80\x99t find your Downloads folder"));
        }
    }
    // A blank setting counts as unset and falls through to home. A real one wins even with an
    // empty environment and, unlike the fallbacks, is returned without being created.
    repo.saveFolder = QStringLiteral(" ");
    EXPECT_EQ(desktopSaveDir(repo, {.home = home}), home + QStringLiteral("/Downloads"));
    repo.saveFolder = dir.file(QStringLiteral("chosen"));
    EXPECT_EQ(desktopSaveDir(repo, {}), dir.file(QStringLiteral("chosen")));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("chosen"))));
}

TEST_F(ItemFiles, MaterialisedFilesStayApartPerItemAndInsideTheViewFolder) {
    // Both items have the same file name, so it is the folder named after the uid that keeps the
    // second copy from replacing the first.
    repo.bytes = QByteArray("one");
    const auto first = test::await(materializeTesraFile(repo, fileItem("uid-a", "same.pdf")));
    repo.bytes = QByteArray("two");
    const auto second = test::await(materializeTesraFile(repo, fileItem("uid-b", "same.pdf")));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, tesraViewDir() + QStringLiteral("/uid-a/same.pdf"));
    EXPECT_NE(*first, *second);
    EXPECT_EQ(tesra::test::readFile(*first), QByteArray("one"));
    EXPECT_EQ(tesra::test::readFile(*second), QByteArray("two"));

    // Opening again replaces the older copy of the same item.
    repo.bytes = QByteArray("three");
    EXPECT_EQ(test::await(materializeTesraFile(repo, fileItem("uid-a", "same.pdf"))), first);
    EXPECT_EQ(tesra::test::readFile(*first), QByteArray("three"));

    // Names and uids from synced items cannot reach outside the view folder.
    const auto hostile = test::await(materializeTesraFile(repo, fileItem("../..", "../../escape.sh")));
    ASSERT_TRUE(hostile);
    const QString viewDir = QFileInfo(tesraViewDir()).canonicalFilePath();
    // Going up two levels from the file, past its item folder, must lead to the view folder.
    // Canonical paths resolve ".." and links, so a path that merely looks as if it were inside
    // would not pass.
    EXPECT_EQ(QFileInfo(QFileInfo(*hostile).canonicalPath()).canonicalPath(), viewDir);

    // Missing bytes give nullopt here, whereas saveBlobToDisk throws for the same condition.
    repo.bytes.reset();
    EXPECT_EQ(test::await(materializeTesraFile(repo, fileItem("uid-c", "c.pdf"))), std::nullopt);
}

// Tests the group and other bits together, so one stray bit is enough to fail: mode 0600 passes,
// 0640 does not. The owner's own bits are not looked at.
bool onlyOwnerCan(const QString& path) {
    constexpr auto kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                             QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    return (QFileInfo(path).permissions() & kOthers) == 0;
}

TEST_F(ItemFiles, MaterialisedFilesArePrivateToTheUser) {
    repo.bytes = QByteArray("secret plans");
    const auto path = test::await(materializeTesraFile(repo, fileItem("uid-p", "plans.pdf")));
    ASSERT_TRUE(path);
    // The system temp folder is commonly shared between users, so private copies must not be
    // placed there. The checks after it cover the view folder, the item folder and the file, as
    // each has permissions of its own.
    EXPECT_FALSE(path->startsWith(QDir::tempPath())) << path->toStdString();
    EXPECT_TRUE(onlyOwnerCan(tesraViewDir()));
    EXPECT_TRUE(onlyOwnerCan(QFileInfo(*path).path()));
    EXPECT_TRUE(onlyOwnerCan(*path));
}

TEST_F(ItemFiles, PlantedLinksAreRefusedAndWhatTheyPointAtIsUntouched) {
    repo.bytes = QByteArray("payload");
    // The view folder must exist before a link can be planted in it. This first link stands where
    // the item's own folder would go, and the empty target shows that nothing was written through
    // it.
    ASSERT_TRUE(QDir().mkpath(tesraViewDir()));
    const QString elsewhere = dir.file(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, tesraViewDir() + QStringLiteral("/uid-dir")));
    EXPECT_NE(errorOf([&] { (void)test::await(materializeTesraFile(repo, fileItem("uid-dir", "a.pdf"))); }),
              QStringLiteral("(no error)"));
    EXPECT_TRUE(QDir(elsewhere).isEmpty());

    const QString target = dir.file(QStringLiteral("target.txt"));
    ASSERT_TRUE(writeFile(target, "keep"));
    // Here the item folder is real and the link sits at the final file name, so checking the
    // folder alone would not be enough. The target must keep its old content.
    ASSERT_TRUE(QDir().mkpath(tesraViewDir() + QStringLiteral("/uid-file")));
    ASSERT_TRUE(QFile::link(target, tesraViewDir() + QStringLiteral("/uid-file/b.pdf")));
    EXPECT_NE(errorOf([&] { (void)test::await(materializeTesraFile(repo, fileItem("uid-file", "b.pdf"))); }),
              QStringLiteral("(no error)"));
    EXPECT_EQ(test::readFile(target), QByteArray("keep"));
}

TEST_F(ItemFiles, OpeningPassesThePathAndMimeAndReportsTheOpener) {
    repo.bytes = QByteArray("%PDF");
    const Tesra item = fileItem("open-1", "doc.pdf");
    EXPECT_TRUE(test::await(openTesraExternally(repo, opener, item)));
    ASSERT_EQ(opener.requests.size(), 1);
    EXPECT_EQ(opener.requests[0], (RecordingFileOpener::Request{tesraViewDir() + QStringLiteral("/open-1/doc.pdf"),
                                                                QStringLiteral("application/pdf")}));

    // The copy is still written and the opener still asked, so this call adds the second recorded
    // request. Its refusal becomes the return value.
    opener.succeeds = false;
    EXPECT_FALSE(test::await(openTesraExternally(repo, opener, item)));

    repo.bytes.reset();
    EXPECT_FALSE(test::await(openTesraExternally(repo, opener, item)));
    EXPECT_EQ(opener.requests.size(), 2); // nothing to open, so the opener was not asked
}

TEST_F(ItemFiles, PruningDeletesOnlyOldPlainFiles) {
    // One fixed time serves both for setting the ages and for the pruning call, so the limit,
    // which lies between 71 and 73 hours, can be tested without waiting and without drift. The
    // folder is a stand-alone tree under the temp folder, not the real view folder.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString view = dir.file(QStringLiteral("tesra_view"));
    const QString item = view + QStringLiteral("/item");
    const QString deeper = item + QStringLiteral("/deeper");
    ASSERT_TRUE(QDir().mkpath(deeper));
    ASSERT_TRUE(QDir().mkpath(view + QStringLiteral("/emptied")));
    const QString emptied = view + QStringLiteral("/emptied");
    const QString outside = dir.file(QStringLiteral("outside.txt"));
    struct Entry {
        QString path;
        int hoursOld;
        bool survives;
    };
    const QList<Entry> entries{
        {view + QStringLiteral("/fresh.pdf"), 71, true},
        {view + QStringLiteral("/stale.pdf"), 73, false},
        {view + QStringLiteral("/.hidden-stale"), 100, false},
        {item + QStringLiteral("/stale.png"), 73, false},
        {item + QStringLiteral("/fresh.png"), 1, true},
        {emptied + QStringLiteral("/stale.pdf"), 80, false},
        {deeper + QStringLiteral("/stale.txt"), 200, true}, // only one level of item folders is ours
        {outside, 200, true},
    };
    for (const Entry& e : entries) {
        // Write first, then set the time: writing afterwards would make the file look new again.
        ASSERT_TRUE(writeFile(e.path, "x"));
        setModified(e.path, now.addSecs(-qint64(e.hoursOld) * 3600));
    }
    // The link leads to a file 200 hours old. Pruning must not judge the link by its target's age,
    // and must leave both in place.
    ASSERT_TRUE(QFile::link(outside, view + QStringLiteral("/link-to-old")));

    pruneViewFolder(view, now);
    for (const Entry& e : entries)
        EXPECT_EQ(QFileInfo::exists(e.path), e.survives) << e.path.toStdString();
    EXPECT_TRUE(QFileInfo(view + QStringLiteral("/link-to-old")).isSymLink());
    EXPECT_TRUE(QFileInfo(deeper).isDir());
    EXPECT_FALSE(QFileInfo::exists(emptied)); // an item folder the pass emptied goes too

    pruneViewFolder(dir.file(QStringLiteral("no-such-folder")), now); // must not throw
}

TEST_F(ItemFiles, UnavailableMessageSaysWhetherTheBlobIsHere) {
    struct Case {
        const char* name;
        std::optional<QString> blobKey;
        std::optional<QString> cachedPath;
        const char* want;
    };
    // The "not downloaded" text needs both a blob key and no cached path. With a cached path, or
    // with no key at all, connecting would not help, so the general text is used. Nothing is
    // created at "/blobs/k": the path reported by the fake is what counts.
    const Case cases[] = {
        {"blob elsewhere", QStringLiteral("k"), std::nullopt,
         "Not downloaded to this device yet \xe2\x80\x94 connect once to open it"},
        {"blob here", QStringLiteral("k"), QStringLiteral("/blobs/k"), "Couldn't open this file"},
        {"no blob", std::nullopt, std::nullopt, "Couldn't open this file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        repo.cachedPath = c.cachedPath;
        EXPECT_EQ(blobUnavailableMessage(repo, Tesra{.blobKey = c.blobKey}), QString::fromUtf8(c.want));
    }
}
