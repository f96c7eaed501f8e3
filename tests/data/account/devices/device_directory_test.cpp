/*
 * Runs DeviceDirectory against the fake account server and checks how answers are read, what is
 * sent and which failures reach the caller. Without a fault the fake keeps the registered devices,
 * so a registration shows up in a later list; a queued fault replaces the answer instead. list()
 * turns a refusing status into an empty list but throws on a broken answer, while listOrNull()
 * gives none for both. ensureDeviceRegistered() builds on that difference and keeps its failures
 * to itself. The version comparison at the end needs no server.
 */
#include "data/account/devices/device_directory.h"

#include "data/sync/api/transport_error.h"

#include "data/account/account_fixture.h"
#include "data/repo/repo_fixture.h"

using namespace tesra;
using account::compareVersions;
using account::DeviceDirectory;
using account::DeviceEntry;
using fake::Fault;
using fake::FaultKind;
using test::await;
using test::failureOf;

namespace {

// The token the fake server accepts.
const QString kToken = QString::fromLatin1(fake::FakeAccountServer::kToken);

// Wraps a fixed token, or none, as the asynchronous source the directory asks. The captured copy
// lives in the lambda and not in the coroutine's frame; the body ends without suspending, so the
// copy is read while the lambda still exists.
account::TokenSource tokenOf(std::optional<QString> token) {
    return [token]() -> QCoro::Task<std::optional<QString>> { co_return token; };
}

class DeviceDirectoryTest : public test::AccountFixture {
protected:
    // Hands out the id a test puts in it. Only the ensureDeviceRegistered test uses it.
    test::FixedDeviceId ids;

    // Makes a new directory on each call. As a temporary it lives until the end of the full
    // expression, so the await() around a call finishes before the directory goes. The slash added
    // to the base url must not show up doubled in the request paths the tests look for.
    DeviceDirectory directory(std::optional<QString> token = kToken) {
        return DeviceDirectory(api, server.baseUrl() + u'/', tokenOf(std::move(token)), QStringLiteral("dev-1"),
                               QStringLiteral("1.4.0"));
    }
    // Puts a device on the account by handing a request straight to the fake's handler, so the
    // setup does not rely on the directory under test.
    void listed(const QString& id) {
        server.withAccount([&](fake::FakeAccount& account) {
            fake::HttpRequest add{.method = "POST",
                                  .target = "/account/devices",
                                  .headers = {{"authorization", "Bearer " + kToken.toUtf8()}},
                                  .body = "{\"device_id\":\"" + id.toUtf8() + "\",\"label\":\"Other\"}"};
            (void)account.handle(add, {QStringLiteral("account"), QStringLiteral("devices")}, server.root());
        });
    }
    // Also used with status 200: a fault is the way to make the server answer with a body written
    // by hand.
    void answerListWith(int status, QByteArray body) {
        server.addFault(QStringLiteral("GET /account/devices"),
                        Fault{.kind = FaultKind::status, .status = status, .body = body});
    }
};

TEST_F(DeviceDirectoryTest, ReadsEntriesWithTheirDefaults) {
    // The first entry has nothing but its id, to show the defaults. The second carries a
    // fractional time and the text "true" where a boolean belongs.
    answerListWith(200, R"({"devices":[
        {"device_id":"a"},
        {"device_id":"b","label":"Studio Mac","platform":"macos","last_seen_at":1700000000.7,"app_version":"1.2.0",
         "this_device":"true"},
        {"device_id":"c","label":"Phone","platform":"ios","this_device":true}]})");
    const QList<DeviceEntry> entries = await(directory().list());
    // The label falls back to "Device" and the other fields stay empty or unset. The time
    // 1700000000.7 loses its fraction and becomes 1'700'000'000.
    const QList<DeviceEntry> expected{
        {.deviceId = "a", .label = "Device"},
        {.deviceId = "b",
         .label = "Studio Mac",
         .platform = "macos",
         .lastSeenAt = 1'700'000'000,
         .appVersion = QStringLiteral("1.2.0"),
         .thisDevice = false}, // only the JSON value true counts
        {.deviceId = "c", .label = "Phone", .platform = "ios", .thisDevice = true},
    };
    EXPECT_EQ(entries, expected);

    answerListWith(200, R"({"other":1})");
    EXPECT_TRUE(await(directory().list()).isEmpty()) << "no \"devices\" is an empty list";
}

// A time no clock can show reads as never seen: converting it would be out of range, and a text is not a time.
TEST_F(DeviceDirectoryTest, ALastSeenTimeOutOfRangeReadsAsNeverSeen) {
    // 1e300 is far beyond 64 bits, but 9e15 would fit and is refused as well, so the limit is
    // lower than that of the integer type. The last two are not numbers at all.
    for (const char* seen : {"1e300", "-1e300", "-5", "9e15", R"("yesterday")", "true"}) {
        SCOPED_TRACE(seen);
        // The value goes into the JSON as it stands, so the text in the table brings its own
        // quotes.
        answerListWith(200, QStringLiteral(R"({"devices":[{"device_id":"a","last_seen_at":%1}]})")
                                .arg(QString::fromLatin1(seen))
                                .toUtf8());
        const QList<DeviceEntry> entries = await(directory().list());
        // The entry itself must survive with only its time dropped. This is an ASSERT because the
        // next line indexes the list.
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries[0].lastSeenAt, std::nullopt);
    }
}

// Runs each failure through both ways of listing. A caller of list() cannot tell a refusal from an
// account without devices; a caller of listOrNull() can.
TEST_F(DeviceDirectoryTest, AnUnavailableListIsEmptyOrNoneAndABrokenOneFails) {
    struct Case {
        const char* what;
        Fault fault;
        bool listFails; // else: empty
    };
    // A status other than success leaves list() empty, while an unreadable body or a missing
    // answer makes it throw. One entry without an id is enough to fail the whole list.
    const Case cases[] = {
        {"refused", Fault{.kind = FaultKind::status, .status = 401}, false},
        {"server error", Fault{.kind = FaultKind::status, .status = 500}, false},
        {"not json", Fault{.kind = FaultKind::malformedBody}, true},
        {"entry without id", Fault{.kind = FaultKind::status, .status = 200, .body = R"({"devices":[{"label":"x"}]})"},
         true},
        {"no answer", Fault{.kind = FaultKind::dropBefore}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Qt sends again once when a kept-alive connection closes before any answer.
        server.addFault(QStringLiteral("GET /account/devices"), c.fault, 2);
        // failureOf() returns "(no failure)" when the task succeeds, so any other text means it
        // threw.
        if (c.listFails)
            EXPECT_NE(failureOf(directory().list()), u"(no failure)");
        else
            EXPECT_TRUE(await(directory().list()).isEmpty());
        // A status answer uses up one of the two queued faults. The other is cleared here, so the
        // second half starts with exactly two again.
        server.clearFaults();
        server.addFault(QStringLiteral("GET /account/devices"), c.fault, 2);
        EXPECT_EQ(await(directory().listOrNull()), std::nullopt);
        server.clearFaults();
    }
}

TEST_F(DeviceDirectoryTest, RequestsCarryTheCommonHeadersAndBodies) {
    await(directory().registerDevice(QStringLiteral("Ann's Mac")));
    const auto posted = server.requestsMatching(QStringLiteral("POST /account/devices")).last();
    EXPECT_EQ(posted.headers.value("authorization"), "Bearer " + kToken.toUtf8());
    EXPECT_EQ(posted.headers.value("x-tesra-device"), "dev-1");
    EXPECT_EQ(posted.headers.value("x-tesra-app-version"), "1.4.0");
    EXPECT_EQ(posted.headers.value("content-type"), "application/json");
    // Compared as text, so the key order is part of the expectation.
    EXPECT_EQ(posted.body, R"({"device_id":"dev-1","label":"Ann's Mac","platform":"macos","app_version":"1.4.0"})");
    EXPECT_EQ(await(directory().list()).first().label, u"Ann's Mac");
    // The counterpart to the failures above: a list that was really read comes back as a value.
    const auto listed = await(directory().listOrNull());
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->size(), 1);

    await(directory().rename(QStringLiteral("dev-1"), QStringLiteral("Desk")));
    // The id travels in the path, so the body holds only the new label.
    EXPECT_EQ(server.requestsMatching(QStringLiteral("PATCH /account/devices/dev-1")).last().body,
              R"({"label":"Desk"})");
    await(directory().remove(QStringLiteral("dev-1")));
    await(directory().remove(QStringLiteral("gone"))); // any answer counts as done
    EXPECT_TRUE(await(directory().list()).isEmpty());

    // Without a token no "Authorization" is sent at all; without a known version no version header.
    for (const std::optional<QString>& token : {std::optional<QString>(), std::optional(QString())}) {
        // An empty token must be treated like a missing one, or a bare "Bearer " would be sent.
        DeviceDirectory anonymous(api, server.baseUrl(), tokenOf(token), QStringLiteral("dev-1"), QString());
        EXPECT_TRUE(await(anonymous.list()).isEmpty());
        const auto sent = server.requests().last();
        EXPECT_FALSE(sent.headers.contains("authorization"));
        EXPECT_FALSE(sent.headers.contains("x-tesra-app-version"));
        EXPECT_EQ(sent.headers.value("x-tesra-device"), "dev-1");
    }
}

TEST_F(DeviceDirectoryTest, RefusedChangesFailWithTheStatus) {
    server.addFault(QStringLiteral("POST /account/devices"), Fault{.kind = FaultKind::status, .status = 500});
    EXPECT_EQ(failureOf(directory().registerDevice(QStringLiteral("x"))), u"device register failed (500)");
    // No fault is queued for this one: the fake itself answers 404 for a device it does not know.
    EXPECT_EQ(failureOf(directory().rename(QStringLiteral("unknown"), QStringLiteral("x"))),
              u"device rename failed (404)");
    // The pattern covers every device path. Removal accepts any status as done, so only a
    // connection without an answer can make it fail.
    server.addFault(QStringLiteral("DELETE /account/devices/.*"), Fault{.kind = FaultKind::dropBefore}, 2);
    EXPECT_THROW(await(directory().remove(QStringLiteral("dev-1"))), sync::ApiTransportError);
}

// With onlyIfMissing a post needs proof that the device is missing. A refused or unreachable list
// proves nothing, so those two cases must not post.
TEST_F(DeviceDirectoryTest, EnsureRegisteredPostsOnlyWhenAskedAndNeeded) {
    struct Case {
        const char* what;
        bool alreadyListed;
        bool onlyIfMissing;
        std::optional<Fault> listFault;
        bool posts;
    };
    const Case cases[] = {
        {"missing, only if missing", false, true, std::nullopt, true},
        {"listed, only if missing", true, true, std::nullopt, false},
        {"listed, always", true, false, std::nullopt, true},
        {"list refused", false, true, Fault{.kind = FaultKind::status, .status = 401}, false},
        {"list unreachable", false, true, Fault{.kind = FaultKind::dropBefore}, false},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The account keeps the devices of earlier rounds, so each round needs an id of its own;
        // with a shared one the "missing" case would depend on the order of the table.
        ids.id = QStringLiteral("dev-round-%1").arg(++round);
        if (c.alreadyListed) listed(ids.id);
        if (c.listFault) server.addFault(QStringLiteral("GET /account/devices"), *c.listFault, 2);
        // Comes after the setup, so that the count below covers only the call under test.
        server.clearRequests();
        await(account::ensureDeviceRegistered(api, server.baseUrl(), tokenOf(kToken), QStringLiteral("Ann's Mac"), ids,
                                              QStringLiteral("1.4.0"), c.onlyIfMissing));
        EXPECT_EQ(countOf(QStringLiteral("POST /account/devices")), c.posts ? 1 : 0);
        server.clearFaults();
    }
    // Without a base nothing is sent; a refused registration fails nobody.
    server.clearRequests();
    // A missing and an empty base are both tried.
    await(account::ensureDeviceRegistered(api, std::nullopt, tokenOf(kToken), QStringLiteral("x"), ids, {}));
    await(account::ensureDeviceRegistered(api, QString(), tokenOf(kToken), QStringLiteral("x"), ids, {}));
    EXPECT_EQ(server.requestCount(), 0);
    // await() would rethrow a failure and end the test, so returning normally is the check here.
    server.addFault(QStringLiteral("POST /account/devices"), Fault{.kind = FaultKind::status, .status = 500});
    await(account::ensureDeviceRegistered(api, server.baseUrl(), tokenOf(kToken), QStringLiteral("x"), ids, {}));
}

TEST(CompareVersionsTest, ComparesTheLeadingNumbers) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // Pieces compare as numbers: 10 beats 9 in the first row, where text order would say the
    // opposite. Missing pieces count as 0, so "1.2" equals "1.2.0", and an empty piece is skipped,
    // so "1..2" equals "1.2". Reading stops at text that is no number.
    const Case cases[] = {
        {"1.10.0", "1.9.9", 1},
        {"0.9", "0.10", -1},
        {"2", "1.99", 1},
        {"1.2", "1.2.0", 0},
        {"1.2.3-beta", "1.2.3", 0},
        {"v2.0", "0", 0}, // a leading letter is version 0
        {"1..2", "1.2", 0},
        {"", "0.0.1", -1},
        {"10.0 (build 7)", "9.9", 1},
        // A piece beyond 64 bits cannot be compared: the two count as equal.
        {"1.99999999999999999999", "1.2", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const int result = compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
        // Only the sign matters, so the result is folded to -1, 0 or 1 before comparing.
        EXPECT_EQ((result > 0) - (result < 0), c.sign);
        // Swapping the arguments must flip the sign, and equal versions must stay equal.
        const int reversed = compareVersions(QString::fromLatin1(c.b), QString::fromLatin1(c.a));
        EXPECT_EQ((reversed > 0) - (reversed < 0), -c.sign);
    }
}

} // namespace
