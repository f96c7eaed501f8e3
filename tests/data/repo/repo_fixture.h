#pragma once

#include "data/blobs/blob_folder.h"
#include "data/prefs/preferences.h"
#include "data/repo/item_parts.h"
#include "data/repo/local_desk_repo.h"
#include "data/store/tesra_db.h"
#include "data/sync/engine/sync_engine.h"
#include "fakes/keychain/in_memory_key_store.h"
#include "fakes/time/manual_time.h"
#include "platform/fake/fake_host.h"

#include "support/coro.h"
#include "support/desk_repo_builder.h"
#include "support/fake_account/fake_account_server.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace tesra::test {

// A vendor's documented example access-key id: the detectors tag it "secret".
inline const QString kAwsKey = QStringLiteral("AKIAIOSFODNN7EXAMPLE");

// This install's device id, as the keychain would give it.
class FixedDeviceId : public account::DeviceIdSource {
public:
    QString id = QStringLiteral("dev-1");
    QCoro::Task<std::optional<QString>> deviceId() override {
        // Converted in a statement of its own: GCC 12 hands back an empty value for "co_return id;" here.
        std::optional<QString> answer = id;
        co_return answer;
    }
};

// A loaded desktop repository over a scratch data folder, with a fake host and a clock that moves only when
// told to.
class RepoFixture : public testing::Test {
protected:
    TempDir dir;
    platform::FakeHost host;
    ManualTime time;
    FixedDeviceId deviceIds;
    crypto::InMemoryKeyStore keys;
    std::unique_ptr<repo::LocalDeskRepo> repo;

    // Where the repository looks for the AI sidecar; none: beside the test program, where there is none.
    [[nodiscard]] virtual std::optional<ai::KestleLocator> kestle() const { return std::nullopt; }

    // What a fixture changes in the repository's parts before it is built.
    virtual void adjust(repo::LocalDeskRepoDeps& /*deps*/) {}

    void SetUp() override {
        host.answer(QStringLiteral("tesra/login_item"), QStringLiteral("get"), true);
        DeskRepoBuilder builder(dir.path(), host, time);
        builder.machine(QStringLiteral("workstation"), QStringLiteral("1.2.3"))
            .deviceIds(deviceIds)
            .keys(keys)
            .openBlob(openBlob);
        builder.deps.kestle = kestle();
        adjust(builder.deps);
        repo = builder.load();
    }

    // The tests' stand-in for the vault's blob envelope: "sealed:" followed by the plain bytes.
    static QCoro::Task<std::optional<QByteArray>> openBlob(crypto::SecretBytes, QString, QByteArray sealed) {
        if (!sealed.startsWith("sealed:")) co_return std::nullopt;
        co_return sealed.mid(7);
    }

    // Binds sync to the fake account as a new binding from another account (so nothing stored is queued
    // again), and waits until the first pull and the socket settled: the test starts from a quiet engine.
    void bindSync(fake::FakeAccountServer& server) {
        await(repo->accounts().ensureDeviceId());
        repo->syncEngine().bind(sync::SyncBinding{.baseUrl = server.baseUrl() + u'/',
                                                  .accessToken = QString::fromLatin1(fake::FakeAccountServer::kToken),
                                                  .masterKey = crypto::SecretBytes(QByteArray(32, 'k'))},
                                true);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const sync::SyncEngine& engine = repo->syncEngine();
                return engine.socketConnected() && engine.cursors().lastPullAt > 0 && engine.idle();
            },
            10'000));
    }

    store::TesraDb& db() { return *repo->db(); }
    [[nodiscard]] qint64 now() const { return time.nowSecs(); }
    QString blobPath(const QString& name) const { return dir.file(QStringLiteral("blobs/") + name); }

    static QByteArray readFile(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll();
    }
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void writeBlob(const QString& name, const QByteArray& bytes) {
        (void)repo->blobs().path(); // creates the folder
        writeFile(blobPath(name), bytes);
    }

    // The single stored item whose content is `text`.
    std::optional<models::Tesra> itemWithText(const QString& text) {
        const auto uid = db().uidByContent(text);
        return uid ? db().getByUid(*uid) : std::nullopt;
    }

    // A stored item written straight into the store.
    models::Tesra stored(const QString& uid, qint64 created, bool kept = false,
                         std::optional<QString> blobKey = std::nullopt) {
        models::Tesra t;
        t.uid = uid;
        t.createdAt = created;
        t.updatedAt = created;
        t.promoted = kept;
        t.content = QStringLiteral("text of ") + uid;
        t.blobKey = std::move(blobKey);
        db().upsert(t, t.blobKey.has_value());
        return t;
    }
};

// A store and a blob folder in a scratch folder, with preferences and a clock that moves only when told to:
// what the repository's collaborators are built over when they are tested on their own. Items are written as
// the device "desk", without queuing sync pushes.
struct CollaboratorParts {
    TempDir dir;
    ManualTime time;
    prefs::Preferences prefs;
    store::TesraDb db = store::TesraDb::open(dir.file(QStringLiteral("tesras.db")));
    blobs::BlobFolder blobs{dir.file(QStringLiteral("blobs"))};
    repo::ItemParts itemParts{
        .store = [this] { return &db; },
        .prefs = prefs,
        .blobs = blobs,
        .clock = time,
        .deviceLabel = [] { return QStringLiteral("desk"); },
        .queuePushes = [] { return false; },
    };
};

// PNG signature and an IHDR chunk header with the given size: enough for the header reader.
inline QByteArray pngHeader(quint32 width, quint32 height, QByteArray tail = {}) {
    QByteArray bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (quint32 v : {width, height}) {
        bytes.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    }
    return bytes + tail;
}

} // namespace tesra::test
