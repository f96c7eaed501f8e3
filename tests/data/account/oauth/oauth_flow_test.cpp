/*
 * Drives browser sign-ins against a fake account service: the flow asks for an address to be
 * opened, the test plays the browser over raw loopback connections, and the callback it delivers
 * ends the pending sign-in with a session or a sentence. The fixture captures the opened address,
 * and start() reads the loopback port out of its redirect_to. Limits are reached by advancing the
 * fixture's own clock, while waitUntil and wait let the real socket traffic run. The last test
 * drives the callback server alone, without a flow around it.
 */
#include "data/account/oauth/oauth_flow.h"

#include "data/account/oauth/loopback_callback_server.h"
#include "platform/fake/fake_host.h"
#include "platform/log/app_log.h"

#include "data/account/account_fixture.h"
#include "data/account/oauth/test_browser.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

#include <QUrlQuery>

using namespace tesra;
using namespace std::chrono_literals;
using account::OAuthFlow;
using account::SupabaseProvider;
using account::SupabaseSession;
using test::Pending;
using test::TestBrowser;
using test::waitUntil;

namespace {

QByteArray pathAndQuery(const QUrl& url) { return url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority); }

// The flow keeps to the members declared above it and its openUrl writes to opened, so flow stays
// last: it is then constructed after them and destroyed before them.
class OAuthFlowTest : public test::AccountFixture {
protected:
    account::SupabaseAuth auth{api, time, authService()};
    test::TempDir dir;
    platform::AppLog log{[this] { return dir.file(QStringLiteral("logs")); }, time};
    platform::FakeHost host;
    TestBrowser browser;
    QUrl opened;
    // What openUrl reports back. The address is captured whatever this says, so a test can learn
    // the port even when the browser "did not open".
    bool browserOpens = true;
    OAuthFlow flow{{.auth = auth, .timers = time, .log = log, .host = host, .openUrl = [this](QUrl url) {
                        opened = url;
                        return answer(browserOpens);
                    }}};

    // A coroutine of its own, with its answer copied into the coroutine frame. Were the openUrl
    // lambda itself the coroutine, it would reach its captures through the closure object, which
    // must then outlive every suspension.
    static QCoro::Task<bool> answer(bool opens) { co_return opens; }

    // Gives the fake host a reply to the activate call, which the first test expects to be made
    // exactly once.
    void SetUp() override { host.answer(QStringLiteral("tesra/activate"), QStringLiteral("activate"), true); }

    // Starts a sign-in and waits until it asked for the browser; answers the loopback port.
    quint16 start(std::unique_ptr<Pending<SupabaseSession>>& signIn,
                  SupabaseProvider provider = SupabaseProvider::google) {
        // Forgets the address of an earlier sign-in. A test that calls this in a loop would
        // otherwise pass the wait below at once and get the old port.
        opened = QUrl();
        signIn = std::make_unique<Pending<SupabaseSession>>(flow.signInWithProvider(provider));
        // A sign-in that ends before it asks for the browser also ends this wait. There is then no
        // redirect to read, QUrl answers -1 for its port, and the caller gets 65535.
        EXPECT_TRUE(waitUntil([&] { return opened.isValid() || signIn->done(); }));
        const QUrl redirect(QUrlQuery(opened).queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded));
        return quint16(redirect.port());
    }
    [[nodiscard]] QString logText() const { return QString::fromUtf8(test::readFile(log.filePath())); }
    // Gives the words of an AccountError and a fixed placeholder when there is none, so comparing
    // the text also catches a sign-in that failed with another type of error.
    [[nodiscard]] static QString failure(const Pending<SupabaseSession>& signIn) {
        const auto error = signIn.errorAs<account::AccountError>();
        return error ? error->sentence() : QStringLiteral("(no sentence)");
    }
};

TEST_F(OAuthFlowTest, TheBrowserComesBackThroughTheServiceAndTheCodeBecomesASession) {
    std::unique_ptr<Pending<SupabaseSession>> signIn;
    const quint16 port = start(signIn, SupabaseProvider::github);
    const QUrlQuery asked(opened);
    EXPECT_EQ(asked.queryItemValue(QStringLiteral("provider")), u"github");
    EXPECT_EQ(asked.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded),
              QStringLiteral("http://127.0.0.1:%1/callback").arg(port));

    // A page icon, a bare callback, a POST and a foreign Host get an empty page and change nothing.
    for (TestBrowser::Answer other :
         {browser.get(port, "/favicon.ico"), browser.get(port, "/callback"), browser.get(port, "/callback?state=x"),
          browser.send(port, "POST /callback?code=posted HTTP/1.1", std::nullopt, "Content-Length: 0\r\n"),
          browser.send(port, "GET /callback?code=rebound HTTP/1.1", "tesra.evil.example"),
          browser.send(port, "GET /callback?code=rebound HTTP/1.1", "localhost:" + QByteArray::number(port))}) {
        EXPECT_TRUE(other.ok());
        EXPECT_TRUE(other.body().isEmpty());
    }
    // None of the six requests settled the sign-in, not even the one that named localhost with the
    // right port: the redirect said 127.0.0.1.
    EXPECT_FALSE(signIn->wait(100));

    const QUrl back = browser.authorize(opened);
    ASSERT_EQ(back.port(), port);
    // This is the code the service issued for the address the flow asked to open, so the flow can
    // exchange it; the made-up codes above could not be.
    const TestBrowser::Answer page = browser.get(port, pathAndQuery(back));
    EXPECT_TRUE(page.ok());
    EXPECT_TRUE(page.bytes.contains("Content-Type: text/html; charset=utf-8"));
    EXPECT_EQ(page.body(), OAuthFlow::closePage(true));

    ASSERT_TRUE(signIn->wait());
    ASSERT_TRUE(signIn->value()) << failure(*signIn).toStdString();
    // The service only hands out the session for the verifier whose hash it was given as the challenge.
    EXPECT_EQ(signIn->value()->email, QStringLiteral("browser@example.com"));
    EXPECT_EQ(fakeAuth().challenges().size(), 1);
    EXPECT_EQ(host.callsTo(QStringLiteral("tesra/activate"), QStringLiteral("activate")).size(), 1);

    EXPECT_FALSE(browser.get(port, pathAndQuery(back)).connected) << "the port is closed afterwards";
    const QString written = logText();
    EXPECT_TRUE(written.contains(QStringLiteral("[auth] desktop oauth start, loopback port %1").arg(port)));
    EXPECT_TRUE(written.contains(QStringLiteral("[auth] loopback callback landed (code)")));
    const QString code = QUrlQuery(back).queryItemValue(QStringLiteral("code"));
    // The log may tell that a callback came and on which port, but must hold neither the code, nor
    // the two tokens, nor the challenge sent to the service.
    for (const QString& secret :
         {code, signIn->value()->accessToken, signIn->value()->refreshToken, fakeAuth().challenges().first()})
        EXPECT_FALSE(written.contains(secret));
}

TEST_F(OAuthFlowTest, ACallbackWithoutACodeFailsWithItsOwnWords) {
    struct Case {
        const char* callback; // none: through the service, which answers with an error
        const char* sentence;
    };
    // The order of preference for the sentence: the description if there is one
    // ("Nope%2C%20not%20today" reads "Nope, not today"), else the error's name, and the general
    // words when both are present but empty.
    const Case cases[] = {
        {nullptr, "The user denied access"},
        {"/callback?error=access_denied&error_description=Nope%2C%20not%20today", "Nope, not today"},
        {"/callback?error=server_error", "server_error"},
        {"/callback?error=&error_description=", "Sign-in was cancelled."},
    };
    // Stays set for the whole loop but matters to the first case only, since the others write
    // their callback themselves and do not visit the authorise page.
    fakeAuth().setAuthorizeError(std::pair{QStringLiteral("access_denied"), QStringLiteral("The user denied access")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        std::unique_ptr<Pending<SupabaseSession>> signIn;
        const quint16 port = start(signIn);
        const QByteArray target = c.callback ? QByteArray(c.callback) : pathAndQuery(browser.authorize(opened));
        const TestBrowser::Answer page = browser.get(port, target);
        EXPECT_EQ(page.body(), OAuthFlow::closePage(false));
        ASSERT_TRUE(signIn->wait());
        EXPECT_EQ(failure(*signIn), QString::fromUtf8(c.sentence));
    }
    EXPECT_TRUE(logText().contains(QStringLiteral("[auth] loopback callback landed (error)")));
    // With no code there is nothing to exchange, so the token endpoint is not asked once across
    // all four cases.
    EXPECT_EQ(countOf(QStringLiteral("POST /auth/v1/token")), 0);
}

TEST_F(OAuthFlowTest, NoCallbackWithinThreeMinutesTimesOut) {
    std::unique_ptr<Pending<SupabaseSession>> signIn;
    const quint16 port = start(signIn);
    // The clock advances in milliseconds: 179,999 is one short of three minutes, so the sign-in
    // must still be waiting, and the single step after it completes the 180,000.
    time.advance(179'999);
    EXPECT_FALSE(signIn->wait(100));
    time.advance(1);
    ASSERT_TRUE(signIn->wait());
    EXPECT_EQ(failure(*signIn), u"Sign-in timed out. Please try again.");
    EXPECT_TRUE(logText().contains(
        QStringLiteral("[auth] loopback callback never landed (3m) — browser likely detoured to the web vault")));
    // The port closes together with the wait, so a browser that returns too late finds nobody
    // listening.
    EXPECT_FALSE(browser.get(port, "/callback?code=late").connected);
}

TEST_F(OAuthFlowTest, ABrowserThatDoesNotOpenEndsTheSignIn) {
    browserOpens = false;
    std::unique_ptr<Pending<SupabaseSession>> signIn;
    // The port is known although nothing opened, because openUrl stores the address before it
    // answers false.
    const quint16 port = start(signIn);
    ASSERT_TRUE(signIn->wait());
    EXPECT_EQ(failure(*signIn), u"Could not open the browser.");
    EXPECT_FALSE(browser.get(port, "/callback?code=late").connected);
}

// A desktop without a browser: the address is offered to be opened by hand, and the sign-in waits for it as if
// the browser had opened; the address typed into a browser later still signs in.
TEST_F(OAuthFlowTest, WithoutABrowserTheLinkIsOfferedAndTheSignInWaitsForIt) {
    browserOpens = false;
    QList<QUrl> offered;
    // A second flow beside the fixture's, the only one given browserMissing. That callback turns a
    // browser that does not open from the end of the sign-in, as in the test above, into an offer
    // and a wait. It writes to offered, which is therefore declared first.
    OAuthFlow offering{{.auth = auth,
                        .timers = time,
                        .log = log,
                        .host = host,
                        .openUrl =
                            [this](QUrl url) {
                                opened = url;
                                return answer(false);
                            },
                        .browserMissing = [&offered](const QUrl& url) { offered.append(url); }}};
    Pending<SupabaseSession> signIn(offering.signInWithProvider(SupabaseProvider::google));
    ASSERT_TRUE(waitUntil([&] { return !offered.isEmpty(); }));
    EXPECT_EQ(offered, QList<QUrl>{opened});
    EXPECT_FALSE(signIn.wait(100)) << "still waiting for the link to be opened";
    EXPECT_TRUE(logText().contains(QStringLiteral("[auth] the browser did not open")));

    const QUrl back = browser.authorize(offered.first());
    // This test does not go through start(), so the port comes from the redirect itself.
    EXPECT_EQ(browser.get(quint16(back.port()), pathAndQuery(back)).body(), OAuthFlow::closePage(true));
    ASSERT_TRUE(signIn.wait());
    ASSERT_TRUE(signIn.value()) << failure(signIn).toStdString();
    EXPECT_EQ(signIn.value()->email, QStringLiteral("browser@example.com"));
}

TEST_F(OAuthFlowTest, OversizedOrSilentConnectionsAreDroppedWithoutEndingTheWait) {
    std::unique_ptr<Pending<SupabaseSession>> signIn;
    const quint16 port = start(signIn);
    // The head never reaches its blank line: 17 * 1024 = 17,408 bytes of padding follow an
    // unfinished header. The server has to hang up without a reply instead of waiting for the
    // rest.
    const TestBrowser::Answer huge =
        browser.raw(port, "GET /callback?code=x HTTP/1.1\r\nX-Padding: " + QByteArray(17 * 1024, 'a'));
    EXPECT_TRUE(huge.connected);
    EXPECT_TRUE(huge.bytes.isEmpty());

    const auto silent = browser.open(port);
    // A connection that says nothing is kept for ten seconds of the test's clock: still open at
    // 9,999 ms, closed at 10,000.
    time.advance(9'999);
    EXPECT_FALSE(waitUntil([&] { return silent->state() == QAbstractSocket::UnconnectedState; }, 100));
    time.advance(1);
    EXPECT_TRUE(waitUntil([&] { return silent->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(silent->readAll().isEmpty());
    // Two dropped connections, and the sign-in is still waiting for a proper callback.
    EXPECT_FALSE(signIn->done());
    // The wait still ends at its limit, so no sign-in outlives the test.
    time.advance(OAuthFlow::kWait.count());
    ASSERT_TRUE(signIn->wait());
    EXPECT_EQ(failure(*signIn), u"Sign-in timed out. Please try again.");
}

TEST(LoopbackCallbackServerTest, EveryCallbackGetsAPageButOnlyTheFirstCounts) {
    ManualTime time;
    // The server gets the flow's own page maker, so the bodies below can be compared with
    // closePage(true) for a code and closePage(false) for an error.
    account::LoopbackCallbackServer server(time, &OAuthFlow::closePage);
    server.listen();
    Pending<std::optional<QUrl>> first(server.firstCallback(180s));
    TestBrowser browser;
    EXPECT_EQ(browser.get(server.port(), "/callback?code=one").body(), OAuthFlow::closePage(true));
    // Arrives after the first callback and still gets the page that fits its own content, but it
    // must not replace the answer already taken.
    EXPECT_EQ(browser.get(server.port(), "/callback?error=two").body(), OAuthFlow::closePage(false));
    ASSERT_TRUE(first.wait());
    // Two layers are checked before the double dereference below: the outer optional says the task
    // ended with a value, the inner one that a callback came.
    ASSERT_TRUE(first.value() && *first.value());
    EXPECT_EQ(QUrlQuery(**first.value()).queryItemValue(QStringLiteral("code")), u"one");
}

} // namespace
