/*
 * Lets a test drive one store's enrichment by hand and see what it wrote. A single host object
 * answers for the repository, the account and the settings; tests steer it through its public
 * fields and read its counters back. The item helpers write a row and return the value a test then
 * passes to the analysis, so a later change in the store does not reach that value. What the
 * analysis did is read from the store again, or from the command lines the fake program was
 * started with. A script for the sidecar server has to be set before that server starts.
 */
#pragma once

#include "data/ai/ai_settings.h"
#include "data/ai/ai_settings_host.h"
#include "data/ai/kestle_sidecar.h"
#include "data/blobs/blob_folder.h"
#include "data/prefs/preferences.h"
#include "data/repo/enrich/ai_account.h"
#include "data/repo/enrich/enrichment.h"
#include "data/repo/enrich/enrichment_deps.h"
#include "data/repo/enrich/enrichment_host.h"
#include "data/repo/results/vector_index.h"
#include "data/store/ai/enrichment_levels.h"
#include "data/store/tesra_db.h"
#include "data/sync/api/api_client.h"
#include "fakes/time/manual_time.h"

#include "support/coro.h"
#include "support/fake_kestle/fake_kestle.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace tesra::test {

// The repository's side of enrichment, recording what it was asked to do.
class FakeEnrichmentHost final : public repo::EnrichmentHost, public repo::AiAccount, public ai::AiSettingsHost {
public:
    // EnrichmentHost
    bool voiceBusy() const override { return dictating; }
    void notifyChanged() override { ++notifications; }
    void refreshWindow() override { ++refreshes; }
    void kickSync() override { ++syncKicks; }
    void savePrefs() override { ++prefSaves; }
    QCoro::Task<bool> ensureBlob(models::Tesra item) override {
        // Fetches nothing: the answer is whether the folder already has a file for the key, so an
        // item stored without bytes fails here. The pointer is not checked and must be set before
        // the first call.
        co_return blobs->pathIfExists(item.blobKey).has_value();
    }

    // AiAccount
    bool vaultKeyHeld() const override { return vaultKey; }
    std::optional<QString> deviceId() const override { return device; }
    std::optional<QUrl> apiUrl(const QString& path) const override {
        // Without a server there is no URL at all. With one, the path is appended as it stands, so
        // it brings its own leading slash, as in "/ai/claim".
        if (!server) return std::nullopt;
        return QUrl(*server + path);
    }
    QHash<QByteArray, QByteArray> requestHeaders() const override {
        // A missing device id still sends the device header, with an empty value.
        return {{"Authorization", "Bearer token-1"}, {"X-Tesra-Device", device.value_or(QString()).toUtf8()}};
    }

    // AiSettingsHost
    void setEnrichmentRunning(bool) override {}
    void clearCopyContexts() override {}
    bool downloadingModels() const override { return false; }
    // Fixed answer, whatever the fixture's vector index holds.
    bool hasCachedVectors() const override { return false; }
    void clearAllVectors() override {}

    const blobs::BlobFolder* blobs = nullptr;
    bool dictating = false;
    bool vaultKey = false;
    std::optional<QString> device = QStringLiteral("device-a");
    std::optional<QString> server;
    // No method here sets the counters back, so they add up over a whole test.
    int notifications = 0;
    int refreshes = 0;
    int syncKicks = 0;
    int prefSaves = 0;
};

// The enrichment collaborators over an in-memory store, the fake kestle program and a clock that moves only
// when told to. The sidecar is attached by the tests that want one.
class EnrichmentFixture : public testing::Test {
protected:
    FakeKestle fake;
    ManualTime time;
    TempDir dir;
    QNetworkAccessManager network;
    store::TesraDb db = store::TesraDb::memory();
    prefs::Preferences prefs;
    blobs::BlobFolder blobs{dir.file(QStringLiteral("blobs"))};
    FakeEnrichmentHost host;
    // Members are built in the order they are declared, so the preferences, host, directory and
    // clock this takes must stay above it.
    ai::AiSettings ai{prefs, host, dir.path(), time};
    repo::VectorIndex vectors;
    // The host and the clock each fill two places, so advancing the one clock moves both users of
    // it.
    repo::EnrichmentDeps deps{host, host, db, ai, prefs, vectors, blobs, time, time, network};
    sync::ApiClient api{network, time};
    repo::Enrichment enrichment{deps, api};
    // These references point into the enrichment above and must be declared after it.
    repo::AiWorkClaims& claims = enrichment.claims();
    repo::ItemAnalysis& analysis = enrichment.analysis();
    repo::EnrichmentCycle& cycle = enrichment.cycle();
    repo::DocumentText& documents = enrichment.documents();
    store::EnrichmentLevels levels{db};

    // Runs after all members are built, so the host has no blob folder while the enrichment is
    // being constructed.
    EnrichmentFixture() { host.blobs = &blobs; }

    // Attaches the fake sidecar; with `ready` its models are reported installed.
    ai::KestleSidecar& attachSidecar(bool ready = true) {
        // The settings take ownership; the returned reference is good only while they keep this
        // sidecar.
        ai.attachSidecar(std::make_unique<ai::KestleSidecar>(FakeKestle::program(), time));
        if (ready) {
            EXPECT_TRUE(await(ai.sidecar()->checkModels()));
        }
        return *ai.sidecar();
    }

    static models::Tesra itemOf(const QString& uid, qint64 created, models::Kind kind) {
        models::Tesra item;
        item.uid = uid;
        item.createdAt = created;
        item.updatedAt = created;
        item.kind = kind;
        return item;
    }
    models::Tesra text(const QString& uid, qint64 created, const QString& content) {
        // The preview is the whole content, not a shortened form.
        models::Tesra item = itemOf(uid, created, models::Kind::string);
        item.content = content;
        item.preview = content;
        db.upsert(item);
        return item;
    }
    // A photo or file whose blob is written under `blobKey` when `bytes` are given.
    models::Tesra withBlob(const QString& uid, qint64 created, models::Kind kind, const QString& blobKey,
                           const std::optional<QByteArray>& bytes, const std::optional<QString>& filename = {}) {
        models::Tesra item = itemOf(uid, created, kind);
        item.blobKey = blobKey;
        item.filename = filename;
        if (bytes) {
            EXPECT_TRUE(blobs.write(blobKey, *bytes));
        }
        // The second argument tells the store whether the blob is present. An empty array still
        // counts as given; only nullopt leaves the row with a key and no file.
        db.upsert(item, bytes.has_value());
        return item;
    }
    // -1 means the store has no level for the uid, which keeps that apart from level 0.
    [[nodiscard]] int levelOf(const QString& uid) { return levels.enrichLevelOf(uid).value_or(-1); }
    // Only for items still in the store, as the result is unwrapped without a check.
    [[nodiscard]] models::Tesra reread(const QString& uid) { return db.getByUid(uid).value(); }
    // Command lines the fake kestle was started with that begin with these words.
    [[nodiscard]] qsizetype startsOf(const char* command) const {
        const QStringList wanted = words(command);
        qsizetype count = 0;
        for (const QStringList& argv : fake.commandLines()) {
            // Drops a leading speed option with its value: "--speed x classify f" is compared as
            // "classify f". An empty command line yields an empty first word and matches no
            // command.
            const QStringList bare = argv.value(0) == u"--speed" ? argv.mid(2) : argv;
            // Arguments after the wanted words are ignored; a command line shorter than them does
            // not match.
            if (bare.mid(0, wanted.size()) == wanted) ++count;
        }
        return count;
    }
};

} // namespace tesra::test
