/*
 * Checks the jobs that sync awaits: opening sealed envelopes and blobs, reading and writing cache
 * files, and the offThread helper that runs a function on a worker. The test data is sealed on the
 * spot with TesraCrypto's synchronous calls and then opened through the job under test, with a
 * second key for what must not open. Input that cannot be opened or read comes back as an empty
 * entry, a missing key, false or no value, so one bad item does not cost the others. A cache file
 * that cannot be written throws instead.
 */
#include "data/sync/jobs/sync_jobs.h"

#include "crypto/tesra_crypto.h"
#include "models/files/attachment_bundle.h"

#include "support/coro.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace tesra;
using namespace tesra::sync;
using crypto::SecretBytes;
using crypto::TesraCrypto;
using test::await;

namespace {

// Two different keys of 32 bytes: what is sealed with one must not open with the other.
const SecretBytes kKey(QByteArray(32, 'k'));
const SecretBytes kOtherKey(QByteArray(32, 'o'));

// The uid goes into the sealing as well as into the clear fields, so the two have to agree. The
// updated time has a fraction on purpose, to show how a time that is not a whole number is read.
json::Object sealedEnvelope(const SecretBytes& key, const QString& uid, const json::Object& payload) {
    const json::Object sealed = TesraCrypto::sealTesraPayloadSync(key, uid, payload);
    return json::Object{{QStringLiteral("v"), 1},
                        {QStringLiteral("uid"), uid},
                        {QStringLiteral("created_at"), 100},
                        {QStringLiteral("updated_at"), 150.7},
                        {QStringLiteral("byte_size"), 5},
                        {QStringLiteral("promoted"), true},
                        {QStringLiteral("n"), sealed.value(QStringLiteral("n"))},
                        {QStringLiteral("ct"), sealed.value(QStringLiteral("ct"))}};
}

json::Object textPayload(const QString& text) {
    return json::Object{{QStringLiteral("kind"), QStringLiteral("string")},
                        {QStringLiteral("source"), QStringLiteral("clipboard")},
                        {QStringLiteral("tags"), QStringList{QStringLiteral("work")}},
                        {QStringLiteral("user_tags"), QStringList()},
                        {QStringLiteral("content"), text}};
}

TEST(OpenTesraEnvelopes, EachEnvelopeOpensOnItsOwn) {
    const QList<json::Object> envelopes{
        sealedEnvelope(kKey, QStringLiteral("a"), textPayload(QStringLiteral("one"))),
        sealedEnvelope(kOtherKey, QStringLiteral("b"), textPayload(QStringLiteral("two"))),
        sealedEnvelope(kKey, QStringLiteral("c"), textPayload(QStringLiteral("three")))};
    // The answer has one entry per envelope, in the same order. The one sealed with the other key
    // leaves an empty entry at its place, so callers can match results to envelopes by index.
    const auto items = await(openTesraEnvelopes(kKey, envelopes, models::Kind::string));
    ASSERT_EQ(items.size(), 3);
    ASSERT_TRUE(items[0]);
    EXPECT_FALSE(items[1]);
    ASSERT_TRUE(items[2]);
    EXPECT_EQ(items[0]->content, u"one");
    // The fraction is cut off, not rounded: 150.7 reads as 150, not 151.
    EXPECT_EQ(items[0]->updatedAt, 150);
    EXPECT_TRUE(items[0]->promoted);
    EXPECT_EQ(items[0]->tags, QStringList{QStringLiteral("work")});
    EXPECT_EQ(items[2]->uid, u"c");
}

// The fallback is used only when the payload names no kind. A kind that is named but unknown
// becomes other, even where the fallback is string. A field of the wrong type, such as a number
// for the title, empties the whole entry instead of being skipped.
TEST(OpenTesraEnvelopes, PayloadFieldsReadStrictlyWithTheCallersKindFallback) {
    struct Case {
        const char* name;
        json::Object payload;
        models::Kind fallback;
        std::optional<models::Kind> want; // none: the entry is empty
    };
    const json::Object noKind{{QStringLiteral("content"), QStringLiteral("x")}};
    for (const Case& c :
         {Case{"no kind, desktop", noKind, models::Kind::string, models::Kind::string},
          Case{"no kind, gallery", noKind, models::Kind::other, models::Kind::other},
          Case{"unknown kind", json::Object{{QStringLiteral("kind"), QStringLiteral("video")}}, models::Kind::string,
               models::Kind::other},
          Case{"photo", json::Object{{QStringLiteral("kind"), QStringLiteral("photo")}}, models::Kind::string,
               models::Kind::photo},
          Case{"tags not a list", json::Object{{QStringLiteral("tags"), QStringLiteral("work")}}, models::Kind::string,
               std::nullopt},
          Case{"number for a text", json::Object{{QStringLiteral("title"), 5}}, models::Kind::string, std::nullopt}}) {
        SCOPED_TRACE(c.name);
        const auto items =
            await(openTesraEnvelopes(kKey, {sealedEnvelope(kKey, QStringLiteral("u"), c.payload)}, c.fallback));
        ASSERT_EQ(items.size(), 1);
        // An entry that did not open is compared as no kind at all, so one expectation covers both
        // outcomes.
        EXPECT_EQ(items[0] ? std::optional(items[0]->kind) : std::nullopt, c.want);
        if (items[0]) {
            // No payload in the table names a source, and such an item reads as coming from the
            // api.
            EXPECT_EQ(items[0]->source, models::Source::api);
        }
    }
}

TEST(OpenAiEnvelopes, OnlyWhatOpensIsKeptByUid) {
    auto envelope = [](const SecretBytes& key, const QString& uid, const QString& title) {
        json::Object sealed = TesraCrypto::sealAiPayloadSync(key, uid, json::Object{{QStringLiteral("title"), title}});
        sealed.set(QStringLiteral("uid"), uid);
        return sealed;
    };
    // Four envelopes give one entry. The second has the wrong key, the third has a number as uid
    // and nothing sealed, and the first and last share the uid a, where the later one replaces the
    // earlier.
    const auto opened = await(openAiEnvelopes(kKey, {envelope(kKey, QStringLiteral("a"), QStringLiteral("first")),
                                                     envelope(kOtherKey, QStringLiteral("b"), QStringLiteral("x")),
                                                     json::Object{{QStringLiteral("uid"), 7}},
                                                     envelope(kKey, QStringLiteral("a"), QStringLiteral("second"))}));
    EXPECT_EQ(opened.keys(), QStringList{QStringLiteral("a")});
    EXPECT_EQ(opened.value(QStringLiteral("a")).value(QStringLiteral("title")), json::Value(QStringLiteral("second")));
}

TEST(OffThread, AJobThatFailsOnItsWorkerRunsAgainOnTheCallingThread) {
    // Atomic because the worker and the calling thread both count their run here.
    std::atomic<int> runs = 0;
    QThread* caller = QThread::currentThread();
    // Throws on any thread but the caller's, so the first run fails on the worker and the second
    // returns 42. A job given to offThread may thus run twice and must bear being repeated.
    auto job = [&runs, caller] {
        ++runs;
        if (QThread::currentThread() != caller) throw std::runtime_error("no worker for this");
        return 42;
    };
    EXPECT_EQ(await(offThread(job)), 42);
    EXPECT_EQ(runs.load(), 2);

    // The return type is spelled out because a body that only throws would be deduced as void.
    auto failing = [&runs]() -> int {
        ++runs;
        throw std::runtime_error("broken everywhere");
    };
    runs = 0;
    // When the second run fails too, its exception reaches whoever awaits the job; there is no
    // third try.
    EXPECT_THROW(await(offThread(failing)), std::runtime_error);
    EXPECT_EQ(runs.load(), 2);
}

// What one worker read goes through the calling thread to the next worker, as a sync cache does from its read to
// its next write. Qt hands both over under its own locks: under ThreadSanitizer this fails with a race report
// unless every hand-over is marked (util/threads/hand_over.h). Many rounds, so the pool's threads are reused
// rather than started for each job (a new thread's start is an ordering TSan sees by itself).
TEST(OffThread, WhatOneWorkerReadTheNextWorkerTakesOverThroughTheCaller) {
    test::TempDir dir;
    const QString path = dir.file(QStringLiteral("cache.json"));
    json::Object object{
        {QStringLiteral("items"), json::Array{json::Object{{QStringLiteral("uid"), QStringLiteral("a")}}}},
        {QStringLiteral("round"), 0}};
    await(writeCacheFile(path, object));
    for (int round = 1; round <= 40; ++round) {
        const std::optional<json::Object> read = await(readCacheFile(path));
        ASSERT_EQ(read, object) << "round " << round;
        // The next write takes what the worker read, not the object built at the start, so that
        // data made on one worker really passes through this thread to another.
        object = *read;
        object.set(QStringLiteral("round"), round);
        await(writeCacheFile(path, object));
    }
    EXPECT_EQ(await(readCacheFile(path)), object);
}

TEST(OpenBlobToFile, WritesTheBlobAndOnlyMissingAttachments) {
    test::TempDir dir;
    const QList<QByteArray> files{"first file", "second"};
    // The sizes are the byte lengths of the two files above, in the same order: "first file" has
    // 10 and "second" has 6.
    const QList<models::Attachment> attachments{
        {.id = QStringLiteral("a1"), .name = QStringLiteral("a.txt"), .size = 10},
        {.id = QStringLiteral("a2"), .name = QStringLiteral("b.txt"), .size = 6}};
    const QByteArray bundle = files::packBundle(files);
    const QByteArray sealed = TesraCrypto::sealBlobSync(kKey, QStringLiteral("key"), bundle);
    const QString target = dir.file(QStringLiteral("key"));
    // The first attachment is already on disk with a text that differs from the bundle's, so
    // overwriting it would show.
    ASSERT_TRUE(test::writeFile(dir.file(QStringLiteral("key.a1")), "kept as it was"));
    const QHash<QString, QString> paths{{QStringLiteral("a1"), dir.file(QStringLiteral("key.a1"))},
                                        {QStringLiteral("a2"), dir.file(QStringLiteral("key.a2"))}};

    // With the wrong key the job answers false and leaves no target behind, not even an empty one.
    EXPECT_FALSE(await(openBlobToFile(kOtherKey, QStringLiteral("key"), sealed, target, paths, attachments)));
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(await(openBlobToFile(kKey, QStringLiteral("key"), sealed, target, paths, attachments)));
    // The target holds the whole bundle as it was packed; the attachments are written beside it as
    // files of their own.
    EXPECT_EQ(test::readFile(target), bundle);
    EXPECT_EQ(test::readFile(dir.file(QStringLiteral("key.a1"))), "kept as it was");
    EXPECT_EQ(test::readFile(dir.file(QStringLiteral("key.a2"))), "second");
    // No temporary file may stay next to the target once the job has succeeded.
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".tmp")));
}

TEST(CacheFiles, OnlyAJsonObjectReadsBack) {
    test::TempDir dir;
    const QString path = dir.file(QStringLiteral("cache.json"));
    // A file that does not exist yet reads as no value, not as an error, so a first start needs no
    // special case.
    EXPECT_FALSE(await(readCacheFile(path)));
    const json::Object object{{QStringLiteral("items"), json::Array{1, 2}}, {QStringLiteral("v"), 1}};
    await(writeCacheFile(path, object));
    EXPECT_EQ(await(readCacheFile(path)), object);
    // The first text is valid JSON but an array, the second is no JSON at all; both read as no
    // value, just like a missing file.
    for (const QByteArray& bad : {QByteArray("[1,2]"), QByteArray("{not json")}) {
        ASSERT_TRUE(test::writeFile(path, bad));
        EXPECT_FALSE(await(readCacheFile(path)));
    }
    // The folder is not created on the way, so writing into a missing one fails, and the caller
    // learns of it by the exception.
    EXPECT_THROW(await(writeCacheFile(dir.file(QStringLiteral("missing/cache.json")), object)), std::runtime_error);
}

} // namespace
