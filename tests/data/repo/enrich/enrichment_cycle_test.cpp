/*
 * Runs enrichment cycles against a sidecar double and a local claim server, then checks item
 * levels, HTTP requests and host counters. A test fills the store, attaches the sidecar and, where
 * claims matter, binds the vault before it awaits a cycle. Text ends at level 3 and photos at
 * level 4 when models are present; without models both stop at level 1. Work the cycle leaves
 * running, such as a model download or the release after a failure, is polled for, because
 * awaiting the cycle does not cover it.
 */
#include "data/repo/enrich/enrichment_cycle.h"

#include "claim_server.h"
#include "enrichment_fixture.h"

#include "data/sqlite/database.h"
#include "util/json/json_value.h"

#include <QTest>

namespace tesra::test {
namespace {

using models::Kind;

// A JPEG that is only a start-of-image marker and an EXIF block whose IFD0 holds the orientation tag.
QByteArray jpegWithOrientation(quint16 orientation) {
    // The explicit lengths matter: the literals contain NUL bytes, at which a plain C string would
    // end. "MM" selects big-endian order, and the offset 8 puts IFD0 directly behind this header.
    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x01", 2);                         // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8); // orientation, SHORT, one value
    // A SHORT fills the first two bytes of the four-byte value field, the rest being padding:
    // orientation 6 becomes 00 06 00 00.
    tiff += char(orientation >> 8) + QByteArray(1, char(orientation & 0xff)) + QByteArray(2, '\0');
    tiff += QByteArray(4, '\0'); // no next IFD
    const QByteArray payload = QByteArray("Exif\x00\x00", 6) + tiff;
    // The segment length counts its own two bytes but not the marker before it. Here the TIFF part
    // has 26 bytes and the payload 32, so 34 is written, high byte first.
    const int length = int(payload.size()) + 2;
    return QByteArray("\xff\xd8\xff\xe1", 4) + char(length >> 8) + char(length & 0xff) + payload + "\xff\xd9";
}

class EnrichmentCycleTest : public EnrichmentFixture {
protected:
    // GoogleTest builds a new fixture for each test, so the recorded requests and the scripted
    // answer do not carry over from one test to the next.
    ClaimServer server;

    // A claim or release needs the vault key as well as the server address. Tests that skip this
    // call expect no request at all.
    void bindVault() {
        host.vaultKey = true;
        host.server = server.baseUrl();
    }
    // Thirteen text items, "t00" the oldest.
    void thirteenTexts() {
        for (int i = 0; i < 13; ++i)
            text(QStringLiteral("t%1").arg(i, 2, 10, QChar(u'0')), 1000 + i, QStringLiteral("note number %1").arg(i));
    }
};

TEST_F(EnrichmentCycleTest, AnalysesTheNewestTwelveDueItemsPerCycle) {
    attachSidecar();
    thirteenTexts();

    await(cycle.runCycle());
    // The backlog is counted before the batch is analysed: 13 here although twelve items have just
    // reached level 3, and 1 after the second cycle although nothing is left behind.
    EXPECT_EQ(cycle.enrichBacklog(), 13);
    EXPECT_EQ(levelOf(QStringLiteral("t00")), 0) << "the oldest waits for the next cycle";
    for (int i = 1; i < 13; ++i)
        EXPECT_EQ(levelOf(QStringLiteral("t%1").arg(i, 2, 10, QChar(u'0'))), 3);
    EXPECT_TRUE(cycle.analyzingUids().isEmpty());
    EXPECT_GT(host.refreshes, 0);
    EXPECT_TRUE(server.requests.isEmpty()) << "no claims without a bound vault";

    await(cycle.runCycle());
    EXPECT_EQ(cycle.enrichBacklog(), 1);
    EXPECT_EQ(levelOf(QStringLiteral("t00")), 3);
}

TEST_F(EnrichmentCycleTest, TicksEverySixSecondsAndDoesNothingWhileDictating) {
    attachSidecar();
    text(QStringLiteral("a"), 1000, QStringLiteral("hello there"));
    // Comparing with a baseline keeps starts made while attaching the sidecar out of the check.
    const qsizetype startsBefore = fake.starts().size();
    host.dictating = true;
    cycle.start();
    EXPECT_TRUE(cycle.running());
    time.advance(repo::EnrichmentCycle::kInterval);
    // A cycle held back by dictation returns before its first await, so nothing can be pending here.
    EXPECT_EQ(fake.starts().size(), startsBefore);
    EXPECT_EQ(levelOf(QStringLiteral("a")), 0);

    // Dictation skips a tick without stopping the timer, so the next interval picks the item up
    // with no new start(). Nobody awaits a cycle begun by the timer, hence the polling for its
    // result.
    host.dictating = false;
    time.advance(repo::EnrichmentCycle::kInterval);
    ASSERT_TRUE(QTest::qWaitFor([&] { return levelOf(QStringLiteral("a")) == 3; }, 10000));
    cycle.stop();
    EXPECT_FALSE(cycle.running());
}

TEST_F(EnrichmentCycleTest, WithoutModelsEveryItemGetsKeywordLevelAndNothingIsClaimed) {
    fake.script({{"models_status", QJsonObject{{"exit", 0}, {"output", "classifier (core) MISSING\n"}}}});
    attachSidecar(false);
    // The vault is bound on purpose: the empty request list below then shows that the missing
    // models, not a missing binding, hold the claim back.
    bindVault();
    text(QStringLiteral("t"), 1000, QStringLiteral("plain words"));
    withBlob(QStringLiteral("p"), 1001, Kind::photo, QStringLiteral("kp"), QByteArray("png bytes"));

    await(cycle.runCycle());
    EXPECT_EQ(levelOf(QStringLiteral("t")), 1);
    EXPECT_EQ(levelOf(QStringLiteral("p")), 1);
    EXPECT_TRUE(server.requests.isEmpty());
    for (const QStringList& argv : fake.commandLines()) {
        if (argv.contains(u"classify")) {
            EXPECT_TRUE(argv.contains(u"--no-ml")) << argv.join(u' ').toStdString();
        }
    }
    // The download runs on after the cycle: count its start once it finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cycle.downloadingModels(); }, 10000));
    EXPECT_EQ(startsOf("models download"), 1) << "missing models are fetched";
}

TEST_F(EnrichmentCycleTest, ClaimsTheBatchAndAnalysesOnlyGrantedItems) {
    attachSidecar();
    bindVault();
    text(QStringLiteral("old"), 1000, QStringLiteral("first words"));
    text(QStringLiteral("done-elsewhere"), 1001, QStringLiteral("second words"));
    withBlob(QStringLiteral("photo"), 1002, Kind::photo, QStringLiteral("kp"), QByteArray("png bytes"));
    // The three items take three paths: "photo" is granted, "done-elsewhere" is reported with
    // level 3, and "old" is reported without a level, which raises nothing and grants nothing.
    server.body = R"({"granted":["photo"],"done":[{"uid":"done-elsewhere","level":3},{"uid":"old"}]})";

    await(cycle.runCycle());
    ASSERT_EQ(server.requestsTo("/ai/claim").size(), 1);
    const ClaimServer::Request claim = server.requestsTo("/ai/claim").first();
    EXPECT_EQ(claim.method, "POST");
    EXPECT_EQ(claim.headers.value("content-type"), "application/json");
    EXPECT_EQ(claim.headers.value("authorization"), "Bearer token-1");
    EXPECT_EQ(claim.headers.value("x-tesra-device"), "device-a");
    // The batch is claimed newest first, each item with the level it is to reach: 4 for the photo,
    // 3 for text. Parsing both sides keeps spacing out of the comparison.
    EXPECT_EQ(json::parse(claim.body), json::parse(QByteArray(R"({"items":[{"uid":"photo","level":4},)"
                                                              R"({"uid":"done-elsewhere","level":3},)"
                                                              R"({"uid":"old","level":3}]})")));

    EXPECT_EQ(levelOf(QStringLiteral("photo")), 4) << "granted, and a photo is analysed for level 4";
    EXPECT_EQ(levelOf(QStringLiteral("done-elsewhere")), 3) << "raised by the answer, not analysed here";
    EXPECT_EQ(levelOf(QStringLiteral("old")), 0) << "neither granted nor done";
    // Missing tags show that level 3 was taken over from the answer and not earned by an analysis
    // on this device.
    EXPECT_TRUE(reread(QStringLiteral("done-elsewhere")).tags.isEmpty());
    EXPECT_TRUE(server.requestsTo("/ai/release").isEmpty()) << "every granted item was analysed";
    EXPECT_EQ(host.syncKicks, 1) << "the photo's AI record waits to be pushed";
}

TEST_F(EnrichmentCycleTest, FailedCycleReleasesItsClaimsAndEmptiesTheAnalysingSet) {
    attachSidecar();
    bindVault();
    text(QStringLiteral("a"), 1000, QStringLiteral("first words"));
    text(QStringLiteral("b"), 1001, QStringLiteral("second words"));
    // Both items are granted, so two claims are held when the first analysis throws, and both have
    // to be given back.
    server.body = R"({"granted":["a","b"]})";
    // Vectors can no longer be stored, so the first analysis throws.
    db.connection().exec(QStringLiteral("DROP TABLE vectors"));

    EXPECT_ANY_THROW(await(cycle.runCycle()));
    EXPECT_TRUE(cycle.analyzingUids().isEmpty());
    // The exception may reach the caller before the release reaches the server, so the request is
    // waited for. The set of analysing items, in contrast, must already be empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requestsTo("/ai/release").isEmpty(); }, 10000));
    const json::Value release = json::parse(server.requestsTo("/ai/release").first().body);
    QStringList uids = release.value(QStringLiteral("uids")).stringListOr();
    // The order of the uids in the release is not part of the expectation.
    uids.sort();
    EXPECT_EQ(uids, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // The busy flag was cleared: the next cycle runs (and claims again).
    db.connection().exec(QStringLiteral("CREATE TABLE vectors (uid TEXT NOT NULL, chunk INTEGER NOT NULL DEFAULT 0, "
                                        "dim INTEGER NOT NULL, vec BLOB NOT NULL, PRIMARY KEY (uid, chunk))"));
    await(cycle.runCycle());
    EXPECT_EQ(server.requestsTo("/ai/claim").size(), 2);
}

// A claim that cannot be made or understood returns every uid asked for, so a device without a
// vault or with an unreachable API still enriches its own items.
TEST_F(EnrichmentCycleTest, ClaimFailuresAndMissingBindingGrantEverything) {
    attachSidecar();
    const QList<models::Tesra> items{text(QStringLiteral("a"), 1000, QStringLiteral("x")),
                                     text(QStringLiteral("b"), 1001, QStringLiteral("y"))};
    const QSet<QString> all{QStringLiteral("a"), QStringLiteral("b")};
    struct Case {
        const char* name;
        bool vaultKey;
        // An absent id and an empty one are separate cases, and both must stop the claim before
        // anything is sent.
        std::optional<QString> device;
        int status;
        QByteArray body;
        // Whether a request is expected: the first three cases fail before the network, the last
        // two after it.
        bool sent;
    };
    // Four bodies grant nothing, so code that believed them would return an empty set instead of
    // both uids. The 503 case shows that the status is judged before a well-formed body.
    const Case cases[] = {
        {"no vault key", false, QStringLiteral("device-a"), 200, R"({"granted":[]})", false},
        {"no device id", true, std::nullopt, 200, R"({"granted":[]})", false},
        {"empty device id", true, QString(), 200, R"({"granted":[]})", false},
        {"server error", true, QStringLiteral("device-a"), 503, R"({"granted":[]})", true},
        {"undecodable answer", true, QStringLiteral("device-a"), 200, "granted: none", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.requests.clear();
        host.vaultKey = c.vaultKey;
        host.device = c.device;
        host.server = server.baseUrl();
        server.status = c.status;
        server.body = c.body;
        EXPECT_EQ(await(claims.claim(items, 3)), all);
        EXPECT_EQ(server.requests.size(), c.sent ? 1 : 0);
    }
    // Granting everything asked for means the empty set when nothing was asked for.
    EXPECT_TRUE(await(claims.claim({}, 3)).isEmpty());
}

TEST_F(EnrichmentCycleTest, ReleaseIsSentOnlyWhileTheVaultIsBound) {
    // The address alone does not bind the vault; the key is still unset at this point.
    host.server = server.baseUrl();
    await(claims.release({QStringLiteral("a")}));
    EXPECT_TRUE(server.requests.isEmpty());

    host.vaultKey = true;
    // The error must neither escape the await nor cause a second request.
    server.status = 500; // ignored
    await(claims.release({QStringLiteral("a")}));
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests.first().path, "/ai/release");
    EXPECT_EQ(server.requests.first().headers.value("content-type"), "application/json");
    EXPECT_EQ(json::parse(server.requests.first().body), json::parse(QByteArray(R"({"uids":["a"]})")));
}

TEST(ModelCheckDelay, DoublesFromOneMinuteUpToAnHour) {
    // The delay is 2 to the power of failures - 1, in minutes, capped at 60: six failures give 32,
    // and seven would give 64 but stay at 60. Zero failures count like one, and 20 checks that
    // large counts hold the cap.
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {4, 8}, {5, 16}, {6, 32}, {7, 60}, {20, 60}};
    for (const auto& [failures, minutes] : cases) {
        SCOPED_TRACE(failures);
        EXPECT_EQ(repo::EnrichmentCycle::modelCheckDelay(failures).count(), minutes);
    }
}

TEST_F(EnrichmentCycleTest, FailedDownloadsPostponeTheNextModelCheck) {
    fake.script(
        {{"models_status", QJsonObject{{"exit", 0}, {"output", "classifier (core) MISSING\n"}}}, {"download_exit", 1}});
    attachSidecar(false);
    // Offsets are measured from one fixed start, not from the previous call. Waiting for the
    // download to end lets its failure count before the clock moves again; the result is the total
    // of downloads started so far.
    const auto cycleAt = [&](qint64 offsetMs) {
        time.setNowMs(1'700'000'000'000 + offsetMs);
        await(cycle.runCycle());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !cycle.downloadingModels(); }, 10000));
        return startsOf("models download");
    };
    constexpr qint64 minute = 60'000;
    // Attempts fall at minutes 0, 1, 3 and 7, each delay running from the attempt before it. The
    // checks one millisecond early pin the boundary: a check is due exactly when the delay has
    // passed.
    EXPECT_EQ(cycleAt(0), 1);
    EXPECT_EQ(cycleAt(minute - 1), 1);
    EXPECT_EQ(cycleAt(minute), 2);
    EXPECT_EQ(cycleAt(3 * minute - 1), 2) << "the second failure waits 2 minutes";
    EXPECT_EQ(cycleAt(3 * minute), 3);
    EXPECT_EQ(cycleAt(7 * minute - 1), 3) << "the third failure waits 4 minutes";
    EXPECT_EQ(cycleAt(7 * minute), 4);
}

TEST_F(EnrichmentCycleTest, PhotosStoredSidewaysAreReadAgainOncePerInstall) {
    // EXIF orientations 6 and 8 mean a quarter turn, 1 means upright. Of the four photos just the
    // first qualifies: the others are upright, have no file to inspect, or are already at level 4.
    withBlob(QStringLiteral("sideways"), 1000, Kind::photo, QStringLiteral("k1"), jpegWithOrientation(6));
    withBlob(QStringLiteral("upright"), 1001, Kind::photo, QStringLiteral("k2"), jpegWithOrientation(1));
    withBlob(QStringLiteral("no-file"), 1002, Kind::photo, QStringLiteral("k3"), std::nullopt);
    withBlob(QStringLiteral("already-4"), 1003, Kind::photo, QStringLiteral("k4"), jpegWithOrientation(8));
    for (const char* uid : {"sideways", "upright", "no-file"})
        levels.setEnrichLevel(QString::fromLatin1(uid), 3);
    levels.setEnrichLevel(QStringLiteral("already-4"), 4);

    cycle.rescanRotatedPhotos();
    EXPECT_EQ(levelOf(QStringLiteral("sideways")), 1);
    EXPECT_EQ(levelOf(QStringLiteral("upright")), 3);
    EXPECT_EQ(levelOf(QStringLiteral("no-file")), 3);
    EXPECT_EQ(levelOf(QStringLiteral("already-4")), 4);
    EXPECT_TRUE(prefs.uprightRescanDone);
    EXPECT_EQ(host.prefSaves, 1);

    // Raising the level by hand makes a second rescan visible: if the stored flag were ignored,
    // the photo would drop to 1 again.
    levels.setEnrichLevel(QStringLiteral("sideways"), 3);
    cycle.rescanRotatedPhotos();
    EXPECT_EQ(levelOf(QStringLiteral("sideways")), 3) << "done once";
}

TEST_F(EnrichmentCycleTest, RescanCutShortIsNotRecordedAsDone) {
    // Without its table the scan throws. The flag may be set only after a complete pass, otherwise
    // the photos not yet reached would keep their sideways reading for good.
    db.connection().exec(QStringLiteral("ALTER TABLE tesras RENAME TO tesras_gone"));
    EXPECT_ANY_THROW(cycle.rescanRotatedPhotos());
    EXPECT_FALSE(prefs.uprightRescanDone);
    EXPECT_EQ(host.prefSaves, 0);
}

TEST_F(EnrichmentCycleTest, FirstCycleWithModelsReadsASidewaysPhotoAgainForLevelFour) {
    attachSidecar();
    withBlob(QStringLiteral("sideways"), 1000, Kind::photo, QStringLiteral("k1"), jpegWithOrientation(6));
    levels.setEnrichLevel(QStringLiteral("sideways"), 3);
    // The rescan is not called here, so the cycle has to bring the photo to level 4 by itself.
    await(cycle.runCycle());
    EXPECT_EQ(levelOf(QStringLiteral("sideways")), 4);
    // Being sideways and being below level 4 are both reasons to read the photo again, yet
    // together they must cost a single image request.
    EXPECT_EQ(fake.inputLines().filter(QStringLiteral(R"("kind":"image")")).size(), 1) << "analysed once more";
}

} // namespace
} // namespace tesra::test
