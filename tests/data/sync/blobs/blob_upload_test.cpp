/*
 * Sends sealed blobs through uploadBlobWire and an ApiClient to a fake account server, then checks
 * the requests seen, the blob stored, the progress reported and the type of error. A blob up to
 * the limit goes as one POST; a larger one is started, sent in parts of the size the server sets
 * and completed, or aborted with a DELETE when a part fails for good. The client and the upload
 * share one manual clock, so a test that expects retries has to advance it through each pause
 * while the upload runs.
 */
#include "data/sync/api/api_client.h"
#include "data/sync/api/transport_error.h"
#include "data/sync/blobs/blob_upload.h"
#include "fakes/time/manual_time.h"

#include "data/sync/pending.h"
#include "support/fake_account/fake_account_server.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tesra;
using tesra::test::waitUntil;
using namespace tesra::sync;
using namespace std::chrono_literals;
using fake::FakeAccountServer;
using fake::Fault;
using fake::FaultKind;
using test::Done;
using test::finished;
using test::Pending;

namespace {

// Takes the token by value, so the copy lives in the coroutine's own frame and does not depend on
// the caller's variable while the upload awaits the headers.
QCoro::Task<std::optional<Headers>> bearerHeaders(QByteArray token) {
    co_return Headers{{"Authorization", "Bearer " + token}};
}

class BlobUploadTest : public testing::Test {
protected:
    // The order of these members matters: api is built from network and time, so both must be
    // declared above it, and they are destroyed after it.
    ManualTime time;
    QNetworkAccessManager network;
    ApiClient api{network, time};
    FakeAccountServer server{{.basePath = QStringLiteral("/api")}};
    // Gathers the fractions of all uploads in one test and is not cleared between them.
    QList<double> progress;

    // The two callbacks hold this fixture by pointer, so an upload may not outlive it.
    // renewHeaders is left out; a test that wants a refused token renewed sets it itself.
    BlobUpload upload(QByteArray sealed, qint64 singleLimit = kSingleUploadLimit) {
        return {.blobKey = QStringLiteral("key-1"),
                .urlFor = [this](const QString& path) { return joinUrl(server.baseUrl() + u'/', path); },
                .headers = {{"Authorization", QByteArray("Bearer ") + FakeAccountServer::kToken}},
                .sealed = std::move(sealed),
                .onProgress = [this](double fraction) { progress << fraction; },
                .singleLimit = singleLimit};
    }
    std::unique_ptr<Pending<Done>> start(BlobUpload request) {
        return std::make_unique<Pending<Done>>(finished(uploadBlobWire(api, time, std::move(request))));
    }
    int countOf(const QString& route) const { return int(server.requestsMatching(route).size()); }
    // A retry pause is the only wait shorter than a request deadline (10 s at least).
    [[nodiscard]] std::optional<qint64> pauseLeft() const {
        const auto due = time.nextDueMs();
        // The bound is inclusive because the second retry pause is exactly 2,000 ms. Anything due
        // later is taken for a request deadline and gives no pause.
        if (!due || *due - time.nowMs() > 2'000) return std::nullopt;
        return *due - time.nowMs();
    }
    // Lets the upload run, ending each retry pause as soon as it begins.
    void runThroughPauses(const Pending<Done>& running) {
        while (!running.done()) {
            ASSERT_TRUE(waitUntil([&] { return running.done() || pauseLeft(); }, 10'000));
            // The upload may have ended while the wait was checked, so done() is asked again
            // before the clock moves.
            if (const auto left = pauseLeft(); left && !running.done()) time.advance(*left);
        }
    }
};

TEST(NetTimeout, GrowsWithSizeBetweenTenSecondsAndTenMinutes) {
    struct Case {
        qint64 bytes;
        qint64 seconds;
    };
    // Up to 262,144 bytes the timeout stays at 10 s. Above that the cases fit 10 s plus one second
    // per 102,400 bytes, rounded up: 1,024,000 bytes give 10 + 10 = 20 s, and 262,145 give 12.56,
    // so 13. For 67,108,864 bytes the sum would be 666 s, which the cap cuts to 600.
    for (const Case& c : {Case{0, 10}, Case{262'144, 10}, Case{262'145, 13}, Case{1'024'000, 20}, Case{60'000'000, 596},
                          Case{67'108'864, 600}, Case{1'000'000'000, 600}}) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(netTimeoutForBytes(c.bytes), std::chrono::seconds(c.seconds));
    }
}

TEST_F(BlobUploadTest, UpToTheLimitOneRequestAboveItParts) {
    // Exactly at the limit of 1,000 bytes the blob still goes in one request; the second upload
    // below is one byte longer and goes in parts of 600 and 401.
    auto single = start(upload(QByteArray(1'000, 'a'), 1'000));
    ASSERT_TRUE(single->wait());
    ASSERT_FALSE(single->error());
    const auto posts = server.requestsMatching(QStringLiteral("POST /blob"));
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].queryValue(QStringLiteral("id")), u"key-1");
    EXPECT_EQ(posts[0].headers.value("content-type"), "application/octet-stream");
    // Has to be checked before the second upload, which adds its own fractions to the same list.
    EXPECT_EQ(progress, QList<double>{1.0});

    server.account().setPartSize(600);
    auto parted = start(upload(QByteArray(1'001, 'b'), 1'000));
    ASSERT_TRUE(parted->wait());
    ASSERT_FALSE(parted->error());
    EXPECT_EQ(countOf(QStringLiteral("PUT /blob/mpu/key-1")), 2);
    // Both uploads use key-1, so the 1,001 bytes must have replaced the first blob.
    EXPECT_EQ(server.account().blob(QStringLiteral("key-1")), QByteArray(1'001, 'b'));
}

TEST_F(BlobUploadTest, PartsFollowTheServersPartSizeAndReportProgress) {
    // 100 KiB in parts of 32 KiB: the proportions of 100 MiB in parts of 32 MiB.
    QByteArray sealed(102'400, '\0');
    for (qsizetype i = 0; i < sealed.size(); ++i)
        sealed[i] = char(i * 7);
    server.account().setPartSize(32'768);
    auto running = start(upload(sealed, 65'536));
    ASSERT_TRUE(running->wait());
    ASSERT_FALSE(running->error());
    const auto parts = server.requestsMatching(QStringLiteral("PUT /blob/mpu/key-1"));
    // 102,400 bytes fill three parts of 32,768 and leave 102,400 - 98,304 = 4,096 for the fourth.
    // Part numbers start at 1.
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[3].body.size(), 4'096);
    EXPECT_EQ(parts[3].queryValue(QStringLiteral("part")), u"4");
    ASSERT_EQ(progress.size(), 4);
    // Progress is the share of the bytes sent after each part, not the share of parts: 32,768 /
    // 102,400 = 0.32, where counting parts would give 0.25.
    const QList<double> want{0.32, 0.64, 0.96, 1.0};
    for (qsizetype i = 0; i < 4; ++i)
        EXPECT_NEAR(progress[i], want[i], 0.001);
    EXPECT_EQ(server.account().blob(QStringLiteral("key-1")), sealed);
    // The start declares the size of the whole sealed blob, not that of a part.
    EXPECT_EQ(server.requestsMatching(QStringLiteral("POST /blob/mpu"))[0].body, "{\"declared_size\":102400}");
}

TEST_F(BlobUploadTest, APartIsTriedThreeTimesOnServerErrorsWithWaitsOfOneAndTwoSeconds) {
    server.account().setPartSize(600);
    server.addFault(QStringLiteral("PUT /blob/mpu/key-1"), Fault{.status = 503}, 2);
    auto running = start(upload(QByteArray(1'001, 'c'), 1'000));
    for (const qint64 pause : {1'000, 2'000}) {
        ASSERT_TRUE(waitUntil([&] { return pauseLeft().has_value(); }, 10'000));
        // The clock stands still until the test advances it, so the whole pause is still left and
        // can be compared exactly.
        EXPECT_EQ(pauseLeft(), pause);
        time.advance(pause);
    }
    ASSERT_TRUE(running->wait());
    EXPECT_FALSE(running->error());
    EXPECT_EQ(countOf(QStringLiteral("PUT /blob/mpu/key-1")), 4); // part 1 three times, part 2 once
    EXPECT_EQ(server.account().blob(QStringLiteral("key-1")), QByteArray(1'001, 'c'));
}

TEST_F(BlobUploadTest, AFailedMultipartUploadIsAbortedAndReportsItsStatus) {
    struct Case {
        const char* name;
        Fault fault;
        int times;
        int attempts;     // part requests seen
        int rejected;     // BlobRejected status, or 0
        int failedStatus; // BlobUploadFailed status, or 0
    };
    // A 503 is tried again until the third attempt, while 404 and 409 end the upload at the first.
    // The fault count equals the attempts, so no fault is left over for the next case. The status
    // decides the type of error: 404 gives BlobRejected, 409 and 503 give BlobUploadFailed.
    for (const Case& c : {Case{"503 three times", Fault{.status = 503}, 3, 3, 0, 503},
                          Case{"404 at once", Fault{.status = 404}, 1, 1, 404, 0},
                          Case{"409 at once", Fault{.status = 409}, 1, 1, 0, 409}}) {
        SCOPED_TRACE(c.name);
        // The server and its record of requests serve all the cases, so without this the counts
        // below would include the earlier ones.
        server.clearRequests();
        server.account().setPartSize(600);
        server.addFault(QStringLiteral("PUT /blob/mpu/key-1"), c.fault, c.times);
        auto running = start(upload(QByteArray(1'001, 'd'), 1'000));
        runThroughPauses(*running);
        EXPECT_EQ(countOf(QStringLiteral("PUT /blob/mpu/key-1")), c.attempts);
        EXPECT_EQ(countOf(QStringLiteral("DELETE /blob/mpu/key-1")), 1);
        EXPECT_EQ(server.account().openUploads(), 0);
        const auto rejected = running->errorAs<BlobRejected>();
        const auto failed = running->errorAs<BlobUploadFailed>();
        // Zero stands for "not this type", so the two checks together also show that the other
        // error was not raised.
        EXPECT_EQ(rejected ? rejected->status() : 0, c.rejected);
        EXPECT_EQ(failed ? failed->status() : 0, c.failedStatus);
    }
}

// A token that ends midway is renewed and the upload goes on where it stood: every request after the refused one
// carries the fresh token, and no part the server took is sent again. A 70 MiB upload refused at its third part
// used to be aborted and sent again from its first.
TEST_F(BlobUploadTest, ATokenThatExpiresMidwayIsRenewedAndTheUploadGoesOnWhereItStood) {
    const QByteArray old = FakeAccountServer::kToken;
    const QByteArray fresh = "fresh-token";
    // The fresh token is accepted besides the old one, not in its place: each case begins with the
    // old token again and its first requests must pass.
    server.account().acceptToken(QString::fromLatin1(fresh));
    server.account().setPartSize(600);
    struct Case {
        const char* name;
        const char* route;
        int after;                 // requests of the route that go through first
        qsizetype size;            // of the sealed blob; above 1,000 bytes it goes in parts of 600
        QList<QByteArray> parts;   // the token each part carried, in the order sent
        QList<int> numbers;        // and its part number
        QList<QByteArray> control; // the token each other request carried (single upload, start, completion)
    };
    // In the first case 2,000 bytes make parts of 600, 600, 600 and 200. Parts 1 and 2 pass with
    // the old token, part 3 is refused, then goes again with the fresh one, and part 4 follows:
    // numbers 1, 2, 3, 3, 4. The start carried the old token and the completion the fresh one.
    for (const Case& c :
         {Case{"the third part",
               "PUT /blob/mpu/key-1",
               2,
               2'000,
               {old, old, old, fresh, fresh},
               {1, 2, 3, 3, 4},
               {old, fresh}},
          Case{
              "the start", "POST /blob/mpu", 0, 2'000, {fresh, fresh, fresh, fresh}, {1, 2, 3, 4}, {old, fresh, fresh}},
          Case{"the completion",
               "POST /blob/mpu/key-1/complete",
               0,
               2'000,
               {old, old, old, old},
               {1, 2, 3, 4},
               {old, old, fresh}},
          Case{"a single upload", "POST /blob", 0, 900, {}, {}, {old, fresh}}}) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        // One refusal only, after the given number of requests has passed, so the repeated request
        // meets no fault.
        server.addFault(QString::fromLatin1(c.route), Fault{.status = 401, .body = R"({"error":"token_expired"})"}, 1,
                        c.after);
        QByteArray sealed(c.size, '\0');
        // The pattern repeats every 256 bytes and 600 is no multiple of that, so the parts differ
        // and a swapped or repeated one would change the stored blob.
        for (qsizetype i = 0; i < sealed.size(); ++i)
            sealed[i] = char(i * 13);
        BlobUpload request = upload(sealed, 1'000);
        QList<QByteArray> refused;
        request.renewHeaders = [&](Headers headers, bool) {
            refused << headers.value("Authorization");
            return bearerHeaders(fresh);
        };
        auto running = start(std::move(request));
        ASSERT_TRUE(running->wait());
        ASSERT_FALSE(running->error());
        // One entry means one renewal, and the callback was handed the headers that had just been
        // refused.
        EXPECT_EQ(refused, QList<QByteArray>{"Bearer " + old});
        QList<QByteArray> parts;
        QList<int> numbers;
        for (const auto& part : server.requestsMatching(QStringLiteral("PUT /blob/mpu/key-1"))) {
            // mid(7) cuts off "Bearer " and leaves the bare token.
            parts << part.headers.value("authorization").mid(7);
            numbers << part.queryValue(QStringLiteral("part")).toInt();
        }
        EXPECT_EQ(parts, c.parts);
        EXPECT_EQ(numbers, c.numbers);
        QList<QByteArray> control;
        // The nested optional groups match the single upload, the start and the completion, kept
        // in the order they were sent.
        for (const auto& other : server.requestsMatching(QStringLiteral("POST /blob(/mpu(/key-1/complete)?)?")))
            control << other.headers.value("authorization").mid(7);
        EXPECT_EQ(control, c.control);
        EXPECT_EQ(countOf(QStringLiteral("DELETE /blob/mpu/key-1")), 0) << "nothing aborted";
        EXPECT_EQ(server.account().blob(QStringLiteral("key-1")), sealed);
        EXPECT_EQ(server.account().openUploads(), 0);
    }
}

TEST_F(BlobUploadTest, SingleUploadStatusesMapToRejectedOrFailed) {
    struct Case {
        int status;
        bool rejected;
    };
    // 409 counts as a failure, not a rejection, as it does for a part. The 401 also ends as a
    // failure: upload() gives no renewHeaders to answer it with.
    for (const Case& c : {Case{400, true}, Case{402, true}, Case{404, true}, Case{413, true}, Case{409, false},
                          Case{500, false}, Case{401, false}}) {
        SCOPED_TRACE(c.status);
        server.addFault(QStringLiteral("POST /blob"), Fault{.status = c.status});
        auto running = start(upload("small"));
        ASSERT_TRUE(running->wait());
        if (c.rejected) {
            ASSERT_TRUE(running->errorAs<BlobRejected>());
            EXPECT_EQ(QString::fromUtf8(running->errorAs<BlobRejected>()->what()),
                      QStringLiteral("BlobRejected(%1)").arg(c.status));
        } else {
            ASSERT_TRUE(running->errorAs<BlobUploadFailed>());
            EXPECT_EQ(QString::fromUtf8(running->errorAs<BlobUploadFailed>()->what()),
                      QStringLiteral("blob upload failed (%1)").arg(c.status));
        }
    }
    // None of the refused uploads may have reported any progress.
    EXPECT_TRUE(progress.isEmpty());
}

TEST_F(BlobUploadTest, APartSizeThatIsNotPositiveFailsTheStart) {
    // With a part size of 0 the upload could never move forward, so such a size has to fail before
    // the first part is sent, and no upload may stay open on the server.
    for (const qint64 size : {0LL, -5LL}) {
        server.account().setPartSize(size);
        auto running = start(upload(QByteArray(1'001, 'e'), 1'000));
        ASSERT_TRUE(running->wait());
        EXPECT_TRUE(running->errorAs<BlobUploadFailed>());
    }
    EXPECT_EQ(countOf(QStringLiteral("PUT /blob/mpu/key-1")), 0);
    EXPECT_EQ(server.account().openUploads(), 0);
}

TEST_F(BlobUploadTest, NoAnswerToAPartIsATransportErrorAfterThreeAttempts) {
    server.account().setPartSize(600);
    // The fault covers the part requests alone, so the DELETE that aborts the upload still reaches
    // the server and can be counted below.
    server.addFault(QStringLiteral("PUT /blob/mpu/key-1"), Fault{.kind = FaultKind::dropBefore}, -1);
    auto running = start(upload(QByteArray(1'001, 'f'), 1'000));
    runThroughPauses(*running);
    EXPECT_TRUE(running->errorAs<ApiTransportError>());
    EXPECT_EQ(countOf(QStringLiteral("DELETE /blob/mpu/key-1")), 1);
}

} // namespace
