/*
 * Checks how desktop links reach a handler. A link that comes before a handler waits in pending()
 * and is delivered when onLink installs one; after that, dispatch passes links straight on. Links
 * of another scheme are dropped in either state.
 */
#include "app/links/desktop_links.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace tesra::app {
namespace {

TEST(DesktopLinks, ALinkBeforeTheHandlerWaitsAndOnlyTheLatestIsDelivered) {
    DesktopLinks links;
    links.init(QStringLiteral("tesra://open"));
    // Takes the place of the launch link, as one link at most waits. The https link after it is
    // dropped without clearing the slot.
    links.dispatch(QStringLiteral("tesra://later"));
    links.dispatch(QStringLiteral("https://tesra.app/"));
    QStringList got;
    links.onLink([&](const QString& link) { got.append(link); });
    EXPECT_EQ(got, QStringList{QStringLiteral("tesra://later")});
    // Installing again with nothing waiting delivers nothing.
    links.onLink([&](const QString& link) { got.append(link); });
    EXPECT_EQ(got.size(), 1);
}

TEST(DesktopLinks, LinksGoStraightToAnInstalledHandlerAndOtherSchemesNever) {
    DesktopLinks links;
    QStringList got;
    links.onLink([&](const QString& link) { got.append(link); });
    links.init(QStringLiteral("tesra://launch"));
    links.init(QStringLiteral("tesra://again")); // the intake starts once
    links.dispatch(QStringLiteral("mailto:someone@example.com"));
    links.dispatch(QStringLiteral("tesraa://open"));
    // Accepted without slashes: the scheme before the colon decides, so tesraa fails and tesra
    // passes.
    links.dispatch(QStringLiteral("tesra:open"));
    EXPECT_EQ(got, (QStringList{QStringLiteral("tesra://launch"), QStringLiteral("tesra:open")}));
    // An empty handler uninstalls the current one, so the next link waits again.
    links.onLink({});
    links.dispatch(QStringLiteral("tesra://held"));
    EXPECT_EQ(links.pending(), QStringLiteral("tesra://held"));
}

TEST(DesktopLinks, AFailingHandlerDoesNotStopTheIntake) {
    DesktopLinks links;
    int calls = 0;
    links.onLink([&](const QString&) {
        ++calls;
        throw std::runtime_error("handler failed");
    });
    links.dispatch(QStringLiteral("tesra://one"));
    links.dispatch(QStringLiteral("tesra://two"));
    EXPECT_EQ(calls, 2);
}

} // namespace
} // namespace tesra::app
