/*
 * Switches an account repository from one sync account to another and back, and checks which
 * stored items stay behind, get deleted or are pushed. Leaving an account marks its items in the
 * held_by column with that account's name and empties the outbox, and the merge offer counts what
 * is held. Coming back to the account releases its own items, while accepting or deleting the
 * offer settles the held ones. Results are read from the database, the requests recorded by the
 * fake servers and the blob files on disk.
 */
#include "data/account/binding/account_binding.h"

#include "crypto/tesra_crypto.h"
#include "data/sqlite/statement.h"
#include "data/store/sync_records.h"

#include "data/account/account_repo_fixture.h"
#include "data/repo/capture/capture_pipeline.h"

#include <QDir>

using namespace tesra;
using fake::Fault;
using fake::FaultKind;
using test::await;
using test::kPassphrase;

namespace {

const QString kEmail = QStringLiteral("ann@example.com");

class AccountSwitchTest : public test::AccountRepoFixture {
protected:
    QString userId;
    fake::FakeAccountServer other{{.basePath = QStringLiteral("/b"), .clock = &time}};

    // The user has to exist before a test calls connectHosted(kEmail). Its id is kept because the
    // hosted account's held_by name is "supabase:" plus that id.
    void SetUp() override {
        AccountRepoFixture::SetUp();
        userId = addUser(kEmail);
    }
    // The self-hosted server, as the second account.
    void connectOther() {
        await(binding().connectSelfHost(other.baseUrl(), QString::fromLatin1(kPassphrase), QString()));
        waitSettled();
    }
    // Gives the holding account's name, an empty string for NULL (not held) and "(no item)" for a
    // missing row, so a lost item can't pass for a released one.
    [[nodiscard]] QString heldBy(const QString& uid) {
        sql::Statement st = db().connection().prepare(QStringLiteral("SELECT held_by FROM tesras WHERE uid = ?1"));
        st.bind(1, uid);
        return st.step() ? st.optText(0).value_or(QString()) : QStringLiteral("(no item)");
    }
    // The content the last push of `uid` to `to` carried, opened with the bound key.
    [[nodiscard]] QString pushedContent(fake::FakeAccountServer& to, const QString& uid) {
        // Only the last push counts, since an earlier one may carry older content. Without a push,
        // or with a payload the key can't open, the result is empty. The master key is
        // dereferenced, so call this only while an account is bound.
        const auto pushes = to.requestsMatching(QStringLiteral("PUT /tesra/") + uid);
        if (pushes.isEmpty()) return {};
        const auto opened = crypto::TesraCrypto::openTesraPayloadSync(*engine().masterKey(),
                                                                      json::parse(pushes.last().body).toObject());
        return opened ? opened->value(QStringLiteral("content")).stringOr() : QString();
    }
    // The "since" of the pull at `index` (negative: counted from the end).
    [[nodiscard]] QString pullSince(fake::FakeAccountServer& from, qsizetype index) {
        const auto pulls = from.requestsMatching(QStringLiteral("GET /tesras"));
        // With three pulls, -1 becomes 2, the latest; -4 becomes -1, which is out of range and
        // gives "(none)".
        if (index < 0) index += pulls.size();
        return index >= 0 && index < pulls.size() ? pulls[index].queryValue(QStringLiteral("since"))
                                                  : QStringLiteral("(none)");
    }
    [[nodiscard]] QString lastPullSince(fake::FakeAccountServer& from) { return pullSince(from, -1); }
};

// Four items with three owners: `old` is held for "previous-account", a1 and a2 belong to A, b1 to
// B. While B is bound the offer counts a1, a2 and old (3); back on A it counts old and b1 (2).
TEST_F(AccountSwitchTest, ReturningToAnAccountReleasesExactlyItsItemsAndPushesWhatWasLeftUnsent) {
    // An item the legacy hold-back kept from an account nobody knows any more.
    repo->capture().captureText(QStringLiteral("from long ago"));
    const QString old = *db().uidByContent(QStringLiteral("from long ago"));
    // `old` is the sole item so far, so it is the one held. This has to come before the connect,
    // or the item would be pushed to A.
    db().holdOldest(1);

    connectHosted(kEmail);
    repo->capture().captureText(QStringLiteral("a one"));
    repo->capture().captureText(QStringLiteral("a two"));
    const QString a1 = *db().uidByContent(QStringLiteral("a one"));
    const QString a2 = *db().uidByContent(QStringLiteral("a two"));
    ASSERT_TRUE(test::waitUntil([&] { return db().pendingCount() == 0 && engine().idle(); }));
    await(engine().pullRemote()); // sees A's items: the cursors move
    // A stored cursor shows only in the "since" of the following pull, hence the second one.
    // Unless it has left "0" here, the "0" expected after the return would prove nothing.
    await(engine().pullRemote());
    EXPECT_NE(lastPullSince(server), u"0") << "a later pull starts near its cursor";

    // An edit that never reached account A before the switch.
    server.addFault(QStringLiteral("PUT /tesra/.*"), Fault{.kind = FaultKind::status, .status = 503}, -1);
    await(
        repo->updateMeta(*db().getByUid(a1), {.content = QStringLiteral("a one, edited"), .userTags = QStringList()}));
    ASSERT_TRUE(test::waitUntil([&] { return engine().idle(); }));
    EXPECT_EQ(db().pendingCount(), 1);
    server.clearFaults();

    connectOther();
    // Read while B is bound, because the engine's scope follows the current binding. A self-hosted
    // account is named by its scope, a hosted one by its user id.
    const QString accountB = QStringLiteral("legacy:") + *engine().credentialScope();
    const QString accountA = QStringLiteral("supabase:") + userId;
    EXPECT_EQ(heldBy(a1), accountA);
    EXPECT_EQ(heldBy(a2), accountA);
    EXPECT_EQ(heldBy(old), u"previous-account");
    EXPECT_EQ(repo->mergeOfferCount(), 3);
    // The entry for a1's edit is dropped here, but not the edit: the return to A has to queue and
    // push it again.
    EXPECT_EQ(db().pendingCount(), 0) << "the switch emptied the outbox";
    EXPECT_EQ(other.requestsMatching(QStringLiteral("PUT /tesra/.*")).size(), 0) << "nothing of A goes to B";
    repo->capture().captureText(QStringLiteral("b one"));
    const QString b1 = *db().uidByContent(QStringLiteral("b one"));
    ASSERT_TRUE(test::waitUntil([&] { return db().pendingCount() == 0 && engine().idle(); }));
    EXPECT_EQ(other.requestsMatching(QStringLiteral("PUT /tesra/") + b1).size(), 1);

    // The count doubles as the index of the next pull: after five pulls (0 to 4), the first one of
    // the return is at 5.
    const int pullsBefore = int(server.requestsMatching(QStringLiteral("GET /tesras")).size());
    connectHosted(kEmail);
    ASSERT_TRUE(test::waitUntil([&] { return db().pendingCount() == 0 && engine().idle(); }));
    EXPECT_EQ(heldBy(a1), u"");
    EXPECT_EQ(heldBy(a2), u"");
    EXPECT_EQ(heldBy(b1), accountB);
    EXPECT_EQ(heldBy(old), u"previous-account");
    EXPECT_EQ(pushedContent(server, a1), u"a one, edited");
    EXPECT_EQ(pullSince(server, pullsBefore), u"0") << "the cursors started over";
    EXPECT_EQ(repo->mergeOfferCount(), 2);
}

TEST_F(AccountSwitchTest, DeletingTheHeldItemsKeepsBlobFilesARemainingItemStillUses) {
    const auto photo = [&](const QString& uid, const QString& key, bool kept) {
        models::Tesra item;
        item.uid = uid;
        item.kind = models::Kind::photo;
        item.createdAt = item.updatedAt = now();
        item.promoted = kept;
        item.blobKey = key;
        db().upsert(item, true);
    };
    photo(QStringLiteral("held-shared"), QStringLiteral("k-shared"), false);
    photo(QStringLiteral("held-alone"), QStringLiteral("k-alone"), false);
    // Holds the items present at this moment, so "kept" is added afterwards to stay free while
    // sharing a blob key with a held item.
    db().holdAll(QStringLiteral("supabase:someone-else"));
    photo(QStringLiteral("kept"), QStringLiteral("k-shared"), true);
    QDir().mkpath(dir.file(QStringLiteral("blobs")));
    for (const char* name : {"k-shared", "k-shared.thumb.png", "k-alone", "k-alone.thumb.png"})
        ASSERT_TRUE(test::writeFile(dir.file(QStringLiteral("blobs/") + QString::fromLatin1(name)), "bytes"));
    // The hold was made directly in the database, so the repository has to count again.
    repo->refreshHeldCount();

    // Dismissing hides the offer but releases nothing: the two items remain held and can still be
    // deleted below.
    binding().dismissMergeOffer();
    EXPECT_EQ(repo->mergeOfferCount(), 0);
    EXPECT_EQ(repo->heldCount(), 2);

    EXPECT_EQ(binding().deleteMergeOffer(), 2);
    EXPECT_FALSE(db().getByUid(QStringLiteral("held-shared")));
    EXPECT_FALSE(db().getByUid(QStringLiteral("held-alone")));
    EXPECT_TRUE(db().getByUid(QStringLiteral("kept")));
    EXPECT_EQ(db().pendingCount(), 0) << "deleted on this device only";
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("blobs/k-shared"))));
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("blobs/k-shared.thumb.png"))));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("blobs/k-alone"))));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("blobs/k-alone.thumb.png"))));
    EXPECT_FALSE(repo->prefs().mergeOfferDismissed);
    EXPECT_EQ(repo->heldCount(), 0);
    EXPECT_EQ(binding().deleteMergeOffer(), 0);

    binding().dismissMergeOffer(); // nothing held: nothing to dismiss
    EXPECT_FALSE(repo->prefs().mergeOfferDismissed);
}

TEST_F(AccountSwitchTest, AcceptingTheOfferPushesTheHeldItemsIntoTheBoundAccount) {
    repo->capture().captureText(QStringLiteral("from the other account"));
    db().holdAll(QStringLiteral("legacy:old-scope"));
    repo->refreshHeldCount();
    await(binding().acceptMergeOffer());
    EXPECT_EQ(repo->heldCount(), 1) << "nothing happens without a vault key";

    connectHosted(kEmail);
    // Dismissed first, to show that accepting still works then and clears the flag. The final
    // offer count of 0 thus comes from nothing being held, not from a hidden offer.
    binding().dismissMergeOffer();
    EXPECT_TRUE(repo->prefs().mergeOfferDismissed);
    await(binding().acceptMergeOffer());
    ASSERT_TRUE(test::waitUntil([&] { return db().pendingCount() == 0 && engine().idle(); }));
    const QString uid = *db().uidByContent(QStringLiteral("from the other account"));
    EXPECT_EQ(heldBy(uid), u"");
    EXPECT_EQ(pushedContent(server, uid), u"from the other account");
    EXPECT_FALSE(repo->prefs().mergeOfferDismissed);
    EXPECT_EQ(repo->mergeOfferCount(), 0);
}

} // namespace
