// The fake account API is what every sync test and the sync benchmark measure against, so its own rules
// (paging, last writer wins, multipart, tokens) are checked here over the wire.
#include "data/sync/api/api_client.h"
#include "fakes/time/manual_time.h"

#include "data/sync/pending.h"
#include "support/coro.h"
#include "support/fake_account/fake_account_server.h"

#include <QNetworkAccessManager>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace tesra;
using namespace tesra::sync;
using fake::FakeAccount;
using fake::FakeAccountServer;
using test::await;

namespace {

// Both times are set to the same second, and the tests choose it because the server orders items
// by it. The sealed text is only a readable placeholder: the server stores and lists envelopes
// here without opening them, so no key is needed.
json::Object envelope(const QString& uid, qint64 updatedAt, bool promoted = false) {
    return json::Object{{QStringLiteral("v"), 1},
                        {QStringLiteral("uid"), uid},
                        {QStringLiteral("created_at"), updatedAt},
                        {QStringLiteral("updated_at"), updatedAt},
                        {QStringLiteral("byte_size"), 10},
                        {QStringLiteral("promoted"), promoted},
                        {QStringLiteral("n"), QStringLiteral("nonce")},
                        {QStringLiteral("ct"), QStringLiteral("sealed ") + uid}};
}

// Requests go through a real ApiClient to the fake server over the network, while server.account()
// reaches the server's state directly. A test can thus set a state without the API and check what
// the API makes of it, or the other way round. The client works on the network manager and the
// clock, so both are declared before it and outlive it.
class FakeAccountServerTest : public testing::Test {
protected:
    ManualTime time;
    QNetworkAccessManager network;
    ApiClient client{network, time};
    FakeAccountServer server{{.basePath = QStringLiteral("/api")}};

    // Sends one request and waits for its answer. The path is relative to the server's base path.
    // An empty token stands for the valid one, so a test of a refused token has to pass some other
    // text.
    ApiResponse call(QByteArray method, const QString& path, const QueryItems& query = {},
                     std::optional<json::Object> body = std::nullopt, const QString& token = {}) {
        ApiRequest request{
            .method = std::move(method),
            .url = withQuery(joinUrl(server.baseUrl(), path), query),
            .headers = {{"Authorization",
                         "Bearer " + (token.isEmpty() ? QByteArray(FakeAccountServer::kToken) : token.toUtf8())}}};
        // withJson consumes the request and hands back a new one, so its result has to be assigned
        // before the send.
        if (body) request = std::move(request).withJson(*body);
        return await(client.send(std::move(request)));
    }
    // Uids of one item page, and its next cursor.
    std::pair<QStringList, std::optional<QString>> page(const QueryItems& query) {
        const auto answer = call("GET", QStringLiteral("/tesras"), query).object();
        EXPECT_TRUE(answer);
        QStringList uids;
        const json::Value items = answer->value(QStringLiteral("items"));
        for (const json::Value& item : items.toArray())
            uids << item.value(QStringLiteral("uid")).toString();
        // A next_cursor that is missing or not a string reads as none, which is what ends the
        // walks below.
        const json::Value next = answer->value(QStringLiteral("next_cursor"));
        return {uids, next.isString() ? std::optional(next.toString()) : std::nullopt};
    }
};

TEST_F(FakeAccountServerTest, KeysetPagesStayRightWhileItemsChange) {
    // Updated times run from 101 (u01) to 125 (u25), and every fifth item is promoted. As u24
    // stands at 124 and is still expected from the query since 124 further down, that bound is
    // inclusive.
    for (int i = 1; i <= 25; ++i)
        server.account().putItem(envelope(QStringLiteral("u%1").arg(i, 2, 10, QChar(u'0')), 100 + i, i % 5 == 0));

    // Pages run from the newest to the oldest: this one holds u25 to u16, and its cursor stands
    // after u16.
    auto [first, next] =
        page({{QStringLiteral("since"), QStringLiteral("0")}, {QStringLiteral("limit"), QStringLiteral("10")}});
    EXPECT_EQ(first.first(), u"u25");
    ASSERT_TRUE(next);
    // Meanwhile: an item not yet walked changes (it moves ahead of the cursor), one is deleted, one is new.
    server.account().putItem(envelope(QStringLiteral("u03"), 500));
    server.account().deleteItem(QStringLiteral("u04"), 501);
    server.account().putItem(envelope(QStringLiteral("u99"), 502));
    QStringList walked = first;
    // The cursor marks a place in the order, not a number of rows to skip. After the changes above
    // the order begins u99, u03, u25, so skipping ten rows would start at u17 and list u17 and u16
    // twice. With the cursor the walk goes on with u15 to u06, then u05, u02 and u01.
    while (next) {
        auto [more, after] = page({{QStringLiteral("since"), QStringLiteral("0")},
                                   {QStringLiteral("limit"), QStringLiteral("10")},
                                   {QStringLiteral("cursor"), *next}});
        walked += more;
        next = after;
    }
    // Twenty-three items are left: u04 is gone, while u03 and u99 now stand ahead of the cursor
    // and must not turn up in this walk.
    QStringList want;
    for (int i = 25; i >= 1; --i) {
        if (i != 3 && i != 4) want << QStringLiteral("u%1").arg(i, 2, 10, QChar(u'0'));
    }
    EXPECT_EQ(walked, want);
    // The next walk, from just below the newest time seen, brings what changed.
    EXPECT_EQ(
        page({{QStringLiteral("since"), QStringLiteral("124")}}).first,
        (QStringList{QStringLiteral("u99"), QStringLiteral("u03"), QStringLiteral("u25"), QStringLiteral("u24")}));
    // The filter keeps the multiples of five, still newest first. The rewritten u03 and the new
    // u99 were put without the promoted flag, so neither joins them.
    EXPECT_EQ(
        page({{QStringLiteral("since"), QStringLiteral("0")}, {QStringLiteral("promoted"), QStringLiteral("1")}}).first,
        (QStringList{QStringLiteral("u25"), QStringLiteral("u20"), QStringLiteral("u15"), QStringLiteral("u10"),
                     QStringLiteral("u05")}));
}

// Read as a key-value store's filtered scan: each page reads `limit` rows, deleted ones among them, and lists the
// live ones; every item comes once, after runs of empty pages that still carry a cursor.
TEST_F(FakeAccountServerTest, PagesCutOverDeletedRowsComeEmptyWithACursor) {
    server.account().setListing({.pagesOverDeletedRows = true});
    for (int i = 1; i <= 30; ++i)
        server.account().putItem(envelope(QStringLiteral("u%1").arg(i, 2, 10, QChar(u'0')), 100 + i));
    // The deletions are dated 201 to 225, later than the newest live item at 130, so the deleted
    // rows come first in the listing and fill its first pages.
    for (int i = 1; i <= 25; ++i)
        server.account().deleteItem(QStringLiteral("u%1").arg(i, 2, 10, QChar(u'0')), 200 + i);
    QueryItems query{{QStringLiteral("since"), QStringLiteral("0")}, {QStringLiteral("limit"), QStringLiteral("10")}};
    QList<QStringList> pages;
    // Only a missing cursor ends the walk. Stopping at the first empty page would end it before
    // any of the five live items was seen.
    for (std::optional<QString> next;;) {
        QueryItems asked = query;
        if (next) asked.append({QStringLiteral("cursor"), *next});
        auto [uids, after] = page(asked);
        pages << uids;
        if (!after) break;
        next = after;
    }
    // Rows 1 to 20 are all deleted, which gives two empty pages. The third page reads the last
    // five deleted rows and the five live ones, and as row 30 is the last, it carries no cursor.
    EXPECT_EQ(pages, (QList<QStringList>{{},
                                         {},
                                         {QStringLiteral("u30"), QStringLiteral("u29"), QStringLiteral("u28"),
                                          QStringLiteral("u27"), QStringLiteral("u26")}}));
}

TEST_F(FakeAccountServerTest, TheCountIsOffNoisyOrCountsDeletedItemsAsTold) {
    for (int i = 1; i <= 10; ++i)
        server.account().putItem(envelope(QStringLiteral("u%1").arg(i), 100 + i, i <= 2));
    server.account().deleteItem(QStringLiteral("u10"), 300);
    // Adds up the two counts, so the result does not depend on how promoted and other items are
    // split between them. A count missing from the answer adds -1, which would make the total
    // wrong rather than pass unseen.
    const auto counted = [&] {
        const auto summary = call("GET", QStringLiteral("/account")).object();
        return summary->value(QStringLiteral("vault_count")).intOr(-1) +
               summary->value(QStringLiteral("history_count")).intOr(-1);
    };
    EXPECT_EQ(counted(), 9);
    // Each setListing replaces all the options set before. With nine live items an offset of 5
    // gives 14, then -2 gives 7 and not 12, and countsDeleted alone gives 10, the deleted u10
    // included.
    server.account().setListing({.countOffset = 5});
    EXPECT_EQ(counted(), 14);
    server.account().setListing({.countOffset = -2});
    EXPECT_EQ(counted(), 7);
    server.account().setListing({.countsDeleted = true});
    EXPECT_EQ(counted(), 10);
    server.account().setListing({.countNoise = 3});
    // Noise of 3 adds between 0 and 3 to the nine live items. The set must match exactly, so the
    // forty requests have to bring up each of the four totals and nothing outside them.
    QSet<qint64> seen;
    for (int i = 0; i < 40; ++i)
        seen.insert(counted());
    EXPECT_EQ(seen, (QSet<qint64>{9, 10, 11, 12}));
}

// A push has to be strictly newer than the stored copy or the tombstone to win, so a tie changes
// nothing. A delete wins a tie: dated 20 it removes an item updated at 20, dated 19 it does not.
TEST_F(FakeAccountServerTest, LastWriterWinsByUpdatedTimeAgainstDeletedTime) {
    struct Case {
        const char* name;
        std::optional<qint64> stored;    // updated_at on the server
        std::optional<qint64> tombstone; // deleted_at on the server
        qint64 pushed;
        qint64 want; // updated_at afterwards; 0: absent
    };
    for (const Case& c : {Case{"new", {}, {}, 10, 10}, Case{"newer edit", 10, {}, 11, 11},
                          Case{"older edit", 10, {}, 9, 10}, Case{"same time keeps the stored copy", 10, {}, 10, 10},
                          Case{"edit after the delete revives", {}, 10, 11, 11},
                          Case{"edit before the delete stays deleted", {}, 10, 10, 0}}) {
        SCOPED_TRACE(c.name);
        // Each case gets a uid of its own from its name, so no case sees another's state. "older
        // edit" becomes older-edit, which is used again after the loop.
        const QString uid = QString::fromLatin1(c.name).replace(u' ', u'-');
        if (c.stored) server.account().putItem(envelope(uid, *c.stored));
        if (c.tombstone) server.account().deleteItem(uid, *c.tombstone);
        // A push that loses is also answered with 200, so the status alone does not tell whether
        // the change was made.
        EXPECT_EQ(call("PUT", QStringLiteral("/tesra/") + uid, {}, envelope(uid, c.pushed)).status, 200);
        const auto item = server.account().item(uid);
        // An absent item reads as 0, the value the table uses for one that stays deleted.
        EXPECT_EQ(item ? item->value(QStringLiteral("updated_at")).toInt() : 0, c.want);
    }

    // A change the account answers without carrying it out, as it holds a newer state, says so.
    const auto applied = [](const ApiResponse& answer) {
        // Only an explicit false means that the change was not carried out; an answer without the
        // field, or without a JSON object, counts as applied.
        const auto body = answer.object();
        return body ? body->value(QStringLiteral("applied")).boolOr(true) : true;
    };
    // The loop left older-edit at 10, so a push dated 9 loses again, and this time the answer
    // itself is checked.
    EXPECT_FALSE(
        applied(call("PUT", QStringLiteral("/tesra/older-edit"), {}, envelope(QStringLiteral("older-edit"), 9))));
    server.account().putItem(envelope(QStringLiteral("edited"), 20));
    const ApiResponse early =
        call("DELETE", QStringLiteral("/tesra/edited"), {{QStringLiteral("deleted_at"), QStringLiteral("19")}});
    EXPECT_EQ(early.status, 200);
    EXPECT_FALSE(applied(early));
    EXPECT_TRUE(server.account().item(QStringLiteral("edited")));
    const ApiResponse carried =
        call("DELETE", QStringLiteral("/tesra/edited"), {{QStringLiteral("deleted_at"), QStringLiteral("20")}});
    EXPECT_EQ(carried.status, 200);
    EXPECT_TRUE(applied(carried));
    EXPECT_FALSE(server.account().item(QStringLiteral("edited")));
    EXPECT_EQ(
        call("DELETE", QStringLiteral("/tesra/never"), {{QStringLiteral("deleted_at"), QStringLiteral("5")}}).status,
        404);
    // The delete of an unknown uid is answered with 404, yet its time is kept. A device that later
    // pushes an edit of that item dated 5 or earlier then meets the tombstone, as in the last case
    // of the table.
    EXPECT_EQ(server.account().tombstones().value(QStringLiteral("never")), 5);
}

// The account API tells every socket of the account of a change, the one of the device that made it included; the
// fake can also leave that one out, as some servers do, so the devices are tried against both.
TEST_F(FakeAccountServerTest, AChangeNudgesEverySocketOrOnlyTheOtherDevices) {
    struct Case {
        FakeAccountServer::NudgeMode mode;
        int pusherHears;
    };
    for (const Case& c :
         {Case{FakeAccountServer::NudgeMode::everyDevice, 1}, Case{FakeAccountServer::NudgeMode::othersOnly, 0}}) {
        SCOPED_TRACE(int(c.mode));
        server.setNudgeMode(c.mode);
        // Declared before the sockets, whose handlers write to it, so that it is destroyed after
        // them.
        QHash<QString, int> heard;
        std::vector<std::unique_ptr<QWebSocket>> sockets;
        for (const QString& device : {QStringLiteral("desk-a"), QStringLiteral("desk-b")}) {
            QNetworkRequest upgrade(QUrl(server.baseUrl().replace(QStringLiteral("http://"), QStringLiteral("ws://")) +
                                         QStringLiteral("/sync/socket")));
            // The socket needs the same token as any other request. The device name is what lets
            // the server tell the pusher's socket from the others.
            upgrade.setRawHeader("Authorization", QByteArray("Bearer ") + FakeAccountServer::kToken);
            upgrade.setRawHeader("X-Tesra-Device", device.toUtf8());
            auto& socket = sockets.emplace_back(std::make_unique<QWebSocket>());
            QObject::connect(socket.get(), &QWebSocket::textMessageReceived, [&heard, device] { ++heard[device]; });
            socket->open(upgrade);
        }
        // Both sockets must be known to the server before the push, or its nudge could go out
        // before one of them is there to hear it.
        ASSERT_TRUE(test::waitUntil([&] { return server.socketCount() == 2; }));
        ApiRequest put{.method = "PUT",
                       .url = joinUrl(server.baseUrl(), QStringLiteral("/tesra/n1")),
                       .headers = {{"Authorization", QByteArray("Bearer ") + FakeAccountServer::kToken},
                                   {"X-Tesra-Device", "desk-a"}}};
        // Both rounds write the same item on the same server. The mode is added to the time so
        // that they differ, as a push with an equal time would leave the stored copy in place.
        ASSERT_EQ(await(client.send(std::move(put).withJson(envelope(QStringLiteral("n1"), 100 + int(c.mode))))).status,
                  200);
        // That desk-a heard nothing can only be judged once no nudge is still on its way, so this
        // waits for the unread ones to reach zero as well as for desk-b.
        ASSERT_TRUE(
            test::waitUntil([&] { return server.nudgesUnread() == 0 && heard.value(QStringLiteral("desk-b")) == 1; }));
        EXPECT_EQ(heard.value(QStringLiteral("desk-a")), c.pusherHears);
        sockets.clear();
        // The next round waits for exactly two sockets, so those of this round must be gone from
        // the server first.
        ASSERT_TRUE(test::waitUntil([&] { return server.socketCount() == 0; }));
    }
}

TEST_F(FakeAccountServerTest, MultipartUploadsAssembleInPartOrder) {
    // With parts of 4 bytes, the 10 declared bytes make three parts of 4, 4 and 2 bytes; only the
    // last may be shorter.
    server.account().setPartSize(4);
    const auto start = call("POST", QStringLiteral("/blob/mpu"), {{QStringLiteral("id"), QStringLiteral("k1")}},
                            json::Object{{QStringLiteral("declared_size"), 10}})
                           .object();
    ASSERT_TRUE(start);
    const QString id = start->value(QStringLiteral("upload_id")).toString();
    EXPECT_EQ(start->value(QStringLiteral("part_size")).toInt(), 4);
    json::Array parts;
    const QList<QByteArray> chunks{"0123", "4567", "89"};
    // Part numbers start at 1, so chunk i is sent as part i + 1.
    for (int i = 0; i < 3; ++i) {
        ApiRequest put{
            .method = "PUT",
            .url = withQuery(joinUrl(server.baseUrl(), QStringLiteral("/blob/mpu/k1")),
                             {{QStringLiteral("upload_id"), id}, {QStringLiteral("part"), QString::number(i + 1)}}),
            .headers = {{"Authorization", QByteArray("Bearer ") + FakeAccountServer::kToken}}};
        const auto part = await(client.send(std::move(put).withBytes(chunks[i]))).object();
        ASSERT_TRUE(part);
        // The completing request names each part by the number and etag the server answered with,
        // not by values worked out here.
        parts.append(json::Object{{QStringLiteral("part"), part->value(QStringLiteral("part"))},
                                  {QStringLiteral("etag"), part->value(QStringLiteral("etag"))}});
    }
    EXPECT_EQ(call("POST", QStringLiteral("/blob/mpu/k1/complete"), {},
                   json::Object{{QStringLiteral("upload_id"), id}, {QStringLiteral("parts"), parts}})
                  .status,
              200);
    EXPECT_EQ(server.account().blob(QStringLiteral("k1")), QByteArray("0123456789"));
    EXPECT_EQ(call("GET", QStringLiteral("/blob/k1")).body, "0123456789");
    // Completing an upload also closes it; one left open would still be counted here.
    EXPECT_EQ(server.account().openUploads(), 0);
}

TEST_F(FakeAccountServerTest, TokensAreCheckedAndARevokedOneSaysSo) {
    EXPECT_EQ(call("GET", QStringLiteral("/account"), {}, {}, QStringLiteral("stranger")).status, 401);
    // This revokes the token that call sends by default, so the requests below carry a revoked
    // one. Both kinds of refusal are a 401; only the error code tells a revoked session from an
    // unknown token.
    server.account().revokeToken(QString::fromLatin1(FakeAccountServer::kToken));
    const ApiResponse revoked = call("GET", QStringLiteral("/tesras"));
    EXPECT_EQ(revoked.status, 401);
    EXPECT_TRUE(revoked.hasErrorCode(QStringLiteral("session_revoked")));
    // The health route answers even with the revoked token, so it can be asked without a valid
    // session.
    EXPECT_EQ(call("GET", QStringLiteral("/health")).status, 200);
    // Outside the base path nothing is served.
    EXPECT_EQ(await(client.send(ApiRequest{.url = QUrl(server.root() + QStringLiteral("/health"))})).status, 404);
}

} // namespace
