/*
 * Checks how an update manifest is located, fetched and judged against the running version. The
 * location comes from an environment variable, which ManifestAt sets for a scope, and the fixture
 * points it at a loopback server whose body and status each case replaces. A check then yields a
 * result with an outcome, an optional update and an optional message: a readable manifest gives an
 * update or none, and a failure gives one sentence for the user. Because the variable belongs to
 * the whole process, these tests must not run at the same time in one process.
 */
#include "app/updates/update_check.h"

#include "support/coro.h"
#include "support/loopback_http_server.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace tesra::test {
namespace {

using app::UpdateCheck;
using app::UpdateInfo;
using app::UpdateOutcome;
using namespace std::chrono_literals;

// Points the manifest location at `url` for one scope.
class ManifestAt {
public:
    explicit ManifestAt(const QString& url) { qputenv("TESRA_UPDATE_MANIFEST", url.toUtf8()); }
    // Clears the variable instead of restoring an earlier value. After an inner scope ends, an
    // outer ManifestAt no longer has any effect.
    ~ManifestAt() { qunsetenv("TESRA_UPDATE_MANIFEST"); }
    // A copy's destructor would clear the variable while the first object still needs it, so
    // copying is ruled out.
    ManifestAt(const ManifestAt&) = delete;
    ManifestAt& operator=(const ManifestAt&) = delete;
};

TEST(UpdateCheck, VersionsCompareByTheirNumbers) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // Parts are compared as numbers, so 10 beats 2 in "1.4.10" against "1.4.2". Missing parts
    // count as 0, a suffix after "-" or "+" is ignored, and a part that is not a number counts as
    // 0: "v2.0" reads as 0.0 and is therefore lower than "1.0".
    for (const Case& c :
         {Case{"1.4.10", "1.4.2", 1}, Case{"1.4.0+build7", "1.4.0", 0}, Case{"v2.0", "1.0", -1},
          Case{"1.4.0-beta", "1.4.0", 0}, Case{"1.4", "1.4.0", 0}, Case{"2", "1.9.9", 1}, Case{"1. 5", "1.5", 0}}) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(UpdateCheck::compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.order);
        // Swapping the two sides must flip the sign, and equal versions stay at 0 both ways.
        EXPECT_EQ(UpdateCheck::compareVersions(QString::fromLatin1(c.b), QString::fromLatin1(c.a)), -c.order);
    }
    // The "x" becomes 0 and keeps its place, so 7 remains the third part. Everything from "-rc" on
    // is dropped, including its own ".1".
    EXPECT_EQ(UpdateCheck::parts(QStringLiteral("3.x.7-rc.1")), (QList<qint64>{3, 0, 7}));
}

TEST(UpdateCheck, TheLocationIsTheSettingElseTheReleaseHost) {
    // A value inherited from the environment would hide the default location, so it is cleared
    // first.
    qunsetenv("TESRA_UPDATE_MANIFEST");
    EXPECT_EQ(UpdateCheck::manifestUrl().scheme(), QStringLiteral("https"));
    EXPECT_EQ(UpdateCheck::manifestUrl().path(), QStringLiteral("/latest.json"));
    ManifestAt local(QStringLiteral("http://127.0.0.1:9/m.json"));
    EXPECT_EQ(UpdateCheck::manifestUrl(), QUrl(QStringLiteral("http://127.0.0.1:9/m.json")));
}

class UpdateCheckServer : public testing::Test {
protected:
    LoopbackHttpServer server;
    // Must stay below the server, whose address it reads while being built. The variable is then
    // set for the length of each test.
    ManifestAt at{server.root() + QStringLiteral("/latest.json")};
    QNetworkAccessManager network;

    // The defaults, version 1.4.2 on Linux, are what the manifests below are written against: only
    // a "linux" entry newer than 1.4.2 gives an update.
    app::UpdateResult check(const QString& running = QStringLiteral("1.4.2"),
                            app::UpdateCheckOptions options = {.os = platform::HostOs::Linux}) {
        UpdateCheck checker(network, options);
        return await(checker.checkForUpdate(running));
    }
    static QByteArray json(const char* text) { return QByteArray(text); }
};

TEST_F(UpdateCheckServer, ManifestsGiveTheUpdateForThisPlatformOrNone) {
    struct Case {
        const char* name;
        QByteArray manifest;
        std::optional<UpdateInfo> info;
    };
    const QString url = QStringLiteral("https://example.com/Tesra-1.4.10.dmg");
    // Addresses and notes come back without surrounding white space, and an empty hash counts as
    // no hash, while the letter case of "AB12" is kept. A manifest with nothing usable for this
    // platform means up to date, not a failure, even when its version is 9.0. In the row named
    // "older", "v2.0" counts as 0.0 and so lies below 1.4.2.
    const Case cases[] = {
        {"newer, numbers compared as numbers",
         json(
             R"({"version":"1.4.10","notes":"  Faster search.\n","platforms":{"linux":{"url":" https://example.com/Tesra-1.4.10.dmg ","sha256":"AB12"}}})"),
         UpdateInfo{.version = "1.4.10", .url = url, .notes = "Faster search.", .sha256 = "AB12"}},
        {"the entry's own version wins",
         json(
             R"({"version":"1.0","platforms":{"linux":{"version":"1.4.10","url":"https://example.com/Tesra-1.4.10.dmg","sha256":""}}})"),
         UpdateInfo{.version = "1.4.10", .url = url, .notes = "", .sha256 = std::nullopt}},
        {"an entry's null version is no version: the top-level one counts",
         json(
             R"({"version":"1.4.10","platforms":{"linux":{"version":null,"url":"https://example.com/Tesra-1.4.10.dmg"}}})"),
         UpdateInfo{.version = "1.4.10", .url = url, .notes = "", .sha256 = std::nullopt}},
        {"same version with build metadata",
         json(R"({"version":"1.4.2+build7","platforms":{"linux":{"url":"https://example.com/x.dmg"}}})"), std::nullopt},
        {"older", json(R"({"version":"v2.0","platforms":{"linux":{"url":"https://example.com/x.dmg"}}})"),
         std::nullopt},
        {"no url", json(R"({"version":"9.0","platforms":{"linux":{"sha256":"ab"}}})"), std::nullopt},
        {"only another platform's entry",
         json(R"({"version":"9.0","platforms":{"macos":{"url":"https://example.com/x.dmg"}}})"), std::nullopt},
        {"platforms not an object", json(R"({"version":"9.0","platforms":[1]})"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.body = c.manifest;
        const app::UpdateResult result = check();
        // The expected outcome follows from whether the row names an update, so a row cannot
        // contradict itself.
        EXPECT_EQ(result.outcome, c.info ? UpdateOutcome::available : UpdateOutcome::upToDate);
        EXPECT_EQ(result.info, c.info);
        EXPECT_EQ(result.message, std::nullopt);
    }
    // Every check must ask the server exactly once: eight rows, eight requests, with no answer
    // reused from an earlier row.
    EXPECT_EQ(server.requestsTo("/latest.json").size(), std::size(cases));
}

TEST_F(UpdateCheckServer, EveryFailureIsOneSentence) {
    struct Case {
        int status;
        QByteArray body;
        QString message;
    };
    // The sentences name the host without its port. A version that is blank, null or absent gets
    // the same "missing" sentence, while a number such as 2 is present but of the wrong type and
    // gets its own.
    for (const Case& c : {
             Case{503, "{}", QStringLiteral("127.0.0.1 answered HTTP 503.")},
             Case{404, "", QStringLiteral("127.0.0.1 answered HTTP 404.")},
             Case{200, "{not json", QStringLiteral("The update file on 127.0.0.1 couldn't be read.")},
             Case{200, "[\"1.0\"]", QStringLiteral("The update file on 127.0.0.1 was not in the expected format.")},
             Case{200, R"({"version":"  "})", QStringLiteral("The update file on 127.0.0.1 is missing a version.")},
             Case{200, R"({"version":null})", QStringLiteral("The update file on 127.0.0.1 is missing a version.")},
             Case{200, R"({"notes":"x"})", QStringLiteral("The update file on 127.0.0.1 is missing a version.")},
             Case{200, R"({"version":2})", QStringLiteral("The update check failed: its version is not text.")},
         }) {
        SCOPED_TRACE(c.body.toStdString());
        server.status = c.status;
        server.body = c.body;
        const app::UpdateResult result = check();
        EXPECT_EQ(result.outcome, UpdateOutcome::failed);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.info, std::nullopt);
    }
}

TEST_F(UpdateCheckServer, ASilentServerTimesOut) {
    // The server holds back its answer, so the 200 ms limit is what ends the check. The short
    // limit keeps the test quick.
    server.hold = true;
    const app::UpdateResult result = check(QStringLiteral("1.0"), {.os = platform::HostOs::Linux, .limit = 200ms});
    EXPECT_EQ(result.message, QStringLiteral("The update check timed out reaching 127.0.0.1."));
    server.release();
}

TEST_F(UpdateCheckServer, NothingIsAskedWithoutAVersionOrOverPlainHttpToAnotherHost) {
    // A version of blanks only is treated as no version. The location still points at the local
    // server here, so the empty request list at the end shows that the check stopped before
    // sending.
    EXPECT_EQ(check(QStringLiteral(" ")).message, QStringLiteral("Tesra couldn't read its own version number."));
    {
        ManifestAt remote(QStringLiteral("http://updates.example.com/latest.json"));
        EXPECT_EQ(check().message, QStringLiteral("The update check failed: the update file is only read over https."));
    }
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST(UpdateCheck, AnUnreachableHostIsNamed) {
    QString closedRoot;
    {
        // The server lives just long enough to be given a port. Once it is gone, the address is
        // valid but nothing answers there.
        LoopbackHttpServer gone;
        closedRoot = gone.root();
    }
    ManifestAt at(closedRoot + QStringLiteral("/latest.json"));
    QNetworkAccessManager network;
    app::UpdateCheck checker(network, {.os = platform::HostOs::Linux});
    const app::UpdateResult result = await(checker.checkForUpdate(QStringLiteral("1.0")));
    EXPECT_EQ(result.outcome, UpdateOutcome::failed);
    // Only the start is compared, because the rest of the sentence is not fixed by this test.
    EXPECT_TRUE(result.message->startsWith(QStringLiteral("Could not reach 127.0.0.1")))
        << result.message->toStdString();
}

} // namespace
} // namespace tesra::test
