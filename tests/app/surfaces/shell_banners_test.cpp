/*
 * Checks which banners the shell shows for a given set of facts, how backlog counts are worded,
 * and how the column widget turns both into visible rows. The pure functions are tested first with
 * tables: facts go into bannersFor and an ordered list of kinds comes out. The last test then
 * drives one BannerColumn through several updates and clicks its buttons. Each callback given to
 * the column appends its own name to a shared list, which shows which button leads to which
 * action.
 */
#include "app/surfaces/shell_banners.h"

#include "theme/tesra_theme.h"
#include "widgets/ghost_button.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tesra::app {
namespace {

TEST(ShellBanners, OrderAndConditions) {
    using K = BannerKind;
    struct Case {
        const char* what;
        BannerFacts facts;
        QList<BannerKind> shown;
    };
    // Facts left out of an initializer keep their defaults, so each row states only what differs
    // from the empty case. The two backlog rows fix the boundary: 199 shows nothing and 200
    // already shows the rebuild banner. The last row fixes the order when every condition holds at
    // once.
    const QList<Case> cases = {
        {"nothing", {}, {}},
        {"signed out stands above verify", {.signedOut = true, .emailUnverified = true}, {K::signedOut, K::verify}},
        {"verify dismissed in this run", {.emailUnverified = true, .verifyDismissed = true}, {}},
        {"demo", {.isDemo = true}, {K::demo}},
        {"demo dismissed", {.isDemo = true, .demoNudgeDismissed = true}, {}},
        {"backlog 199", {.vectorBacklog = 199}, {}},
        {"backlog 200", {.vectorBacklog = 200}, {K::searchRebuild}},
        {"all four",
         {.signedOut = true, .emailUnverified = true, .isDemo = true, .vectorBacklog = 1234567},
         {K::signedOut, K::verify, K::demo, K::searchRebuild}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bannersFor(c.facts), c.shown) << c.what;
}

TEST(ShellBanners, CountsAreGroupedInThrees) {
    // The minus sign does not count as a digit when grouping: -1234 has four digits and gives
    // "-1,234", while 999 stays without a comma.
    const QList<std::pair<qint64, const char*>> cases = {
        {0, "0"},          {200, "200"},        {999, "999"},           {1000, "1,000"},
        {12345, "12,345"}, {123456, "123,456"}, {1234567, "1,234,567"}, {-1234, "-1,234"}};
    for (const auto& [count, text] : cases)
        EXPECT_EQ(groupThousands(count), QString::fromLatin1(text)) << count;
    EXPECT_EQ(searchRebuildMessage(1234567),
              QStringLiteral("Improving search: 1,234,567 items left. Results get better as it finishes."));
    // One is the singular case, so the noun changes from "items" to "item".
    EXPECT_EQ(searchRebuildMessage(1),
              QStringLiteral("Improving search: 1 item left. Results get better as it finishes."));
}

TEST(ShellBanners, ColumnShowsTheBannersInPlaceWithTheirActions) {
    QWidget root;
    new theme::TesraTheme(&root);
    QStringList pressed;
    // Each call returns a callback that holds the list by reference and the name by value, so the
    // list has to outlive every click.
    const auto record = [&](const char* name) {
        return [&pressed, name] { pressed.append(QString::fromLatin1(name)); };
    };
    auto* column = new BannerColumn({.signIn = record("signIn"),
                                     .resendEmail = record("resend"),
                                     .dismissVerify = record("dismissVerify"),
                                     .createVault = record("createVault"),
                                     .dismissDemo = record("dismissDemo")},
                                    &root);
    column->update({});
    EXPECT_TRUE(column->shown().isEmpty());
    EXPECT_TRUE(column->isHidden());

    column->update({.signedOut = true, .emailUnverified = true, .isDemo = true, .vectorBacklog = 250});
    ShellBanner* rebuildBanner = column->banner(BannerKind::searchRebuild);
    EXPECT_EQ(column->shown().size(), 4);
    EXPECT_EQ(rebuildBanner->message(), searchRebuildMessage(250));
    // An update replaces the whole set of facts. The three flags left out here fall back to false,
    // so their banners leave and only the rebuild banner remains.
    column->update({.vectorBacklog = 1234567});
    EXPECT_EQ(column->shown(), QList<BannerKind>{BannerKind::searchRebuild});
    EXPECT_EQ(column->banner(BannerKind::searchRebuild), rebuildBanner); // the same widget, updated
    EXPECT_EQ(rebuildBanner->message(), searchRebuildMessage(1234567));

    // The signed-out banner cannot be dismissed; the rebuild banner has no button at all.
    EXPECT_EQ(column->banner(BannerKind::signedOut)->dismissButton(), nullptr);
    EXPECT_EQ(rebuildBanner->actionButton(), nullptr);
    EXPECT_EQ(rebuildBanner->dismissButton(), nullptr);
    EXPECT_EQ(column->banner(BannerKind::verify)->dismissButton()->options().tooltip, QStringLiteral("Dismiss"));

    const QList<std::pair<widgets::GhostButton*, const char*>> buttons = {
        {column->banner(BannerKind::signedOut)->actionButton(), "signIn"},
        {column->banner(BannerKind::verify)->actionButton(), "resend"},
        {column->banner(BannerKind::verify)->dismissButton(), "dismissVerify"},
        {column->banner(BannerKind::demo)->actionButton(), "createVault"},
        {column->banner(BannerKind::demo)->dismissButton(), "dismissDemo"},
    };
    // The clicks go to the middle of each button, so the column needs a size, visible banners and
    // a shown window first. The backlog is left out because its banner has no button to press.
    root.resize(520, 400);
    column->update({.signedOut = true, .emailUnverified = true, .isDemo = true});
    root.show();
    for (const auto& [button, name] : buttons) {
        QTest::mouseClick(button, Qt::LeftButton);
        // With an empty list, value(-1) gives an empty string instead of reading out of range.
        // Neighbouring names differ, so a click that records nothing fails here too.
        EXPECT_EQ(pressed.value(pressed.size() - 1), QString::fromLatin1(name));
    }
    EXPECT_EQ(column->banner(BannerKind::signedOut)->actionButton()->options().label, QStringLiteral("Sign in"));
    EXPECT_EQ(column->banner(BannerKind::verify)->actionButton()->options().label, QStringLiteral("Resend email"));
    EXPECT_EQ(column->banner(BannerKind::demo)->actionButton()->options().label, QStringLiteral("Create vault"));
}

} // namespace
} // namespace tesra::app
