// The one "local network" rule, and the two places that ask it: the self-hosted connect check and the transport's
// credential policy. An address the connect check accepts must be one the transport sends the token to, and the
// other way round: otherwise a running server reads as unreachable, or a token goes where the check refused it.
#include "data/account/binding/self_host_address.h"
#include "data/sync/api/api_request.h"
#include "data/sync/api/credential_policy.h"
#include "data/sync/api/local_network.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace tesra;

namespace {

TEST(LocalNetworkTest, OneRuleDecidesForTheConnectCheckAndTheTransportAlike) {
    struct Case {
        const char* host;
        bool local;
    };
    // An escaped host ("127.0.0.1%2eevil.com") is the host it decodes to, for the check as for the requests.
    for (const Case& c : {Case{"127.0.0.1", true},
                          Case{"127.8.9.10", true},
                          Case{"[::1]", true},
                          Case{"localhost", true},
                          Case{"localhost.", true},
                          Case{"LOCALHOST", true},
                          Case{"app.localhost", true},
                          Case{"10.1.2.3", true},
                          Case{"172.16.0.9", true},
                          Case{"172.31.255.1", true},
                          Case{"192.168.1.20", true},
                          Case{"169.254.7.7", true},
                          Case{"[fd12::5]", true},
                          Case{"[fe80::1]", true},
                          Case{"[::ffff:192.168.1.4]", true},
                          Case{"nas.local", true},
                          Case{"nas.local.", true},
                          Case{"nas.lan", true},
                          Case{"nas.home.arpa", true},
                          Case{"Nas.Home.Arpa.", true},
                          Case{"172.32.0.1", false},
                          Case{"100.64.0.1", false},
                          Case{"100.127.255.254", false},
                          Case{"203.0.113.5", false},
                          Case{"8.8.8.8", false},
                          Case{"[2001:db8::1]", false},
                          Case{"[::ffff:8.8.8.8]", false},
                          Case{"sync.example.com", false},
                          Case{"sync.example.com.", false},
                          Case{"localhost.example.com", false},
                          Case{"local", false},
                          Case{"lan", false},
                          Case{"home.arpa", false},
                          Case{"evil.local.example.com", false},
                          Case{"127%2e0.0.1", true},
                          Case{"nas%2Elocal", true},
                          Case{"%6cocalhost", true},
                          Case{"127.0.0.1%2eevil.com", false},
                          Case{"127.0.0.1%2Eevil.com", false},
                          Case{"localhost%2eevil.com", false},
                          Case{"192.168.1.20%2eevil.com", false}}) {
        SCOPED_TRACE(c.host);
        const QString address = QStringLiteral("http://%1:8080").arg(QString::fromLatin1(c.host));
        const QUrl url(address);
        ASSERT_TRUE(url.isValid());
        EXPECT_EQ(sync::isLocalNetworkHost(url.host()), c.local);
        EXPECT_EQ(account::plainHttpRefused(address), !c.local) << "the connect check";
        EXPECT_EQ(sync::mayCarryCredentials(url), c.local) << "the transport";
        EXPECT_EQ(sync::mayCarryCredentials(sync::joinUrl(address, QStringLiteral("/tesras"))), c.local)
            << "a request's own address";
        EXPECT_EQ(sync::mayCarryCredentials(QUrl(QStringLiteral("ws://%1/x").arg(QString::fromLatin1(c.host)))),
                  c.local);
        EXPECT_TRUE(sync::mayCarryCredentials(QUrl(QStringLiteral("https://%1/x").arg(QString::fromLatin1(c.host)))));
    }
}

} // namespace
