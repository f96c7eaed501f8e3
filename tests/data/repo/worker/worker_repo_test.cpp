/*
 * Runs WorkerRepo against a fake account server, with its files in a temporary folder and a manual
 * clock in place of real time. The tests put sealed items on the server or write a cache file by
 * hand, then drive the repo through load, loadLocal, syncDelta and the editing calls. They check
 * three places: the repo's lists and cursors, the requests the server recorded, and the cache file
 * on disk. The server, the API client and the repos share one clock, so a test decides when a
 * time-out or a delayed index build falls due. Faults added to the server are used up by matching
 * requests, so their order and number are part of each scenario.
 */
#include "data/repo/worker/worker_repo.h"

#include "crypto/tesra_crypto.h"
#include "data/sync/api/api_client.h"
#include "data/sync/jobs/sync_jobs.h"
#include "data/sync/pull/pull_walk.h"
#include "data/sync/push/item_envelope.h"
#include "fakes/keychain/in_memory_key_store.h"
#include "fakes/time/manual_time.h"
#include "models/files/file_type.h"
#include "util/json/json_value.h"

#include "data/sync/pending.h"
#include "support/coro.h"
#include "support/fake_account/fake_account_server.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QTest>

#include <gtest/gtest.h>

namespace tesra::repo {
namespace {

using models::Tesra;
using test::await;

const QString kPassphrase = QStringLiteral("correct horse battery");
// The same key is wrapped into the server's key parameters and used to seal the tests' envelopes,
// so a repo that unwraps it with kPassphrase can open them.
const crypto::SecretBytes kVaultKey(QByteArray(32, 'v'));
// Unix time in whole seconds, as item times and cursors are; the manual clock counts milliseconds
// and is set to this times 1000.
constexpr qint64 kStart = 1'700'000'000;

// Key parameters for the vault key and passphrase, made once: each costs a slow key derivation.
const json::Object& keyParams() {
    // A function-local static is made at the first call, when the key and passphrase above have
    // already been constructed.
    static const json::Object params = crypto::TesraCrypto::wrapMkSync(kVaultKey, kPassphrase);
    return params;
}

// Content always holds a value here, even for an empty text, so tests that need an item without
// any text reset it afterwards. The size counts UTF-8 bytes, not characters.
Tesra textItem(const QString& uid, qint64 at, const QString& content) {
    Tesra item;
    item.uid = uid;
    item.createdAt = item.updatedAt = at;
    item.content = item.preview = content;
    item.byteSize = content.toUtf8().size();
    return item;
}

// Builds an item in the form the server and the cache hold it. The payload is sealed with the
// vault key and the item's uid, so the uid must be final before this is called.
json::Object envelopeOf(const Tesra& item) {
    return sync::itemEnvelope(item,
                              crypto::TesraCrypto::sealTesraPayloadSync(kVaultKey, item.uid, sync::itemPayload(item)));
}

// Keeps the list's order, so comparing the result with an expected list also checks the sorting.
QStringList uids(const QList<Tesra>& items) {
    QStringList out;
    for (const Tesra& item : items)
        out.append(item.uid);
    return out;
}

// Each test gets a fresh folder, clock and server holding an account with a key. Repos are locals
// of the tests and so are destroyed before these members, whose clock and API client they use.
class WorkerRepoTest : public testing::Test {
protected:
    WorkerRepoTest() {
        server.withAccount([](fake::FakeAccount& account) { account.setKeyParams(keyParams()); });
    }

    // Repos made within one test share the support folder, so a later one finds the cache that an
    // earlier one left. Clock and timers are the same manual time: nothing timed by them falls due
    // until a test advances it.
    std::unique_ptr<WorkerRepo> make(const QString& passphrase = kPassphrase, std::optional<QString> base = {},
                                     const QString& token = QString::fromLatin1(fake::FakeAccountServer::kToken)) {
        return std::make_unique<WorkerRepo>(WorkerRepoDeps{.baseUrl = base.value_or(server.baseUrl()),
                                                           .passphrase = passphrase,
                                                           .token = token,
                                                           .supportDir = dir.file(QStringLiteral("support")),
                                                           .clock = time,
                                                           .timers = time,
                                                           .api = api});
    }
    // Loads and answers the failure's sentence, or nothing when the load succeeded.
    std::optional<QString> loadFailure(WorkerRepo& repo) {
        // Only a key error becomes a sentence. Another exception passes through and fails the test
        // instead of looking like an expected refusal.
        try {
            await(repo.load());
            return std::nullopt;
        } catch (const WorkerKeyError& e) {
            return QString::fromUtf8(e.what());
        }
    }
    // Changes the server's account directly, without a request, so it appears in no request count.
    // The repo learns of the item at its next pass.
    void put(const Tesra& item) {
        server.withAccount([&](fake::FakeAccount& account) { account.putItem(envelopeOf(item)); });
    }
    // A text that does not parse, or parses to something other than an object, gives an empty
    // object, so a caller's check on a key then fails without a crash.
    json::Object cacheFile() {
        const auto parsed = json::tryParse(test::readFile(dir.file(QStringLiteral("support/tesra_cache.json"))));
        return parsed && parsed->isObject() ? parsed->toObject() : json::Object();
    }
    // Must come before load or loadLocal, which read the file; making the repo first is fine, and
    // tests do so to get its account key. The folder is created here because the repo may not have
    // made it yet.
    void writeCache(const json::Object& cache) {
        QDir().mkpath(dir.file(QStringLiteral("support")));
        test::writeFile(dir.file(QStringLiteral("support/tesra_cache.json")), json::writeUtf8(cache));
    }
    // Counts over what the server has recorded since the start or the last clearRequests, so tests
    // compare with an earlier count or clear the record first.
    int countOf(const QString& route) const { return int(server.requestsMatching(route).size()); }

    // Declared first because the API client and the server below are constructed with it.
    ManualTime time{kStart * 1000};
    test::TempDir dir;
    QNetworkAccessManager network;
    sync::ApiClient api{network, time};
    // Routes in faults and request checks leave out this base path: a request for items matches
    // "GET /tesras", not "GET /api/tesras".
    fake::FakeAccountServer server{{.basePath = QStringLiteral("/api"), .clock = &time}};
};

// Goes through the sources of the vault key in turn: server with a wrong passphrase, server with
// the right one, cache while offline, neither of them, and a reachable account that has no key.
// The order matters, because the offline part lives on the cache left by the load before it.
TEST_F(WorkerRepoTest, TheKeyIsSetUpFromTheServerOrTheCacheAndEachFailureSaysWhy) {
    put(textItem(QStringLiteral("a"), kStart - 60, QStringLiteral("first")));
    auto wrong = make(QStringLiteral("not it"));
    EXPECT_EQ(loadFailure(*wrong), QString::fromLatin1(WorkerRepo::kWrongPassphrase));

    auto repo = make();
    EXPECT_EQ(loadFailure(*repo), std::nullopt);
    EXPECT_EQ(uids(repo->visible()), QStringList{"a"});
    for (const auto& request : server.requests()) {
        QStringList names;
        for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
            names.append(QString::fromLatin1(it.key()));
        EXPECT_FALSE(names.contains(QStringLiteral("x-tesra-device"))) << "only the bearer token is sent";
        EXPECT_EQ(request.headers.value("authorization"), QByteArray("Bearer ") + fake::FakeAccountServer::kToken);
    }
    // The offline load below depends on this: without cached key parameters the passphrase alone
    // could not open the cached items.
    EXPECT_TRUE(cacheFile().value(QStringLiteral("keyparams")).isObject());
    repo->close();

    // Offline: the cached key parameters and items serve.
    server.addFault(QStringLiteral("GET .*"), fake::Fault{.kind = fake::FaultKind::dropBefore}, 1000);
    // The high count keeps every GET of the two offline loads failing until clearFaults, however
    // often a load asks.
    auto offline = make();
    EXPECT_EQ(loadFailure(*offline), std::nullopt);
    EXPECT_EQ(uids(offline->visible()), QStringList{"a"});
    EXPECT_EQ(offline->sync().kind, sync::SyncKind::offline);
    offline->close();

    // Offline without a cache, and an account without a key.
    QFile::remove(dir.file(QStringLiteral("support/tesra_cache.json")));
    auto fresh = make();
    EXPECT_EQ(loadFailure(*fresh), QString::fromLatin1(WorkerRepo::kOffline));
    // The server answers again, so the missing key now gives kNoAccount where the unreachable
    // server gave kOffline.
    server.clearFaults();
    server.withAccount([](fake::FakeAccount& account) { account.setKeyParams(std::nullopt); });
    auto none = make();
    EXPECT_EQ(loadFailure(*none), QString::fromLatin1(WorkerRepo::kNoAccount));
}

// A cache carries an account key made from the address and the token. If the key differs or is
// missing, cursors and queued changes must not be used, or one account's deletions would be sent
// to another.
TEST_F(WorkerRepoTest, TheCacheBelongsToOneServerAndToken) {
    const QString base = server.baseUrl();
    EXPECT_NE(WorkerRepo::accountKeyFor(base, QStringLiteral("t1")),
              WorkerRepo::accountKeyFor(base, QStringLiteral("t2")));
    // The function takes the address as it is given, so two added slashes make a different key.
    // The repo made below with such an address still asks for plain /tesras.
    EXPECT_NE(WorkerRepo::accountKeyFor(base, QStringLiteral("t1")),
              WorkerRepo::accountKeyFor(base + QStringLiteral("//"), QStringLiteral("t1")));
    EXPECT_EQ(WorkerRepo::accountKeyFor(base, QStringLiteral("t1")).size(), 32);

    // Another token's cache, with a queued change: deleted, never pushed, and the walk starts from 0.
    const json::Object queued{{QStringLiteral("op"), QStringLiteral("delete")},
                              {QStringLiteral("uid"), QStringLiteral("x")},
                              {QStringLiteral("deleted_at"), kStart}};
    // The cursor is the second trace to look for: had it been adopted, the first page would ask
    // since 5000 instead of 0.
    writeCache({{QStringLiteral("account"), WorkerRepo::accountKeyFor(base, QStringLiteral("other"))},
                {QStringLiteral("cursor"), 5000},
                {QStringLiteral("outbox"), json::Array{queued}}});
    auto repo = make(kPassphrase, base + QStringLiteral("//"));
    ASSERT_EQ(loadFailure(*repo), std::nullopt);
    EXPECT_EQ(countOf(QStringLiteral("DELETE /tesra/.*")), 0);
    const auto pages = server.requestsMatching(QStringLiteral("GET /tesras"));
    ASSERT_FALSE(pages.isEmpty());
    EXPECT_EQ(pages.first().queryValue(QStringLiteral("since")), QStringLiteral("0"));
    EXPECT_EQ(pages.first().path, QByteArray("/tesras")) << "trailing slashes make no other address";
    EXPECT_FALSE(QFile::exists(repo->cachePath())) << "deleted, and an empty pass writes none";
    repo->close();

    // A cache without any account is treated the same way.
    writeCache({{QStringLiteral("cursor"), 5000}, {QStringLiteral("outbox"), json::Array{queued}}});
    auto unnamed = make();
    // Only the local part runs, so the empty outbox and the zero cursor come from the reading of
    // the file and not from a pass that followed it.
    await(unnamed->loadLocal());
    EXPECT_TRUE(unnamed->outbox().isEmpty());
    EXPECT_EQ(unnamed->itemCursor(), 0);
}

// Reading is not all or nothing: the cursors and items read before the malformed outbox stay, and
// what is read after it keeps its empty default.
TEST_F(WorkerRepoTest, CachedCursorsAreReadAsWholeSecondsAndAMalformedValueEndsTheReading) {
    auto repo = make();
    writeCache({{QStringLiteral("account"), repo->accountKey()},
                {QStringLiteral("cursor"), 1234.9},
                {QStringLiteral("tombCursor"), 77.5},
                {QStringLiteral("keyparams"), keyParams()},
                {QStringLiteral("items"), json::Array{envelopeOf(textItem(QStringLiteral("c"), kStart, "cached"))}},
                {QStringLiteral("blobOutbox"), json::Array{QStringLiteral("k1"), 5, QStringLiteral("k2")}},
                {QStringLiteral("outbox"), QStringLiteral("not a list")}});
    await(repo->loadLocal());
    // The fraction is cut off, not rounded: 1234.9 gives 1234, and 77.5 below gives 77. Rounding
    // up could put a cursor past changes not yet seen.
    EXPECT_EQ(repo->itemCursor(), 1234);
    EXPECT_EQ(repo->tombstoneCursor(), 77);
    // The file has no such cursor, and a missing one reads as 0.
    EXPECT_EQ(repo->aiCursor(), 0);
    EXPECT_EQ(uids(repo->all()), QStringList{"c"});
    EXPECT_TRUE(repo->blobOutbox().isEmpty()) << "read in key order: the outbox before it was malformed";
}

// Saves are merged: a save asked for while a write is running waits for one more write, which
// serves everyone who asked in the meantime.
TEST_F(WorkerRepoTest, SavesAskedForDuringAWriteGiveOneMoreWrite) {
    auto repo = make();
    int done = 0;
    // A coroutine lambda reaches its captures through the lambda object, so that object must
    // outlive the tasks it started. Kept in a variable, it does: the test waits for all four
    // before leaving.
    auto count = [&](QCoro::Task<void> task) -> QCoro::Task<void> {
        co_await std::move(task);
        ++done;
    };
    // None of the four is awaited here, so they overlap. An await on the first would end its write
    // before the second was asked for, and nothing would be merged.
    auto first = count(repo->saveCache());
    auto second = count(repo->saveCache());
    auto third = count(repo->saveCache());
    auto fourth = count(repo->saveCache());
    ASSERT_TRUE(test::waitUntil([&] { return done == 4; }));
    // The first save takes write 1; the second, third and fourth arrive during it and share write
    // 2.
    EXPECT_EQ(repo->cacheWrites(), 2);
    EXPECT_EQ(cacheFile().value(QStringLiteral("account")).stringOr(), repo->accountKey());
}

// Follows one repo through several passes: a first pull, an idle pass, a remote deletion, and
// deletions that compete with local edits.
TEST_F(WorkerRepoTest, APassPullsItemsAppliesTombstonesAndWritesTheCacheOnlyWhenSomethingMoved) {
    put(textItem(QStringLiteral("a"), kStart - 300, QStringLiteral("alpha")));
    put(textItem(QStringLiteral("b"), kStart - 200, QStringLiteral("bravo")));
    auto repo = make();
    ASSERT_EQ(loadFailure(*repo), std::nullopt);
    EXPECT_EQ(uids(repo->visible()), (QStringList{"b", "a"}));
    // The cursor rests one second before the newest item seen: b is from kStart - 200, so it
    // becomes kStart - 201. Another item with b's second is therefore still covered by the next
    // pass.
    EXPECT_EQ(repo->itemCursor(), kStart - 201);
    EXPECT_EQ(repo->sync().kind, sync::SyncKind::synced);
    const int writes = repo->cacheWrites();

    // With the cursor one second back, b falls within the range asked for again. Getting it
    // unchanged must not count as a change, or each idle pass would rewrite the file.
    await(repo->syncDelta());
    EXPECT_EQ(repo->cacheWrites(), writes) << "nothing changed and no cursor moved";

    server.withAccount([&](fake::FakeAccount& account) { account.deleteItem(QStringLiteral("a"), kStart - 10); });
    put(textItem(QStringLiteral("c"), kStart - 5, QStringLiteral("charlie")));
    await(repo->syncDelta());
    EXPECT_EQ(uids(repo->visible()), (QStringList{"c", "b"}));
    // The same one-second step back applies to deletions: a was deleted at kStart - 10, which
    // gives kStart - 11.
    EXPECT_EQ(repo->tombstoneCursor(), kStart - 11);
    EXPECT_GT(repo->cacheWrites(), writes);

    // A change made here after the deletion outlives its tombstone and goes up with the next push, which brings
    // the item back on the server; a change as old as the tombstone yields to it, queued push and all.
    server.addFault(QStringLiteral("PUT /tesra/.*"), fake::Fault{.status = 503}, -1);
    // The clock has not moved, so both edits are stamped kStart. The refused PUTs leave them
    // queued, as the deletions below need them to be.
    for (const QString& uid : {QStringLiteral("b"), QStringLiteral("c")})
        await(repo->updateMeta(*repo->byUid(uid), {.title = QStringLiteral("edited"), .userTags = QStringList()}));
    server.withAccount([&](fake::FakeAccount& account) {
        // One second older than the edit of b, so the edit wins; the deletion of c in the next
        // line has the same second as its edit, and at a tie the deletion wins.
        account.deleteItem(QStringLiteral("b"), kStart - 1);
        account.deleteItem(QStringLiteral("c"), kStart);
    });
    await(repo->syncDelta());
    EXPECT_EQ(uids(repo->all()), QStringList{"b"});
    // The operation left is the one for b. The one for c had to go with its item, or the next push
    // would have brought the deleted item back.
    ASSERT_EQ(repo->outbox().size(), 1);
    server.clearFaults();
    await(repo->syncDelta());
    EXPECT_TRUE(repo->outbox().isEmpty());
    EXPECT_TRUE(server.withAccount([](fake::FakeAccount& account) { return account.item(QStringLiteral("b")); }));

    await(repo->setQuery(QStringLiteral("brav"), models::Scope::all, {}, {}, models::SortMode::relevance));
    EXPECT_EQ(uids(repo->visible()), QStringList{"b"}) << "the list filter answers searches";
}

// Tells two failures apart: an error answer keeps the walk with its page size, while a time-out
// shrinks the page.
TEST_F(WorkerRepoTest, AFailedPageKeepsTheWalkAndATimeOutRetriesOnlyAfterALandedPage) {
    for (int i = 0; i < 3; ++i)
        put(textItem(QStringLiteral("i%1").arg(i), kStart - 100 + i, QStringLiteral("item %1").arg(i)));
    auto repo = make();
    // Nothing is pulled yet, so the first page of the first walk is the one that meets the fault
    // below.
    await(repo->loadLocal());

    server.addFault(QStringLiteral("GET /tesras"), fake::Fault{.status = 500});
    await(repo->syncDelta());
    EXPECT_EQ(repo->sync().kind, sync::SyncKind::offline);
    // A failed page leaves the walk in place, so the next pass goes on from that page.
    ASSERT_TRUE(repo->pullWalk());
    EXPECT_EQ(repo->pullWalk()->limit(), sync::PullWalk::kStartLimit);
    // Cleared so that the first page recorded afterwards is the one the second pass begins with.
    server.clearRequests();
    await(repo->syncDelta());
    const auto pages = server.requestsMatching(QStringLiteral("GET /tesras"));
    ASSERT_FALSE(pages.isEmpty());
    EXPECT_EQ(pages.first().queryValue(QStringLiteral("promoted")), QStringLiteral("1")) << "the same page again";
    EXPECT_EQ(repo->sync().kind, sync::SyncKind::synced);
    EXPECT_EQ(repo->all().size(), 3);

    // A page that never comes: the walk's page shrinks, and with no page landed no pass follows.
    server.addFault(QStringLiteral("GET /tesras"), fake::Fault{.kind = fake::FaultKind::hang});
    put(textItem(QStringLiteral("late"), kStart + 10, QStringLiteral("late")));
    // Started without waiting for its end: the hanging page can only time out once the test moves
    // the clock.
    test::Pending<test::Done> pass(test::finished(repo->syncDelta()));
    // The request must have reached the server before the clock moves, so that the advance below
    // runs out this request's time and not something earlier.
    ASSERT_TRUE(test::waitUntil([&] { return countOf(QStringLiteral("GET /tesras")) > int(pages.size()); }));
    time.advance(20'000);
    ASSERT_TRUE(pass.wait());
    ASSERT_TRUE(repo->pullWalk());
    EXPECT_EQ(repo->pullWalk()->limit(), sync::PullWalk::kMinLimit);
    // A retry would show as a higher count. The clock moves on far enough for one to be due, and
    // the short real wait lets the event loop send it if there is one.
    const int before = countOf(QStringLiteral("GET /tesras"));
    time.advance(2'000);
    QTest::qWait(50);
    EXPECT_EQ(countOf(QStringLiteral("GET /tesras")), before) << "no page had landed in that pass";
}

// A cursor the server does not advance would have the same page asked for without end; one it refuses (it was
// replaced meanwhile) would be refused on every pass.
TEST_F(WorkerRepoTest, AWalkEndsAtACursorNotAdvancedAndStartsOverAtARefusedOne) {
    // Zero-padded uids, i000 to i249, each one second newer than the one before, enough to spread
    // the walk over more than one page.
    for (int i = 0; i < 250; ++i)
        put(textItem(QStringLiteral("i%1").arg(i, 3, 10, QChar(u'0')), kStart - 1'000 + i, QStringLiteral("x")));
    auto repo = make();
    await(repo->loadLocal());
    server.addFault(QStringLiteral("GET /tesras"), fake::Fault{.kind = fake::FaultKind::staleCursor}, -1);
    test::Pending<test::Done> pass(test::finished(repo->syncDelta()));
    // Waits with a limit, so a walk that keeps asking fails the test instead of hanging it.
    ASSERT_TRUE(pass.wait()) << "the walk never ended";
    EXPECT_EQ(countOf(QStringLiteral("GET /tesras")), 3);
    EXPECT_FALSE(repo->pullWalk());

    // A first walk again, which fails after its first page of all items; the server then forgets its cursors.
    server.clearFaults();
    // The path is copied first because the repo is gone when the file is removed. With both gone,
    // the new repo has no cursor and begins a first walk.
    const QString cache = repo->cachePath();
    repo.reset();
    QFile::remove(cache);
    repo = make();
    await(repo->loadLocal());
    // Lets two requests through and fails the third: the page of promoted items and the first page
    // of all items land, the second page of all items does not.
    server.addFault(QStringLiteral("GET /tesras"), fake::Fault{.status = 503}, 1, 2);
    await(repo->syncDelta());
    // The walk must hold a cursor at this point, or making the server forget its cursors would
    // have nothing to act on.
    ASSERT_TRUE(repo->pullWalk() && repo->pullWalk()->cursor());
    server.withAccount([](fake::FakeAccount& account) { account.expireCursors(); });
    await(repo->syncDelta());
    EXPECT_FALSE(repo->pullWalk());
    // The refused cursor costs only a new start: all 250 items are there after this one pass.
    EXPECT_EQ(repo->all().size(), 250);
    EXPECT_EQ(repo->sync().kind, sync::SyncKind::synced);
}

// A uid listed twice in the cache file is one item: the later entry replaces the earlier.
TEST_F(WorkerRepoTest, AnItemListedTwiceInTheCacheIsLoadedOnceAsItsLaterEntry) {
    auto repo = make();
    // The account key comes from the repo itself, since a cache under another key would be thrown
    // away. The key parameters are needed to open the sealed items.
    writeCache(
        {{QStringLiteral("account"), repo->accountKey()},
         {QStringLiteral("keyparams"), keyParams()},
         {QStringLiteral("items"), json::Array{envelopeOf(textItem(QStringLiteral("c"), kStart, "earlier")),
                                               envelopeOf(textItem(QStringLiteral("d"), kStart, "other")),
                                               envelopeOf(textItem(QStringLiteral("c"), kStart + 5, "later"))}}});
    await(repo->loadLocal());
    ASSERT_EQ(uids(repo->all()).size(), 2);
    EXPECT_EQ(repo->byUid(QStringLiteral("c"))->content, QStringLiteral("later"));
    EXPECT_EQ(repo->byUid(QStringLiteral("d"))->content, QStringLiteral("other"));
}

// Two rules for pulled items: a copy held here gives way only to a newer one, and an item with a
// queued delete is not taken in again.
TEST_F(WorkerRepoTest, IncomingEnvelopesYieldToPendingDeletesAndNewerCopies) {
    Tesra kept = textItem(QStringLiteral("k"), kStart - 50, QStringLiteral("mine"));
    kept.updatedAt = kStart - 5;
    auto repo = make();
    writeCache({{QStringLiteral("account"), repo->accountKey()},
                {QStringLiteral("keyparams"), keyParams()},
                {QStringLiteral("items"), json::Array{envelopeOf(kept)}},
                {QStringLiteral("outbox"), json::Array{json::Object{{QStringLiteral("op"), QStringLiteral("delete")},
                                                                    {QStringLiteral("uid"), QStringLiteral("gone")},
                                                                    {QStringLiteral("deleted_at"), kStart - 1}}}}});
    // Same uid and same time as the cached copy but a different text, so the text held afterwards
    // tells which of the two was kept.
    Tesra older = kept;
    older.updatedAt = kStart - 5; // as old as the copy held: ignored
    older.content = QStringLiteral("theirs");
    put(older);
    put(textItem(QStringLiteral("gone"), kStart - 40, QStringLiteral("deleted here")));
    // The delete fails once, so it is still queued when the pull brings the item. Had it gone
    // through, the server would no longer list the item and the rule would go untested.
    server.addFault(QStringLiteral("DELETE /tesra/gone"), fake::Fault{.status = 503});
    ASSERT_EQ(loadFailure(*repo), std::nullopt);
    EXPECT_EQ(uids(repo->all()), QStringList{"k"});
    EXPECT_EQ(repo->byUid(QStringLiteral("k"))->content, QStringLiteral("mine"));
    EXPECT_EQ(repo->sync().kind, sync::SyncKind::pending);
    // The state is looked up by uid: this stand-alone item has time 0 and an empty text and is
    // still reported as syncing because of the queued delete.
    EXPECT_EQ(repo->tesraSync(textItem(QStringLiteral("gone"), 0, {})), sync::TesraSync::syncing);
}

// The outbox is sent in order. A final refusal removes its operation and the flush goes on; an
// unexpected answer keeps the operation and stops the flush, so later changes are not sent ahead
// of it.
TEST_F(WorkerRepoTest, TheOutboxDropsRefusedOperationsKeepsOthersAndRaisesTheAccountFlags) {
    auto repo = make();
    const auto putOp = [](const QString& uid) {
        return json::Object{{QStringLiteral("op"), QStringLiteral("put")},
                            {QStringLiteral("uid"), uid},
                            {QStringLiteral("env"), envelopeOf(textItem(uid, kStart, uid))}};
    };
    // Three operations in one queue: the first is answered 409, the second 201, and the third is
    // there to show whether the flush went past the second.
    writeCache({{QStringLiteral("account"), repo->accountKey()},
                {QStringLiteral("keyparams"), keyParams()},
                {QStringLiteral("outbox"), json::Array{putOp("refused"), putOp("odd"), putOp("after")}}});
    server.addFault(QStringLiteral("PUT /tesra/refused"), fake::Fault{.status = 409});
    server.addFault(QStringLiteral("PUT /tesra/odd"), fake::Fault{.status = 201});
    ASSERT_EQ(loadFailure(*repo), std::nullopt);
    QStringList left;
    for (const json::Object& op : repo->outbox())
        left.append(op.value(QStringLiteral("uid")).stringOr());
    EXPECT_EQ(left, (QStringList{"odd", "after"})) << "409 vanishes; 201 stays and stops the flush";
    EXPECT_EQ(countOf(QStringLiteral("PUT /tesra/after")), 0);
    // The state also carries how many operations wait: here the two for odd and after.
    EXPECT_EQ(repo->sync(), (sync::SyncState{sync::SyncKind::pending, 2}));

    server.withAccount([](fake::FakeAccount& account) { account.setEmailUnverified(true); });
    await(repo->syncDelta());
    EXPECT_TRUE(repo->emailUnverified());
    server.withAccount([](fake::FakeAccount& account) { account.setEmailUnverified(false); });
    // One pass both lowers the flag and empties the queue, so operations kept during the refusal
    // go up without a new edit.
    await(repo->syncDelta());
    EXPECT_FALSE(repo->emailUnverified());
    EXPECT_TRUE(repo->outbox().isEmpty());

    server.withAccount(
        [](fake::FakeAccount& account) { account.revokeToken(QString::fromLatin1(fake::FakeAccountServer::kToken)); });
    await(repo->syncDelta());
    EXPECT_TRUE(repo->accessRevoked());
    EXPECT_EQ(repo->sync().kind, sync::SyncKind::offline);
}

// Follows two items through edit, promotion, deletion, restore and tag rename. At most one
// operation is queued per item, the latest one replacing what was there.
TEST_F(WorkerRepoTest, ChangesShowAtOnceAndTravelAsOneQueuedOperationPerItem) {
    Tesra secret = textItem(QStringLiteral("s"), kStart - 30, QStringLiteral("hunter2"));
    secret.tags = {QStringLiteral("secret")};
    put(secret);
    Tesra tagged = textItem(QStringLiteral("t"), kStart - 20, QStringLiteral("plain"));
    tagged.userTags = {QStringLiteral("ops")};
    put(tagged);
    auto repo = make();
    ASSERT_EQ(loadFailure(*repo), std::nullopt);
    // Moves the present to kStart + 5, so a time stamped by an edit cannot be mistaken for a time
    // the items already had.
    time.advance(5'000);

    // Sends a new text and a new title together: the text is ignored because the item is tagged
    // secret, while the title is taken.
    await(repo->updateMeta(
        *repo->byUid(QStringLiteral("s")),
        {.content = QStringLiteral("changed"), .title = QStringLiteral("Bank"), .userTags = QStringList()}));
    EXPECT_EQ(repo->byUid(QStringLiteral("s"))->content, QStringLiteral("hunter2")) << "a secret's text stays";
    EXPECT_EQ(repo->byUid(QStringLiteral("s"))->title, QStringLiteral("Bank"));
    const auto onServer = server.withAccount([](fake::FakeAccount& a) { return a.item(QStringLiteral("s")); });
    ASSERT_TRUE(onServer);
    EXPECT_EQ(onServer->value(QStringLiteral("updated_at")).intOr(0), time.nowSecs());
    EXPECT_TRUE(repo->outbox().isEmpty());

    // The tag is passed along so that it is still on the item when it is renamed further down.
    await(repo->updateMeta(*repo->byUid(QStringLiteral("t")),
                           {.content = QStringLiteral("  "), .userTags = QStringList{QStringLiteral("ops")}}));
    EXPECT_EQ(repo->byUid(QStringLiteral("t"))->content, QStringLiteral("plain")) << "blank text is no edit";

    // With the server refusing for now, an edit and then a delete leave only the delete queued.
    server.addFault(QStringLiteral("(PUT|DELETE) /tesra/t"), fake::Fault{.status = 503}, 10);
    await(repo->promote(*repo->byUid(QStringLiteral("t")), true));
    ASSERT_EQ(repo->outbox().size(), 1);
    EXPECT_EQ(repo->outbox().first().value(QStringLiteral("op")).stringOr(), QStringLiteral("put"));
    // Copied before the delete, because the repo answers nothing for this uid afterwards and the
    // restore needs the whole item.
    const Tesra gone = *repo->byUid(QStringLiteral("t"));
    await(repo->deleteItem(gone));
    ASSERT_EQ(repo->outbox().size(), 1);
    EXPECT_EQ(repo->outbox().first().value(QStringLiteral("op")).stringOr(), QStringLiteral("delete"));
    EXPECT_FALSE(repo->byUid(QStringLiteral("t")));
    EXPECT_EQ(cacheFile().value(QStringLiteral("outbox")).toArray().size(), 1) << "written before the push";

    // Restoring takes the delete back and pushes the item again with a new time.
    server.clearFaults();
    // With the 5 seconds from before, the restored item is stamped kStart + 6, later than its
    // deletion at kStart + 5, so the deletion cannot win over it.
    time.advance(1'000);
    await(repo->restore(gone, std::nullopt));
    EXPECT_TRUE(repo->outbox().isEmpty());
    const auto restored = repo->byUid(QStringLiteral("t"));
    ASSERT_TRUE(restored) << "a delete already on its way when the restore took it back does not undo the restore";
    EXPECT_EQ(restored->updatedAt, time.nowSecs());
    await(repo->restore(gone, std::nullopt));
    EXPECT_EQ(repo->all().size(), 2) << "an item still listed is not restored twice";

    // Tag edits stay in memory: the next load shows the server's tags again.
    EXPECT_EQ(await(repo->renameTag(QStringLiteral("secret"), QStringLiteral("x"), false)), 0);
    EXPECT_EQ(await(repo->renameTag(QStringLiteral("ops"), QStringLiteral("deploy"), true)), 1);
    EXPECT_EQ(repo->byUid(QStringLiteral("t"))->userTags, QStringList{"deploy"});
    // Reads the cache again, which still holds the old tag, and so drops the name that existed
    // only in memory.
    await(repo->loadLocal());
    EXPECT_EQ(repo->byUid(QStringLiteral("t"))->userTags, QStringList{"ops"});
    repo->close();
}

// A blob key comes from the server and becomes a file name, so a key that leads out of the blob
// folder must lead to neither a request nor a file.
TEST_F(WorkerRepoTest, BlobsComeIntoTheirFolderOnlyUnderSafeKeys) {
    Tesra photo = textItem(QStringLiteral("p"), kStart - 10, {});
    photo.kind = models::Kind::photo;
    // An item without text, as a photo is: the helper leaves an empty text, which is not the same
    // as none.
    photo.content.reset();
    photo.blobKey = QStringLiteral("photo-key");
    Tesra sneaky = photo;
    sneaky.uid = QStringLiteral("n");
    // From the folder support/tesra_blobs this would lead to support/x, the path checked at the
    // end.
    sneaky.blobKey = QStringLiteral("../x");
    put(photo);
    // The item itself is still listed; only its file is withheld.
    put(sneaky);
    const QByteArray png("not really a png");
    server.withAccount([&](fake::FakeAccount& account) {
        account.putBlob(QStringLiteral("photo-key"),
                        crypto::TesraCrypto::sealBlobSync(kVaultKey, QStringLiteral("photo-key"), png));
    });
    // The file from an earlier run is there, but no path is known before the folder was looked up.
    QDir().mkpath(dir.file(QStringLiteral("support/tesra_blobs")));
    test::writeFile(dir.file(QStringLiteral("support/tesra_blobs/old-key")), "old");
    Tesra old = photo;
    old.blobKey = QStringLiteral("old-key");
    auto repo = make();
    ASSERT_EQ(loadFailure(*repo), std::nullopt);
    EXPECT_FALSE(repo->localImagePath(old));

    // Fetches the blob and, on the way, looks up the folder. From then on the file of the earlier
    // run has a path too, as the next check shows.
    EXPECT_TRUE(await(repo->ensureBlob(*repo->byUid(QStringLiteral("p")))));
    EXPECT_EQ(repo->localImagePath(old), dir.file(QStringLiteral("support/tesra_blobs/old-key")));
    EXPECT_EQ(await(repo->snapshotBlob(photo)), png);
    EXPECT_EQ(repo->localImagePath(photo), dir.file(QStringLiteral("support/tesra_blobs/photo-key")));

    const Tesra listed = *repo->byUid(QStringLiteral("n"));
    EXPECT_FALSE(await(repo->ensureBlob(listed))) << "listed, but without its file";
    EXPECT_FALSE(await(repo->blobBytes(listed)));
    EXPECT_FALSE(repo->cachedBlobPath(listed));
    // The single download is the one for photo-key: the snapshot was served from the file, and the
    // unsafe key was never asked for.
    EXPECT_EQ(countOf(QStringLiteral("GET /blob/.*")), 1);
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("support/x"))));
}

// Covers what a share request contains and which sentence each failure gives. The text must not
// appear in the body, since the key that opens it is only in the link's fragment.
TEST_F(WorkerRepoTest, ShareLinksSealTheItemAndSayWhyTheyFailed) {
    auto repo = make();
    await(repo->loadLocal());

    Tesra note = textItem(QStringLiteral("n"), kStart, QStringLiteral("share me"));
    const account::ShareLink link = await(repo->createShare(note, true, 3600));
    EXPECT_TRUE(link.url.contains(u'#')) << "the key travels only in the fragment";
    EXPECT_TRUE(link.oneView);
    auto shares = server.requestsMatching(QStringLiteral("POST /share"));
    ASSERT_EQ(shares.size(), 1);
    EXPECT_EQ(shares[0].queryValue(QStringLiteral("views")), QStringLiteral("1"));
    EXPECT_EQ(shares[0].queryValue(QStringLiteral("ttl")), QStringLiteral("3600"));
    EXPECT_FALSE(shares[0].body.contains("share me"));
    (void)await(repo->createShare(note, false, 60));
    // Asked for again because the list is a copy from before the second share.
    shares = server.requestsMatching(QStringLiteral("POST /share"));
    EXPECT_FALSE(shares.last().query.hasQueryItem(QStringLiteral("views")));

    // Answers the sentence of the failure, or an empty string when the link was made, so an
    // unexpected success fails the comparison as well.
    const auto failure = [&](Tesra item) -> QString {
        try {
            (void)await(repo->createShare(std::move(item), false, 60));
            return {};
        } catch (const account::ShareException& e) {
            return QString::fromUtf8(e.what());
        }
    };
    server.clearRequests();
    EXPECT_EQ(failure(textItem(QStringLiteral("e"), kStart, {})), QStringLiteral("Nothing to share in this item."));
    // An item with nothing in it is refused before anything is sent.
    EXPECT_EQ(server.requestCount(), 0);
    const struct {
        int status;
        // How often the fault applies. It equals the number of attempts the share makes, so no
        // fault is left over for the next case: 409 is tried a second time and needs two, the
        // others fail at once.
        int times;
        const char* sentence;
    } cases[] = {
        {401, 1, "Sign-in expired. Reconnect sync and try again."},
        {429, 1, "Slow down a little. Try again in a minute."},
        {500, 1, "Couldn't create the link. Check your connection and try again."},
        {409, 2, "Couldn't create the link. Try again."},
    };
    for (const auto& c : cases) {
        server.addFault(QStringLiteral("POST /share"), fake::Fault{.status = c.status}, c.times);
        EXPECT_EQ(failure(note), QString::fromUtf8(c.sentence)) << c.status;
    }
    server.addFault(QStringLiteral("POST /share"), fake::Fault{.status = 409});
    EXPECT_TRUE(await(repo->createShare(note, false, 60)).url.contains(u'#')) << "one taken id is tried again";
}

// Two ways of searching meet here: the list filter, and a ranking by the index that takes over for
// narrow queries sorted by relevance. Each query below states which of the two must have answered
// it.
TEST_F(WorkerRepoTest, SearchesUseTheListUntilTheIndexIsBuiltThenRankOnlyNarrowRelevanceQueries) {
    put(textItem(QStringLiteral("a"), kStart - 300, QStringLiteral("alpha beta release notes")));
    put(textItem(QStringLiteral("b"), kStart - 200, QStringLiteral("alpha only")));
    Tesra ops = textItem(QStringLiteral("c"), kStart - 100, QStringLiteral("beta alpha deploy"));
    ops.userTags = {QStringLiteral("ops")};
    put(ops);
    for (int i = 0; i < 151; ++i)
        put(textItem(QStringLiteral("w%1").arg(i), kStart - 1000 - i, QStringLiteral("widespread word %1").arg(i)));
    auto repo = make();
    ASSERT_EQ(loadFailure(*repo), std::nullopt);

    // Before the index: the list filter, every word, newest first.
    EXPECT_FALSE(repo->searchIndex().ready());
    await(repo->setQuery(QStringLiteral("beta alpha"), models::Scope::all, {}, {}, models::SortMode::relevance));
    // Both words must occur, in either order: c and a have both, b has no "beta". The newer c
    // comes first.
    EXPECT_EQ(uids(repo->visible()), (QStringList{"c", "a"}));

    // The build starts only when this delay has passed on the manual clock, and then runs in the
    // event loop, which is why readiness is polled.
    time.advance(WorkerSearchIndex::kBuildDelay.count());
    QTRY_VERIFY_WITH_TIMEOUT(repo->searchIndex().ready(), 20'000);
    // Each query is paired with whether it gets a ranking. The ones that get none are too short at
    // two letters, hold a filter or an excluded word, or match too many items.
    struct Case {
        const char* query;
        bool ranked;
    };
    const Case cases[] = {
        {"alpha", true},
        {"al", false},
        {"tag:ops alpha", false},
        // A filter after a blank other than a space filters the page, so nothing may rank it without the filter.
        {"alpha\u00a0is:kept", false},
        {"alpha -beta", false},
        {"widespread", false}, // 151 matches: the page query
    };
    for (const Case& c : cases) {
        await(repo->setQuery(QString::fromUtf8(c.query), models::Scope::all, {}, {}, models::SortMode::relevance));
        EXPECT_EQ(repo->searchIndex().rankedUids().has_value(), c.ranked) << c.query;
    }
    // Checks the query the loop ended with, "widespread", so that case must stay last. All 151
    // matches are counted although only a part of them is on the page.
    EXPECT_EQ(repo->matchCount(), 151);
    EXPECT_TRUE(repo->hasMore());
    // The ranking's trigram leg finds a typo of a word ("relaese"), but not a word that only shares windows with
    // one ("alphorn" and "alpha" share "alp" and "lph").
    await(repo->setQuery(QStringLiteral("relaese"), models::Scope::all, {}, {}, models::SortMode::relevance));
    EXPECT_EQ(uids(repo->visible()), QStringList{"a"});
    await(repo->setQuery(QStringLiteral("alphorn"), models::Scope::all, {}, {}, models::SortMode::relevance));
    EXPECT_TRUE(repo->visible().isEmpty());
    EXPECT_EQ(repo->matchCount(), 0);

    await(repo->setQuery(QStringLiteral("alpha"), models::Scope::all, {}, {}, models::SortMode::relevance));
    // The words a, b and c all hold "alpha": three matches that fit on one page, so there is no
    // more to load.
    ASSERT_EQ(repo->matchCount(), 3);
    EXPECT_FALSE(repo->hasMore());
    const QList<Tesra> before = repo->visible();
    await(repo->loadMore());
    EXPECT_EQ(uids(repo->visible()), uids(before)) << "nothing more to show";
    // A ranked item deleted since the ranking leaves it at the next refresh.
    await(repo->deleteItem(*repo->byUid(QStringLiteral("b"))));
    // Falls from 3 to 2 without a new query, since the delete refreshes the list by itself.
    EXPECT_EQ(repo->matchCount(), 2);
    EXPECT_FALSE(uids(repo->visible()).contains(QStringLiteral("b")));
    // A tag that no item carries is left out of the answer instead of being listed with 0.
    EXPECT_EQ(repo->tagCounts({QStringLiteral("ops"), QStringLiteral("none")}, false),
              (QHash<QString, int>{{QStringLiteral("ops"), 1}}));
    repo->close();
}

// The build works through the items in slices and lets other work run in between, so an edit can
// fall into the middle of it. The finished index must hold the edited text.
TEST_F(WorkerRepoTest, AnItemChangedWhileTheIndexIsBuiltIsFoundInItsChangedForm) {
    // Two full slices and ten items more, so the first slice cannot complete the build before the
    // edit is made.
    for (int i = 0; i < 2 * WorkerSearchIndex::kSlice + 10; ++i)
        put(textItem(QStringLiteral("n%1").arg(i), kStart - 10 - i, QStringLiteral("note number %1").arg(i)));
    auto repo = make();
    ASSERT_EQ(loadFailure(*repo), std::nullopt);
    time.advance(WorkerSearchIndex::kBuildDelay.count());
    // Without this check the test could pass with the edit made before or after the build, which
    // would prove nothing.
    ASSERT_TRUE(repo->searchIndex().building());
    await(repo->updateMeta(*repo->byUid(QStringLiteral("n7")),
                           {.content = QStringLiteral("zebra crossing"), .userTags = QStringList()}));
    QTRY_VERIFY_WITH_TIMEOUT(repo->searchIndex().ready(), 20'000);
    await(repo->setQuery(QStringLiteral("zebra"), models::Scope::all, {}, {}, models::SortMode::newest));
    EXPECT_EQ(uids(repo->visible()), QStringList{"n7"});
    EXPECT_EQ(repo->matchCount(), 1);
    repo->close();
}

// Covers what createNote refuses, what it derives from the text or the files, and how the files
// reach the server.
TEST_F(WorkerRepoTest, ANewNoteShowsAtOnceAndItsFilesTravelAsOneBundle) {
    auto unkeyed = make();
    EXPECT_FALSE(await(unkeyed->createNote(QStringLiteral("text"), {}, false, std::nullopt, {}))) << "no vault key yet";
    auto repo = make();
    ASSERT_EQ(loadFailure(*repo), std::nullopt);
    // Taken after the load, so the requests of the load do not count towards the blank note.
    const int before = int(server.requests().size());
    EXPECT_FALSE(await(repo->createNote(QStringLiteral(" \n "), {}, false, std::nullopt, {})));
    EXPECT_EQ(int(server.requests().size()), before) << "a blank note sends nothing";

    EXPECT_TRUE(await(repo->createNote(QStringLiteral("  ada@example.com  \n"), {}, false,
                                       QStringLiteral("  Reminder "), {QStringLiteral("todo")})));
    // The list is newest first, so the note just made is at its head.
    const Tesra text = repo->all().first();
    EXPECT_EQ(text.content, QStringLiteral("  ada@example.com")) << "trimmed at its end only";
    // The preview is trimmed at both ends, unlike the text, which keeps its leading blanks.
    EXPECT_EQ(text.preview, QStringLiteral("ada@example.com"));
    EXPECT_EQ(text.title, QStringLiteral("Reminder"));
    EXPECT_EQ(text.byteSize, text.content->toUtf8().size());
    EXPECT_TRUE(text.promoted);
    EXPECT_EQ(text.source, models::Source::upload);
    EXPECT_EQ(text.userTags, QStringList{"todo"});
    EXPECT_TRUE(text.tags.contains(QStringLiteral("email"))) << "the text's detected tags";

    const QList<PickedFile> files = {{QStringLiteral("q3.pdf"), QStringLiteral("application/pdf"), "%PDF-1.4 body"},
                                     {QStringLiteral("chart.png"), QStringLiteral("image/png"), "\x89PNG data"}};
    // Files are enough for a note without text. The title holds only a blank and so counts as
    // none.
    EXPECT_TRUE(await(repo->createNote(QString(), files, false, QStringLiteral(" "), {})));
    const Tesra attached = repo->all().first();
    EXPECT_EQ(attached.title, std::nullopt);
    EXPECT_EQ(attached.content, std::nullopt);
    // Without a text the preview falls back to the name of the first file.
    EXPECT_EQ(attached.preview, QStringLiteral("q3.pdf"));
    ASSERT_EQ(attached.attachments.size(), 2);
    // The size is in bytes: one for \x89 and eight for "PNG data".
    EXPECT_EQ(attached.attachments[1].size, 9);
    // The expected tags are the chips of both files in file order, a chip common to both being
    // listed once.
    QStringList chips = files::fileTypeChips(QStringLiteral("q3.pdf"));
    for (const QString& chip : files::fileTypeChips(QStringLiteral("chart.png"))) {
        if (!chips.contains(chip)) chips.append(chip);
    }
    EXPECT_EQ(attached.tags, chips);
    // The bundle goes up, then the note's envelope.
    QTRY_VERIFY(server.withAccount([&](fake::FakeAccount& a) { return a.item(attached.uid).has_value(); }));
    // Needs no waiting: the bundle goes up before the envelope, and the envelope has just been
    // seen on the server.
    EXPECT_TRUE(server.withAccount([&](fake::FakeAccount& a) { return a.blob(*attached.blobKey).has_value(); }));
    // The bundle is sent as one blob, but each attachment still has its own path with its own
    // bytes.
    EXPECT_EQ(test::readFile(*repo->attachmentPath(attached, attached.attachments[0].id)), QByteArray("%PDF-1.4 body"));
    repo->close();
}

// A 503 is taken as temporary and queues the blob's key for the next pass; a 413 is final and
// queues nothing. The local file stays in both cases.
TEST_F(WorkerRepoTest, ABlobThatCannotGoUpNowWaitsForTheNextPassAndARefusedOneIsDropped) {
    auto repo = make();
    ASSERT_EQ(loadFailure(*repo), std::nullopt);
    const QList<PickedFile> file = {{QStringLiteral("a.txt"), QStringLiteral("text/plain"), "attached"}};
    server.addFault(QStringLiteral("POST /blob.*"), fake::Fault{.status = 503}, 1);
    ASSERT_TRUE(await(repo->createNote(QString(), file, false, std::nullopt, {})));
    const QString key = *repo->all().first().blobKey;
    // The note is reported as made before its upload has ended, so the queued key can appear a
    // little later and is polled for.
    QTRY_COMPARE(repo->blobOutbox(), QStringList{key});
    // The lambda is called anew at each poll and so reads the file again each time; the key
    // reaches the file after it reaches the memory.
    QTRY_VERIFY([&] {
        const json::Value queued = cacheFile().value(QStringLiteral("blobOutbox"));
        return queued.isArray() && queued.toArray().size() == 1;
    }());
    await(repo->syncDelta());
    EXPECT_TRUE(repo->blobOutbox().isEmpty());
    EXPECT_TRUE(server.withAccount([&](fake::FakeAccount& a) { return a.blob(key).has_value(); }));

    // Restoring a photo with its bytes keeps them and sends them; a final refusal is not queued.
    Tesra photo = textItem(QStringLiteral("p"), kStart - 5, QString());
    photo.kind = models::Kind::photo;
    photo.content.reset();
    photo.blobKey = QStringLiteral("photo-key");
    server.addFault(QStringLiteral("POST /blob.*"), fake::Fault{.status = 413}, 1);
    // The restore hands over the bytes itself, so the photo can be kept here although the server
    // has no blob for it.
    await(repo->restore(photo, QByteArray("pixels")));
    EXPECT_TRUE(repo->blobOutbox().isEmpty());
    EXPECT_EQ(test::readFile(*repo->cachedBlobPath(*repo->byUid(QStringLiteral("p")))), QByteArray("pixels"));
    repo->close();
}

// Two small hints are kept in the key store and not in the cache file. This repo is built by hand
// because make() passes no key store.
TEST_F(WorkerRepoTest, TheNoticeAndNudgeHintsGoToTheKeychain) {
    // Declared before the repo, which holds a pointer to it, so it is destroyed after the repo.
    crypto::InMemoryKeyStore keys;
    auto repo =
        std::make_unique<WorkerRepo>(WorkerRepoDeps{.baseUrl = server.baseUrl(),
                                                    .passphrase = kPassphrase,
                                                    .token = QString::fromLatin1(fake::FakeAccountServer::kToken),
                                                    .supportDir = dir.file(QStringLiteral("support")),
                                                    .clock = time,
                                                    .timers = time,
                                                    .api = api,
                                                    .keyStore = &keys});
    // The answer while nothing has been snoozed yet.
    EXPECT_EQ(repo->syncNudgeSnoozedUntil(), WorkerRepo::kNudgeNeverDue);
    await(repo->snoozeSyncNudge(kStart + 600));
    await(repo->markSecondVaultNoticeDismissed());
    EXPECT_EQ(repo->syncNudgeSnoozedUntil(), kStart + 600);
    // Stored as decimal text in whole seconds; the dismissed notice below is stored as "1".
    EXPECT_EQ(keys.entries.value(QStringLiteral("sync_nudge_snoozed_until")), QString::number(kStart + 600));
    EXPECT_EQ(keys.entries.value(QStringLiteral("second_vault_notice_dismissed")), QStringLiteral("1"));
    keys.failing = true;
    await(repo->snoozeSyncNudge(kStart + 900)); // a locked keychain is no failure
    // The new time holds in memory although the store refused it, so the snooze still works for
    // this run.
    EXPECT_EQ(repo->syncNudgeSnoozedUntil(), kStart + 900);
}

// The text is trimmed and ends at its first line break. Exactly 100 characters stay as they are;
// 101 become the first 100 and an ellipsis, which comes on top of the hundred.
TEST(WorkerRepoPreview, TheFirstLineCutAtAHundredCharacters) {
    EXPECT_EQ(WorkerRepo::previewLine(QStringLiteral("  first\nsecond ")), QStringLiteral("first"));
    EXPECT_EQ(WorkerRepo::previewLine(QString(100, u'a')), QString(100, u'a'));
    EXPECT_EQ(WorkerRepo::previewLine(QString(101, u'a')), QString(100, u'a') + u'\u2026');
}

// The body of a refusal decides which account flag is raised, so only a JSON object whose error
// has exactly that value counts. The same word in an array or as bare text does not.
TEST(WorkerRepoBodies, OnlyAnObjectWithThatErrorCounts) {
    const struct {
        const char* body;
        bool revoked;
        bool unverified;
    } cases[] = {
        {R"({"error":"session_revoked"})", true, false},
        {R"({"error":"email_unverified"})", false, true},
        {R"({"error":"other"})", false, false},
        {R"(["session_revoked"])", false, false},
        {"session_revoked", false, false},
        {"", false, false},
    };
    // Each body goes through both checks, so one that means revoked is also shown not to mean
    // unverified, and the other way round.
    for (const auto& c : cases) {
        EXPECT_EQ(WorkerRepo::isSessionRevokedBody(QString::fromUtf8(c.body)), c.revoked) << c.body;
        EXPECT_EQ(WorkerRepo::isEmailUnverifiedBody(QString::fromUtf8(c.body)), c.unverified) << c.body;
    }
}

} // namespace
} // namespace tesra::repo
