#include "data/account/actions/share_upload.h"

#include "data/account/account_fixture.h"

using namespace tesra;
using account::ShareException;
using account::ShareLink;
using fake::Fault;
using test::await;
using test::failureOf;

namespace {

class ShareUploadTest : public test::AccountFixture {
protected:
    [[nodiscard]] QCoro::Task<ShareLink> post(const Clock& desktop, qint64 lifetimeSecs) {
        const json::Object payload{{QStringLiteral("v"), 1},
                                   {QStringLiteral("kind"), QStringLiteral("text")},
                                   {QStringLiteral("text"), QStringLiteral("shared")}};
        return account::postShareLink(
            api, desktop, payload, false, lifetimeSecs,
            [this, lifetimeSecs](const QString& id, const QByteArray& sealed) {
                sync::ApiRequest out{
                    .method = "POST",
                    .url = sync::withQuery(sync::joinUrl(server.baseUrl(), QStringLiteral("/share")),
                                           account::shareQuery(id, lifetimeSecs, false)),
                    .headers = {{"Authorization", QByteArray("Bearer ") + fake::FakeAccountServer::kToken}}};
                return std::move(out).withBytes(sealed);
            });
    }
};

// The server sets the expiry on its clock, and says in its answer's "Date" what time that clock tells: the expiry
// is judged against it, so a computer whose clock is off by hours makes links like any other. A computer five
// minutes and more behind the server could make none ("The server set a different expiry…"), and one ahead by more
// than the link's lifetime none either. An expiry the server's own clock does not account for is still refused.
TEST_F(ShareUploadTest, TheExpiryIsJudgedOnTheServersClock) {
    const QString otherExpiry = QStringLiteral("The server set a different expiry than the one you chose");
    struct Case {
        const char* name;
        qint64 desktopAheadSecs;
        qint64 expiresIn; // on the server's clock; 0: the server's own answer
        bool made;
    };
    for (const Case& c :
         {Case{"in step", 0, 0, true}, Case{"an hour behind", -3'600, 0, true},
          Case{"six minutes behind", -360, 0, true}, Case{"an hour ahead", 3'600, 0, true},
          Case{"a day behind", -86'400, 0, true},
          Case{"an hour behind, the expiry past the slack", -3'600, 600 + account::kShareExpirySlackSecs + 1, false},
          Case{"an hour ahead, the expiry already past", 3'600, -1, false}}) {
        SCOPED_TRACE(c.name);
        const ManualTime desktop(time.nowMs() + c.desktopAheadSecs * 1'000);
        const qint64 expected = now() + (c.expiresIn != 0 ? c.expiresIn : 600);
        if (c.expiresIn != 0) {
            server.addFault(QStringLiteral("POST /share"),
                            Fault{.status = 200,
                                  .body = QStringLiteral(R"({"url":"%1/s/given","expires_at":%2})")
                                              .arg(server.root())
                                              .arg(expected)
                                              .toUtf8()});
        }
        if (c.made) {
            const ShareLink link = await(post(desktop, 600));
            EXPECT_EQ(link.expiresAt, expected) << "the server's expiry, as it is";
        } else {
            EXPECT_TRUE(failureOf(post(desktop, 600)).startsWith(otherExpiry));
        }
        time.advance(1'000);
    }
}

} // namespace
