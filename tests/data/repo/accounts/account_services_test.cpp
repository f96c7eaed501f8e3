// The desktop's account side as the repository builds it: in two phases around the sync engine, and torn down
// in the reverse order.
#include "data/repo/accounts/account_services.h"

#include "data/repo/repo_fixture.h"

#include <QObject>

#include <stdexcept>

namespace tesra::test {
namespace {

// An id source whose first reads fail, as a locked keychain does.
class FlakyDeviceId : public account::DeviceIdSource {
public:
    int failuresLeft = 1;
    int reads = 0;
    QCoro::Task<std::optional<QString>> deviceId() override {
        ++reads;
        if (failuresLeft > 0) {
            --failuresLeft;
            throw std::runtime_error("the keychain is locked");
        }
        std::optional<QString> answer = QStringLiteral("dev-9");
        co_return answer;
    }
};

class AccountServicesTest : public RepoFixture {
protected:
    FlakyDeviceId flakyIds;
    // Unset: the services make the install's own device ids over the keychain store.
    account::DeviceIdSource* ids = nullptr;

    void adjust(repo::LocalDeskRepoDeps& deps) override { deps.deviceIds = ids; }
    void rebuildWith(account::DeviceIdSource* source) {
        repo.reset();
        ids = source;
        RepoFixture::SetUp();
    }
};

// The engine holds the token refresh and is driven by the binding and the account actions: when the repository
// goes, the binding and the actions end before the engine, and the engine before the refresh, the authentication
// client and the device ids.
TEST_F(AccountServicesTest, TheEngineGoesAfterTheBindingAndBeforeWhatItHolds) {
    repo::AccountServices& services = repo->accounts();
    ASSERT_TRUE(services.attached());
    auto* ownIds = dynamic_cast<QObject*>(&services.deviceIds());
    ASSERT_NE(ownIds, nullptr) << "without an id source the services read the install's own";
    QStringList gone;
    QObject::connect(&repo->syncEngine(), &QObject::destroyed, [&] {
        gone << (services.attached() ? QStringLiteral("engine, binding still there") : QStringLiteral("engine"));
    });
    QObject::connect(ownIds, &QObject::destroyed, [&] { gone << QStringLiteral("device ids"); });
    repo.reset();
    EXPECT_EQ(gone, (QStringList{QStringLiteral("engine"), QStringLiteral("device ids")}));
}

// A keychain that cannot be read leaves the id unknown, and the next call reads again; once read, the id is kept.
TEST_F(AccountServicesTest, AFailedDeviceIdReadIsTriedAgainAndAReadIdIsKept) {
    rebuildWith(&flakyIds);
    repo::AccountServices& services = repo->accounts();
    await(services.ensureDeviceId());
    EXPECT_EQ(services.deviceId(), std::nullopt);
    await(services.ensureDeviceId());
    EXPECT_EQ(services.deviceId(), QStringLiteral("dev-9"));
    await(services.ensureDeviceId());
    EXPECT_EQ(flakyIds.reads, 2);
}

} // namespace
} // namespace tesra::test
