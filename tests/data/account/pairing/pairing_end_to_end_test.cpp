/*
 * Runs a whole pairing between two desktops in one process, through the same services the
 * application uses. A signs in and uploads notes, shows a code, and B types it; both handshakes
 * then have to run side by side, after which A delivers the master key and B binds with it. B is
 * later rebuilt on the same folder and keychain to show that the binding survives a restart.
 * Server and manual clock are shared, so the pairing steps go through a pump that moves the clock,
 * while ordinary sync steps are awaited.
 */
#include "crypto/crockford.h"
#include "data/account/onboarding/onboarding_service.h"
#include "data/account/pairing/new_device_pairing.h"
#include "data/account/pairing/trusted_device_pairing.h"

#include "data/account/account_repo_fixture.h"
#include "data/account/pairing/relay_pump.h"
#include "data/repo/capture/capture_pipeline.h"
#include "support/desk_repo_builder.h"

using namespace tesra;
using test::await;
using test::Pending;
using test::waitUntil;

namespace {

const QString kEmail = QStringLiteral("ann@example.com");
const QString kPassword = QStringLiteral("pw-123456");

// Desktop A holds the vault; desktop B is a new, empty desktop with its own data folder, keychain and device
// id, on the same fake service and clock.
class PairingEndToEndTest : public test::AccountRepoFixture {
protected:
    test::TempDir dirB;
    platform::FakeHost hostB;
    test::FixedDeviceId idsB;
    crypto::InMemoryKeyStore keysB;
    platform::AppLog logB{[this] { return dirB.file(QStringLiteral("logs")); }, time};
    // Declared last so that it is destroyed first: it is built on the folder, host, device id, key
    // store and log above.
    std::unique_ptr<repo::LocalDeskRepo> repoB;

    // B is closed before the base fixture tears down, because its endpoints are the ones that
    // fixture supplies.
    void TearDown() override {
        repoB.reset();
        AccountRepoFixture::TearDown();
    }
    // Called a second time, this is a restart. The old repository is closed before a new one loads
    // from the same folder, while dirB, keysB and idsB carry over what the first run left behind.
    void startB() {
        repoB.reset();
        idsB.id = QStringLiteral("dev-2");
        hostB.answer(QStringLiteral("tesra/login_item"), QStringLiteral("get"), true);
        repoB = test::DeskRepoBuilder(dirB.path(), hostB, time)
                    .machine(QStringLiteral("laptop"), QStringLiteral("1.2.3"))
                    .deviceIds(idsB)
                    .keys(keysB)
                    .log(logB)
                    .openBlob(openBlob)
                    .endpoints(endpoints())
                    .load();
    }
    // A pairing task sleeps on the manual clock between polls, so something has to move that clock
    // while it runs, and the pump does. An exception from the task is rethrown here and fails the
    // calling test. A task without a result must first go through test::finished to have a value
    // to take.
    template <typename T>
    T finish(QCoro::Task<T>&& task) {
        Pending<T> pending(std::move(task));
        EXPECT_TRUE(test::pumpPolls(time, [&] { return pending.done(); }));
        if (pending.error()) std::rethrow_exception(pending.error());
        return pending.take();
    }
    // Sorted, so that two desktops compare equal whatever order their rows come in. An item
    // without content counts as an empty text.
    [[nodiscard]] QStringList textsOf(repo::LocalDeskRepo& desk) const {
        QStringList texts;
        for (const models::Tesra& item : desk.db()->allRows())
            texts.append(item.content.value_or(QString()));
        texts.sort();
        return texts;
    }
};

TEST_F(PairingEndToEndTest, NewDesktopJoinsByTypedCodeReceivesTheItemsAndComesBackAfterARestart) {
    const QString userId = addUser(kEmail, kPassword);
    connectHosted(kEmail, kPassword);
    repo->capture().captureText(QStringLiteral("first note from A"));
    repo->capture().captureText(QStringLiteral("second note from A"));
    // The notes must have reached the server before B joins, or B would have nothing to receive.
    ASSERT_TRUE(waitUntil([&] { return db().pendingCount() == 0 && engine().idle(); }));
    const crypto::SecretBytes masterKey = *engine().masterKey();

    startB();
    ASSERT_TRUE(repoB->isEmpty());
    const account::SupabaseSession session = await(repoB->accounts().auth().signIn(kEmail, kPassword));

    // A shows a code; B's user types it.
    const std::unique_ptr<account::OnboardingService> serviceA = repo->accounts().onboardingService();
    // The token provider keeps this pointer and asks the engine again whenever it is called,
    // instead of holding on to the token of this moment.
    const sync::SyncEngine* engineA = &engine();
    auto trusted = finish(account::TrustedDevicePairing::displayWithCode(
        serviceA->relayWith([engineA]() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> token = engineA->accessToken();
            co_return token;
        }),
        masterKey, userId));
    const QString code = trusted->code();
    // B has no binding yet, so its relay runs on the session from the sign-in above.
    const std::unique_ptr<account::OnboardingService> serviceB = repoB->accounts().onboardingService();
    // The code is passed in lower case to show that typing it that way still works.
    auto fresh =
        finish(account::NewDevicePairing::fromCode(serviceB->relayForSession(session), code.toLower(), session.userId));
    const QString channelKey = crypto::Crockford::encode(fresh->channelKey().view());

    // Each side waits for the other's public key, so both tasks must be started before the clock
    // is pumped. Finishing one before starting the other would run into its timeout.
    Pending<QString> sasA(trusted->handshake());
    Pending<QString> sasB(fresh->handshake());
    ASSERT_TRUE(test::pumpPolls(time, [&] { return sasA.done() && sasB.done(); }));
    ASSERT_TRUE(sasA.value() && sasB.value());
    EXPECT_EQ(*sasA.value(), *sasB.value());

    // B starts waiting before A delivers. Pumping A's task drives B's as well, since they share
    // one event loop.
    Pending<crypto::SecretBytes> received(fresh->receiveMk());
    finish(test::finished(trusted->approveAndDeliver()));
    ASSERT_TRUE(test::pumpPolls(time, [&] { return received.done(); }));
    const crypto::SecretBytes pairedKey = received.take();
    EXPECT_EQ(pairedKey, masterKey);

    // B checks the key against the account (its fingerprint: no item is fetched), then binds with it.
    server.clearRequests();
    await(serviceB->verifyPairedMk(session, pairedKey));
    EXPECT_EQ(countOf(QStringLiteral("GET /tesras")), 0);
    await(repoB->accounts().binding().connectSupabaseSessionWithMk(session, pairedKey));
    ASSERT_TRUE(waitUntil([&] { return textsOf(*repoB).size() == 2 && repoB->syncEngine().idle(); }));
    EXPECT_EQ(textsOf(*repoB), textsOf(*repo));
    // B has joined the vault that A made rather than starting one of its own.
    EXPECT_FALSE(repoB->accounts().binding().vaultCreated());

    // B starts again on its data folder and keychain: the binding comes back before any request, then syncs.
    repo->capture().captureText(QStringLiteral("written on A while B was away"));
    ASSERT_TRUE(waitUntil([&] { return db().pendingCount() == 0 && engine().idle(); }));
    startB();
    server.clearRequests();
    await(repoB->accounts().binding().restore());
    // The restore is answered from local data alone. Syncing starts afterwards, which is why the
    // third note is waited for below.
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(repoB->syncEngine().syncEnabled());
    ASSERT_TRUE(waitUntil([&] { return textsOf(*repoB).size() == 3; }));
    // Counted from the restart, since the recorded requests were cleared there: coming back and
    // syncing cost one token request.
    EXPECT_EQ(countOf(QStringLiteral("POST /auth/v1/token")), 1);

    // Neither desktop's log holds the code, the channel key or the master key.
    const QString logs = logText() + QString::fromUtf8(readFile(logB.filePath()));
    // The secrets are searched for in the forms they might be written in: the code with and
    // without its dash, the master key as Base64 and as hex. Ignoring case also catches the
    // lower-case code that B typed.
    for (const QString& secret :
         {code, QString(code).remove(u'-'), channelKey, QString::fromLatin1(masterKey.exposeCopy().toBase64()),
          QString::fromLatin1(masterKey.exposeCopy().toHex())})
        EXPECT_FALSE(logs.contains(secret, Qt::CaseInsensitive)) << "a log holds a pairing secret";
}

} // namespace
