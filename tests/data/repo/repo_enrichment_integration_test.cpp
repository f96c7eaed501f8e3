// Background enrichment through the desktop repository: the AI settings, the enrichment cycle, item analysis
// and document text as load() wires them, against the fake kestle program.
#include "repo_fixture.h"

#include "data/ai/kestle_locator.h"
#include "data/ai/kestle_sidecar.h"
#include "data/repo/enrich/enrichment_cycle.h"
#include "data/store/ai/ai_record_store.h"
#include "data/store/ai/attachment_text_store.h"
#include "data/store/ai/enrichment_levels.h"
#include "data/store/vectors/vector_store.h"
#include "util/json/json_value.h"

#include "data/repo/capture/capture_pipeline.h"
#include "support/fake_kestle/fake_kestle.h"

#include <QSignalSpy>
#include <QTest>

#include <chrono>

namespace tesra::test {
namespace {

using namespace std::chrono_literals;

constexpr int kWaitMs = 10000;

class RepoEnrichment : public RepoFixture {
protected:
    // Made before the repository loads, so every kestle it starts reports here.
    FakeKestle fake;

    [[nodiscard]] std::optional<ai::KestleLocator> kestle() const override {
        return ai::KestleLocator{.folder = QStringLiteral(TESRA_FAKE_KESTLE_DIR)};
    }
    // The repository goes first: its sidecar's servers must not outlive the fake's folder.
    void TearDown() override { closeRepo(); }
    // The warm-up load() starts and tag-vector refreshes are never awaited, and a repository destroyed under a
    // pending sidecar request is resumed into later: let them finish first.
    void closeRepo() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return repo->ai().sidecar()->model() && !repo->ai().tagVectorsRefreshing(); },
                                    kWaitMs));
        repo.reset();
    }

    QString capture(const QString& text) {
        EXPECT_TRUE(repo->capture().captureText(text));
        return itemWithText(text).value().uid;
    }
    [[nodiscard]] int levelOf(const QString& uid) {
        return store::EnrichmentLevels(db()).enrichLevelOf(uid).value_or(-1);
    }
    // One tick of the enrichment timer, then the event loop until the item has the level.
    [[nodiscard]] bool tickUntilLevel(const QString& uid, int level) {
        time.advance(repo::EnrichmentCycle::kInterval);
        return QTest::qWaitFor([&] { return levelOf(uid) == level && repo->analyzingUids().isEmpty(); }, kWaitMs);
    }
    // The command lines the fake was started with that `keep` accepts.
    template <typename Keep>
    [[nodiscard]] QList<QStringList> started(Keep keep) const {
        QList<QStringList> out;
        for (const QStringList& argv : fake.commandLines()) {
            if (keep(argv)) out << argv;
        }
        return out;
    }
    [[nodiscard]] qsizetype classifyStarts() const {
        return started([](const QStringList& argv) { return argv.contains(u"classify"); }).size();
    }
    [[nodiscard]] json::Object savedPrefs() const {
        return json::parse(readFile(dir.file(QStringLiteral("prefs.json")))).toObject();
    }
};

TEST_F(RepoEnrichment, ACapturedTextIsAnalysedOnTheNextTickAndItsRowIsMarkedMeanwhile) {
    ASSERT_NE(repo->ai().sidecar(), nullptr) << "load attaches the located sidecar";
    const QString uid = capture(QStringLiteral("Meet at the harbour cafe on Friday"));
    EXPECT_EQ(levelOf(uid), 0);
    // The picker rebuilds on `changed` and marks the rows being analysed: some rebuild must see this item.
    bool markedWhileAnalysed = false;
    QObject::connect(repo.get(), &repo::TesraRepo::changed, repo.get(),
                     [&] { markedWhileAnalysed |= repo->analyzingUids().contains(uid); });

    ASSERT_TRUE(tickUntilLevel(uid, 3)) << "the fake's models are ready, so text is analysed at level 3";
    EXPECT_TRUE(markedWhileAnalysed);
    EXPECT_TRUE(repo->analyzingUids().isEmpty());
    EXPECT_TRUE(itemWithText(QStringLiteral("Meet at the harbour cafe on Friday"))->tags.contains(u"fake"));
    const auto record = store::AiRecordStore(db()).aiRecord(uid);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->aiLevel, 3);
    EXPECT_TRUE(repo->vectorIndex().contains(uid)) << "the search ranks by the vectors the analysis stored";
    EXPECT_EQ(repo->prefs().vectorModel, QStringLiteral("fake-embed"));

    // Stored vectors are in memory again after the next start.
    closeRepo();
    SetUp();
    EXPECT_TRUE(repo->vectorIndex().contains(uid));
}

TEST_F(RepoEnrichment, PhotosAndFilesAreReadFromTheirBlobFiles) {
    ASSERT_TRUE(repo->capture().captureImage(pngHeader(40, 30)));
    const QString photo = db().mostRecentUid().value();
    time.advance(1s);
    ASSERT_TRUE(repo->capture().captureFile(QStringLiteral("/home/me/archive.bin"), QByteArray("\x01\x02 binary", 9)));
    const QString file = db().mostRecentUid().value();

    ASSERT_TRUE(tickUntilLevel(photo, 4)) << "with the models ready a photo is read at level 4";
    EXPECT_EQ(levelOf(file), 3);
    QStringList paths;
    for (const QString& line : fake.inputLines()) {
        const json::Value request = json::tryParse(line.toUtf8()).value_or(json::Value());
        const json::Value path = request.isObject() ? request.toObject().value(QStringLiteral("path")) : json::Value();
        if (path.isString()) paths << path.toString();
    }
    for (const QString& uid : {photo, file}) {
        SCOPED_TRACE(uid.toStdString());
        EXPECT_TRUE(paths.contains(repo->cachedBlobPath(*db().getByUid(uid)).value()));
        EXPECT_TRUE(db().getByUid(uid)->tags.contains(u"fake"));
    }
}

TEST_F(RepoEnrichment, TextEditedWhileTheSidecarReadsItIsReadAgainAtTheNextTick) {
    fake.script({{"serve", "slow_once"}});
    const QString before = QStringLiteral("Pick up the dry cleaning");
    const QString after = QStringLiteral("Pick up the dry cleaning and the shoes");
    const QString uid = capture(before);
    const auto asked = [&](const QString& text) {
        for (const QString& line : fake.inputLines()) {
            const auto request = json::tryParse(line.toUtf8());
            if (request && request->isObject() &&
                request->toObject().value(QStringLiteral("text")) == json::Value(text))
                return true;
        }
        return false;
    };
    time.advance(repo::EnrichmentCycle::kInterval);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked(before); }, kWaitMs));

    await(repo->updateMeta(*db().getByUid(uid),
                           {.content = after, .title = QStringLiteral("Errands"), .userTags = QStringList()}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return repo->analyzingUids().isEmpty(); }, kWaitMs));
    EXPECT_EQ(levelOf(uid), 0) << "the answer about the old text is dropped";
    EXPECT_FALSE(store::AiRecordStore(db()).aiRecord(uid));

    ASSERT_TRUE(tickUntilLevel(uid, 3));
    EXPECT_TRUE(asked(QStringLiteral("Errands\n") + after));
    const models::Tesra item = *db().getByUid(uid);
    EXPECT_EQ(item.content, after);
    EXPECT_EQ(item.title, QStringLiteral("Errands"));
}

TEST_F(RepoEnrichment, TheStoredSpeedAndDescribeItemsReachTheClassifyServer) {
    closeRepo();
    writeFile(dir.file(QStringLiteral("prefs.json")),
              R"({"describe_all_on":true,"describe_everything":false,"analysis_speed":"full"})");
    SetUp();
    const QString uid = capture(QStringLiteral("Invoice 2231 from the print shop"));
    ASSERT_TRUE(tickUntilLevel(uid, 3));
    const QList<QStringList> servers =
        started([](const QStringList& argv) { return argv.contains(u"classify") && argv.contains(u"--serve"); });
    ASSERT_EQ(servers.size(), 1);
    const QStringList& argv = servers.first();
    EXPECT_EQ(argv.value(argv.indexOf(u"--speed") + 1), QStringLiteral("fast")) << argv.join(u' ').toStdString();
    // Only "Describe items" asks for captions here: the copy is neither kept nor covered by "Describe history too".
    EXPECT_TRUE(argv.contains(u"--label"));
}

TEST_F(RepoEnrichment, DictationHoldsCyclesBackUntilItEnds) {
    const QString uid = capture(QStringLiteral("Call the plumber about the kitchen sink"));
    const qsizetype before = classifyStarts();
    repo->setVoiceBusy(true);
    time.advance(repo::EnrichmentCycle::kInterval);
    // A held-back cycle returns before its first wait, so there is nothing to wait for here.
    EXPECT_EQ(classifyStarts(), before);
    EXPECT_EQ(levelOf(uid), 0);
    EXPECT_TRUE(repo->analyzingUids().isEmpty());

    repo->setVoiceBusy(false);
    EXPECT_TRUE(tickUntilLevel(uid, 3));
}

TEST_F(RepoEnrichment, TurningSmartTagsOffStopsTheCycleAndTurningThemOnRunsOneAtOnce) {
    repo->ai().setMlEnrich(false);
    EXPECT_EQ(savedPrefs().value(QStringLiteral("ml_enrich")), json::Value(false));
    const QString uid = capture(QStringLiteral("Renew the passport before March"));
    const qsizetype before = classifyStarts();
    for (int tick = 0; tick < 3; ++tick)
        time.advance(repo::EnrichmentCycle::kInterval);
    EXPECT_EQ(classifyStarts(), before);
    EXPECT_EQ(levelOf(uid), 0);

    // No tick: turning it on runs a cycle straight away.
    repo->ai().setMlEnrich(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return levelOf(uid) == 3 && repo->analyzingUids().isEmpty(); }, kWaitMs));
    // ...and the timer runs again.
    const QString later = capture(QStringLiteral("Water the plants on the balcony"));
    EXPECT_TRUE(tickUntilLevel(later, 3));
}

TEST_F(RepoEnrichment, ABoundVaultClaimsWorkWithTheAccountsHeadersAndPushesTheAiRecord) {
    fake::FakeAccountServer server;
    deviceIds.id = QStringLiteral("device-9");
    bindSync(server);
    const QString granted = capture(QStringLiteral("Draft the tenancy renewal letter"));
    time.advance(1s);
    const QString elsewhere = capture(QStringLiteral("Book the dentist for next week"));
    // Another device already analysed this one.
    server.account().putAiRecord(json::Object{{QStringLiteral("uid"), elsewhere},
                                              {QStringLiteral("ai_at"), now()},
                                              {QStringLiteral("level"), 3},
                                              {QStringLiteral("n"), QStringLiteral("x")},
                                              {QStringLiteral("ct"), QStringLiteral("x")}},
                                 QStringLiteral("device-7"));

    ASSERT_TRUE(tickUntilLevel(granted, 3));
    const auto claims = server.requestsMatching(QStringLiteral("POST /ai/claim"));
    ASSERT_EQ(claims.size(), 1);
    const auto claim = claims.first();
    EXPECT_EQ(claim.headers.value("authorization"), QByteArray("Bearer ") + fake::FakeAccountServer::kToken);
    EXPECT_EQ(claim.headers.value("x-tesra-device"), "device-9");
    EXPECT_EQ(claim.headers.value("x-tesra-app-version"), "1.2.3");
    EXPECT_EQ(json::parse(claim.body),
              json::parse(QStringLiteral(R"({"items":[{"uid":"%1","level":3},{"uid":"%2","level":3}]})")
                              .arg(elsewhere, granted)
                              .toUtf8()));
    EXPECT_EQ(levelOf(elsewhere), 3) << "done on another device";
    EXPECT_FALSE(store::AiRecordStore(db()).aiRecord(elsewhere));
    const auto record = store::AiRecordStore(db()).aiRecord(granted);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->aiBy, QStringLiteral("device-9"));
    // The new AI record goes out with the sync the analysis starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.account().aiRecord(granted).has_value(); }, kWaitMs));
    EXPECT_EQ(server.account().aiRecord(granted)->value(QStringLiteral("device")),
              json::Value(QStringLiteral("device-9")));
    // The cycle ends by embedding the item analysed elsewhere.
    EXPECT_TRUE(QTest::qWaitFor([&] { return repo->vectorIndex().contains(elsewhere); }, kWaitMs));
}

TEST_F(RepoEnrichment, ANewEmbeddingModelClearsEveryVectorAndTheBackfillRebuildsThem) {
    const QString uid = capture(QStringLiteral("Quarterly planning notes for the design team"));
    ASSERT_TRUE(tickUntilLevel(uid, 3));
    ASSERT_TRUE(repo->vectorIndex().contains(uid));

    QSignalSpy changed(repo.get(), &repo::TesraRepo::changed);
    repo->ai().noteVectorModel(QStringLiteral("other-embed"));
    EXPECT_EQ(repo->vectorIndex().itemCount(), 0);
    EXPECT_TRUE(store::VectorStore(db()).allVectors().isEmpty());
    EXPECT_FALSE(changed.isEmpty());

    // The item keeps its level; only its vectors are embedded again.
    time.advance(repo::EnrichmentCycle::kInterval);
    ASSERT_TRUE(QTest::qWaitFor([&] { return repo->vectorIndex().contains(uid); }, kWaitMs));
    EXPECT_FALSE(store::VectorStore(db()).allVectors().isEmpty());
}

TEST_F(RepoEnrichment, ACopiedDocumentTakesItsTextFromTheSidecar) {
    fake.script({{"extracted_text", "  Revenue grew nine percent in the third quarter  "}});
    ASSERT_TRUE(repo->capture().captureFile(QStringLiteral("/home/me/report.pdf"), QByteArray("%PDF-1.4 binary")));
    const auto uid = db().mostRecentUid().value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return db().getByUid(uid)->content.has_value(); }, kWaitMs));
    EXPECT_EQ(db().getByUid(uid)->content, QStringLiteral("Revenue grew nine percent in the third quarter"));
    EXPECT_EQ(db().getByUid(uid)->preview, QStringLiteral("report.pdf")) << "the file name stays its preview";
}

TEST_F(RepoEnrichment, ANotesAttachmentTextIsReadThroughTheSidecarAndPublished) {
    fake::FakeAccountServer server;
    deviceIds.id = QStringLiteral("device-9");
    bindSync(server);
    fake.script({{"extracted_text", "Flight TS 404 leaves at 09:10"}});
    const repo::PickedFile pdf{.name = QStringLiteral("itinerary.pdf"), .mime = {}, .bytes = "%PDF-1.4 binary"};
    ASSERT_TRUE(await(repo->createNote(QStringLiteral("Trip to Lisbon"), {pdf}, true, std::nullopt, {})));
    const QString uid = db().mostRecentUid().value();
    store::AttachmentTextStore texts(db());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !texts.attachmentsNeedingText().contains(uid); }, kWaitMs));
    const auto record = store::AiRecordStore(db()).aiRecord(uid);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->attText, QStringLiteral("itinerary.pdf\nFlight TS 404 leaves at 09:10"));
    EXPECT_EQ(record->aiBy, QStringLiteral("device-9"));
}

TEST_F(RepoEnrichment, ADocumentTheSidecarCouldNotReadIsCaughtUpSoonAfterLoad) {
    fake.script({{"serve", "error"}, {"classify", "fail"}});
    ASSERT_TRUE(
        repo->capture().captureFile(QStringLiteral("/home/me/minutes.docx"), QByteArray("PK\x03\x04zipped", 10)));
    const auto uid = db().mostRecentUid().value();
    // The failed server answer falls back to a one-shot run, which read its script before it logged its start.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return started([](const QStringList& argv) {
                       return argv.contains(u"--kind") && !argv.contains(u"--serve");
                   }).size() == 1;
        },
        kWaitMs));
    EXPECT_FALSE(db().getByUid(uid)->content);

    fake.script({{"extracted_text", "Minutes of the board meeting"}});
    repo->ai().sidecar()->stopServer();
    time.advance(3s); // the backlog pass; the enrichment tick is still 3 s away
    ASSERT_TRUE(QTest::qWaitFor([&] { return db().getByUid(uid)->content.has_value(); }, kWaitMs));
    EXPECT_EQ(db().getByUid(uid)->content, QStringLiteral("Minutes of the board meeting"));
}

} // namespace
} // namespace tesra::test
