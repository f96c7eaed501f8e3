/*
 * Exercises the HTTP client against fake servers on this machine, from building URLs to decoding
 * bodies. A request ends either in a response, whatever its status, or in an ApiTransportError
 * whose reason tells a network failure, an abort, a server's pause and a local refusal apart.
 * Deadlines and pauses run on a hand-moved clock, while sockets run in real time, so the tests
 * first wait until a request has reached the server and then advance the clock. The last part
 * makes its own certificate to see what an unverified server receives.
 */
#include "data/sync/api/api_client.h"
#include "data/sync/api/credential_policy.h"
#include "data/sync/api/transport_error.h"
#include "fakes/time/manual_time.h"

#include "data/sync/pending.h"
#include "support/coro.h"
#include "support/fake_account/fake_account_server.h"

#include <QDateTime>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslServer>
#include <QStringDecoder>

#include <functional>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

using namespace tesra;
using tesra::test::waitUntil;
using namespace tesra::sync;
using namespace std::chrono_literals;
using fake::FakeAccountServer;
using fake::Fault;
using fake::FaultKind;
using test::await;
using test::Pending;

namespace {

const QByteArray kBearer = QByteArray("Bearer ") + FakeAccountServer::kToken;

class ApiClientTest : public testing::Test {
protected:
    ManualTime time;
    QNetworkAccessManager network;
    // Built from network and time, so it has to stay below them in the declaration order.
    ApiClient client{network, time};
    FakeAccountServer server;

    // The deadline counts in the hand-moved time, so it cannot run out unless a test advances the
    // clock. Passing nullopt sends the request with no deadline.
    ApiRequest get(const QString& path, std::optional<std::chrono::milliseconds> deadline = 30s) {
        return {.url = joinUrl(server.baseUrl(), path), .headers = {{"Authorization", kBearer}}, .deadline = deadline};
    }
};

TEST_F(ApiClientTest, AnyStatusIsAnAnswerButABrokenBodyIsNot) {
    EXPECT_EQ(await(client.send(get(QStringLiteral("/health")))).status, 200);

    // A refusal comes back as an ordinary response with its status and body, so callers have to
    // look at the status themselves.
    server.addFault(QStringLiteral("GET /tesras"), Fault{.kind = FaultKind::status, .status = 503, .body = "busy"});
    const ApiResponse refused = await(client.send(get(QStringLiteral("/tesras"))));
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.body, "busy");

    for (const FaultKind kind : {FaultKind::dropBefore, FaultKind::dropMidBody}) {
        // Qt sends a request again once when a kept-alive connection closes before any answer.
        server.addFault(QStringLiteral("GET /tesras"), Fault{.kind = kind}, 3);
        Pending<ApiResponse> broken(client.send(get(QStringLiteral("/tesras"))));
        ASSERT_TRUE(broken.wait());
        const auto error = broken.errorAs<ApiTransportError>();
        ASSERT_TRUE(error) << int(kind);
        EXPECT_EQ(error->reason(), ApiTransportError::Reason::network);
        server.clearFaults();
    }
}

TEST_F(ApiClientTest, DeadlineOnTheInjectedTimersAbortsAHungRequest) {
    server.addFault(QStringLiteral("GET /tesras"), Fault{.kind = FaultKind::hang});
    // The spy is connected before the request is sent, so the signal cannot slip by unseen.
    // Waiting for it makes sure the request hangs at the server before the clock moves.
    QSignalSpy recorded(&server, &FakeAccountServer::requestRecorded);
    Pending<ApiResponse> hung(client.send(get(QStringLiteral("/tesras"), 30s)));
    ASSERT_TRUE(recorded.wait());

    // One millisecond short of the 30 s. The short real wait lets the event loop run, so an abort
    // that came too early would show before the check.
    time.advance(29'999);
    QTest::qWait(20);
    EXPECT_FALSE(hung.done());
    time.advance(1);
    ASSERT_TRUE(hung.wait());
    const auto error = hung.errorAs<ApiTransportError>();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->timedOut());
    // The deadline belongs to that request alone: the next one is answered.
    EXPECT_EQ(await(client.send(get(QStringLiteral("/health")))).status, 200);
    // Both the request that ran out and the one answered in time must have taken their deadline
    // timers away.
    EXPECT_EQ(time.pendingTimers(), 0);
}

TEST_F(ApiClientTest, AbortEndsEveryRequestInFlight) {
    server.addFault(QStringLiteral("GET /tesras"), Fault{.kind = FaultKind::hang}, 2);
    QSignalSpy recorded(&server, &FakeAccountServer::requestRecorded);
    // Without a deadline, neither request can end by running out of time, which leaves abortAll as
    // what ends them.
    Pending<ApiResponse> first(client.send(get(QStringLiteral("/tesras"), std::nullopt)));
    Pending<ApiResponse> second(client.send(get(QStringLiteral("/tesras"), std::nullopt)));
    // Both requests must be at the server first; otherwise the abort might meet one that had not
    // gone out yet.
    ASSERT_TRUE(waitUntil([&] { return recorded.size() == 2; }, 10'000));
    client.abortAll();
    ASSERT_TRUE(first.wait());
    ASSERT_TRUE(second.wait());
    for (const auto* pending : {&first, &second}) {
        const auto error = pending->errorAs<ApiTransportError>();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->reason(), ApiTransportError::Reason::aborted);
    }
}

TEST_F(ApiClientTest, ARedirectIsReturnedNotFollowed) {
    // A second server stands at the redirect's target, so a followed redirect would show up in its
    // request count.
    FakeAccountServer elsewhere;
    server.addFault(QStringLiteral("GET /tesras"),
                    Fault{.kind = FaultKind::redirect, .location = (elsewhere.root() + "/tesras").toUtf8()});
    const ApiResponse answer = await(client.send(get(QStringLiteral("/tesras"))));
    EXPECT_EQ(answer.status, 302);
    EXPECT_EQ(answer.location, (elsewhere.root() + "/tesras").toUtf8());
    // Gives a wrongly followed request time to arrive before the count is read.
    QTest::qWait(50);
    EXPECT_EQ(elsewhere.requestCount(), 0);
}

TEST_F(ApiClientTest, BodiesTravelWithTheirMethodAndContentType) {
    const QString devices = QStringLiteral("/account/devices");
    // Registers the device d1, so the PATCH below has something to rename.
    await(client.send(
        ApiRequest{.method = "POST", .url = joinUrl(server.baseUrl(), devices), .headers = {{"Authorization", kBearer}}}
            .withJson(json::Object{{QStringLiteral("device_id"), QStringLiteral("d1")}})));
    const ApiResponse renamed = await(client.send(ApiRequest{
        .method = "PATCH",
        .url = joinUrl(server.baseUrl(), devices + QStringLiteral("/d1")),
        .headers = {{"Authorization", kBearer}}}.withJson(json::Object{
        {QStringLiteral("label"), QStringLiteral("Desk")}})));
    EXPECT_EQ(renamed.status, 200);
    // Read from the server's own account, which shows that the JSON body arrived and was
    // understood, beyond the 200.
    EXPECT_EQ(server.withAccount([](fake::FakeAccount& a) { return a.devices().value(0).label; }), u"Desk");

    await(client.send(ApiRequest{.method = "POST",
                                 .url = withQuery(joinUrl(server.baseUrl(), QStringLiteral("/blob")),
                                                  {{QStringLiteral("id"), QStringLiteral("k1")}}),
                                 .headers = {{"Authorization", kBearer}}}
                          .withBytes("sealed")));
    // The pattern takes in the rename and the blob but not the first POST to the devices, hence
    // two requests.
    const auto sent = server.requestsMatching(QStringLiteral("PATCH /account/devices/d1|POST /blob"));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].headers.value("content-type"), "application/json");
    EXPECT_EQ(sent[1].headers.value("content-type"), "application/octet-stream");
    EXPECT_EQ(sent[1].body, "sealed");
}

// A 429 or 503 with "Retry-After" holds every request to that server, on any path, until the pause ends (an hour
// at most); they fail here without reaching it. A date is read on the server's clock, given by its "Date": this
// computer's is two hours off. Other servers are not held.
TEST(RetryAfter, HoldsEveryRequestToThatServerUntilThePauseEnds) {
    ManualTime time;
    // The server runs 7,200,000 ms, two hours, ahead. Read against the client's clock, a date 20 s
    // ahead would look like 7,220 s and be cut to 3,600, so the date cases fail unless the
    // server's clock is used.
    ManualTime serverTime(time.nowMs() + 7'200'000);
    QNetworkAccessManager network;
    ApiClient client{network, time, time};
    FakeAccountServer server{{.clock = &serverTime}};
    FakeAccountServer other;
    const auto get = [](const FakeAccountServer& at, const QString& path) {
        return ApiRequest{.url = joinUrl(at.baseUrl(), path), .headers = {{"Authorization", kBearer}}, .deadline = 30s};
    };
    const auto dateIn = [&](qint64 secs) { return fake::httpDate(serverTime.nowMs() + secs * 1'000); };
    // The C locale keeps day and month names in English wherever the test runs. The year has two
    // digits here, so the reader has to supply the century.
    const auto rfc850In = [&](qint64 secs) {
        return QLocale::c()
            .toString(QDateTime::fromMSecsSinceEpoch(serverTime.nowMs() + secs * 1'000, Qt::UTC),
                      QStringLiteral("dddd, dd-MMM-yy hh:mm:ss 'GMT'"))
            .toLatin1();
    };
    // This form names no time zone; the client has to take it as UTC to arrive at 40 s.
    const auto asctimeIn = [&](qint64 secs) {
        return QLocale::c()
            .toString(QDateTime::fromMSecsSinceEpoch(serverTime.nowMs() + secs * 1'000, Qt::UTC),
                      QStringLiteral("ddd MMM d hh:mm:ss yyyy"))
            .toLatin1();
    };
    // Wraps a fixed text in a function, so that plain values and dates fit the same field. The
    // inner lambda keeps its own copy, since the parameter is gone by the time it is called.
    const auto is = [](QByteArray text) { return [text] { return text; }; };
    struct Case {
        const char* name;
        int status;
        // A function, because earlier cases move the clocks. After the first two, 20 s and 7 s
        // have gone by, and a date made at the start for 20 s ahead would already be 7 s past.
        std::function<QByteArray()> retryAfter; // made as the request goes
        qint64 held;                            // seconds
    };
    // A number too long to hold counts as a very long wait and is cut to 3,600 s, while text that
    // is no time at all gives no pause. In the last case the header is valid, but the status 500
    // does not make it count.
    for (const Case& c :
         {Case{"429 in seconds", 429, is("20"), 20}, Case{"503 in seconds", 503, is("7"), 7},
          Case{"a date on the server's clock", 429, [&] { return dateIn(20); }, 20},
          Case{"the obsolete date form", 503, [&] { return rfc850In(30); }, 30},
          Case{"the C library's date form", 429, [&] { return asctimeIn(40); }, 40},
          Case{"a day, cut to an hour", 429, is("86400"), 3'600},
          Case{"more digits than a number holds", 503, is("123456789012345678901234567890"), 3'600},
          Case{"a date a day ahead, cut to an hour", 503, [&] { return dateIn(86'400); }, 3'600},
          Case{"zero", 429, is("0"), 0}, Case{"a date past", 429, [&] { return dateIn(-60); }, 0},
          Case{"not a time", 429, is("soon"), 0}, Case{"a 500 does not ask for a pause", 500, is("20"), 0}}) {
        SCOPED_TRACE(c.name);
        // Starts the count afresh, so that the 2 expected at the end of the round stands for this
        // case alone: the request that got the pause and the one after it.
        server.clearRequests();
        server.addFault(QStringLiteral("GET /tesras"), Fault{.status = c.status, .retryAfter = c.retryAfter()});
        EXPECT_EQ(await(client.send(get(server, QStringLiteral("/tesras")))).status, c.status);
        EXPECT_EQ(client.heldFor(QUrl(server.baseUrl())), std::chrono::seconds(c.held));
        if (c.held > 0) {
            // The pause was given on /tesras, and /account must be held too. The error also
            // carries the status that caused it, so 429 and 503 can be told apart.
            for (const QString& path : {QStringLiteral("/tesras"), QStringLiteral("/account")}) {
                Pending<ApiResponse> refused(client.send(get(server, path)));
                ASSERT_TRUE(refused.wait());
                const auto error = refused.errorAs<ApiTransportError>();
                ASSERT_TRUE(error);
                EXPECT_EQ(error->reason(), ApiTransportError::Reason::held);
                EXPECT_EQ(error->heldBy(), c.status);
            }
            EXPECT_EQ(await(client.send(get(other, QStringLiteral("/health")))).status, 200);
            // For 20 s this advances 19,999 ms, and the last one follows after the check. Both
            // clocks move by the same amount to keep the two hours between them.
            time.advance(c.held * 1'000 - 1);
            serverTime.advance(c.held * 1'000 - 1);
            Pending<ApiResponse> stillHeld(client.send(get(server, QStringLiteral("/health"))));
            ASSERT_TRUE(stillHeld.wait());
            EXPECT_TRUE(stillHeld.errorAs<ApiTransportError>()) << "a millisecond before the end";
            time.advance(1);
            serverTime.advance(1);
        }
        EXPECT_EQ(await(client.send(get(server, QStringLiteral("/health")))).status, 200);
        EXPECT_EQ(server.requestCount(), 2) << "nothing reached it while held";
    }
}

TEST(ApiUrls, OutsideTextStaysInsideItsSegmentAndQuery) {
    // The base's trailing slashes shrink to one. Inside the segment, "/" becomes %2F and "?"
    // becomes %3F, so "a/../b?c" can neither climb out of its folder nor start a query.
    EXPECT_EQ(
        joinUrl(QStringLiteral("http://h/api//"), QStringLiteral("/tesra/") + pathSegment(QStringLiteral("a/../b?c")))
            .toString(QUrl::FullyEncoded),
        QStringLiteral("http://h/api/tesra/a%2F..%2Fb%3Fc"));
    const QUrl query =
        withQuery(QUrl(QStringLiteral("http://h/p")),
                  {{QStringLiteral("cursor"), QStringLiteral("a+b/c=&d")}, {QStringLiteral("n"), QStringLiteral("1")}});
    // Left as they are, "=" and "&" would split the value into further parameters, and many
    // servers read "+" as a space. All of them are therefore encoded.
    EXPECT_EQ(query.toString(QUrl::FullyEncoded), QStringLiteral("http://h/p?cursor=a%2Bb%2Fc%3D%26d&n=1"));
}

TEST(CredentialPolicy, TokensTravelInTheClearOnlyInsideTheLocalNetwork) {
    struct Case {
        const char* url;
        bool allowed;
    };
    for (const Case& c : {Case{"https://api.example.com/x", true},
                          Case{"wss://api.example.com/x", true},
                          Case{"http://127.0.0.1:8080/x", true},
                          Case{"http://localhost/x", true},
                          Case{"http://[::1]/x", true},
                          Case{"http://10.1.2.3/x", true},
                          Case{"http://172.16.0.9/x", true},
                          Case{"http://172.32.0.9/x", false},
                          Case{"http://192.168.1.20/x", true},
                          Case{"http://169.254.3.4/x", true},
                          Case{"http://[fd12::1]/x", true},
                          Case{"http://[::ffff:192.168.0.2]/x", true},
                          Case{"http://nas.local/x", true},
                          Case{"ws://nas.lan/x", true},
                          Case{"http://203.0.113.7/x", false},
                          Case{"http://[2001:db8::1]/x", false},
                          Case{"http://api.example.com/x", false},
                          Case{"ws://api.example.com/x", false},
                          Case{"http://local/x", false},
                          Case{"ftp://127.0.0.1/x", false}}) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(mayCarryCredentials(QUrl(QString::fromLatin1(c.url))), c.allowed);
    }
}

TEST_F(ApiClientTest, APlainHttpPublicHostIsRefusedBeforeConnecting) {
    // This address lies in a range set aside for documentation, so no real host should be there if
    // the request did go out.
    const ApiRequest request{.url = QUrl(QStringLiteral("http://203.0.113.7:9/tesras")),
                             .headers = {{"Authorization", kBearer}}};
    try {
        await(client.send(request));
        FAIL() << "sent";
    } catch (const ApiTransportError& e) {
        EXPECT_EQ(e.reason(), ApiTransportError::Reason::refusedLocally);
        // The error's text must not carry the token to wherever errors are written or shown.
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(QString::fromLatin1(FakeAccountServer::kToken)));
    }
}

TEST(BodyText, DeclaredCharsetElseUtf8ForJsonElseLatin1) {
    // The check mark has no place in Latin-1 and takes three bytes in UTF-8, so reading these
    // bytes with the wrong charset cannot give the same text.
    const QString text = QStringLiteral("caf\u00e9 \u2713");
    const QByteArray utf8 = text.toUtf8();
    struct Case {
        const char* contentType;
        QByteArray body;
        QString want;
    };
    // Four bytes, with é as the single byte e9. That is not valid UTF-8, so the cases with this
    // body fail if it is read as such.
    const QByteArray latin1("caf\xe9", 4);
    // A declared charset wins over the JSON default, quoted or not, and the type is matched
    // without regard to case or parameters. An unknown charset falls back to Latin-1. The UTF-16
    // body has 6 units of two bytes each, 12 in all.
    for (const Case& c : {Case{"application/json", utf8, text}, Case{"Application/JSON ; foo=bar", utf8, text},
                          Case{"text/plain", latin1, QStringLiteral("caf\u00e9")},
                          Case{"", latin1, QStringLiteral("caf\u00e9")}, Case{"text/plain; charset=utf-8", utf8, text},
                          Case{"application/json; charset=\"ISO-8859-1\"", latin1, QStringLiteral("caf\u00e9")},
                          Case{"application/json; charset=UTF-16LE",
                               QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2), text},
                          Case{"text/plain; charset=no-such-charset", latin1, QStringLiteral("caf\u00e9")}}) {
        SCOPED_TRACE(c.contentType);
        EXPECT_EQ(decodeBody(c.body, c.contentType), c.want);
    }
}

// A throwaway self-signed certificate for 127.0.0.1.
std::pair<QSslCertificate, QSslKey> selfSigned() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from an hour ago to an hour from now, so its dates give no reason to reject it.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    // Points into the certificate, so it is filled in place and not freed on its own.
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    // Issuer and subject are the same, which makes it self-signed. Signing comes last because the
    // signature covers the fields set before it.
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
    // Lets the given writer fill a memory buffer and returns its text. The data pointer belongs to
    // the buffer, so the bytes are copied before it is freed.
    auto pem = [](auto write) {
        BIO* bio = BIO_new(BIO_s_mem());
        write(bio);
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        QByteArray out(data, size);
        BIO_free(bio);
        return out;
    };
    const QByteArray certPem = pem([&](BIO* bio) { PEM_write_bio_X509(bio, cert); });
    const QByteArray keyPem =
        pem([&](BIO* bio) { PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); });
    // Both Qt objects are made from the PEM copies, so the OpenSSL ones are no longer needed.
    X509_free(cert);
    EVP_PKEY_free(key);
    return {QSslCertificate(certPem), QSslKey(keyPem, QSsl::Ec)};
}

TEST_F(ApiClientTest, AnUnverifiedCertificateNeverSeesARequestLine) {
    QSslServer tls;
    auto [certificate, key] = selfSigned();
    ASSERT_FALSE(certificate.isNull());
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(certificate);
    config.setPrivateKey(key);
    tls.setSslConfiguration(config);
    ASSERT_TRUE(tls.listen(QHostAddress::LocalHost));
    QByteArray received;
    int connections = 0;
    int handshakes = 0;
    // Counts handshakes that began. Without it, a client that never connected would pass the
    // checks for no connections and no bytes.
    QObject::connect(&tls, &QSslServer::startedEncryptionHandshake, [&] { ++handshakes; });
    QObject::connect(&tls, &QSslServer::pendingConnectionAvailable, [&] {
        while (QTcpSocket* socket = tls.nextPendingConnection()) {
            ++connections;
            // The socket is captured by value because the loop variable changes with each
            // connection, while received gathers the bytes of them all.
            QObject::connect(socket, &QTcpSocket::readyRead, [&received, socket] { received += socket->readAll(); });
        }
    });

    // The scheme is https and the host is loopback, so the local credential rule lets the request
    // through, and the failure has to come from the certificate.
    const ApiRequest request{.url = QUrl(QStringLiteral("https://127.0.0.1:%1/tesras").arg(tls.serverPort())),
                             .headers = {{"Authorization", kBearer}},
                             .deadline = 30s};
    Pending<ApiResponse> sent(client.send(request));
    ASSERT_TRUE(sent.wait());
    const auto error = sent.errorAs<ApiTransportError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->reason(), ApiTransportError::Reason::network);
    EXPECT_GE(handshakes, 1);
    // The client gives up during the handshake, so the server never gets a finished connection to
    // read from, and the token stays unsent.
    EXPECT_EQ(connections, 0);
    EXPECT_TRUE(received.isEmpty());
}

} // namespace
