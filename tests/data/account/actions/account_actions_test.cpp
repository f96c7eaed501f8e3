/*
 * Drives the account actions and share links through a whole repository that talks to a fake
 * account and authentication server. A test binds the repository, mostly with connectHosted, then
 * runs actions and compares the sentence a failure gives, the requests the server recorded and the
 * state left on both sides. Faults queued on the server produce the refusals, and a manual clock
 * makes expiries and pauses exact. Sealed shares are opened again from the uploaded bytes, the
 * share id and the link's fragment, which shows that these are enough to read them.
 */
#include "data/account/actions/account_actions.h"

#include "crypto/aes256_gcm.h"
#include "crypto/base64.h"
#include "crypto/domain_labels.h"
#include "crypto/tesra_crypto.h"
#include "data/account/account_error.h"
#include "data/account/devices/device_directory.h"
#include "data/account/failure_sentence.h"

#include "data/account/account_repo_fixture.h"

#include <QDir>

using namespace tesra;
using account::AccountActions;
using account::ShareException;
using account::ShareLink;
using fake::Fault;
using fake::FaultKind;
using test::await;
using test::failureOf;
using test::kPassphrase;

namespace {

const QString kEmail = QStringLiteral("ann@example.com");

// `content` is an optional: an empty text passed here is a value that is empty, not an absent one.
// The last test tells the two apart with reset().
models::Tesra textItem(const QString& content) {
    models::Tesra item;
    item.uid = QStringLiteral("t-1");
    item.kind = models::Kind::string;
    item.content = content;
    return item;
}

// What the share's fragment opens in the sealed bytes uploaded under `shareId`, as a browser would.
std::optional<json::Object> openShare(const QByteArray& sealed, const QString& shareId, const QString& fragment) {
    const QByteArray key =
        QByteArray::fromBase64(fragment.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // QByteArray::first() needs at least as many bytes as it is asked for, so a body too short for
    // the nonce is answered here.
    if (sealed.size() < crypto::aes256gcm::kNonceBytes) return std::nullopt;
    const auto plain = crypto::aes256gcm::open(key, sealed.first(crypto::aes256gcm::kNonceBytes),
                                               sealed.mid(crypto::aes256gcm::kNonceBytes),
                                               crypto::labels::withSuffix(crypto::labels::kShare, shareId));
    if (!plain) return std::nullopt;
    return json::parse(*plain).toObject();
}

// Starts with a user registered on the fake service but not signed in; each test chooses its own
// binding.
class AccountActionsTest : public test::AccountRepoFixture {
protected:
    void SetUp() override {
        AccountRepoFixture::SetUp();
        addUser(kEmail);
    }
    [[nodiscard]] AccountActions& actions() { return repo->accounts().actions(); }
    // Gives the sentence of a refused share. Only ShareException is caught, so an exception of
    // another type escapes and fails the test: createShare must report its failures as that type.
    // The lifetime is fixed at 600 seconds, which the expiry cases further down build on.
    [[nodiscard]] QString shareFailure(const models::Tesra& item, bool oneView = false) {
        try {
            (void)await(repo->createShare(item, oneView, 600));
        } catch (const ShareException& e) {
            return QString::fromUtf8(e.what());
        }
        return QStringLiteral("(no failure)");
    }
    // Dereferenced without a check, so call it once a binding has stored key parameters on the
    // server.
    [[nodiscard]] json::Object accountParams() {
        return *server.withAccount([](fake::FakeAccount& account) { return account.keyParams(); });
    }
};

TEST_F(AccountActionsTest, ActionsNeedABindingAndSomeAHostedSession) {
    // Unbound, the four actions are refused with two different sentences: two ask for a
    // connection, two for a hosted session. With the self-hosted binding the latter two answer the
    // same, as there is no session there either.
    EXPECT_FALSE(repo->canShare());
    EXPECT_EQ(failureOf(actions().changePassphrase(QStringLiteral("x"))), u"Connect first.");
    EXPECT_EQ(failureOf(actions().deleteAccount()), u"Connect first.");
    EXPECT_EQ(failureOf(actions().changeEmail(QStringLiteral("b@example.com"))),
              u"Changing your email needs a Tesra account session.");
    EXPECT_EQ(failureOf(actions().signOutEverywhere()), u"Signing out everywhere needs a Tesra account session.");
    EXPECT_EQ(shareFailure(textItem(QStringLiteral("hello"))), u"Sign in to create share links.");

    // A self-hosted server has no account session, and its token follows from the passphrase.
    await(binding().connectSelfHost(server.baseUrl(), QString::fromLatin1(kPassphrase), QString()));
    waitSettled();
    const json::Object params = accountParams();
    EXPECT_EQ(failureOf(actions().changePassphrase(QStringLiteral("new phrase"))),
              u"The passphrase of a self-hosted server can't be changed from this app.");
    EXPECT_EQ(accountParams(), params);
    EXPECT_EQ(failureOf(actions().changeEmail(QStringLiteral("b@example.com"))),
              u"Changing your email needs a Tesra account session.");
    EXPECT_EQ(failureOf(actions().signOutEverywhere()), u"Signing out everywhere needs a Tesra account session.");
    // Counts requests of every method, so neither binding to a self-hosted server nor the refusals
    // may contact the authentication service.
    EXPECT_EQ(countOf(QStringLiteral(".* /auth/v1/.*")), 0);
    EXPECT_TRUE(repo->canShare());
}

TEST_F(AccountActionsTest, HostedAccountActionsReachTheirServices) {
    connectHosted(kEmail);
    // Kept to compare later: a new passphrase must leave the master key as it is, or data sealed
    // under it could no longer be opened.
    const crypto::SecretBytes key = *engine().masterKey();

    const json::Object before = accountParams();
    // The fault is used up by one request, so the first attempt fails with the 500 and the same
    // call goes through right after.
    server.addFault(QStringLiteral("PUT /keyparams"), Fault{.kind = FaultKind::status, .status = 500});
    EXPECT_EQ(failureOf(actions().changePassphrase(QStringLiteral("new phrase"))),
              u"Could not change the passphrase (500).");
    EXPECT_EQ(accountParams(), before);
    await(actions().changePassphrase(QStringLiteral("new phrase")));
    const auto replaced = server.requestsMatching(QStringLiteral("PUT /keyparams")).last();
    EXPECT_EQ(replaced.queryValue(QStringLiteral("replace")), u"1");
    EXPECT_EQ(replaced.headers.value("authorization"), "Bearer " + engine().accessToken()->toUtf8());
    EXPECT_EQ(replaced.headers.value("x-tesra-device"), "dev-1");
    EXPECT_EQ(replaced.headers.value("x-tesra-app-version"), "1.2.3");
    const json::Object after = accountParams();
    // The fingerprint is taken from the master key, so an equal `mk_fp` shows that the same key
    // was wrapped again. The unwrap with the new phrase confirms it.
    EXPECT_EQ(after.value(QStringLiteral("mk_fp")), before.value(QStringLiteral("mk_fp")));
    EXPECT_EQ(await(crypto::TesraCrypto::unwrapMasterKey(after, QStringLiteral("new phrase"))), key);
    EXPECT_EQ(*engine().masterKey(), key);

    await(actions().changeEmail(QStringLiteral("ann@new.example")));
    EXPECT_EQ(server.withAuth([](fake::FakeAuth& auth) { return auth.user(kEmail)->pendingEmail; }),
              QStringLiteral("ann@new.example"));
    EXPECT_EQ(binding().email(), kEmail) << "the binding keeps the old address";
    addUser(QStringLiteral("bo@example.com"));
    EXPECT_EQ(failureOf(actions().changeEmail(QStringLiteral("bo@example.com"))),
              u"A user with this email address has already been registered");

    server.addFault(QStringLiteral("DELETE /account"), Fault{.kind = FaultKind::status, .status = 500});
    EXPECT_EQ(failureOf(actions().deleteAccount()), u"Could not delete your account (500).");
    // Deleting refreshes the token first, whatever its age.
    const int refreshes = countOf(QStringLiteral("POST /auth/v1/token"));
    await(actions().deleteAccount());
    EXPECT_EQ(countOf(QStringLiteral("POST /auth/v1/token")), refreshes + 1);
    // Compared with the token the engine holds after the call: the request went out with the
    // refreshed one.
    EXPECT_EQ(server.requestsMatching(QStringLiteral("DELETE /account")).last().headers.value("authorization"),
              "Bearer " + engine().accessToken()->toUtf8());
    EXPECT_TRUE(repo->syncEnabled()) << "the binding stays until the screen disconnects";
}

TEST_F(AccountActionsTest, SigningOutEverywhereDropsTheRefreshToken) {
    connectHosted(kEmail);
    await(actions().signOutEverywhere());
    EXPECT_EQ(server.withAuth([](fake::FakeAuth& auth) { return auth.globalLogouts(); }), 1);
    const int refreshes = countOf(QStringLiteral("POST /auth/v1/token"));
    // The call returns without an exception and without a request, so the count taken before it
    // still holds.
    await(engine().refreshAccess());
    EXPECT_EQ(countOf(QStringLiteral("POST /auth/v1/token")), refreshes) << "no refresh with a dead token";
    // The response body does not reach the user: the sentence is fixed, and `upstream down` does
    // not appear in it.
    server.addFault(QStringLiteral("POST /auth/v1/logout"),
                    Fault{.kind = FaultKind::status, .status = 500, .body = "upstream down"});
    EXPECT_EQ(failureOf(actions().signOutEverywhere()), u"Could not sign out other devices.");
}

TEST_F(AccountActionsTest, AShareLinkCarriesItsKeyOnlyInTheFragment) {
    connectHosted(kEmail);
    const ShareLink link = await(repo->createShare(textItem(QStringLiteral("the secret recipe")), true, 5'400));
    const auto sent = server.requestsMatching(QStringLiteral("POST /share"));
    ASSERT_EQ(sent.size(), 1);
    const QString id = sent.first().queryValue(QStringLiteral("id"));
    // 22 characters is the length of 16 bytes in base64url without padding; the 43 of the fragment
    // are the 32-byte key.
    EXPECT_EQ(id.size(), 22);
    // The whole query is compared, not single items, so an added parameter, the key above all,
    // would fail here.
    EXPECT_EQ(sent.first().query.toString(QUrl::FullyEncoded), QStringLiteral("id=%1&ttl=5400&views=1").arg(id));
    EXPECT_EQ(sent.first().headers.value("x-tesra-device"), "dev-1");
    EXPECT_TRUE(link.oneView);
    EXPECT_EQ(link.expiresAt, now() + 5'400);
    const QString fragment = link.url.section(u'#', 1);
    EXPECT_EQ(link.url, server.root() + QStringLiteral("/s/") + id + u'#' + fragment);
    EXPECT_EQ(fragment.size(), 43);
    EXPECT_EQ(openShare(sent.first().body, id, fragment),
              (json::Object{{QStringLiteral("v"), 1},
                            {QStringLiteral("kind"), QStringLiteral("text")},
                            {QStringLiteral("text"), QStringLiteral("the secret recipe")}}));
    // Goes through every request since the start, sign-in and sync included, as the key must not
    // leak through one that has nothing to do with sharing.
    for (const auto& request : server.requests()) {
        EXPECT_FALSE(request.body.contains(fragment.toLatin1()));
        EXPECT_FALSE(request.query.toString().contains(fragment));
        for (const QByteArray& value : request.headers)
            EXPECT_FALSE(value.contains(fragment.toLatin1()));
    }

    // Without the flag there is no view limit at all.
    (void)await(repo->createShare(textItem(QStringLiteral("again")), false, 1));
    // No limit is expressed by leaving `views` out, not by a zero.
    EXPECT_EQ(server.requestsMatching(QStringLiteral("POST /share")).last().query.hasQueryItem(QStringLiteral("views")),
              false);
    EXPECT_EQ(server.requestsMatching(QStringLiteral("POST /share")).last().queryValue(QStringLiteral("ttl")), u"1");
}

TEST_F(AccountActionsTest, ATakenShareIdIsTriedOnceMoreWithANewIdAndKey) {
    connectHosted(kEmail);
    server.addFault(QStringLiteral("POST /share"), Fault{.kind = FaultKind::status, .status = 409});
    const ShareLink link = await(repo->createShare(textItem(QStringLiteral("two tries")), false, 60));
    const auto sent = server.requestsMatching(QStringLiteral("POST /share"));
    ASSERT_EQ(sent.size(), 2);
    // A new id forces sealing again, because the id is part of what the seal authenticates.
    const QString firstId = sent[0].queryValue(QStringLiteral("id"));
    const QString secondId = sent[1].queryValue(QStringLiteral("id"));
    EXPECT_NE(firstId, secondId);
    const QString fragment = link.url.section(u'#', 1);
    EXPECT_TRUE(link.url.contains(QStringLiteral("/s/") + secondId + u'#'));
    EXPECT_TRUE(openShare(sent[1].body, secondId, fragment));
    EXPECT_FALSE(openShare(sent[0].body, firstId, fragment)) << "the first attempt had a key of its own";

    // `times` is the number of uploads that must fail. 409 needs two, as the first one is retried;
    // a single one would end in a link. The others need one: if they were retried, the second
    // upload would succeed and no sentence would come back.
    struct Case {
        int status;
        int times;
        const char* sentence;
    };
    for (const Case& c : {Case{409, 2, "Couldn't create the link. Try again."},
                          Case{401, 1, "Sign-in expired. Reconnect sync and try again."},
                          Case{429, 1, "Slow down a little. Try again in a minute."},
                          Case{500, 1, "Couldn't create the link. Check your connection and try again."}}) {
        SCOPED_TRACE(c.sentence);
        server.addFault(QStringLiteral("POST /share"), Fault{.kind = FaultKind::status, .status = c.status}, c.times);
        EXPECT_EQ(shareFailure(textItem(QStringLiteral("x"))), QString::fromUtf8(c.sentence));
        server.clearFaults();
    }
}

// While the pause the server asked for ("Retry-After") lasts, nothing is sent to it, and the actions say so: a share
// answers as the 429 that asked for the pause did, and the others say the service asked to wait. They used to say
// it could not be reached, and told the user to check a connection that worked.
TEST_F(AccountActionsTest, WhileTheServersPauseLastsActionsSayItAskedToWait) {
    connectHosted(kEmail);
    const QString slowDown = QStringLiteral("Slow down a little. Try again in a minute.");
    server.addFault(QStringLiteral("POST /share"),
                    Fault{.kind = FaultKind::status, .status = 429, .retryAfter = "600"});
    EXPECT_EQ(shareFailure(textItem(QStringLiteral("x"))), slowDown);
    // Counts all requests, not just shares, since the actions below go to other routes.
    const qsizetype sent = server.requests().size();

    EXPECT_EQ(shareFailure(textItem(QStringLiteral("x"))), slowDown);
    // Gives the sentence that failureSentence makes of the exception, where failureOf gives the
    // exception's raw text.
    const auto shown = [](QCoro::Task<void> action) {
        try {
            await(std::move(action));
        } catch (const std::exception& e) {
            return account::failureSentence(e, QStringLiteral("test"));
        }
        return QStringLiteral("(no failure)");
    };
    // Taking the directory by value keeps it alive in the coroutine's frame until list() has
    // finished. The wrapper also drops the result, since `shown` takes a Task<void>.
    const auto listDevices = [](std::unique_ptr<account::DeviceDirectory> directory) -> QCoro::Task<void> {
        (void)co_await directory->list();
    };
    const QString askedToWait = QStringLiteral("The Tesra service asked Tesra to wait a while. Try again later.");
    EXPECT_EQ(shown(actions().changePassphrase(QStringLiteral("new phrase"))), askedToWait);
    // The pause was asked for on /share, yet it holds the authentication service too, which is on
    // the same server.
    EXPECT_EQ(shown(actions().changeEmail(QStringLiteral("ann@new.example"))), askedToWait);
    EXPECT_EQ(shown(actions().deleteAccount()), askedToWait);
    EXPECT_EQ(shown(listDevices(repo->accounts().deviceDirectory())), askedToWait);
    EXPECT_EQ(server.requests().size(), sent) << "nothing reaches the server during its pause";
}

// A share asked while a pause lasts answers as the answer that asked for the pause did: a 429's sentence after a 429,
// a 503's after a 503. A 503's pause used to answer as a 429 does, and asked the user to slow down.
TEST_F(AccountActionsTest, AShareHeldByAPauseAnswersAsTheStatusThatAskedForIt) {
    connectHosted(kEmail);
    struct Case {
        int status;
        const char* sentence;
    };
    for (const Case& c : {Case{503, "Couldn't create the link. Check your connection and try again."},
                          Case{429, "Slow down a little. Try again in a minute."}}) {
        SCOPED_TRACE(c.status);
        // Retry-After is in seconds: 600 here is the 600'000 milliseconds the clock is advanced by
        // below.
        server.addFault(QStringLiteral("POST /share"),
                        Fault{.kind = FaultKind::status, .status = c.status, .retryAfter = "600"});
        EXPECT_EQ(shareFailure(textItem(QStringLiteral("x"))), QString::fromUtf8(c.sentence)) << "the answer";
        const int sent = countOf(QStringLiteral("POST /share"));
        EXPECT_EQ(shareFailure(textItem(QStringLiteral("x"))), QString::fromUtf8(c.sentence)) << "held";
        EXPECT_EQ(countOf(QStringLiteral("POST /share")), sent) << "held back, not sent";
        server.clearFaults();
        // Without this step the pause of the 503 would still hold when the 429 case starts, and
        // its first share would get the 503's sentence without being sent.
        time.advance(600'000); // the pause ends
    }
}

// The key goes into the link's fragment: a link that leads anywhere but the server that keeps the sealed bytes
// (another site, or another port of its host) would hand the key to that site. A link that could read as another
// address in the dialog, or one too long to share, is refused too, and so is an expiry that is not the one asked
// for: already past, or far beyond the lifetime chosen. Each is refused in a sentence, not converted.
TEST_F(AccountActionsTest, AShareAnswerIsTakenOnlyWithTheServersOwnLinkAndTheExpiryAskedFor) {
    connectHosted(kEmail);
    const QString host = QUrl(server.root()).host();
    const QString port = QString::number(QUrl(server.root()).port());
    const QString own = server.root() + QStringLiteral("/s/abc");
    const QString wrongLink = QStringLiteral("The server answered with a link that doesn't lead back to it");
    const QString hidden = QStringLiteral("The server answered with a link that holds hidden characters");
    const QString tooLong = QStringLiteral("The server answered with a link too long to share");
    const QString noExpiry = QStringLiteral("The server's answer didn't say when the link expires");
    const QString otherExpiry = QStringLiteral("The server set a different expiry than the one you chose");
    // Gives the number as text because it is pasted into the JSON body unquoted. This lets the
    // table also hold `null`, `1e300` and a quoted string.
    const auto in = [&](qint64 secs) { return QString::number(now() + secs); };
    const qint64 asked = 600; // what shareFailure and the successes ask for
    struct Case {
        const char* name;
        json::Value url;
        QString expiresAt;
        QString failure;   // empty: the link is made
        qint64 expected{}; // the link's expiry, from now
    };
    // With 600 seconds asked for, 598.9 from now is accepted and cut to 598. The upper bound is
    // inclusive: 600 plus the slack passes, one second more is refused. An expiry of now or
    // shortly before it is refused as different, while one that is negative, out of range or not a
    // number counts as not stated. The https link names no port and so means 443, which makes its
    // origin differ in port as well as scheme.
    const QList<Case> cases{
        {"its own address", own, in(asked), {}, asked},
        {"an expiry a little short of the lifetime, in a fraction",
         own,
         in(asked - 2) + QStringLiteral(".9"),
         {},
         asked - 2},
        {"an expiry within the slack",
         own,
         in(asked + account::kShareExpirySlackSecs),
         {},
         asked + account::kShareExpirySlackSecs},
        {"another site", QStringLiteral("https://evil.example/collect"), in(asked), wrongLink},
        {"a name that starts like its host", QStringLiteral("https://%1.evil.example/s").arg(host), in(asked),
         wrongLink},
        {"another port of its host", QStringLiteral("http://%1:9/s/abc").arg(host), in(asked), wrongLink},
        {"its host over https, another origin", QStringLiteral("https://%1/s/abc").arg(host), in(asked), wrongLink},
        {"another scheme", QStringLiteral("ftp://%1:%2/s/abc").arg(host, port), in(asked), wrongLink},
        {"a fragment of its own", own + QStringLiteral("#x"), in(asked), wrongLink},
        {"not a text", 42, in(asked), wrongLink},
        {"a right-to-left override", own + QStringLiteral("\u202Egpj.exe"), in(asked), hidden},
        {"a zero-width space", own + QStringLiteral("\u200B"), in(asked), hidden},
        {"a control character", own + QChar(7), in(asked), hidden},
        {"a line separator", own + QChar(0x2028), in(asked), hidden},
        {"a link of 100 KB", own + QString(100'000, u'a'), in(asked), tooLong},
        {"an expiry in the past", own, in(-60), otherExpiry},
        {"an expiry of now", own, in(0), otherExpiry},
        {"an expiry past the slack", own, in(asked + account::kShareExpirySlackSecs + 1), otherExpiry},
        {"an expiry 400 days out", own, in(400LL * 86'400), otherExpiry},
        {"an expiry out of range", own, QStringLiteral("1e300"), noExpiry},
        {"an expiry before 1970", own, QStringLiteral("-5"), noExpiry},
        {"an expiry as a text", own, QStringLiteral(R"("tomorrow")"), noExpiry},
        {"no expiry", own, QStringLiteral("null"), noExpiry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written as JSON, so a text arrives quoted and escaped and the 42 stays a number.
        const QString url = QString::fromUtf8(json::writeUtf8(c.url));
        server.addFault(QStringLiteral("POST /share"),
                        Fault{.kind = FaultKind::status,
                              .status = 200,
                              .body = QStringLiteral(R"({"url":%1,"expires_at":%2})").arg(url, c.expiresAt).toUtf8()});
        if (c.failure.isEmpty()) {
            const ShareLink link = await(repo->createShare(textItem(QStringLiteral("shared")), false, asked));
            // The app appends its own `#` and key to the server's link, which is why a link that
            // already has a fragment is refused above.
            EXPECT_TRUE(link.url.startsWith(c.url.toString() + u'#'));
            EXPECT_EQ(link.expiresAt, now() + c.expected);
        } else {
            EXPECT_TRUE(shareFailure(textItem(QStringLiteral("shared"))).startsWith(c.failure));
        }
    }
}

TEST_F(AccountActionsTest, ShareablePayloadsOfEachKind) {
    connectHosted(kEmail);
    QDir().mkpath(dir.file(QStringLiteral("blobs")));
    ASSERT_TRUE(test::writeFile(dir.file(QStringLiteral("blobs/k-photo")), "PNGBYTES"));
    ASSERT_TRUE(test::writeFile(dir.file(QStringLiteral("blobs/k-file")), "%PDF"));
    models::Tesra photo;
    photo.uid = QStringLiteral("p-1");
    photo.kind = models::Kind::photo;
    photo.blobKey = QStringLiteral("k-photo");
    // A copy, so `file` starts with the photo's fields; the photo itself is given no mime or
    // filename, and its payload has neither.
    models::Tesra file = photo;
    file.uid = QStringLiteral("f-1");
    file.kind = models::Kind::file;
    file.blobKey = QStringLiteral("k-file");
    file.mime = QStringLiteral("application/pdf");
    file.filename = QStringLiteral("plan.pdf");

    struct Case {
        models::Tesra item;
        json::Object payload;
    };
    // The payload uses its own names: a photo is sent as `image`, as a string item is sent as
    // `text`. The blob travels as base64: the 4 bytes `%PDF` become `JVBERg==`.
    const Case cases[] = {
        {photo, json::Object{{QStringLiteral("v"), 1},
                             {QStringLiteral("kind"), QStringLiteral("image")},
                             {QStringLiteral("data"), QStringLiteral("UE5HQllURVM=")}}},
        {file, json::Object{{QStringLiteral("v"), 1},
                            {QStringLiteral("kind"), QStringLiteral("file")},
                            {QStringLiteral("mime"), QStringLiteral("application/pdf")},
                            {QStringLiteral("name"), QStringLiteral("plan.pdf")},
                            {QStringLiteral("data"), QStringLiteral("JVBERg==")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.uid.toStdString());
        const ShareLink link = await(repo->createShare(c.item, false, 60));
        const auto sent = server.requestsMatching(QStringLiteral("POST /share")).last();
        EXPECT_EQ(openShare(sent.body, sent.queryValue(QStringLiteral("id")), link.url.section(u'#', 1)), c.payload);
    }

    EXPECT_EQ(shareFailure(textItem(QString())), u"Nothing to share in this item.");
    // `content` has no value at all here, where the item above holds an empty text; both get the
    // same answer.
    models::Tesra noContent = textItem(QString());
    noContent.content.reset();
    EXPECT_EQ(shareFailure(noContent), u"Nothing to share in this item.");
    // This key has no file under blobs, so the item has content that is not on this device, and
    // the sentence differs from that of an empty item.
    models::Tesra missing = photo;
    missing.blobKey = QStringLiteral("k-nowhere");
    EXPECT_EQ(shareFailure(missing), u"This item's content isn't available on this device yet.");
}

} // namespace
