/*
 * Checks the fixed table that leads from help keys to web pages. The first test walks through all
 * keys and tests the form and the number of the addresses, the second pins single keys to their
 * pages, and the last shows that an unknown key throws instead of giving some fallback page.
 */
#include "platform/help_links.h"

#include <QHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tesra::platform {
namespace {

TEST(HelpLinks, EveryKeyOpensAHelpPageUnderTheBaseAddress) {
    ASSERT_TRUE(helpBaseUrl().startsWith(QStringLiteral("https://")));
    // A key is a lower-case area, one dot and a name that may have capitals after its first
    // letter. A page is one name below /help/, with at most one section after a "#".
    const QRegularExpression keyForm(QStringLiteral("^[a-z]+\\.[a-z][A-Za-z]*$"));
    const QRegularExpression pageForm(QStringLiteral("^/help/[a-z0-9-]+(#[a-z0-9-]+)?$"));
    const QStringList keys = helpKeys();
    // Adding or removing a key means changing this number, and the number of pages below unless
    // the key shares a page with another.
    ASSERT_EQ(keys.size(), 85);
    QHash<QString, QStringList> keysByPage;
    for (const QString& key : keys) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_TRUE(keyForm.match(key).hasMatch());
        const QString url = helpUrl(key);
        // This has to stop the test, because the cut below removes the base address by length
        // alone.
        ASSERT_TRUE(url.startsWith(helpBaseUrl()));
        const QString page = url.mid(helpBaseUrl().size());
        EXPECT_TRUE(pageForm.match(page).hasMatch()) << page.toStdString();
        keysByPage[page].append(key);
    }
    // 85 keys lead to 83 addresses because two pages, updates and tags, have two keys each: 85 - 2
    // = 83. A section is part of the address here, so two sections of one page would count as two.
    EXPECT_EQ(keysByPage.size(), 83);
    // The keys of a page stand in the order in which helpKeys() lists them, so reordering that
    // list can break this check.
    EXPECT_EQ(keysByPage.value(QStringLiteral("/help/updates")),
              (QStringList{QStringLiteral("app.update"), QStringLiteral("fix.updates")}));
    EXPECT_EQ(keysByPage.value(QStringLiteral("/help/tags")),
              (QStringList{QStringLiteral("find.tags"), QStringLiteral("keep.tags")}));
}

TEST(HelpLinks, KeysOpenTheirOwnPages) {
    // An address cannot be worked out from its key: "find.search" leads to "search", but
    // "settings.searchAi" to "settings-search-and-ai". Renaming a key or a page therefore needs
    // its entry changed by hand.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("agents.cli"), QStringLiteral("/help/cli")},
        {QStringLiteral("fix.hotkeyBlocked"), QStringLiteral("/help/hotkey-not-working#another-app-owns-it")},
        {QStringLiteral("find.search"), QStringLiteral("/help/search")},
        {QStringLiteral("find.syntax"), QStringLiteral("/help/search-syntax")},
        {QStringLiteral("linux.wayland"), QStringLiteral("/help/linux#wayland")},
        {QStringLiteral("mobile.shareSheet"), QStringLiteral("/help/capture-on-android#share-to-tesra")},
        {QStringLiteral("privacy.deleteAccount"), QStringLiteral("/help/sign-out-everywhere#delete-your-account")},
        {QStringLiteral("settings.searchAi"), QStringLiteral("/help/settings-search-and-ai")},
        {QStringLiteral("tray.pause"), QStringLiteral("/help/pause-capture")},
    };
    for (const auto& [key, page] : cases) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(helpUrl(key), helpBaseUrl() + page);
    }
}

TEST(HelpLinks, UnknownKeyIsAnArgumentError) {
    // Keys are matched exactly: other capitals, a trailing space or the area alone do not find
    // "find.search", and an empty key is an error as well.
    for (const QString& key : {QStringLiteral("Find.search"), QString(), QStringLiteral("find.search "),
                               QStringLiteral("find"), QStringLiteral("zzz.last")}) {
        SCOPED_TRACE(key.toStdString());
        try {
            (void)helpUrl(key);
            // Reached only if helpUrl returns. It records a failure without stopping, so the
            // remaining keys are still tried.
            ADD_FAILURE() << "no error";
        } catch (const HelpKeyError& e) {
            // The error carries the key as it was passed, so a stray space in it can still be
            // seen.
            EXPECT_EQ(e.invalidValue(), key);
            EXPECT_EQ(HelpKeyError::argumentName(), QStringLiteral("key"));
            EXPECT_TRUE(QString::fromStdString(e.what()).contains(QStringLiteral("unknown help key")));
        }
    }
}

} // namespace
} // namespace tesra::platform
