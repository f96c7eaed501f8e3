/*
 * Sends text, images, files, voice notes and hotkey captures through the capture pipeline and
 * checks the stored rows, the blob files, the hooks and the log. Most tests go through a whole
 * repository with a clock they set by hand; the last group builds the pipeline alone and records
 * the follow-ups it asks for. The order of calls matters: whether a copy is stored, dropped as a
 * repeat or refreshes an older item depends on what was captured before it and how far the clock
 * has moved. A capture that answers true has stored a new item. Failed writes are forced with an
 * SQL trigger or a real lock, so the error comes from the store itself.
 */
#include "data/repo/capture/capture_pipeline.h"
#include "data/repo/capture/item_fields.h"
#include "data/repo/capture/sampled_hash.h"
#include "data/sqlite/sql_error.h"
#include "data/tagging/heuristic_tags.h"
#include "models/files/file_type.h"
#include "platform/log/app_log.h"

#include "repo_fixture.h"
#include "support/desk_repo_builder.h"
#include "support/file_io.h"
#include "support/image_bytes.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>

using namespace tesra;
using namespace tesra::repo;
using tesra::test::await;
using tesra::test::imageBytes;
using tesra::test::kAwsKey;
using tesra::test::pngHeader;

namespace {

class CaptureTest : public test::RepoFixture {
protected:
    // The limit in megabytes from each call of the size hook, so an empty list means that nothing
    // was refused for its size.
    QList<int> tooLarge;
    void SetUp() override {
        // The base set-up runs first because the next line already needs the repository.
        RepoFixture::SetUp();
        repo->onTooLarge = [this](int mb) { tooLarge.append(mb); };
    }
    int itemCount() { return int(db().allRows().size()); }
};

} // namespace

TEST_F(CaptureTest, TextIsRightTrimmedWithPreviewAndDeviceAndDetectorTags) {
    const QString text = QStringLiteral("  \n\n  see https://example.com/a  \nsecond line\n\n \t");
    ASSERT_TRUE(repo->capture().captureText(text, {.sourceApp = QStringLiteral("app:firefox")}));
    // Only the end of the text is trimmed: the leading blank lines and the two spaces before the
    // inner line break stay in the content. The preview takes the first line that has text and
    // drops the spaces around it.
    const auto item = itemWithText(QStringLiteral("  \n\n  see https://example.com/a  \nsecond line"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->preview, QStringLiteral("see https://example.com/a"));
    EXPECT_EQ(item->kind, models::Kind::string);
    EXPECT_EQ(item->source, models::Source::clipboard);
    EXPECT_FALSE(item->promoted);
    EXPECT_EQ(item->device, QStringLiteral("workstation"));
    EXPECT_EQ(item->createdAt, now());
    // The app tag comes after the detected tags, and the list comparison checks that order too.
    EXPECT_EQ(item->tags, tagging::detectTags(*item->content) << QStringLiteral("app:firefox"));
    EXPECT_EQ(item->byteSize, item->content->toUtf8().size());
}

TEST_F(CaptureTest, PreviewIsTheFirstNonEmptyLineCutTo200Characters) {
    const QString longLine(250, u'x');
    ASSERT_TRUE(repo->capture().captureText(QStringLiteral("\n   \n") + longLine));
    // The cut adds an ellipsis after the 200 characters, so the preview is 201 characters long.
    EXPECT_EQ(itemWithText(QStringLiteral("\n   \n") + longLine)->preview, QString(200, u'x') + u'\u2026');
    // Text of nothing but white space has no content left after trimming and is refused, so the
    // count stays at one.
    EXPECT_FALSE(repo->capture().captureText(QStringLiteral(" \n\t ")));
    EXPECT_EQ(itemCount(), 1);
}

TEST_F(CaptureTest, SameTextTwiceStoresOneItemAndALaterRepeatRefreshesIt) {
    ASSERT_TRUE(repo->capture().captureText(QStringLiteral("hello")));
    EXPECT_FALSE(repo->capture().captureText(QStringLiteral("hello")));
    // Another text in between means that the next "hello" is no longer the last capture, so it has
    // to be found in the store and refreshed instead of being dropped as an immediate repeat.
    ASSERT_TRUE(repo->capture().captureText(QStringLiteral("other")));
    time.advance(90'000);
    // The spy starts after the two stored captures, so it counts only the signals of the refresh.
    QSignalSpy changed(repo.get(), &TesraRepo::changed);
    EXPECT_FALSE(repo->capture().captureText(QStringLiteral("hello")));
    EXPECT_EQ(itemCount(), 2);
    const auto item = itemWithText(QStringLiteral("hello"));
    EXPECT_EQ(item->createdAt, now());
    EXPECT_EQ(item->updatedAt, now());
    // The refresh moves the older item ahead of "other", which was stored after it.
    EXPECT_EQ(db().mostRecentUid(), item->uid);
    EXPECT_GE(changed.count(), 1);
}

TEST_F(CaptureTest, SameTextWithOtherHtmlOnlyReplacesTheRichBody) {
    ASSERT_TRUE(repo->capture().captureText(QStringLiteral("styled"), {.html = QStringLiteral("<b>styled</b>")}));
    // False means only that no item was added; the rich body of the stored row still changes.
    EXPECT_FALSE(repo->capture().captureText(QStringLiteral("styled"), {.html = QStringLiteral("<i>styled</i>")}));
    EXPECT_EQ(itemCount(), 1);
    const auto uid = *db().uidByContent(QStringLiteral("styled"));
    EXPECT_EQ(db().richOf(uid)->html(), QStringLiteral("<i>styled</i>"));
}

TEST_F(CaptureTest, SecretTextKeepsNoRichBodyNoContextAndNoRichUpdate) {
    const models::CopyContext context{.title = QStringLiteral("Console"), .before = QStringLiteral("key is")};
    // The caller passes both a context and a rich body, so their absence below is the pipeline's
    // own doing.
    ASSERT_TRUE(repo->capture().captureText(kAwsKey, {.context = context, .html = QStringLiteral("<b>k</b>")}));
    const auto item = itemWithText(kAwsKey);
    EXPECT_TRUE(item->isSecret());
    EXPECT_FALSE(item->rich);
    EXPECT_FALSE(db().copyContextOf(item->uid));

    // For ordinary text a repeat with other HTML replaces the rich body. A secret must not take
    // that path, or its text would come back in through the markup.
    EXPECT_FALSE(repo->capture().captureText(kAwsKey, {.context = context, .html = QStringLiteral("<i>k</i>")}));
    EXPECT_FALSE(db().richOf(item->uid));
    EXPECT_FALSE(db().copyContextOf(item->uid));
}

TEST_F(CaptureTest, ContextIsKeptForOrdinaryTextAndSecretsAreNotTaggedWhenMaskingIsOff) {
    const models::CopyContext context{.title = QStringLiteral("Mail"), .before = QStringLiteral("see")};
    ASSERT_TRUE(repo->capture().captureText(QStringLiteral("plain words"), {.context = context}));
    EXPECT_TRUE(db().copyContextOf(itemWithText(QStringLiteral("plain words"))->uid));

    // The setting takes effect on the next capture, without building the repository again.
    repo->settings().setMaskSecrets(false);
    ASSERT_TRUE(repo->capture().captureText(kAwsKey));
    EXPECT_FALSE(itemWithText(kAwsKey)->tags.contains(QStringLiteral("secret")));
}

TEST_F(CaptureTest, SizeLimitIsExactlyTheUtf8ByteBoundary) {
    repo->settings().setMaxItemMb(1);
    const QString atLimit = QString(524'288, QChar(0xE9)); // 2 UTF-8 bytes each: exactly 1,048,576 bytes
    EXPECT_TRUE(repo->capture().captureText(atLimit));
    EXPECT_TRUE(tooLarge.isEmpty());
    // One more ASCII character makes 1,048,577 bytes. The text has only 524,289 characters, so a
    // limit counted in characters would have let it through.
    EXPECT_FALSE(repo->capture().captureText(atLimit + u'x'));
    EXPECT_EQ(tooLarge, QList<int>{1});
    EXPECT_EQ(itemCount(), 1);
}

// A long text whose detectors take long (dotted runs, unclosed links, token prefixes), ending with `tail`.
QString longText(const QString& tail) {
    QString text;
    while (text.size() < 600'000)
        text += QStringLiteral("a.a.a.a [x]( eyJ- sk- ");
    // The repeated piece ends with a space, which capture would trim. The word "end" keeps the
    // stored text equal to the returned one when the tail is empty, so a lookup by the full text
    // finds it.
    return text + QStringLiteral("end") + tail;
}

TEST_F(CaptureTest, ALongCopiedTextLandsTaggedFromTheWorker) {
    // The key stands at the very end, behind more than 600,000 characters, so the secret tag shows
    // that the detectors read the whole text.
    const QString text = longText(QStringLiteral(" see https://example.com/a db.example.com:8080 ") + kAwsKey);
    const models::CopyContext context{.title = QStringLiteral("Editor"), .before = QStringLiteral("key is")};
    ASSERT_TRUE(await(repo->capture().captureTextInBackground(
        text, {.context = context, .html = QStringLiteral("<b>k</b>"), .sourceApp = QStringLiteral("app:editor")})));
    const auto item = itemWithText(text);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->tags, tagging::detectTags(text) << QStringLiteral("app:editor"));
    EXPECT_TRUE(item->tags.contains(QStringLiteral("port")));
    // A secret keeps no rich body and no context, as a short one.
    EXPECT_TRUE(item->isSecret());
    EXPECT_FALSE(item->rich);
    EXPECT_FALSE(db().copyContextOf(item->uid));
    EXPECT_EQ(item->byteSize, text.toUtf8().size());
    EXPECT_EQ(item->preview, previewLine(text));
    // The same copy again is a repeat, and after another copy a refresh of the stored item.
    EXPECT_FALSE(await(repo->capture().captureTextInBackground(text)));
    // The short text takes the place of the last capture, so the long one is next found as a
    // stored item and gets the new time.
    ASSERT_TRUE(await(repo->capture().captureTextInBackground(QStringLiteral("short"))));
    time.advance(1000);
    EXPECT_FALSE(await(repo->capture().captureTextInBackground(text)));
    EXPECT_EQ(itemCount(), 2);
    EXPECT_EQ(db().getByUid(item->uid)->createdAt, now());
}

// The paste-stack hotkey captures on the UI thread what the worker is still tagging: whichever write comes second
// finds the first, and the text is stored once.
TEST_F(CaptureTest, ALongTextCapturedByAHotkeyMeanwhileIsStoredOnce) {
    const QString text = longText({});
    // The task has started but is not awaited yet, so the hotkey capture on the next line runs
    // while the copy is still in hand.
    QCoro::Task<bool> copied = repo->capture().captureTextInBackground(text);
    const bool byHotkey = repo->capture().captureText(text, {.source = models::Source::hotkey});
    const bool byCopy = await(std::move(copied));
    // Exactly one of the two calls may report a new item; which one it is does not matter.
    EXPECT_NE(byHotkey, byCopy);
    EXPECT_EQ(itemCount(), 1);
}

TEST_F(CaptureTest, ALongTextWhoseWriteFailedIsReportedAndStoredWhenCopiedAgain) {
    int failures = 0;
    repo->capture().onFailed = [&](repo::CaptureFailure why) {
        EXPECT_EQ(why, repo::CaptureFailure::notWritten);
        ++failures;
    };
    // The trigger makes SQLite abort each insert into the table while reads go on working, so only
    // the write fails. Dropping the trigger makes the store writable again on the same connection.
    db().connection().exec(
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON tesras BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    const QString text = longText({});
    EXPECT_FALSE(await(repo->capture().captureTextInBackground(text)));
    EXPECT_EQ(failures, 1);
    db().connection().exec(QStringLiteral("DROP TRIGGER refuse"));
    EXPECT_TRUE(await(repo->capture().captureTextInBackground(text)));
    EXPECT_TRUE(itemWithText(text));
}

namespace {

// Another program holding the store's write lock (tests/support/store_lock_holder) while it lives.
class StoreLockHolder {
public:
    explicit StoreLockHolder(const QString& store) {
        m_process.start(QStringLiteral(TESRA_STORE_LOCK_HOLDER), {store});
        // Output can arrive in pieces, so the loop waits until a whole line can be read. It also
        // ends when the child exits, fails to start or stays silent for 30 seconds.
        while (!m_process.canReadLine() && m_process.waitForReadyRead(30'000)) {
        }
        // Only the answer "held" counts. After a failed start or a timeout the flag stays false,
        // and the test stops there instead of running without a lock.
        m_held = m_process.canReadLine() && m_process.readLine().trimmed() == "held";
    }
    ~StoreLockHolder() {
        // Closing the channel ends the child's input. It then has 30 seconds to finish before it
        // is killed, and the last wait lets the process go before the QProcess is destroyed.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30'000)) m_process.kill();
        m_process.waitForFinished();
    }
    StoreLockHolder(const StoreLockHolder&) = delete;
    StoreLockHolder& operator=(const StoreLockHolder&) = delete;

    // Must be checked before relying on the lock, since the constructor reports no failure in any
    // other way.
    [[nodiscard]] bool held() const { return m_held; }

private:
    QProcess m_process;
    bool m_held = false;
};

class CaptureWithLog : public CaptureTest {
protected:
    test::TempDir logs;
    platform::AppLog log{[this] { return logs.path(); }, time};
    // Hands this test's log to the repository, so that the lines it writes can be read back from
    // the file.
    void adjust(repo::LocalDeskRepoDeps& deps) override { deps.log = &log; }
};

} // namespace

// Another program holds the store's lock for longer than a write waits: the copy is not stored, the log line and the
// notice both name the lock (not a full disk), and once the program let go the same copy is stored. A short text is
// written on the UI thread, a long one on the writer's worker.
TEST_F(CaptureWithLog, ACopyWhileAnotherProgramHoldsTheStoreLockIsToldSoAndStoredWhenCopiedAgain) {
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"short", QStringLiteral("copied while the store was locked")},
        {"long", longText({})},
    };
    for (const auto& copy : cases) {
        SCOPED_TRACE(copy.name);
        QList<CaptureFailure> notices;
        // The hook refers to the list of this round, so it is set again in each round.
        repo->capture().onFailed = [&](CaptureFailure why) { notices.append(why); };
        {
            // The lock lasts as long as this block. Its closing brace destroys the holder and
            // waits for the child, so the copy made afterwards meets a free store.
            const StoreLockHolder holder(dir.file(QStringLiteral("tesras.db")));
            ASSERT_TRUE(holder.held());
            EXPECT_FALSE(await(repo->capture().captureTextInBackground(copy.text)));
        }
        EXPECT_EQ(notices, QList{CaptureFailure::storeLocked});
        // The log file grows over both rounds, so only its last line is looked at.
        const QStringList lines = QString::fromUtf8(test::readFile(log.filePath())).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.last().contains(QStringLiteral("copy not stored: database is locked")))
            << lines.last().toStdString();
        // This also shows that the failed copy was not remembered as the last one, since it would
        // then be dropped as a repeat.
        EXPECT_TRUE(await(repo->capture().captureTextInBackground(copy.text)));
        EXPECT_TRUE(itemWithText(copy.text));
    }
}

// The program ends while a long copy is tagged: the copy is stored, and nothing of the gone repository resumes.
TEST_F(CaptureTest, ALongTextInHandWhenTheRepositoryEndsIsStored) {
    const QString text = longText({});
    QCoro::Task<bool> copied = repo->capture().captureTextInBackground(text);
    // Destroys the repository while the unfinished task is still held here.
    repo.reset();
    // Runs the events that are still queued, so that anything left to resume would do so now,
    // inside the test.
    QCoreApplication::processEvents();
    // The store is opened anew from its file, so the text is found only if it was really written.
    auto reopened = store::TesraDb::open(dir.file(QStringLiteral("tesras.db")));
    EXPECT_TRUE(reopened.uidByContent(text));
}

TEST_F(CaptureTest, HotkeyAndUploadSourcesAreKeptWhileClipboardCopiesAreNot) {
    ASSERT_TRUE(repo->capture().captureText(QStringLiteral("copied")));
    ASSERT_TRUE(repo->capture().captureText(QStringLiteral("from hotkey"), {.source = models::Source::hotkey}));
    EXPECT_FALSE(itemWithText(QStringLiteral("copied"))->promoted);
    EXPECT_TRUE(itemWithText(QStringLiteral("from hotkey"))->promoted);
    repo->settings().setAutoVault(true);
    EXPECT_TRUE(itemWithText(QStringLiteral("copied"))->promoted); // switching auto-vault on keeps the history
}

TEST_F(CaptureTest, RepositoryWithoutStoreRefusesEveryCapture) {
    // No store is given to this builder. Text, image and stack captures then answer false or no
    // item, while a voice capture throws.
    const auto unloaded = test::DeskRepoBuilder(dir.path(), host, time).build();
    EXPECT_FALSE(unloaded->capture().captureText(QStringLiteral("text")));
    EXPECT_FALSE(unloaded->capture().captureImage(pngHeader(1, 1)));
    EXPECT_FALSE(unloaded->capture().captureForStack({.text = QStringLiteral("text")}));
    try {
        unloaded->capture().captureVoice({}, true, QStringLiteral("0123456789abcdef0123456789abcdef0123"), {},
                                         QStringLiteral("x"));
        FAIL() << "no error";
    } catch (const VoiceCaptureError& e) {
        EXPECT_STREQ(e.what(), "The local vault is unavailable.");
    }
}

// ---- Images and files ----

TEST_F(CaptureTest, PngImageGetsDimensionsTagsPreviewAndItsExactBytesOnDisk) {
    // The payload after the header is not real pixel data, so the size must come from the header
    // alone.
    const QByteArray png = pngHeader(640, 480, QByteArray("pixels", 6));
    ASSERT_TRUE(repo->capture().captureImage(png, QStringLiteral("app:preview")));
    const models::Tesra item = db().allRows().first();
    EXPECT_EQ(item.kind, models::Kind::photo);
    EXPECT_EQ(item.mime, QStringLiteral("image/png"));
    EXPECT_EQ(item.tags, (QStringList{"photo", "screenshot", "app:preview"}));
    EXPECT_EQ(item.preview, QStringLiteral("Screenshot \u00b7 640 \u00d7 480"));
    EXPECT_EQ(item.byteSize, png.size());
    ASSERT_TRUE(item.blobKey);
    // The blob has a key of its own, so the file must be looked up by that key and not by the
    // item's uid.
    EXPECT_NE(*item.blobKey, item.uid);
    EXPECT_EQ(readFile(blobPath(*item.blobKey)), png);
    EXPECT_TRUE(db().photosMissingBlob(10).isEmpty()); // recorded as present
}

TEST_F(CaptureTest, ShortPngAndJpegGetThePlainPreviewAndJpegKeepsItsType) {
    // One byte short of the 24-byte header, the signature is still there but the size cannot be
    // read. The item then gets the plain preview and no screenshot tag.
    ASSERT_TRUE(repo->capture().captureImage(pngHeader(1, 1).left(23)));
    const QByteArray jpeg("\xff\xd8\xff\xe0\0\x10JFIF\0 rest", 16);
    // The later time puts the JPEG first in the rows, which come newest first, so index 0 is the
    // JPEG and index 1 the short PNG.
    time.advance(10'000);
    ASSERT_TRUE(repo->capture().captureImage(jpeg));
    const auto items = db().allRows();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].preview, QStringLiteral("Image"));
    EXPECT_EQ(items[1].tags, QStringList{"photo"});
    EXPECT_EQ(items[0].mime, QStringLiteral("image/jpeg"));
    EXPECT_EQ(readFile(blobPath(*items[0].blobKey)), jpeg);
}

TEST_F(CaptureTest, SameImageRepeatsWithinTheRecentWindowAndAfterItOnlyWhenLast) {
    const QByteArray a = pngHeader(10, 10, "a");
    const QByteArray b = pngHeader(20, 20, "b");
    ASSERT_TRUE(repo->capture().captureImage(a));
    time.advance(600'000);
    EXPECT_FALSE(repo->capture().captureImage(a)); // the last image, however much time passed

    const qint64 start = time.nowMs();
    ASSERT_TRUE(repo->capture().captureImage(b));
    time.setNowMs(start + 1'000);
    const QByteArray c = pngHeader(30, 30, "c");
    // With this image as the last one, the repeat of the second can be recognised only through the
    // recent window.
    ASSERT_TRUE(repo->capture().captureImage(c));
    time.setNowMs(start + 5'000);
    EXPECT_FALSE(repo->capture().captureImage(b)); // exactly 5,000 ms after its capture: still recent
    time.setNowMs(start + 5'500);
    const QByteArray d = pngHeader(40, 40, "d");
    // Takes the place of the last image, so that the window alone decides about the third one
    // below.
    ASSERT_TRUE(repo->capture().captureImage(d));
    time.setNowMs(start + 6'001);
    EXPECT_TRUE(repo->capture().captureImage(c)); // 5,001 ms after its capture: a new item
    // The five rows are the four different images and the second copy of the third.
    EXPECT_EQ(db().allRows().size(), 5);
}

TEST_F(CaptureTest, AnImageStoredAsPngIsRecognisedWhenCopiedAgain) {
    // A pixmap format the store does not keep as it is: it is converted to PNG.
    const QByteArray ppm = imageBytes("PPM", {12, 8}, Qt::darkCyan);
    ASSERT_FALSE(ppm.isEmpty());

    // The stored file is a PNG while the repeat arrives as PPM again, so comparing the incoming
    // bytes with that file alone would miss it.
    ASSERT_TRUE(repo->capture().captureImage(ppm));
    ASSERT_EQ(db().allRows().first().mime, QStringLiteral("image/png"));
    time.advance(1'000);
    EXPECT_FALSE(repo->capture().captureImage(ppm)); // the recent window
    time.advance(600'000);
    EXPECT_FALSE(repo->capture().captureImage(ppm)); // still the last image
    EXPECT_EQ(db().allRows().size(), 1);
}

TEST_F(CaptureTest, DifferentBytesWithTheSameSampledHashAreStillCaptured) {
    // 6,400 bytes: every 100th byte is sampled, so byte 1 is not.
    QByteArray first = pngHeader(8, 8, QByteArray(6'376, 'p'));
    QByteArray second = first;
    second[30] = 'q';
    // An equal hash is only a hint that two images are the same. If it decided alone, the second
    // image would be lost without a word.
    ASSERT_EQ(sampledHash(first), sampledHash(second));
    ASSERT_TRUE(repo->capture().captureImage(first));
    EXPECT_TRUE(repo->capture().captureImage(second)); // last blob and recent window both hold the other image
    EXPECT_EQ(db().allRows().size(), 2);
}

TEST_F(CaptureTest, OversizedImageCallsTheHookAndStoresNothing) {
    repo->settings().setMaxItemMb(1);
    // One byte over the limit of 1,048,576.
    EXPECT_FALSE(repo->capture().captureImage(QByteArray(1'048'577, 'x')));
    EXPECT_EQ(tooLarge, QList<int>{1});
    EXPECT_EQ(itemCount(), 0);
}

TEST_F(CaptureTest, FileIsStoredUnderItsLastPathSegmentWithTypeChips) {
    const QByteArray bytes("%PDF-1.7 body");
    // The path mixes both kinds of separator, so the name must be cut after the last one of either
    // kind.
    ASSERT_TRUE(repo->capture().captureFile(QStringLiteral("C:\\Users\\me/docs\\report.pdf"), bytes));
    const models::Tesra item = db().allRows().first();
    EXPECT_EQ(item.kind, models::Kind::file);
    EXPECT_EQ(item.filename, QStringLiteral("report.pdf"));
    EXPECT_EQ(item.preview, QStringLiteral("report.pdf"));
    EXPECT_EQ(item.tags, files::fileTypeChips(QStringLiteral("report.pdf")));
    EXPECT_FALSE(item.mime);
    EXPECT_EQ(readFile(blobPath(*item.blobKey)), bytes);
    // The bytes decide whether a file is a repeat; another folder and another name do not make it
    // a new item.
    EXPECT_FALSE(repo->capture().captureFile(QStringLiteral("/elsewhere/copy.pdf"), bytes));
}

// ---- Voice ----

TEST_F(CaptureTest, VoiceNoteIsStoredOnceUnderItsSessionId) {
    const QString session = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    const json::Object voice{{"mode", json::Value("voice_note")}};
    const auto result =
        repo->capture().captureVoice(voice, true, session, QStringLiteral("app:notes"), QStringLiteral(" note me "));
    // The session id becomes the uid of the item, which is how a second call for the same session
    // finds it.
    EXPECT_EQ(result.tesra.uid, session);
    EXPECT_EQ(result.tesra.content, QStringLiteral("note me"));
    EXPECT_TRUE(result.tesra.promoted);
    EXPECT_EQ(result.tesra.source, models::Source::voice);
    EXPECT_EQ(result.tesra.tags, (QStringList{"voice-note", "app:notes"}));

    // A second call with the same session answers the stored note and ignores the new words, so
    // sending a note twice neither doubles nor changes it.
    const auto again = repo->capture().captureVoice(voice, true, session, {}, QStringLiteral("other words"));
    EXPECT_EQ(again.tesra.content, QStringLiteral("note me"));
    EXPECT_EQ(itemCount(), 1);
}

TEST_F(CaptureTest, VoiceCaptureErrorsCarryTheirSentences) {
    repo->settings().setMaxItemMb(1);
    struct Case {
        const char* name;
        QString session;
        QString text;
        const char* sentence;
    };
    const QString ok = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    // Each case has a single fault: the first two pair a bad id with good text, the last two a
    // good id with bad text. The id has 36 characters in lower case, and the large text is one
    // byte over the limit.
    for (const Case& c : {
             Case{"upper-case id", ok.toUpper(), QStringLiteral("words"), "Invalid voice session"},
             Case{"short id", ok.left(35), QStringLiteral("words"), "Invalid voice session"},
             Case{"blank text", ok, QStringLiteral("  \n"), "The voice note is empty or exceeds the item size limit."},
             Case{"too large", ok, QString(1'048'577, u'w'), "The voice note is empty or exceeds the item size limit."},
         }) {
        SCOPED_TRACE(c.name);
        try {
            repo->capture().captureVoice({}, false, c.session, {}, c.text);
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            // The sentence is compared word for word, so a change of its wording must be made here
            // as well.
            EXPECT_STREQ(e.what(), c.sentence);
        }
    }
    EXPECT_EQ(itemCount(), 0);
}

// ---- Hotkey captures ----

TEST_F(CaptureTest, StackCaptureOfNewTextKeepsItAndAnswersTheItem) {
    // The space at the end is trimmed before storing, which is why the later capture without it
    // finds the same item.
    const auto item =
        repo->capture().captureForStack({.sourceApp = QStringLiteral("app:x"), .text = QStringLiteral("stack me ")});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->content, QStringLiteral("stack me"));
    EXPECT_EQ(item->source, models::Source::hotkey);
    EXPECT_TRUE(item->promoted);
    // Known text is found again, not stored twice.
    EXPECT_EQ(repo->capture().captureForStack({.text = QStringLiteral("stack me")})->uid, item->uid);
    EXPECT_EQ(itemCount(), 1);
}

TEST_F(CaptureTest, StackCaptureThatStoresNothingAnswersNoItemRatherThanTheLatest) {
    // With an older item in the store, an answer that fell back to the latest row would be
    // noticed.
    ASSERT_TRUE(repo->capture().captureText(QStringLiteral("an older item")));
    repo->settings().setMaxItemMb(1);
    EXPECT_FALSE(repo->capture().captureForStack({.image = QByteArray(1'048'577, 'x')}));
    EXPECT_FALSE(repo->capture().captureForStack({.text = QStringLiteral("   ")}));
}

TEST_F(CaptureTest, StackCaptureOfAnImageFindsTheRecentCapture) {
    const QByteArray png = pngHeader(5, 5, "x");
    ASSERT_TRUE(repo->capture().captureImage(png));
    // The clock has not moved and nothing came in between, so the image is a repeat. The stack
    // still needs an item, so the stored one is answered instead of nothing.
    const auto item = repo->capture().captureForStack({.image = png});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->kind, models::Kind::photo);
    EXPECT_EQ(itemCount(), 1);
}

TEST_F(CaptureTest, StackCaptureOfFilesStopsAtTheFirstThatResolves) {
    QStringList paths;
    for (int i = 0; i < 25; ++i) {
        paths.append(dir.file(QStringLiteral("f%1.txt").arg(i)));
        // Each file has its own content, so going on past the first would add further rows and the
        // count below would exceed one.
        writeFile(paths.last(), QByteArray("file ") + QByteArray::number(i));
    }
    const auto item = repo->capture().captureForStack({.paths = paths});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->filename, QStringLiteral("f0.txt"));
    EXPECT_EQ(itemCount(), 1);
}

TEST_F(CaptureTest, UnreadableOrOversizedFilesAreCapturedAsTheirPath) {
    const QString missing = dir.file(QStringLiteral("gone.bin"));
    // A file that cannot be read still gives an item: its path is captured as text.
    const auto item = repo->capture().captureForStack({.paths = {missing}});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->content, missing);

    repo->settings().setMaxItemMb(1);
    const QString big = dir.file(QStringLiteral("big.bin"));
    writeFile(big, QByteArray(1'048'577, 'b'));
    EXPECT_EQ(repo->capture().captureForStack({.paths = {big}})->content, big);
    // The size hook still runs once for the large file, although its path is stored in its place.
    EXPECT_EQ(tooLarge, QList<int>{1});
}

TEST_F(CaptureTest, AnnotateKeepsWhatItFindsOrCaptures) {
    ASSERT_TRUE(repo->capture().captureText(QStringLiteral("annotate me")));
    const auto result = await(repo->capture().captureForAnnotate({.text = QStringLiteral("annotate me")}));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->second);
    // Both the answered item and the stored row must be promoted, so the caller does not have to
    // read the item again.
    EXPECT_TRUE(result->first.promoted);
    EXPECT_TRUE(itemWithText(QStringLiteral("annotate me"))->promoted);
    // With no text, image or path there is nothing to find or to capture, and the answer is empty.
    EXPECT_FALSE(await(repo->capture().captureForAnnotate({})));
}

TEST_F(CaptureTest, WhatTheRepositoryWroteToThePasteboardIsNotCapturedAgain) {
    const QByteArray png = test::pngHeader(7, 7, "mine");
    ASSERT_TRUE(repo->capture().captureImage(png));
    const QString uid = db().allRows().first().uid;
    // This text and the minute after it take the image out of the recent window, so the repeat
    // below depends on what the repository says it wrote.
    ASSERT_TRUE(repo->capture().captureText(QStringLiteral("something else")));
    time.advance(60'000);

    repo->capture().rememberWrittenBlob(png, uid);
    EXPECT_FALSE(repo->capture().captureImage(png));
    repo->capture().rememberWrittenText(QStringLiteral("pasted text \n"), std::nullopt);
    // The remembered text ended with a space and a line break, so it has to be trimmed as a
    // captured one is for the two to match.
    EXPECT_FALSE(repo->capture().captureText(QStringLiteral("pasted text")));
    // The pasted text was never stored, so its refusal came from the memory and not from a row
    // found in the store.
    EXPECT_EQ(itemCount(), 2);
}

// The pipeline on its own, over a store, a blob folder and hooks that record which follow-up each capture asks of
// the repository.
namespace {

class CapturePipelineDirect : public testing::Test, protected test::CollaboratorParts {
protected:
    QStringList followUps;
    test::TempDir logs;
    platform::AppLog log{[this] { return logs.path(); }, time};
    // Declared last because it is built from the members above: the hooks write to the list of
    // follow-ups, and the context holds the address of the log. The hook for keeping an item
    // finishes at once and records nothing.
    CapturePipeline pipeline{CaptureContext{
        .parts = itemParts,
        .stored = [this] { followUps.append(QStringLiteral("stored")); },
        .refreshed =
            [this](bool still) { followUps.append(still ? QStringLiteral("refreshed") : QStringLiteral("gone")); },
        .tooLarge = [this](int mb) { followUps.append(QStringLiteral("too large %1").arg(mb)); },
        .fileStored = [this](const QString&) { followUps.append(QStringLiteral("file")); },
        .keep = [](models::Tesra) -> QCoro::Task<void> { co_return; },
        .log = &log,
    }};

    // The names of the files in the blob folder, to tell whether a failed capture left one behind.
    [[nodiscard]] QStringList blobFiles() const { return QDir(blobs.path()).entryList(QDir::Files); }
};

} // namespace

TEST_F(CapturePipelineDirect, EachCaptureAsksForTheFollowUpOfWhatItDid) {
    prefs.maxItemMb = 1;
    EXPECT_TRUE(pipeline.captureText(QStringLiteral("first")));
    time.advance(1000);
    EXPECT_TRUE(pipeline.captureText(QStringLiteral("other")));
    EXPECT_FALSE(pipeline.captureText(QStringLiteral("first"))) << "known text is refreshed, not stored again";
    // Two megabytes against a limit of one: the size hook is the only follow-up of this capture.
    EXPECT_FALSE(pipeline.captureText(QString(2 * 1'048'576, u'x')));
    EXPECT_TRUE(pipeline.captureFile(QStringLiteral("/tmp/a.txt"), QByteArray("file body")));
    // The list also fixes the order: a file capture first reports that an item was stored and then
    // that it was a file.
    EXPECT_EQ(followUps,
              (QStringList{QStringLiteral("stored"), QStringLiteral("stored"), QStringLiteral("refreshed"),
                           QStringLiteral("too large 1"), QStringLiteral("stored"), QStringLiteral("file")}));
}

TEST_F(CapturePipelineDirect, AnImageWhoseRowCannotBeStoredLeavesNoBlobFileBehind) {
    // The trigger blocks only the row. The blob is a file outside the database, so undoing the
    // insert would not remove it.
    db.connection().exec(
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON tesras BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    // An image capture passes the store's error on to its caller, while a text capture reports it
    // through the failure hook and answers false.
    EXPECT_THROW(pipeline.captureImage(test::pngHeader(8, 8)), sql::SqlError);
    EXPECT_TRUE(blobFiles().isEmpty());
    // No follow-up may run for an item that does not exist.
    EXPECT_TRUE(followUps.isEmpty());
}

// A full disk or a store turned read-only makes the write throw: the copy is reported, and once the store takes
// writes again the same copy is stored rather than dropped as a repeat of the one that failed.
TEST_F(CapturePipelineDirect, ATextWhoseWriteFailedIsStoredWhenCopiedAgain) {
    // Records the reason as a word in the same list as the other follow-ups, so their order can be
    // compared at the end.
    pipeline.onFailed = [this](CaptureFailure why) {
        followUps.append(why == CaptureFailure::notWritten ? QStringLiteral("failed") : QStringLiteral("not read"));
    };
    const QString text = QStringLiteral("copied while the disk was full");
    db.connection().exec(
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON tesras BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    EXPECT_FALSE(pipeline.captureText(text));
    // The second attempt must fail and be reported like the first. Were the text remembered after
    // a failed write, this call would be dropped as a repeat without a report.
    EXPECT_FALSE(pipeline.captureText(text));
    db.connection().exec(QStringLiteral("DROP TRIGGER refuse"));
    EXPECT_TRUE(pipeline.captureText(text));
    EXPECT_TRUE(db.uidByContent(text));
    EXPECT_EQ(followUps, (QStringList{QStringLiteral("failed"), QStringLiteral("failed"), QStringLiteral("stored")}));
    // Each failure is one error line in the log, with the store's reason; the stored copy adds nothing.
    const QStringList lines = QString::fromUtf8(test::readFile(log.filePath())).split(u'\n', Qt::SkipEmptyParts);
    // Two failures give two lines; the count would also show a line written for the copy that was
    // stored.
    ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
    for (const QString& line : lines) {
        EXPECT_TRUE(line.contains(QStringLiteral("] [error] [capture] copy not stored: ")) &&
                    line.contains(QStringLiteral("disk full")))
            << line.toStdString();
    }
}

TEST_F(CapturePipelineDirect, AStackCaptureThatFailedIsTriedAgain) {
    pipeline.onFailed = [this](CaptureFailure why) {
        followUps.append(why == CaptureFailure::notWritten ? QStringLiteral("failed") : QStringLiteral("not read"));
    };
    const PasteboardContent content{.text = QStringLiteral("stacked while the disk was full")};
    db.connection().exec(
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON tesras BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    // The failed write is reported through the hook, and the stack gets no item instead of an
    // exception.
    EXPECT_FALSE(pipeline.captureForStack(content));
    db.connection().exec(QStringLiteral("DROP TRIGGER refuse"));
    // The same text now goes in as a plain copy. It is stored as new only if the failed stack
    // capture left no trace in the memory of the last text.
    EXPECT_TRUE(pipeline.captureText(*content.text));
}
