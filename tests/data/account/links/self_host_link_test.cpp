/*
 * Builds a link from each sample address, compares it with the exact text expected, then parses it
 * the way a reader would and expects the original address back.
 */
#include "data/account/links/self_host_link.h"

#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace tesra::account {
namespace {

TEST(SelfHostLinkTest, AddressTravelsWholeInsideTheQuery) {
    struct Case {
        QString address;
        QString link;
    };
    const Case cases[] = {
        {QStringLiteral("https://sync.example.com"),
         QStringLiteral("tesra://selfhost?url=https%3A%2F%2Fsync.example.com")},
        {QStringLiteral("http://192.168.1.20:8080/tesra/api"),
         QStringLiteral("tesra://selfhost?url=http%3A%2F%2F192.168.1.20%3A8080%2Ftesra%2Fapi")},
        {QStringLiteral("https://h.example/a b?x=1&y=é"),
         QStringLiteral("tesra://selfhost?url=https%3A%2F%2Fh.example%2Fa+b%3Fx%3D1%26y%3D%C3%A9")},
    };
    for (const Case& c : cases) {
        const QString link = SelfHostLink::build(c.address);
        EXPECT_EQ(link, c.link);
        // A reader of the link gets the address back unchanged.
        const QUrl url(link);
        EXPECT_EQ(url.scheme(), QStringLiteral("tesra"));
        EXPECT_EQ(url.host(), QStringLiteral("selfhost"));
        // Decoding undoes the percent escapes but leaves a plus alone, so the plus that stands for
        // a space is turned back here: a+b becomes "a b". This holds because no sample address has
        // a plus of its own.
        EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded).replace(u'+', u' '),
                  c.address);
    }
}

} // namespace
} // namespace tesra::account
